#pragma once

#include "core/models/scene_model.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

class DevicePreviewService;
class PairedDeviceGridController;
class SceneSaveService;

// What "/finish-create-scene" was pushed with: a photo's palette (create
// mode) or a stored scene (edit mode).
struct SceneCreationArguments {
    QString imageFile;
    QList<QColor> colors;
    int colorTemperature = 4000;
    std::optional<SceneModel> scene;
};

// The creation and editing page: the palette with its name, brightness,
// speed and auto-play, the lights that take part (each previewing the
// palette live), and the save that stores the scene and selects it on the
// home list. Leaving without a save puts every light back.
class SceneCreationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList colors READ colorsValue NOTIFY colorsChanged)
    Q_PROPERTY(QString sceneName READ sceneName WRITE setSceneName NOTIFY sceneNameChanged)
    Q_PROPERTY(double brightnessPercent READ brightnessPercent NOTIFY brightnessPercentChanged)
    Q_PROPERTY(int playbackSpeed READ playbackSpeed WRITE setPlaybackSpeed NOTIFY playbackSpeedChanged)
    Q_PROPERTY(bool autoPlay READ autoPlay WRITE setAutoPlay NOTIFY autoPlayChanged)
    Q_PROPERTY(QStringList selectedDeviceIds READ selectedDeviceIdList NOTIFY selectionChanged)
    Q_PROPERTY(bool isEditMode READ isEditMode CONSTANT)
    Q_PROPERTY(QString pageTitle READ pageTitle CONSTANT)
    Q_PROPERTY(QString buttonText READ buttonText CONSTANT)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(QString imageFile READ imageFile CONSTANT)
    Q_PROPERTY(QObject* gridController READ gridObject CONSTANT)

public:
    SceneCreationController(PairedDeviceGridController& grid, SceneSaveService& saveService,
                            SceneCreationArguments arguments, QObject* parent = nullptr);
    ~SceneCreationController() override;

    const QList<QColor>& colors() const { return m_colors; }
    const QString& sceneName() const { return m_sceneName; }
    Q_INVOKABLE void setSceneName(const QString& name);
    double brightnessPercent() const { return m_brightnessPercent; }
    int playbackSpeed() const { return m_playbackSpeed; }
    Q_INVOKABLE void setPlaybackSpeed(int speed);
    bool autoPlay() const { return m_autoPlay; }
    Q_INVOKABLE void setAutoPlay(bool autoPlay);
    const QSet<QString>& selectedDeviceIds() const { return m_selected; }
    bool isEditMode() const { return m_editingScene.has_value(); }
    QString pageTitle() const;
    QString buttonText() const;
    bool isSaving() const { return m_isSaving; }
    bool hasSaved() const { return m_hasSaved; }
    const QString& imageFile() const { return m_imageFile; }
    int colorTemperature() const { return m_colorTemperature; }
    const std::optional<SceneModel>& editingScene() const { return m_editingScene; }
    const std::optional<SceneModel>& createdScene() const { return m_createdScene; }

    // The whole palette on the selected lights (the page, after its first frame).
    Q_INVOKABLE void configureScene();
    Q_INVOKABLE void toggleDeviceSelection(const QString& deviceId, bool selected);
    Q_INVOKABLE bool isDeviceSelected(const QString& deviceId) const { return m_selected.contains(deviceId); }
    Q_INVOKABLE void updateBrightness(double percent);
    // A second call while one runs does nothing.
    QCoro::Task<> saveScene();
    Q_INVOKABLE void requestSave();
    void onClose();

Q_SIGNALS:
    void colorsChanged();
    void sceneNameChanged();
    void brightnessPercentChanged();
    void playbackSpeedChanged();
    void autoPlayChanged();
    void selectionChanged();
    void isSavingChanged();

private:
    void _initialize(const SceneCreationArguments& arguments);
    void _setDefaultValues();
    void _applySavedScene();
    QVariantList colorsValue() const;
    QStringList selectedDeviceIdList() const;
    QObject* gridObject() const;
    void setSaving(bool saving);
    QStringList allDeviceIds() const;

    PairedDeviceGridController& m_grid;
    SceneSaveService& m_saveService;
    std::unique_ptr<DevicePreviewService> m_previewService;
    QList<QColor> m_colors;
    QString m_sceneName;
    double m_brightnessPercent = 100.0;
    int m_playbackSpeed = 9;
    bool m_autoPlay = false;
    QSet<QString> m_selected;
    QString m_imageFile;
    int m_colorTemperature = 4000;
    std::optional<SceneModel> m_editingScene;
    std::optional<SceneModel> m_createdScene;
    bool m_isSaving = false;
    bool m_hasSaved = false;
    bool m_closed = false;
};

} // namespace quorvel
