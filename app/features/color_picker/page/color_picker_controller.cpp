/*
 * Runs the colour picker page: it picks which panel is in front (temperature, standard palette,
 * special palette or effect), follows the light's mode, colour points and bound scene, and leaves
 * the page when the light disappears from the device list. Every automatic page choice goes
 * through recommendedPageModeFromLightMode, and selectPageMode falls back to that recommendation
 * whenever the asked-for panel is unavailable. A gradient scene on the light opens a
 * special-palette session, whose token becomes specialPaletteKey and whose presence gates the
 * special page. Signals from the light are only connected once onInit runs, are rebuilt on every
 * light switch, and are cut by onClose, which the destructor also runs. Saving reads the front
 * wheel's colours from the service registry and updates, duplicates or creates a scene through
 * SceneSaveService.
 */
#include "features/color_picker/page/color_picker_controller.h"

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/special_palette_session.h"
#include "core/devices/device_manager.h"
#include "core/registries/home_scene_hooks.h"
#include "core/registries/scene_view_model.h"
#include "core/services/app_toast.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/effects/effect_preset_library.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/create_scene/scene_save_service.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"
#include "shared/brightness/brightness_mapper.h"

#include <QQmlEngine>

#include <algorithm>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[ColorPickerController] ") + line);
}

// Standard and special pages both count as palette pages, so a move between the two is treated as
// one choice the user may own; temperature and effect are not palette pages.
bool isPalettePage(ColorPickerPageMode mode)
{
    return mode == ColorPickerPageMode::standardPage || mode == ColorPickerPageMode::specialPage;
}

bool isGradient(const std::optional<SceneModel>& scene)
{
    return scene && scene->type() == SceneType::gradient;
}

// No light, or a light without a scene view model, gives nullopt, which every caller treats as "no
// bound scene".
std::optional<SceneModel> boundSceneOf(const BleDevice* light)
{
    if (!light || !light->sceneViewModel())
        return std::nullopt;
    return light->sceneViewModel()->scene();
}

// A wheel is offered only when the light reports at least one colour point; a null light never
// supports it.
bool supportsWheel(const BleDevice* light)
{
    return light && light->effectiveColorPoints() > 0;
}

} // namespace

// Delegates to the full constructor with the shared SceneSaveService instance.
ColorPickerController::ColorPickerController(ColorPickerCoordinatorController* coordinator,
                                             std::shared_ptr<EffectPresetRepository> repository, QObject* parent)
    : ColorPickerController(coordinator, std::move(repository), SceneSaveService::instance(), parent)
{
}

