#pragma once

#include "core/models/scene_model.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

class AppDatabase;
class ScenePersistenceAdapter;

// What the scene editor hands over to create a user scene.
struct CustomSceneRequest {
    QString name;
    SceneType sceneType = SceneType::gradient;
    QList<XYYColor> colors;
    double brightness = 1.0;
    int speed = 0;
    int colorTemperature = SceneModel::kDefaultColorTemperature;
    bool autoPlay = false;
    std::optional<int> presetID;
    // A photo to make the scene's thumbnail from.
    std::optional<QString> imageFile;
    std::optional<QStringList> activeDeviceIds;
};

// The user's scenes, in display order, persisted in the database. Every
// change is written first and applied in memory only once the write
// succeeded, so a failed write leaves the registry as it was. Persisting
// operations throw StateError("SceneManager is not initialized.") before
// initialize(); database errors propagate. UI thread only.
//
// The application uses instance(); tests build their own over a database
// of their choosing.
class SceneManager : public QObject {
    Q_OBJECT
public:
    static SceneManager& instance();

    explicit SceneManager(QObject* parent = nullptr);
    ~SceneManager() override;

    // Over the database of AppDatabaseBootstrap (its StateError when not set up).
    void initialize();
    void initialize(AppDatabase& database);
    bool isInitialized() const { return m_adapter != nullptr; }

    QList<SceneModel> scenes() const { return m_scenes; }

    // A new user scene: the next id and sort order, colours normalised, the
    // photo's thumbnail stored (a thumbnail failure is logged and the scene
    // made without one).
    QCoro::Task<SceneModel> createCustomScene(CustomSceneRequest request);
    // Appends the scene with the next sort order.
    void addScene(const SceneModel& scene);
    // Replaces the scene of the same id (a scene not in the list is still saved).
    void updateScene(const SceneModel& scene);
    // Deletes the scene, its view model and its stored thumbnail.
    void removeScene(const SceneModel& scene);
    // The list becomes the new order, sort orders 1..n, in one transaction.
    void updateSortOrder(const QList<SceneModel>& scenes);
    // The stored thumbnail's PNG bytes, or none.
    std::optional<QByteArray> getSceneThumbnail(int id);
    // The image cache key of a scene's thumbnail.
    static QString thumbnailKey(int id);

    // Largest id in the list (at least 99) plus one.
    static int nextSceneId(const QList<SceneModel>& scenes, const QSet<int>& reserved = {});
    // 1 for an empty list, else the largest sort order plus one.
    static int nextSortOrder(const QList<SceneModel>& scenes);
    // Gradient scenes with colours: exactly five (cut, or the last repeated);
    // anything else unchanged.
    static QList<XYYColor> normalizeSceneColorsForPersistence(SceneType type, const QList<XYYColor>& colors);

Q_SIGNALS:
    void scenesChanged();

private:
    ScenePersistenceAdapter& adapter() const;

    std::unique_ptr<ScenePersistenceAdapter> m_adapter;
    QList<SceneModel> m_scenes;
    // Ids handed out to scenes still being created, so that two creations
    // running at once never share an id.
    QSet<int> m_reservedIds;
};

} // namespace quorvel
