#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/effect_data.h"
#include "core/color/hue_special_palette_anchor.h"
#include "core/models/scene_model.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/controllers/color_picker_page_mode.h"
#include "features/color_picker/effects/effect_preset_definition.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class ColorWheelViewController;
class EffectPresetRepository;
class HueCppPickerMapper;
class SceneSaveService;

// The picker page's own controller: which of the four panels shows (kept in
// step with the light's mode and bound scene, never overriding the user's
// choice between the two palette pages), the light's brightness, leaving the
// page when the light is deleted, saving the front wheel as a scene, and the
// effect presets (color_picker_controller_effects.cpp). UI thread only.
class ColorPickerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::BleDevice* device READ device NOTIFY deviceChanged)
    Q_PROPERTY(int pageMode READ pageModeValue NOTIFY pageModeChanged)
    Q_PROPERTY(int pageModeSource READ pageModeSourceValue NOTIFY pageModeSourceChanged)
    Q_PROPERTY(QVariantList availablePageModes READ availablePageModesValue NOTIFY pageModesChanged)
    Q_PROPERTY(bool isPaletteMode READ isPaletteMode NOTIFY pageModeChanged)
    Q_PROPERTY(bool hasSpecialPicker READ hasSpecialPicker NOTIFY hasSpecialPickerChanged)
    Q_PROPERTY(QString specialPaletteKey READ specialPaletteKey NOTIFY specialPaletteKeyChanged)
    Q_PROPERTY(int colorsCount READ colorsCount NOTIFY pageModesChanged)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(QString brightnessText READ brightnessText NOTIFY brightnessChanged)
    Q_PROPERTY(double brightnessTrackRatio READ brightnessTrackRatio NOTIFY brightnessChanged)
    Q_PROPERTY(QVariantList specialPaletteAnchors READ specialPaletteAnchorsValue NOTIFY specialPaletteKeyChanged)
    Q_PROPERTY(QString selectedEffectPresetId READ selectedEffectPresetId NOTIFY selectedEffectPresetIdChanged)
    Q_PROPERTY(int effectPresetRevision READ effectPresetRevision NOTIFY effectPresetRevisionChanged)
    Q_PROPERTY(bool hasSceneForSave READ hasSceneForSave NOTIFY sceneForSaveChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

public:
    ColorPickerController(ColorPickerCoordinatorController* coordinator,
                          std::shared_ptr<EffectPresetRepository> repository, QObject* parent = nullptr);
    // With the services of the caller's choosing (tests).
    ColorPickerController(ColorPickerCoordinatorController* coordinator,
                          std::shared_ptr<EffectPresetRepository> repository, SceneSaveService& saveService,
                          QObject* parent = nullptr);
    ~ColorPickerController() override;

    static inline const QString kStandardWheelTag = QStringLiteral("standardColorWheelController");
    static inline const QString kSpecialWheelTag = QStringLiteral("specialColorWheelController");

    void onInit();
    void onClose();

    // ---- page modes ----
    BleDevice* device() const;
    ColorPickerCoordinatorController* coordinator() const { return m_coordinator; }
    ColorPickerPageMode pageMode() const { return m_pageMode; }
    ColorPickerPageModeSource pageModeSource() const { return m_pageModeSource; }
    void selectPageMode(ColorPickerPageMode mode, bool forceSync = false,
                        ColorPickerPageModeSource source = ColorPickerPageModeSource::user);
    // The page's mode buttons (user source).
    Q_INVOKABLE void selectPageModeValue(int mode) { selectPageMode(ColorPickerPageMode(mode)); }
    bool isPageModeAvailable(ColorPickerPageMode mode) const;
    QList<ColorPickerPageMode> availablePageModes() const;
    bool isPaletteMode() const;
    bool supportsColorWheel() const;
    bool hasSpecialPicker() const { return m_hasSpecialPicker; }
    const QString& specialPaletteKey() const { return m_specialPaletteKey; }
    int colorsCount() const;
    std::optional<SceneModel> currentScene() const;
    const std::optional<SceneModel>& sceneForSave() const { return m_sceneForSave; }
    bool hasSceneForSave() const { return m_sceneForSave.has_value(); }
    QList<HueSpecialPaletteAnchor> specialPaletteAnchors() const;
    // The registered wheel controller of the palette page in front, if any.
    std::shared_ptr<ColorWheelViewController> activePaletteController() const;
    Q_INVOKABLE QObject* activePaletteControllerObject() const;

    double brightness() const;
    void setBrightness(double value);
    // The percent text of the light's brightness ("1%", "0.5%").
    QString brightnessText() const;
    // Where the light's brightness stands on the slider, 0 at its bottom and
    // 1 at its top: the same two-part track that setBrightnessFromLocalDy reads.
    double brightnessTrackRatio() const;
    // A point of the brightness slider, 0 at its top (1.0) and `height` at
    // its bottom (0.001); the light takes it at the link's pace.
    Q_INVOKABLE void setBrightnessFromLocalDy(double dy, double height);

    // The light's settings page, with the light shown now.
    static inline const QString kDeviceSettingRoute = QStringLiteral("/device-setting");
    Q_INVOKABLE void openDeviceSettings();

    Q_INVOKABLE void selectDevice(quorvel::BleDevice* device);

    // ---- saving ----
    // The front wheel's colours as a scene: the kept scene is updated, or a
    // new scene made (a copy of the kept one when there is one). Saving with
    // no wheel or no colours does nothing; a save while one runs is ignored.
    // A refused save is logged and shown as a toast; nothing is thrown.
    QCoro::Task<> saveCurrentPaletteScene(bool saveAsNew, std::optional<QString> sceneName = std::nullopt);
    Q_INVOKABLE void saveCurrentPalette(bool saveAsNew, const QString& sceneName);
    bool isSaving() const { return m_isSaving; }
    // The name a save proposes: the kept scene's, the bound scene's, or the
    // translated "新场景".
    Q_INVOKABLE QString defaultSaveName() const;

    // ---- effects (color_picker_controller_effects.cpp) ----
    const QList<EffectPanelSection>& effectSections() const { return m_effectSections; }
    int effectPresetRevision() const { return m_effectPresetRevision; }
    const QString& selectedEffectPresetId() const { return m_selectedEffectPresetId; }
    QList<EffectPresetDefinition> effectPresetsForType(EffectType type) const;
    // Throws std::logic_error when neither the library nor the sections hold one.
    EffectPresetDefinition fallbackPresetForType(EffectType type) const;
    static std::optional<EffectPresetDefinition> builtInPresetById(const QString& id);
    static bool isBuiltInPreset(const QString& id);
    static bool isCustomPreset(const QString& id) { return !isBuiltInPreset(id); }
    QCoro::Task<> applyEffectPreset(EffectPresetDefinition preset);
    QCoro::Task<> selectEffectPreset(EffectPresetDefinition preset) { return applyEffectPreset(std::move(preset)); }
    QCoro::Task<> previewEffectData(EffectData effect, QString presetId);
    std::optional<EffectData> currentEffectData() const;
    EffectPresetDefinition createRuntimeEffectPreset(const EffectData& effect, const EffectPresetDefinition& base) const;
    static EffectPresetDefinition buildPresetFromEffectData(const EffectPresetDefinition& base, const EffectData& effect);
    QCoro::Task<> saveEffectPreset(EffectPresetDefinition preset);
    QCoro::Task<> deleteEffectPreset(QString id);

    // The panel's view of the presets of one effect (1 candle, 2 fireplace):
    // maps of id, title, subtitle, accent, kind and selection.
    Q_INVOKABLE QVariantList effectPresetCards(int effectType) const;
    Q_INVOKABLE void applyEffectPresetById(const QString& id);
    // Opens the preset page for a listed preset, or for a new one built from
    // the effect's first preset (nothing stored or sent before it opens).
    Q_INVOKABLE void openEffectPreset(const QString& id);
    Q_INVOKABLE void addEffectPreset(int effectType);

Q_SIGNALS:
    void deviceChanged();
    void pageModeChanged();
    void pageModeSourceChanged();
    void pageModesChanged();
    void hasSpecialPickerChanged();
    void specialPaletteKeyChanged();
    void brightnessChanged();
    void selectedEffectPresetIdChanged();
    void effectPresetRevisionChanged();
    void sceneForSaveChanged();
    void isSavingChanged();
    // A save asked for through saveCurrentPaletteScene has ended: stored, or
    // refused (already shown); an ignored second save tells nothing.
    void paletteSaveFinished(bool stored);
    // The effect preset page opens for this preset.
    void effectPresetPageRequested(const quorvel::EffectPresetDefinition& preset);
    // The light's settings page was asked for with these route arguments.
    void deviceSettingsRequested(const QVariantMap& arguments);

private:
    ColorPickerPageMode recommendedPageModeFromLightMode(std::optional<LightMode> mode, bool special,
                                                         const std::optional<SceneModel>& scene,
                                                         bool wheelSupported) const;
    void syncPageModeFromLightMode(std::optional<LightMode> mode);
    void ensureValidPageMode();
    void syncSpecialPickerSession(const std::optional<SceneModel>& scene, bool clearWhenAbsent);
    void updateSceneContext(const std::optional<SceneModel>& scene, bool forceReset = false);
    void setSceneForSave(std::optional<SceneModel> scene);
    void bindDeviceWorkers(BleDevice* light);
    void listenForDeviceDeletion();
    void onDeviceChanged();
    void setPageMode(ColorPickerPageMode mode);
    void setPageModeSource(ColorPickerPageModeSource source);
    void setHasSpecialPicker(bool value);
    void setSpecialPaletteKey(const QString& key);
    void setSelectedEffectPresetId(const QString& id);
    void reloadEffectSections();
    void sendEffect(const EffectData& effect, const QString& presetId);
    std::optional<EffectPresetDefinition> presetById(const QString& id) const;
    QCoro::Task<> runSave(bool saveAsNew, std::optional<QString> sceneName);
    void openPresetPage(const EffectPresetDefinition& preset);

    int pageModeValue() const { return int(m_pageMode); }
    int pageModeSourceValue() const { return int(m_pageModeSource); }
    QVariantList availablePageModesValue() const;
    QVariantList specialPaletteAnchorsValue() const;

    QPointer<ColorPickerCoordinatorController> m_coordinator;
    std::shared_ptr<EffectPresetRepository> m_repository;
    SceneSaveService& m_saveService;
    HueCppPickerMapper& m_pickerMapper;

    ColorPickerPageMode m_pageMode = ColorPickerPageMode::temperature;
    ColorPickerPageModeSource m_pageModeSource = ColorPickerPageModeSource::automatic;
    bool m_hasSpecialPicker = false;
    QString m_specialPaletteKey;
    QString m_selectedEffectPresetId;
    int m_effectPresetRevision = 0;
    std::optional<SceneModel> m_sceneForSave;
    QList<EffectPanelSection> m_effectSections;
    bool m_isSaving = false;
    bool m_closed = false;

    QMetaObject::Connection m_deviceWorker;
    std::vector<QMetaObject::Connection> m_lightModeWorker;
    std::vector<QMetaObject::Connection> m_sceneWorker;
    QMetaObject::Connection m_deviceListWorker;
    QMetaObject::Connection m_capabilityWorker;
};

} // namespace quorvel