ColorPickerController::ColorPickerController(ColorPickerCoordinatorController* coordinator,
                                             std::shared_ptr<EffectPresetRepository> repository,
                                             SceneSaveService& saveService, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_repository(std::move(repository))
    , m_saveService(saveService)
    , m_pickerMapper(HueCppPickerMapper::instance())
    , m_effectSections(EffectPresetLibrary::sections())
{
    // m_hasSpecialPicker is still false here, so the scene's gradient type is passed straight in
    // as `special`; onInit later sets the flag from the same scene.
    const BleDevice* light = device();
    const std::optional<SceneModel> scene = boundSceneOf(light);
    m_pageMode = recommendedPageModeFromLightMode(light ? light->lightMode() : std::nullopt, isGradient(scene), scene,
                                                  supportsWheel(light));
}

ColorPickerController::~ColorPickerController()
{
    // Disconnecting connections that are already broken does nothing, so an explicit onClose
    // before destruction is harmless.
    onClose();
}

BleDevice* ColorPickerController::device() const
{
    // The coordinator is held by QPointer, so once it is destroyed the page reads as having no
    // light.
    return m_coordinator ? m_coordinator->device() : nullptr;
}

// ---- lifecycle ----

void ColorPickerController::onInit()
{
    const std::optional<SceneModel> scene = currentScene();
    // clearWhenAbsent is true so a non-gradient scene starts the page with no special session and
    // an empty key.
    syncSpecialPickerSession(scene, true);
    // Without forceReset a missing scene leaves m_sceneForSave untouched; it only takes a scene
    // that exists.
    updateSceneContext(scene);
    bindDeviceWorkers(device());
    listenForDeviceDeletion();
    reloadEffectSections();
    if (m_coordinator) {
        // Later light switches made through the coordinator reach onDeviceChanged, which rebinds
        // everything for the new light.
        m_deviceWorker = connect(m_coordinator, &ColorPickerCoordinatorController::deviceChanged, this,
                                 &ColorPickerController::onDeviceChanged);
    }
}

void ColorPickerController::onClose()
{
    // The device-list handler checks this flag so nothing navigates after the page is closed.
    m_closed = true;
    disconnect(m_deviceWorker);
    for (const auto& c : m_lightModeWorker)
        disconnect(c);
    m_lightModeWorker.clear();
    for (const auto& c : m_sceneWorker)
        disconnect(c);
    m_sceneWorker.clear();
    disconnect(m_deviceListWorker);
}

void ColorPickerController::onDeviceChanged()
{
    BleDevice* light = device();
    const std::optional<SceneModel> scene = boundSceneOf(light);
    syncSpecialPickerSession(scene, true);
    // Set directly rather than through updateSceneContext, so a new light with no scene clears the
    // kept scene instead of keeping the previous light's.
    setSceneForSave(scene);
    bindDeviceWorkers(light);
    syncPageModeFromLightMode(light ? light->lightMode() : std::nullopt);
    Q_EMIT deviceChanged();
    // Brightness and the available modes are read through the new light, so both are re-announced.
    Q_EMIT brightnessChanged();
    Q_EMIT pageModesChanged();
}

void ColorPickerController::bindDeviceWorkers(BleDevice* light)
{
    // The previous light's connections are dropped first so its signals can no longer drive this
    // page; a null light leaves no connections at all.
    for (const auto& c : m_lightModeWorker)
        disconnect(c);
    m_lightModeWorker.clear();
    for (const auto& c : m_sceneWorker)
        disconnect(c);
    m_sceneWorker.clear();
    if (!light)
        return;
    m_lightModeWorker.push_back(connect(light, &BleDevice::lightModeChanged, this, [this, light] {
        syncPageModeFromLightMode(light->lightMode());
    }));
    // Not the light mode, but what the page offers and shows follows these too.
    m_lightModeWorker.push_back(connect(light, &BleDevice::brightnessChanged, this, &ColorPickerController::brightnessChanged));
    // Device info can change the colour-point count and so the available panels;
    // ensureValidPageMode then moves off a panel that vanished, e.g. standardPage when points drop
    // to 0.
    m_lightModeWorker.push_back(connect(light, &BleDevice::deviceInfoChanged, this, [this] {
        Q_EMIT pageModesChanged();
        ensureValidPageMode();
    }));
    // An unbound scene keeps the kept scene and the special session (clearWhenAbsent false); the
    // page mode is recomputed and checked afterwards because the session flag may just have
    // changed.
    m_sceneWorker.push_back(connect(light, &BleDevice::sceneViewModelChanged, this, [this, light] {
        const std::optional<SceneModel> scene = boundSceneOf(light);
        updateSceneContext(scene);
        syncSpecialPickerSession(scene, false);
        syncPageModeFromLightMode(light->lightMode());
        ensureValidPageMode();
    }));
}

void ColorPickerController::listenForDeviceDeletion()
{
    disconnect(m_deviceListWorker);
    m_deviceListWorker = connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, this, [this] {
        if (m_closed)
            return;
        // With no coordinator or no light the id is empty, nothing matches, and any list change
        // pops the page to the root.
        const QString id = m_coordinator ? m_coordinator->device() ? m_coordinator->device()->id() : QString() : QString();
        const QList<BleDevice*>& devices = DeviceManager::instance().devices();
        const bool present = std::any_of(devices.begin(), devices.end(),
                                         [&](const BleDevice* d) { return d && !id.isEmpty() && d->id() == id; });
        if (present)
            return;
        AppLog::print(QStringLiteral("[ColorPickerController] 设备已被删除，自动退回首页"));
        if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
            navigator->popUntil(QStringLiteral("/"));
    });
}

// ---- page modes ----

