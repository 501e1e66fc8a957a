/*
 * Holds the scene page's editing state and drives both the live preview on the lights and the
 * save. Construction makes a DevicePreviewService and records the lights' states before anything
 * previews, then fills the fields from a stored scene (edit mode) or from the photo's palette.
 * Page edits update a field, emit its signal and pass the change to the preview service. saveScene
 * validates, stores through SceneSaveService, restores the unselected lights, selects the scene on
 * the home list and pops. onClose puts every light back unless a save succeeded.
 */
#include "features/create_scene/scene_creation_controller.h"

#include "core/ble/ble_exceptions.h"
#include "core/registries/scene_view_model.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "core/services/app_toast.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/device_preview_service.h"
#include "features/create_scene/scene_save_service.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/home_scene_selection.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QPointer>

#include <algorithm>

namespace quorvel {
namespace {

void logCreation(const QString& line)
{
    AppLog::print(QStringLiteral("SceneCreationController: ") + line);
}

} // namespace

SceneCreationController::SceneCreationController(PairedDeviceGridController& grid, SceneSaveService& saveService,
                                                 SceneCreationArguments arguments, QObject* parent)
    : QObject(parent), m_grid(grid), m_saveService(saveService), m_sceneName(quorvel::tr(QStringLiteral("新场景"))),
      m_imageFile(arguments.imageFile), m_colorTemperature(arguments.colorTemperature)
{
    _initialize(arguments);
}

SceneCreationController::~SceneCreationController() = default;

QStringList SceneCreationController::allDeviceIds() const
{
    QStringList ids;
    // Ids come in the grid's device order, and both the selection list and the stored list take
    // their order from this.
    for (const BleDevice* device : m_grid.devices())
        ids.append(device->id());
    return ids;
}

void SceneCreationController::_initialize(const SceneCreationArguments& arguments)
{
    try {
        m_previewService = std::make_unique<DevicePreviewService>(m_grid);
        // Recorded before any preview, so that restoreDeviceStates has the lights' earlier states
        // to go back to.
        m_previewService->saveDeviceStates();
        if (arguments.scene) {
            const SceneModel& scene = *arguments.scene;
            m_editingScene = scene;
            m_sceneName = scene.name();
            // Stored brightness is a fraction and the page uses percent: 0.45 becomes 45.
            m_brightnessPercent = scene.brightness() * 100.0;
            m_colors = scene.colors();
            m_playbackSpeed = scene.speed();
            m_autoPlay = scene.autoPlay();
            const QStringList active = scene.activeDeviceIds().value_or(QStringList());
            // No list, or an empty one, means the scene plays on every light, so all of them start
            // selected.
            const QStringList ids = active.isEmpty() ? allDeviceIds() : active;
            m_selected = QSet<QString>(ids.begin(), ids.end());
        } else {
            m_colors = arguments.colors;
            const QStringList ids = allDeviceIds();
            m_selected = QSet<QString>(ids.begin(), ids.end());
        }
    } catch (...) {
        logCreation(QStringLiteral("初始化失败 - ") + describeError(std::current_exception()));
        // On any failure the page still opens, with one blue colour, a default name and full
        // brightness. m_previewService stays null if its creation threw, which onClose checks.
        _setDefaultValues();
    }
}

void SceneCreationController::_setDefaultValues()
{
    m_colors = {QColor(0x21, 0x96, 0xF3)};
    m_sceneName = quorvel::tr(QStringLiteral("New scene"));
    m_brightnessPercent = 100.0;
}

QString SceneCreationController::pageTitle() const
{
    return quorvel::tr(isEditMode() ? QStringLiteral("editScene") : QStringLiteral("createScene"));
}

QString SceneCreationController::buttonText() const
{
    return quorvel::tr(isEditMode() ? QStringLiteral("saveChanges") : QStringLiteral("createScene"));
}

QVariantList SceneCreationController::colorsValue() const
{
    QVariantList list;
    for (const QColor& color : m_colors)
        list.append(color);
    return list;
}

QStringList SceneCreationController::selectedDeviceIdList() const
{
    // In the grid's order, so that views and the stored list are stable.
    QStringList ids;
    for (const QString& id : allDeviceIds()) {
        if (m_selected.contains(id))
            ids.append(id);
    }
    // Selected ids the grid no longer lists come after, in set order: grid [A, B, C] with {C, A,
    // X} gives [A, C, X].
    for (const QString& id : m_selected) {
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QObject* SceneCreationController::gridObject() const
{
    return &m_grid;
}

void SceneCreationController::setSceneName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // A blank or whitespace-only name is ignored, so this setter never makes the name empty.
    if (trimmed.isEmpty() || trimmed == m_sceneName)
        return;
    m_sceneName = trimmed;
    Q_EMIT sceneNameChanged();
}

void SceneCreationController::setPlaybackSpeed(int speed)
{
    // The same 1 to 12 range the save service enforces: 15 becomes 12, 0 becomes 1.
    speed = std::clamp(speed, 1, 12);
    if (speed == m_playbackSpeed)
        return;
    m_playbackSpeed = speed;
    Q_EMIT playbackSpeedChanged();
}

void SceneCreationController::setAutoPlay(bool autoPlay)
{
    if (autoPlay == m_autoPlay)
        return;
    m_autoPlay = autoPlay;
    Q_EMIT autoPlayChanged();
}

void SceneCreationController::setSaving(bool saving)
{
    if (saving == m_isSaving)
        return;
    m_isSaving = saving;
    Q_EMIT isSavingChanged();
}

void SceneCreationController::configureScene()
{
    // There is nothing to preview without colours; preview errors are logged and never shown.
    if (m_colors.isEmpty()) {
        logCreation(QStringLiteral("颜色数据为空，无法配置场景"));
        return;
    }
    try {
        m_previewService->configureScenePreview(m_colors, m_selected, m_playbackSpeed, m_brightnessPercent / 100.0);
    } catch (...) {
        logCreation(describeError(std::current_exception()));
    }
}

void SceneCreationController::toggleDeviceSelection(const QString& deviceId, bool selected)
{
    // Selecting previews the current palette, speed and brightness on that one light. Deselecting
    // switches the light off rather than restoring its earlier state.
    if (selected) {
        m_selected.insert(deviceId);
        Q_EMIT selectionChanged();
        m_previewService->applySceneToDevice(m_colors, deviceId, m_playbackSpeed, m_brightnessPercent / 100.0);
    } else {
        m_selected.remove(deviceId);
        Q_EMIT selectionChanged();
        m_previewService->turnOffDevice(deviceId);
    }
}

void SceneCreationController::updateBrightness(double percent)
{
    // Not clamped here; the save clamps it to 0.01 to 1.0, so 0 percent is stored as 0.01.
    m_brightnessPercent = percent;
    Q_EMIT brightnessPercentChanged();
    m_previewService->setBrightness(percent / 100.0);
}

void SceneCreationController::requestSave()
{
    // QML cannot await the task, so it is discarded here. The save reports through isSaving, a
    // toast, the snackbar or navigation.
    auto saving = saveScene();
    Q_UNUSED(saving);
}

QCoro::Task<> SceneCreationController::saveScene()
{
    // A call is also refused once the page has closed, since the lights have already been restored
    // by then.
    if (m_isSaving || m_closed)
        co_return;
    setSaving(true);
    QPointer<SceneCreationController> self(this);
    // Resets isSaving on every exit, including early returns and thrown errors, but only while the
    // controller still exists.
    struct Clear {
        QPointer<SceneCreationController> controller;
        ~Clear()
        {
            if (controller)
                controller->setSaving(false);
        }
    } clear{self};

    if (m_sceneName.trimmed().isEmpty()) {
        logCreation(QStringLiteral("场景名称为空"));
        co_return;
    }
    if (m_colors.isEmpty()) {
        logCreation(QStringLiteral("颜色数据为空"));
        co_return;
    }
    // An empty selection gets a toast instead of being saved as a scene that plays on no light.
    if (m_selected.isEmpty()) {
        showBottomToast(quorvel::tr(QStringLiteral("at_least_one_light_required")));
        co_return;
    }
    const double brightness = std::clamp(m_brightnessPercent / 100.0, 0.01, 1.0);
    const QList<BleDevice*>& devices = m_grid.devices();
    std::optional<QStringList> active;
    // A list is stored only when some lights are left out. With three lights, two selected store
    // their two ids; all three selected store none, which means every light.
    if (devices.isEmpty() || m_selected.size() < devices.size())
        active = selectedDeviceIdList();

    try {
        SceneSaveInput input{.name = m_sceneName, .colors = m_colors, .speed = m_playbackSpeed,
                             .autoPlay = m_autoPlay, .brightness = brightness, .activeDeviceIds = active};
        const QString activeText = active ? QLatin1Char('[') + active->join(QStringLiteral(", ")) + QLatin1Char(']')
                                          : QStringLiteral("null");
        if (m_editingScene) {
            // Edit mode keeps the scene's own colour temperature; create mode uses the one pushed
            // with the photo.
            input.colorTemperature = m_editingScene->colorTemperature();
            AppLog::print(QStringLiteral("[CreateSceneTrace] save edit scene=") + AppLog::clip(m_sceneName)
                          + QStringLiteral(" colorTemperature=") + QString::number(input.colorTemperature)
                          + QStringLiteral("K activeDeviceIds=") + activeText);
            // Every light chosen: the scene plays on all of them again, also
            // where it was narrowed before.
            auto updating = m_saveService.updateScene(*m_editingScene, std::move(input), {.allLights = !active});
            SceneModel updated = co_await updating;
            // The page may be destroyed during the await. self then reads null and nothing here is
            // touched.
            if (!self)
                co_return;
            m_editingScene = std::move(updated);
        } else {
            input.colorTemperature = m_colorTemperature;
            AppLog::print(QStringLiteral("[CreateSceneTrace] save new scene name=") + AppLog::clip(m_sceneName)
                          + QStringLiteral(" colorTemperature=") + QString::number(input.colorTemperature)
                          + QStringLiteral("K activeDeviceIds=") + activeText);
            const std::optional<QString> image =
                m_imageFile.isEmpty() ? std::nullopt : std::optional<QString>(m_imageFile);
            auto creating = m_saveService.createScene(std::move(input), image);
            SceneModel created = co_await creating;
            if (!self)
                co_return;
            m_createdScene = std::move(created);
        }
        // If the page closed during the await, onClose has already restored every light, so the
        // stored scene is not applied to them.
        if (m_closed)
            co_return;
        _applySavedScene();
        // Set only after the scene is applied, so a close from here on leaves the lights as saved.
        m_hasSaved = true;
        if (auto navigator = ServiceRegistry::instance().find<AppNavigator>(); navigator && navigator->canPop())
            navigator->pop();
    } catch (...) {
        if (self) {
            // Left false so that closing the page still restores the lights.
            m_hasSaved = false;
            const std::exception_ptr error = std::current_exception();
            logCreation(QStringLiteral("保存场景失败 - ") + describeError(error));
            // Nothing was stored; the edit stays on the page to be saved again.
            AppSnackbar::instance().show(pageTitle(), UserFailure::sentence(error), AppSnackbar::kDurationMs,
                                         AppSnackbar::Style::error);
        }
    }
}

void SceneCreationController::_applySavedScene()
{
    auto selection = ServiceRegistry::instance().find<HomeSceneSelection>();
    // The updated scene in edit mode, the created one otherwise.
    const std::optional<SceneModel>& scene = m_editingScene ? m_editingScene : m_createdScene;
    if (!scene)
        return;
    // The lights left out of the scene go back to what they showed, no
    // longer bound to it.
    m_previewService->restoreUnselectedDevices(m_selected, scene->id());
    // The lights are restored before this check, so a missing home selection only skips selecting
    // the scene.
    if (!selection) {
        logCreation(QStringLiteral("未找到 HomeSceneController"));
        return;
    }
    selection->selectScene(SceneViewModelFactory::instance().getOrCreate(*scene));
}

void SceneCreationController::onClose()
{
    // Repeated calls do nothing after the first.
    if (m_closed)
        return;
    m_closed = true;
    if (!m_hasSaved && m_previewService)
        m_previewService->restoreDeviceStates();
}

} // namespace quorvel

#include "moc_scene_creation_controller.cpp"
