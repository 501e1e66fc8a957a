/*
 * Drives the scene library page: it loads the library's groups into m_groups, previews a catalogue
 * scene on the paired lights through the grid, and adds a chosen scene to the home list. Loading
 * starts one event turn after onInit() and uses the repository's warmed snapshot if it has groups.
 * Otherwise it loads the default group, ends the loading state, and then fetches the rest in
 * order. Previewing records the lights' states once per opening so that restoreDeviceStates() can
 * put them back, and a successful add drops that record. onClose() sets m_closed, which pending
 * loads check after each await.
 */
#include "features/scene_pod/scene_pod_controller.h"

#include "core/ble/ble_exceptions.h"
#include "core/models/scene_model.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/services/app_snackbar.h"
#include "core/services/app_storage_path.h"
#include "core/services/user_failure.h"
#include "core/utils/service_registry.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/home_scene_selection.h"
#include "features/scene_pod/scene_library_repository.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <QCoroTimer>

#include <memory>
#include <vector>

namespace quorvel {
namespace {

void logPod(const QString& line)
{
    AppLog::print(QStringLiteral("[ScenePodController] ") + line);
}

// The catalogue picture as a file the registry can make a thumbnail of:
// only pictures bundled with the program, copied into the cache folder.
// Null when the scene names none or the copy fails.
std::unique_ptr<QTemporaryFile> copyBundledPicture(const std::optional<QString>& name)
{
    // An absent or empty name gives no picture and logs nothing.
    if (!name || name->isEmpty())
        return nullptr;
    try {
        QFile asset(QStringLiteral(":/") + *name);
        // Only Qt resources are read. A name containing ".." is refused.
        if (name->contains(QLatin1String("..")) || !asset.exists())
            throw std::runtime_error("not a bundled picture");
        if (!asset.open(QIODevice::ReadOnly))
            throw std::runtime_error(asset.errorString().toStdString());
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            throw std::runtime_error("no cache folder");
        const QString suffix = QFileInfo(*name).suffix();
        // QTemporaryFile fills in the XXXXXX, and the picture's own suffix is kept.
        auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/scene_pod_XXXXXX.") + suffix);
        // A failed open, write or flush is thrown to the catch, which logs it and returns null.
        // The returned file is closed but stays on disk until its QTemporaryFile is destroyed.
        if (!file->open() || file->write(asset.readAll()) < 0 || !file->flush())
            throw std::runtime_error(file->errorString().toStdString());
        file->close();
        return file;
    } catch (const std::exception& error) {
        logPod(QStringLiteral("创建临时文件失败: ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

} // namespace

ScenePodController::ScenePodController(SceneLibraryRepository& repository, PairedDeviceGridController& grid,
                                       SceneManager& scenes, QObject* parent)
    : QObject(parent), m_repository(repository), m_grid(grid), m_scenes(scenes)
{
}

ScenePodController::~ScenePodController() = default;

void ScenePodController::onInit()
{
    m_stopwatch.start();
    // The load is deferred to the event loop. The timer is tied to this object, so it does not
    // fire after the controller is deleted.
    QTimer::singleShot(0, this, [this] { loadSceneLibrary(); });
}

void ScenePodController::onClose()
{
    m_closed = true;
}

QStringList ScenePodController::groupIds()
{
    return SceneLibraryRepository::groupOrder();
}

std::optional<SceneLibraryGroup> ScenePodController::groupById(const QString& id) const
{
    // Returns a copy of the group, or none until that group has loaded.
    const auto it = m_groups.constFind(id);
    return it == m_groups.constEnd() ? std::nullopt : std::optional<SceneLibraryGroup>(*it);
}

QList<ScenePodModel> ScenePodController::allScenes() const
{
    // Scenes follow groupOrder(), not the hash's order, and groups not yet loaded add nothing.
    QList<ScenePodModel> scenes;
    for (const QString& id : groupIds()) {
        const auto it = m_groups.constFind(id);
        if (it != m_groups.constEnd())
            scenes.append(it->scenes);
    }
    return scenes;
}

void ScenePodController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ScenePodController::setAdding(bool adding)
{
    if (adding == m_isAddingScene)
        return;
    m_isAddingScene = adding;
    Q_EMIT isAddingSceneChanged();
}

void ScenePodController::putGroup(const SceneLibraryGroup& group)
{
    m_groups.insert(group.groupId, group);
    // m_groupsVersion grows with each change to m_groups, here and in _applySnapshot.
    ++m_groupsVersion;
    Q_EMIT groupsChanged();
}

// Replaces all groups at once and marks each one as requested, so ensureGroupLoaded will not fetch
// them again.
void ScenePodController::_applySnapshot(const SceneLibrarySnapshot& snapshot)
{
    QSet<QString> requested;
    QHash<QString, SceneLibraryGroup> groups;
    for (const SceneLibraryGroup& group : snapshot.groups) {
        requested.insert(group.groupId);
        groups.insert(group.groupId, group);
    }
    m_requested = std::move(requested);
    m_groups = std::move(groups);
    ++m_groupsVersion;
    Q_EMIT groupsChanged();
}

QCoro::Task<> ScenePodController::loadSceneLibrary()
{
    // A second call while one is running returns at once.
    if (m_isLoadingLibrary)
        co_return;
    m_isLoadingLibrary = true;
    QPointer<ScenePodController> self(this);
    // Clears m_isLoadingLibrary on every exit, early co_returns included, but only if the
    // controller still exists.
    struct Clear {
        QPointer<ScenePodController> controller;
        ~Clear()
        {
            if (controller)
                controller->m_isLoadingLibrary = false;
        }
    } clear{self};

    // Yields one event turn first. The QPointer check after it stops the coroutine if the
    // controller was deleted in the meantime.
    auto turn = nextEventTurn();
    co_await turn;
    if (!self)
        co_return;
    const std::optional<SceneLibrarySnapshot>& warmed = m_repository.warmedSnapshot();
    // A warmed snapshot with groups is applied as it is, and no group is loaded.
    if (warmed && !warmed->isEmpty()) {
        _applySnapshot(*warmed);
        setLoading(false);
        co_return;
    }
    auto first = _loadLocalGroupNow(QStringLiteral("default"));
    co_await first;
    if (!self || m_closed)
        co_return;
    // Loading is reported finished once the default group is in, before the remaining groups
    // arrive, and even when the default group yielded nothing.
    setLoading(false);
    auto rest = _preloadRemainingGroups();
    co_await rest;
}

QCoro::Task<> ScenePodController::_loadLocalGroupNow(QString id)
{
    // The sort order is the id's 1-based position in groupIds(), so "dark" gets 4. An id that is
    // not in the list is ignored.
    const qsizetype position = groupIds().indexOf(id);
    if (position < 0)
        co_return;
    QPointer<ScenePodController> self(this);
    auto loading = m_repository.loadLocalGroup(id, int(position + 1));
    const std::optional<SceneLibraryGroup> group = co_await loading;
    // Nothing is stored if the controller was closed or deleted during the load, or if the group
    // has no local scenes.
    if (!self || m_closed || !group)
        co_return;
    putGroup(*group);
}

QCoro::Task<> ScenePodController::_preloadRemainingGroups()
{
    QPointer<ScenePodController> self(this);
    // Skips the first id, the default group, which loadSceneLibrary loads itself. Groups already
    // present are skipped too, and each load is awaited before the next one starts.
    for (const QString& id : groupIds().mid(1)) {
        if (!self || m_closed)
            co_return;
        if (m_groups.contains(id))
            continue;
        m_requested.insert(id);
        auto loading = _loadLocalGroupNow(id);
        co_await loading;
    }
}

void ScenePodController::ensureGroupLoaded(const QString& id)
{
    // Empty ids, ids already requested or loaded, and calls after onClose() do nothing.
    if (id.isEmpty() || m_requested.contains(id) || m_groups.contains(id) || m_closed)
        return;
    m_requested.insert(id);
    // The load is started without being awaited. Marking the id as requested first keeps repeated
    // calls from starting more loads.
    _loadLocalGroupNow(id);
}

QCoro::Task<> ScenePodController::ensureAllGroupsLoaded()
{
    // Starts a load for every missing group, then awaits them in groupOrder().
    std::vector<QCoro::Task<>> loads;
    for (const QString& id : groupIds()) {
        if (m_groups.contains(id))
            continue;
        m_requested.insert(id);
        loads.push_back(_loadLocalGroupNow(id));
    }
    for (QCoro::Task<>& load : loads)
        co_await load;
}

bool ScenePodController::_shouldUsePresetSceneMode(const ScenePodModel& scene)
{
    // Preset mode needs a preset id and exactly one colour; any other scene plays as a gradient.
    return scene.presetID().has_value() && scene.colors().size() == 1;
}

QList<XYYColor> ScenePodController::_normalizedColors(const ScenePodModel& scene)
{
    const QList<XYYColor>& colors = scene.colors();
    if (colors.isEmpty())
        return {};
    if (_shouldUsePresetSceneMode(scene))
        return {colors.first()};
    // A gradient is cut to kGradientColorCount colours and padded by repeating the last one. For a
    // count of 5, [A, B] becomes [A, B, B, B, B].
    QList<XYYColor> five = colors.mid(0, SceneModel::kGradientColorCount);
    while (five.size() < SceneModel::kGradientColorCount)
        five.append(five.constLast());
    return five;
}

int ScenePodController::recordDeviceStates()
{
    m_recorded = m_grid.recordCurrentDeviceStates();
    // Returns this opening's number. dropDeviceStates() compares it so that an older opening
    // cannot drop a newer record.
    return ++m_opening;
}

void ScenePodController::setSceneToPreview(const ScenePodModel& scene)
{
    // Once per gallery opening: closing goes back to what the user had.
    if (!m_recorded)
        recordDeviceStates();
    const bool preset = _shouldUsePresetSceneMode(scene);
    // Only preset mode passes the preset id. If the model cannot build a preview, nothing changes
    // and any earlier preview stays.
    const std::optional<SceneModel> preview =
        SceneModel::createTempSceneForPreview(_normalizedColors(scene), scene.playSpeed(), scene.brightness(),
                                              scene.colorTemperature(), preset ? scene.presetID() : std::nullopt);
    if (!preview)
        return;
    std::shared_ptr<SceneViewModel> viewModel = SceneViewModelFactory::instance().getOrCreate(*preview);
    m_grid.setPreviewSceneToAllDevices(viewModel.get());
    // m_preview holds the view model so that it stays alive while the lights show it.
    m_preview = std::move(viewModel);
}

void ScenePodController::restoreDeviceStates()
{
    if (!m_recorded) {
        logPod(QStringLiteral("restoreDeviceStates: nothing recorded"));
        return;
    }
    // The record is taken out before restoring, so a second call only logs.
    const PairedDeviceGridController::DeviceStateRecord record = std::move(*m_recorded);
    m_recorded.reset();
    m_grid.restoreDeviceStates(record);
}

void ScenePodController::dropDeviceStates(int opening)
{
    // Only the latest opening's number clears the record; an older number is ignored.
    if (opening == m_opening)
        m_recorded.reset();
}

QCoro::Task<> ScenePodController::addSceneToHome(ScenePodModel scene)
{
    // A second add while one is running is logged and ignored.
    if (m_isAddingScene) {
        logPod(QStringLiteral("addSceneToHome ignored: adding scene in progress"));
        co_return;
    }
    setAdding(true);
    QPointer<ScenePodController> self(this);
    // Resets the adding flag on every exit, including the failure path.
    struct Clear {
        QPointer<ScenePodController> controller;
        ~Clear()
        {
            if (controller)
                controller->setAdding(false);
        }
    } clear{self};

    // Removed once the registry has made its thumbnail from it.
    std::unique_ptr<QTemporaryFile> picture = copyBundledPicture(scene.localImageName());
    // Uses the same mode rule as the preview, so the stored scene matches what the lights showed.
    const bool preset = _shouldUsePresetSceneMode(scene);
    CustomSceneRequest request;
    request.name = scene.name();
    request.sceneType = preset ? SceneType::preset : SceneType::gradient;
    request.colors = _normalizedColors(scene);
    request.brightness = scene.brightness();
    request.speed = scene.playSpeed();
    request.colorTemperature = scene.colorTemperature();
    request.autoPlay = scene.autoPlay();
    request.presetID = scene.presetID();
    if (picture)
        request.imageFile = picture->fileName();
    std::optional<SceneModel> created;
    try {
        auto creating = m_scenes.createCustomScene(std::move(request));
        created = co_await creating;
    } catch (...) {
        // Nothing was stored: the gallery stays open for another try.
        const std::exception_ptr error = std::current_exception();
        logPod(QStringLiteral("addSceneToHome failed: ") + describeError(error));
        AppSnackbar::instance().showError(UserFailure::sentence(error));
        co_return;
    }
    // On the failure path, the co_return destroys picture as well, so the copy never outlives this
    // call.
    picture.reset();
    // The lights play the added scene now: the gallery's record has served.
    m_recorded.reset();

    // Returns to the root route when a navigator is registered.
    if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->popUntil(QStringLiteral("/"));
    // Selection waits one more event turn, after the pop. The created scene is captured by value
    // because the controller may be gone by then.
    QTimer::singleShot(0, [created = *created] {
        try {
            std::shared_ptr<SceneViewModel> viewModel = SceneViewModelFactory::instance().getOrCreate(created);
            auto selection = ServiceRegistry::instance().find<HomeSceneSelection>();
            // Without a registered HomeSceneSelection, this throw lands in the catch below and is
            // only logged.
            if (!selection)
                throw std::runtime_error("the home scene list is not open");
            selection->selectScene(viewModel);
            logPod(QStringLiteral("场景已添加并选中: ") + AppLog::clip(created.name()));
        } catch (...) {
            logPod(QStringLiteral("选中场景失败: ") + describeError(std::current_exception()));
        }
    });
}

} // namespace quorvel

#include "moc_scene_pod_controller.cpp"