ColorPickerPageMode ColorPickerController::recommendedPageModeFromLightMode(std::optional<LightMode> mode, bool special,
                                                                            const std::optional<SceneModel>& scene,
                                                                            bool wheelSupported) const
{
    // Checks run in order. Temperature mode always wins, and effect mode needs a wheel. A preset
    // scene under preScene with id 1–9 other than 5 or 6 gives temperature. Otherwise a wheel-less
    // light gets temperature, and the rest get a palette page. Example: preScene, preset 5, wheel
    // present, special=false gives standardPage; a nullopt mode matches no comparison and falls
    // through to the wheel check.
    if (mode == LightMode::temperature)
        return ColorPickerPageMode::temperature;
    if (mode == LightMode::effect && wheelSupported)
        return ColorPickerPageMode::effect;
    if (mode == LightMode::preScene && scene && scene->type() == SceneType::preset && scene->presetID()) {
        const int preset = *scene->presetID();
        if (preset >= 1 && preset <= 9 && preset != 5 && preset != 6)
            return ColorPickerPageMode::temperature;
    }
    if (!wheelSupported)
        return ColorPickerPageMode::temperature;
    return special ? ColorPickerPageMode::specialPage : ColorPickerPageMode::standardPage;
}

bool ColorPickerController::supportsColorWheel() const
{
    return supportsWheel(device());
}

int ColorPickerController::colorsCount() const
{
    const BleDevice* light = device();
    return light ? light->effectiveColorPoints() : 0;
}

bool ColorPickerController::isPageModeAvailable(ColorPickerPageMode mode) const
{
    switch (mode) {
    // Temperature is always available; the special page needs both a wheel and an open special
    // session.
    case ColorPickerPageMode::temperature: return true;
    case ColorPickerPageMode::standardPage:
    case ColorPickerPageMode::effect: return supportsColorWheel();
    case ColorPickerPageMode::specialPage: return supportsColorWheel() && m_hasSpecialPicker;
    }
    // Reached only by values outside the four enumerators, such as an arbitrary int passed through
    // selectPageModeValue.
    return false;
}

QList<ColorPickerPageMode> ColorPickerController::availablePageModes() const
{
    QList<ColorPickerPageMode> modes;
    // The list follows this fixed order, which is also the order of the QML values built from it.
    for (auto mode : {ColorPickerPageMode::temperature, ColorPickerPageMode::standardPage,
                      ColorPickerPageMode::specialPage, ColorPickerPageMode::effect}) {
        if (isPageModeAvailable(mode))
            modes.append(mode);
    }
    return modes;
}

QVariantList ColorPickerController::availablePageModesValue() const
{
    QVariantList list;
    for (ColorPickerPageMode mode : availablePageModes())
        list.append(int(mode));
    return list;
}

bool ColorPickerController::isPaletteMode() const
{
    return isPalettePage(m_pageMode);
}

void ColorPickerController::selectPageMode(ColorPickerPageMode mode, bool forceSync, ColorPickerPageModeSource source)
{
    const BleDevice* light = device();
    const std::optional<LightMode> lightMode = light ? light->lightMode() : std::nullopt;
    // The special page without a session is first redirected with special=false, giving standard,
    // temperature or effect.
    if (mode == ColorPickerPageMode::specialPage && !m_hasSpecialPicker)
        mode = recommendedPageModeFromLightMode(lightMode, false, currentScene(), supportsColorWheel());
    // Any still-unavailable mode, e.g. effect on a light with 0 colour points, is replaced by the
    // full recommendation, temperature in that case.
    if (!isPageModeAvailable(mode))
        mode = recommendedPageModeFromLightMode(lightMode, m_hasSpecialPicker, currentScene(), supportsColorWheel());
    // Re-selecting the current panel only records the source, so a user tap on it marks it
    // user-chosen without emitting pageModeChanged.
    if (!forceSync && m_pageMode == mode) {
        setPageModeSource(source);
        return;
    }
    setPageMode(mode);
    setPageModeSource(source);
}

void ColorPickerController::syncPageModeFromLightMode(std::optional<LightMode> mode)
{
    const ColorPickerPageMode recommended =
        recommendedPageModeFromLightMode(mode, m_hasSpecialPicker, currentScene(), supportsColorWheel());
    // Between palette pages a user choice stands. Example: the user picked standard while a
    // gradient scene recommends special, so the page stays on standard; with an automatic source
    // it moves to special. A special page whose session vanished drops to standard.
    if (isPalettePage(m_pageMode) && isPalettePage(recommended)) {
        if (m_pageMode == ColorPickerPageMode::specialPage && !m_hasSpecialPicker) {
            selectPageMode(ColorPickerPageMode::standardPage, false, ColorPickerPageModeSource::automatic);
            return;
        }
        if (m_pageModeSource == ColorPickerPageModeSource::user)
            return;
    }
    selectPageMode(recommended, false, ColorPickerPageModeSource::automatic);
}

void ColorPickerController::ensureValidPageMode()
{
    // An available mode is kept even when the recommendation differs; only an unavailable one is
    // replaced.
    if (isPageModeAvailable(m_pageMode))
        return;
    const BleDevice* light = device();
    selectPageMode(recommendedPageModeFromLightMode(light ? light->lightMode() : std::nullopt, m_hasSpecialPicker,
                                                    currentScene(), supportsColorWheel()),
                   false, ColorPickerPageModeSource::automatic);
}

void ColorPickerController::syncSpecialPickerSession(const std::optional<SceneModel>& scene, bool clearWhenAbsent)
{
    if (isGradient(scene)) {
        // Any throw while building the session is logged and leaves the previous flag and key as
        // they were.
        try {
            QList<XyyColorData> colors;
            for (const XYYColor& color : scene->displayOrderedXyyColors())
                colors.append(color.colorData());
            const SpecialPaletteSessionInput input = SpecialPaletteSessionInput::fromXyyColors(colors);
            setHasSpecialPicker(true);
            setSpecialPaletteKey(input.token());
        } catch (const std::exception& error) {
            log(QStringLiteral("special palette unavailable: ") + QString::fromUtf8(error.what()));
        }
        return;
    }
    // When the scene is not gradient, the session is reset only if the caller asks; scene-change
    // events keep it.
    if (clearWhenAbsent) {
        setHasSpecialPicker(false);
        setSpecialPaletteKey({});
    }
}

void ColorPickerController::updateSceneContext(const std::optional<SceneModel>& scene, bool forceReset)
{
    if (forceReset || scene)
        setSceneForSave(scene);
}

std::optional<SceneModel> ColorPickerController::currentScene() const
{
    return boundSceneOf(device());
}

QList<HueSpecialPaletteAnchor> ColorPickerController::specialPaletteAnchors() const
{
    const std::optional<SceneModel> scene = currentScene();
    if (!isGradient(scene))
        return {};
    QList<HueSpecialPaletteAnchor> anchors;
    try {
        // Only the first five display-ordered colours become anchors; a scene with 3 gives 3. A
        // throw on any colour yields no anchors at all, not a partial list.
        for (const XYYColor& color : scene->displayOrderedXyyColors().mid(0, 5))
            anchors.append({m_pickerMapper.xyToDisplayPoint(color.toCieXY(), true), color.rgbColor()});
    } catch (const std::exception& error) {
        log(QStringLiteral("special anchors unavailable: ") + QString::fromUtf8(error.what()));
        return {};
    }
    return anchors;
}

std::shared_ptr<ColorWheelViewController> ColorPickerController::activePaletteController() const
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    // Each palette page looks up its own tagged wheel; temperature, effect or an unregistered tag
    // give nullptr.
    if (m_pageMode == ColorPickerPageMode::specialPage && registry.isRegistered<ColorWheelViewController>(kSpecialWheelTag))
        return registry.find<ColorWheelViewController>(kSpecialWheelTag);
    if (m_pageMode == ColorPickerPageMode::standardPage && registry.isRegistered<ColorWheelViewController>(kStandardWheelTag))
        return registry.find<ColorWheelViewController>(kStandardWheelTag);
    return nullptr;
}

QObject* ColorPickerController::activePaletteControllerObject() const
{
    QObject* wheel = activePaletteController().get();
    // The registry owns it: QML must never collect what an invokable returns.
    if (wheel)
        QQmlEngine::setObjectOwnership(wheel, QQmlEngine::CppOwnership);
    return wheel;
}

double ColorPickerController::brightness() const
{
    const BleDevice* light = device();
    return light ? light->brightness() : 0.0;
}

void ColorPickerController::setBrightness(double value)
{
    if (BleDevice* light = device())
        light->setBrightness(std::clamp(value, 0.0, 1.0));
}

QString ColorPickerController::brightnessText() const
{
    return BrightnessMapper::formatPercentText(std::clamp(brightness(), 0.0, 1.0));
}

double ColorPickerController::brightnessTrackRatio() const
{
    return BrightnessMapper::brightnessToTrackRatio(brightness());
}

void ColorPickerController::setBrightnessFromLocalDy(double dy, double height)
{
    setBrightness(BrightnessMapper::brightnessFromLocalDy(dy, height));
}

QVariantList ColorPickerController::specialPaletteAnchorsValue() const
{
    QVariantList list;
    for (const HueSpecialPaletteAnchor& anchor : specialPaletteAnchors()) {
        list.append(QVariantMap{{QStringLiteral("x"), anchor.point.x()},
                                {QStringLiteral("y"), anchor.point.y()},
                                {QStringLiteral("color"), anchor.color}});
    }
    return list;
}

void ColorPickerController::openDeviceSettings()
{
    const BleDevice* light = device();
    if (!light)
        return;
    // The same arguments go to the signal and the route; the signal fires even when no navigator
    // is registered.
    const QVariantMap arguments{{QStringLiteral("deviceId"), light->id()}};
    Q_EMIT deviceSettingsRequested(arguments);
    if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->pushNamed(kDeviceSettingRoute, arguments);
}

void ColorPickerController::selectDevice(BleDevice* light)
{
    if (!light || !m_coordinator)
        return;
    m_coordinator->selectDevice(light);
    const std::optional<SceneModel> scene = boundSceneOf(light);
    syncSpecialPickerSession(scene, true);
    setSceneForSave(scene);
    // The source is reset so the new light's recommendation can replace a palette page the user
    // picked for the previous light.
    setPageModeSource(ColorPickerPageModeSource::automatic);
    syncPageModeFromLightMode(light->lightMode());
}

// ---- setters ----

void ColorPickerController::setPageMode(ColorPickerPageMode mode)
{
    // Each of these setters emits only on a real change, so repeated syncs cause no extra QML
    // updates.
    if (m_pageMode == mode)
        return;
    m_pageMode = mode;
    Q_EMIT pageModeChanged();
}

void ColorPickerController::setPageModeSource(ColorPickerPageModeSource source)
{
    if (m_pageModeSource == source)
        return;
    m_pageModeSource = source;
    Q_EMIT pageModeSourceChanged();
}

void ColorPickerController::setHasSpecialPicker(bool value)
{
    if (m_hasSpecialPicker == value)
        return;
    m_hasSpecialPicker = value;
    Q_EMIT hasSpecialPickerChanged();
    // Special-page availability depends on this flag, so the mode list is re-announced too.
    Q_EMIT pageModesChanged();
}

void ColorPickerController::setSpecialPaletteKey(const QString& key)
{
    if (m_specialPaletteKey == key)
        return;
    m_specialPaletteKey = key;
    Q_EMIT specialPaletteKeyChanged();
}

void ColorPickerController::setSceneForSave(std::optional<SceneModel> scene)
{
    // Emits on every call, even when the same scene is set again.
    m_sceneForSave = std::move(scene);
    Q_EMIT sceneForSaveChanged();
}

// ---- saving ----

QString ColorPickerController::defaultSaveName() const
{
    // Prefers the kept scene, then the light's bound scene, then the translated default name.
    if (m_sceneForSave)
        return quorvel::tr(m_sceneForSave->name());
    if (const std::optional<SceneModel> scene = currentScene())
        return quorvel::tr(scene->name());
    return quorvel::tr(QStringLiteral("新场景"));
}

void ColorPickerController::saveCurrentPalette(bool saveAsNew, const QString& sceneName)
{
    // A null string means no name given; an empty but non-null one is later trimmed and treated
    // the same way.
    saveCurrentPaletteScene(saveAsNew, sceneName.isNull() ? std::nullopt : std::optional(sceneName));
}

QCoro::Task<> ColorPickerController::saveCurrentPaletteScene(bool saveAsNew, std::optional<QString> sceneName)
{
    // A second save while one runs is dropped without emitting paletteSaveFinished.
    if (m_isSaving) {
        log(QStringLiteral("a save is running; this one is ignored"));
        co_return;
    }
    m_isSaving = true;
    Q_EMIT isSavingChanged();
    // The controller may be destroyed while the save is awaited; self turns null then and the
    // flags below are left alone.
    QPointer<ColorPickerController> self(this);
    bool stored = false;
    try {
        auto saving = runSave(saveAsNew, std::move(sceneName));
        co_await saving;
        // Also reached when runSave returns early with no colours, so that case reports stored as
        // true.
        stored = true;
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        AppLog::print(QStringLiteral("[ColorPickerController] save failed: ") + message);
        showBottomToast(quorvel::tr(QStringLiteral("error")) + QStringLiteral(": ") + message);
    }
    if (self) {
        m_isSaving = false;
        Q_EMIT isSavingChanged();
        Q_EMIT paletteSaveFinished(stored);
    }
}

QCoro::Task<> ColorPickerController::runSave(bool saveAsNew, std::optional<QString> sceneName)
{
    // The wheel's colours are stored as the light shows them; their 8-bit
    // display form alone would be stored paler.
    QList<XYYColor> lightColors;
    if (const auto wheel = activePaletteController())
        lightColors = wheel->exportColorsForSceneSave();
    // A single wheel colour is repeated to five, e.g. one red becomes five reds.
    if (lightColors.size() == 1)
        lightColors = QList<XYYColor>(5, lightColors.first());
    QList<QColor> colors;
    for (const XYYColor& color : lightColors)
        colors.append(color.rgbColor());
    if (colors.isEmpty())
        co_return;
    const BleDevice* light = device();
    // No light saves at full brightness; a brightness of 0 is stored as 0.01.
    const double brightness = std::clamp(light ? light->brightness() : 1.0, 0.01, 1.0);
    // Copied before any await so a scene change during the save does not alter what is updated or
    // copied.
    const std::optional<SceneModel> kept = m_sceneForSave;
    QPointer<ColorPickerController> self(this);

    if (!saveAsNew && kept) {
        SceneSaveInput input{.name = kept->name(), .colors = colors, .lightColors = lightColors,
                             .colorTemperature = kept->colorTemperature(),
                             .speed = kept->speed(), .autoPlay = kept->autoPlay(), .brightness = brightness};
        // Name, temperature, speed and autoplay come from the kept scene; a missing icon key falls
        // back to the scene id as text, e.g. id 12 gives "12". The type is forced to gradient and
        // the colour order reset.
        SceneUpdateOptions options{.iconKey = kept->iconKey().value_or(QString::number(kept->id())),
                                   .resetColorOrder = true, .sceneType = SceneType::gradient};
        auto updating = m_saveService.updateScene(*kept, std::move(input), std::move(options));
        const SceneModel updated = co_await updating;
        // Members are touched only if the controller still exists; the toast does not need it.
        if (self)
            setSceneForSave(updated);
        showBottomToast(trParams(QStringLiteral("sceneUpdatedToast"), {{QStringLiteral("name"), quorvel::tr(updated.name())}}));
        co_return;
    }

    // Example: the kept scene name "sunset" translates to "Sunset". Typing "Sunset" stores
    // "sunset", typing "My scene" stores that, and a blank entry stores "sunset". With no kept
    // scene and a blank entry the translated default is used.
    QString name;
    const QString typed = sceneName ? sceneName->trimmed() : QString();
    // The offered name of a library scene, kept as offered, stays its key.
    if (kept && typed == quorvel::tr(kept->name()))
        name = kept->name();
    else if (!typed.isEmpty())
        name = typed;
    else if (kept)
        name = kept->name();
    else
        name = quorvel::tr(QStringLiteral("新场景"));

    std::optional<SceneModel> saved;
    // A kept scene is copied under the new name and colours; otherwise a new scene starts at 4000,
    // speed 9, without autoplay.
    if (kept) {
        auto duplicating = m_saveService.duplicateScene(*kept, name, colors, lightColors);
        saved = co_await duplicating;
    } else {
        SceneSaveInput input{.name = name, .colors = colors, .lightColors = lightColors, .colorTemperature = 4000,
                             .speed = 9, .autoPlay = false, .brightness = brightness};
        auto creating = m_saveService.createScene(std::move(input));
        saved = co_await creating;
    }
    if (self)
        setSceneForSave(saved);
    // The home screen, when its control is registered, is asked to show and select the saved
    // scene.
    if (ServiceRegistry::instance().isRegistered<HomeSceneControl>()) {
        if (auto home = ServiceRegistry::instance().find<HomeSceneControl>())
            home->revealAndSelectScene(*saved);
    }
    showBottomToast(trParams(QStringLiteral("sceneSavedToast"), {{QStringLiteral("name"), quorvel::tr(saved->name())}}));
}

} // namespace quorvel

#include "moc_color_picker_controller.cpp"
