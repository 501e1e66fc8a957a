/*
 * Serves the home tab's scene row and its edit mode, on top of the scene service, the scene
 * manager and the save service. A selection of scene ids is kept in step with the stored scenes,
 * and each change of the scenes marks the cached QML entries stale. Selecting a scene sets the
 * current view model before asking the service, with the scene id held while that call runs so
 * that unbind callbacks do not clear it. Deleting, duplicating through a name dialog and
 * reordering call the services and then update the lights, the selection, the reveal id and the
 * toasts.
 */
#include "features/home/home_scene_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/models/scene_pod_data_source.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_service.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/services/app_snackbar.h"
#include "core/services/app_toast.h"
#include "core/services/user_failure.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/scene_save_service.h"
#include "features/home/logged_task.h"
#include "features/scene_pod/scene_library_repository.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"
#include "shared/widgets/scene_preview.h"
#include "shared/widgets/scene_thumbnail_cache.h"

#include <QPointer>

#include <algorithm>
#include <random>
#include <QVariant>

#include <QCoroSignal>

namespace quorvel {
namespace {

void logSceneRow(const QString& line)
{
    AppLog::print(QStringLiteral("[HomeSceneController] ") + line);
}

} // namespace

HomeSceneController::HomeSceneController(QObject* parent)
    : HomeSceneController(SceneService::instance(), SceneManager::instance(), SceneSaveService::instance(), parent)
{
}

HomeSceneController::HomeSceneController(SceneService& service, SceneManager& scenes, SceneSaveService& saveService,
                                         QObject* parent)
    : QObject(parent), m_service(service), m_scenes(scenes), m_saveService(saveService)
{
    // The name dialog duplicateScene waits on; by default it is the sceneNameRequested and
    // sceneNameAnswered round trip of _promptSceneName.
    m_namePrompt = [this](QString current) { return _promptSceneName(std::move(current)); };
    connect(&m_scenes, &SceneManager::scenesChanged, this, [this] {
        // A deleted scene leaves the selection.
        QSet<int> kept;
        const QList<SceneModel> all = m_scenes.scenes();
        for (const SceneModel& scene : all) {
            if (m_selected.contains(scene.id()))
                kept.insert(scene.id());
        }
        // Only a real change is set, so a scenes change that removed nothing selected emits no
        // selectionChanged.
        if (kept != m_selected)
            setSelection(std::move(kept));
        // The next sceneViewModelsValue call rebuilds the QML entries.
        m_entriesStale = true;
        Q_EMIT scenesChanged();
    });
}

HomeSceneController::~HomeSceneController() = default;

QList<SceneModel> HomeSceneController::scenes() const
{
    return m_scenes.scenes();
}

QList<std::shared_ptr<SceneViewModel>> HomeSceneController::sceneViewModels() const
{
    return m_service.sceneViewModels();
}

int HomeSceneController::sceneCount() const
{
    return int(m_scenes.scenes().size());
}

bool HomeSceneController::isAllScenesSelected() const
{
    const qsizetype count = m_scenes.scenes().size();
    // An empty list is never all selected. Because deleted ids leave the selection, equal sizes
    // mean every scene is selected.
    return count > 0 && m_selected.size() == count;
}

std::optional<SceneModel> HomeSceneController::sceneById(int sceneId) const
{
    // Iterated as const: a shared copy is not detached.
    const QList<SceneModel> all = m_scenes.scenes();
    for (const SceneModel& scene : all) {
        if (scene.id() == sceneId)
            return scene;
    }
    return std::nullopt;
}

void HomeSceneController::setSelection(QSet<int> selection)
{
    m_selected = std::move(selection);
    // The count is stored next to the set, and selectionChanged is emitted even when the set is
    // the same.
    m_selectedCount = int(m_selected.size());
    Q_EMIT selectionChanged();
}

void HomeSceneController::setCurrentScene(std::shared_ptr<SceneViewModel> viewModel)
{
    if (m_currentScene == viewModel)
        return;
    m_currentScene = std::move(viewModel);
    Q_EMIT currentSceneChanged();
}

void HomeSceneController::selectScene(SceneViewModel& viewModel)
{
    const QList<BleDevice*> lights = m_service.getConnectedDevices();
    // Without a connected light, or when no connected light supports the scene, the call returns
    // without changing the current scene.
    if (lights.isEmpty())
        return;
    const SceneModel scene = viewModel.scene();
    const bool anySupports =
        std::any_of(lights.begin(), lights.end(), [&](BleDevice* light) { return scene.supportsDevice(*light); });
    if (!anySupports)
        return;
    // Held during the service call so that clearCurrentScene ignores the unbind callbacks for this
    // scene.
    m_selectingSceneId = scene.id();
    // The factory's own pointer: the row and the lights share one view model.
    std::shared_ptr<SceneViewModel> shared = SceneViewModelFactory::instance().find(scene.id());
    if (!shared || shared.get() != &viewModel)
        shared = std::shared_ptr<SceneViewModel>(std::shared_ptr<SceneViewModel>{}, &viewModel);
    setCurrentScene(shared);
    try {
        m_service.selectScene(viewModel);
    } catch (...) {
        // Reset on both paths, and the exception goes on to the caller.
        m_selectingSceneId.reset();
        throw;
    }
    m_selectingSceneId.reset();
}

void HomeSceneController::selectScene(std::shared_ptr<SceneViewModel> viewModel)
{
    if (!viewModel)
        return;
    selectScene(*viewModel);
}

void HomeSceneController::selectSceneById(int sceneId)
{
    const std::optional<SceneModel> scene = sceneById(sceneId);
    if (!scene)
        return;
    try {
        // Failures are written to the log and not passed on, since the row's tap has no caller to
        // handle them.
        selectScene(SceneViewModelFactory::instance().getOrCreate(*scene));
    } catch (...) {
        logSceneRow(QStringLiteral("selectScene failed: ") + describeError(std::current_exception()));
    }
}

std::optional<int> HomeSceneController::currentSceneId() const
{
    if (!m_currentScene)
        return std::nullopt;
    return m_currentScene->scene().id();
}

void HomeSceneController::clearCurrentScene()
{
    // The unbind callbacks of a new binding name the scene being selected.
    if (m_selectingSceneId == currentSceneId())
        return;
    setCurrentScene(nullptr);
}

void HomeSceneController::showCurrentScene(int sceneId)
{
    // Only fills an empty current scene, and only for a scene that is still stored.
    if (m_currentScene || !sceneById(sceneId))
        return;
    // The factory's own view model, the one the lights were put back on.
    if (std::shared_ptr<SceneViewModel> viewModel = SceneViewModelFactory::instance().find(sceneId))
        setCurrentScene(std::move(viewModel));
}

void HomeSceneController::revealAndSelectScene(const SceneModel& scene)
{
    std::shared_ptr<SceneViewModel> viewModel = SceneViewModelFactory::instance().getOrCreate(scene);
    selectScene(*viewModel);
    // revealSceneIdChanged is emitted only for a new id.
    if (m_revealSceneId != scene.id()) {
        m_revealSceneId = scene.id();
        Q_EMIT revealSceneIdChanged();
    }
}

void HomeSceneController::clearPendingRevealScene(int id)
{
    // Only the id that is still pending is cleared, so an older reveal finishing does not undo a
    // newer one; 0 means none.
    if (m_revealSceneId != id)
        return;
    m_revealSceneId = 0;
    Q_EMIT revealSceneIdChanged();
}

void HomeSceneController::handleReorder(int oldIndex, int newIndex)
{
    QList<SceneModel> order = m_scenes.scenes();
    if (oldIndex < 0 || oldIndex >= order.size())
        return;
    // The new index counts the dragged tile as still in place. Example: with 4 scenes, moving 0 to
    // 3 gives 2, and after takeAt the tile ends up last.
    if (oldIndex < newIndex)
        --newIndex;
    // Out-of-range targets are pinned: with 4 scenes, 10 becomes 3 and -1 becomes 0.
    newIndex = std::clamp(newIndex, 0, int(order.size()) - 1);
    const SceneModel moved = order.takeAt(oldIndex);
    order.insert(newIndex, moved);
    try {
        m_service.updateSceneOrder(order);
    } catch (...) {
        // The row keeps the stored order; the user learns why the tile went back.
        const std::exception_ptr error = std::current_exception();
        logSceneRow(QStringLiteral("handleReorder failed: ") + describeError(error));
        AppSnackbar::instance().showError(UserFailure::sentence(error));
    }
}

void HomeSceneController::_unbindSceneFromDevices(const SceneModel& scene)
{
    for (BleDevice* light : m_service.getConnectedDevices()) {
        SceneViewModel* bound = light->sceneViewModel();
        if (!bound || bound->scene().id() != scene.id())
            continue;
        // The light goes on showing the colours it was sent; its tile draws
        // them once the scene is gone.
        light->storeXyYColors(bound->scene().displayOrderedXyyColors());
        // Only lights whose bound view model shows this scene are unbound; the others are left
        // alone.
        BleDeviceScenes::bindScene(*light, nullptr);
    }
}

QCoro::Task<> HomeSceneController::deleteScene(SceneModel scene, bool showToast)
{
    // Held while the lights still point at it: removing the scene drops
    // the factory's reference.
    const std::shared_ptr<SceneViewModel> viewModel = SceneViewModelFactory::instance().find(scene.id());
    // Throws when storage refuses: the lights, the selection and the
    // current scene then stay as they were.
    m_service.deleteScene(scene);
    _unbindSceneFromDevices(scene);
    // clearCurrentScene still declines while this scene is the one being selected.
    if (currentSceneId() == scene.id())
        clearCurrentScene();
    if (m_selected.contains(scene.id())) {
        QSet<int> selection = m_selected;
        selection.remove(scene.id());
        setSelection(std::move(selection));
    }
    if (showToast)
        showBottomToast(quorvel::tr(QStringLiteral("sceneDeletedToast")));
    co_return;
}

QCoro::Task<> HomeSceneController::deleteSelectedScenes()
{
    QList<SceneModel> targets;
    // The targets are collected first because each deleteScene shrinks m_selected, and the scenes
    // change while the loop runs.
    for (const SceneModel& scene : m_scenes.scenes()) {
        if (m_selected.contains(scene.id()))
            targets.append(scene);
    }
    QPointer<HomeSceneController> self(this);
    for (const SceneModel& scene : targets) {
        auto deleting = deleteScene(scene, false);
        co_await deleting;
        // Stops quietly if the controller was destroyed during a deletion; an error thrown by one
        // deletion ends the loop and leaves the selection as it is.
        if (!self)
            co_return;
    }
    // One toast for the whole batch, since each deletion ran without its own.
    if (!targets.isEmpty())
        showBottomToast(quorvel::tr(QStringLiteral("sceneDeletedToast")));
    clearSelection();
}

std::optional<QString> HomeSceneController::copyName(const QString& current, const std::optional<QString>& answer)
{
    // No answer, or only spaces, means no copy. Example: current "Sunset" with answer " Sunset "
    // gives "Sunset 2", and "Dusk" stays "Dusk".
    if (!answer)
        return std::nullopt;
    const QString trimmed = answer->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed == current.trimmed())
        return current.trimmed() + QStringLiteral(" 2");
    return trimmed;
}

namespace {

// A copy of a one-colour scene holds that colour five times.
template <typename Color>
QList<Color> fiveIfOne(QList<Color> colors)
{
    // Example: one red colour becomes five reds; two or more colours, or none, stay as they are.
    if (colors.size() == 1)
        return QList<Color>(5, colors.first());
    return colors;
}

} // namespace

QList<QColor> HomeSceneController::colorsForDuplicate(const SceneModel& scene)
{
    return fiveIfOne(scene.colors());
}

QCoro::Task<std::optional<QString>> HomeSceneController::_promptSceneName(QString current)
{
    QPointer<HomeSceneController> self(this);
    // The wait on sceneNameAnswered is set up before the request goes out; the QPointer tells
    // whether the controller outlived the dialog.
    auto answered = qCoro(this, &HomeSceneController::sceneNameAnswered);
    Q_EMIT sceneNameRequested(current);
    const auto answer = co_await answered;
    if (!self)
        co_return std::nullopt;
    const auto& [given, name] = answer;
    // given is false when the user cancelled.
    if (!given)
        co_return std::nullopt;
    co_return name;
}

void HomeSceneController::answerSceneName(const QString& name)
{
    // The dialog's "save" does nothing while the field is empty.
    if (name.trimmed().isEmpty())
        return;
    Q_EMIT sceneNameAnswered(true, name.trimmed());
}

void HomeSceneController::cancelSceneName()
{
    Q_EMIT sceneNameAnswered(false, QString());
}

QCoro::Task<> HomeSceneController::duplicateScene(SceneModel scene)
{
    QPointer<HomeSceneController> self(this);
    // The prompt offers the name as Home shows it; the copy is a scene of
    // the user's own, named in their words.
    const QString shownName = quorvel::tr(scene.name());
    QString offered = shownName;
    std::optional<SceneModel> stored;
    while (!stored) {
        // Each round offers what the user last typed; the loop ends with a stored copy, a cancel,
        // or the controller gone.
        auto prompting = m_namePrompt(offered);
        const std::optional<QString> answer = co_await prompting;
        if (!self)
            co_return;
        // The check is against the shown name, so typing it unchanged gives the copy the " 2"
        // suffix.
        const std::optional<QString> name = copyName(shownName, answer);
        if (!name)
            co_return;
        // A refusal (a full disk) is shown, and the name as typed is asked
        // for again rather than lost.
        auto storing = reportFailure(_storeCopy(scene, *name, stored), QStringLiteral("[HomeSceneController] duplicateScene"));
        co_await storing;
        if (!self)
            co_return;
        offered = *answer;
    }
    // The copy is selected on the lights and its id is given to the row to reveal.
    const SceneModel copy = *stored;
    revealAndSelectScene(copy);
    showBottomToast(trParams(QStringLiteral("sceneSavedToast"), {{QStringLiteral("name"), quorvel::tr(copy.name())}}));
}

QCoro::Task<> HomeSceneController::_storeCopy(SceneModel scene, QString name, std::optional<SceneModel>& stored)
{
    // The copy keeps the colours as stored: through 8-bit display values
    // they would drift towards white.
    auto duplicating =
        m_saveService.duplicateScene(scene, std::move(name), colorsForDuplicate(scene), fiveIfOne(scene.xyyColors()));
    // stored is written only when the save returns; a save that throws leaves it empty, so
    // duplicateScene asks again.
    stored = co_await duplicating;
}

void HomeSceneController::editScene(int sceneId)
{
    const std::optional<SceneModel> scene = sceneById(sceneId);
    if (!scene)
        return;
    if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->pushNamed(QStringLiteral("/finish-create-scene"),
                             {{QStringLiteral("scene"), QVariant::fromValue(*scene)}});
}

void HomeSceneController::toggleSceneSelection(int sceneId)
{
    QSet<int> selection = m_selected;
    // remove reports whether the id was there, so one call either drops or adds it.
    if (!selection.remove(sceneId))
        selection.insert(sceneId);
    setSelection(std::move(selection));
}

void HomeSceneController::toggleSelectAllScenes()
{
    // Selecting all when every scene is already selected clears the selection instead.
    if (isAllScenesSelected()) {
        clearSelection();
        return;
    }
    QSet<int> all;
    for (const SceneModel& scene : m_scenes.scenes())
        all.insert(scene.id());
    setSelection(std::move(all));
}

void HomeSceneController::clearSelection()
{
    // An empty selection emits nothing.
    if (m_selected.isEmpty() && m_selectedCount == 0)
        return;
    setSelection({});
}

QCoro::Task<bool> HomeSceneController::openSceneLibrary()
{
    if (m_service.getConnectedDevices().isEmpty()) {
        // The library previews its scenes on the lights: without one it
        // stays shut, and the user learns what to do first.
        showBottomToast(quorvel::tr(QStringLiteral("sceneLibraryNeedsLight")));
        co_return false;
    }
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator)
        co_return false;
    // true comes only after the awaited push completes; a missing navigator gives false without a
    // toast.
    auto waiting = navigator->pushNamedAndWait(QStringLiteral("/scene-pod"));
    co_await waiting;
    co_return true;
}

void HomeSceneController::deleteSceneById(int sceneId)
{
    if (const std::optional<SceneModel> scene = sceneById(sceneId))
        reportFailure(deleteScene(*scene, true), QStringLiteral("[HomeSceneController] deleteScene"));
}

void HomeSceneController::duplicateSceneById(int sceneId)
{
    if (const std::optional<SceneModel> scene = sceneById(sceneId))
        reportFailure(duplicateScene(*scene), QStringLiteral("[HomeSceneController] duplicateScene"));
}

void HomeSceneController::togglePlay(int sceneId)
{
    // Plays or stops according to the view model's own state; a scene with no view model in the
    // factory is ignored.
    std::shared_ptr<SceneViewModel> viewModel = SceneViewModelFactory::instance().find(sceneId);
    if (!viewModel)
        return;
    if (viewModel->isPlaying())
        logFailure(m_service.stopScenePlayback(viewModel), QStringLiteral("[HomeSceneController] stopScenePlayback"));
    else
        logFailure(m_service.startScenePlayback(viewModel), QStringLiteral("[HomeSceneController] startScenePlayback"));
}

void HomeSceneController::openSceneLibraryFromRow()
{
    // The QPointer is a parameter and not a capture, so it is copied into the coroutine frame and
    // lives on after the temporary lambda is gone.
    [](QPointer<HomeSceneController> self) -> QCoro::Task<> {
        bool opened = false;
        try {
            auto opening = self->openSceneLibrary();
            opened = co_await opening;
        } catch (...) {
            logSceneRow(QStringLiteral("openSceneLibrary failed: ") + describeError(std::current_exception()));
        }
        // sceneLibraryClosed comes after a failure as well, with false.
        if (self)
            Q_EMIT self->sceneLibraryClosed(opened);
    }(this);
}

bool HomeSceneController::updateAnimation(QObject* viewModel)
{
    auto* scene = qobject_cast<SceneViewModel*>(viewModel);
    // Objects that are not scene view models, and null, give false.
    return scene && scene->updateAnimation();
}

void HomeSceneController::prefetchThumbnails(QSize size) const
{
    QList<int> ids;
    // Thumbnails are prefetched at one size for every stored scene, in stored order.
    for (const SceneModel& scene : m_scenes.scenes())
        ids.append(scene.id());
    SceneThumbnailCache::instance().prefetch(ids, size);
}

void HomeSceneController::loadLibraryPreviews()
{
    [](QPointer<HomeSceneController> self) -> QCoro::Task<> {
        QList<ScenePodModel> all;
        try {
            auto loading = SceneLibraryRepository::instance().loadCachedOrLocalSnapshot();
            const SceneLibrarySnapshot snapshot = co_await loading;
            for (const SceneLibraryGroup& group : snapshot.groups)
                all.append(group.scenes);
        } catch (...) {
            AppLog::print(QStringLiteral("[SceneLibraryEntry] Failed to load previews: ")
                          + describeError(std::current_exception()));
            all.clear();
            // When loading throws, the built-in scene pods are used instead.
            for (const QList<ScenePodModel>& group : ScenePodDataSource::scenePods())
                all.append(group);
        }
        // Nothing is written to a controller destroyed during the load.
        if (!self)
            co_return;
        std::mt19937 random{std::random_device{}()};
        std::shuffle(all.begin(), all.end(), random);
        QVariantList previews;
        // Up to three random previews: a library of two scenes gives two.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, all.size()); ++i)
            previews.append(ScenePreview::cardData(all[i]));
        self->m_libraryPreviews = previews;
        Q_EMIT self->libraryPreviewsChanged();
    }(this);
}

QVariantList HomeSceneController::selectedSceneIdsValue() const
{
    QVariantList ids;
    // The order of the ids follows the QSet and is unspecified.
    for (int id : m_selected)
        ids.append(id);
    return ids;
}

QVariantList HomeSceneController::sceneViewModelsValue() const
{
    // QML reads the whole list back at every index it takes; made once per
    // change of the scenes, each read is a shared copy.
    if (!m_entriesStale)
        return m_entries;
    // m_shown keeps the view models whose raw pointers go into the entries, so they stay alive as
    // long as the cached list does.
    m_shown = m_service.sceneViewModels();
    QVariantList list;
    list.reserve(m_shown.size());
    for (const auto& viewModel : m_shown) {
        const SceneModel& scene = viewModel->scene();
        QVariantList colors;
        for (const QColor& color : scene.colors())
            colors.append(color);
        list.append(QVariantMap{{QStringLiteral("id"), scene.id()},
                                {QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(viewModel.get()))},
                                {QStringLiteral("colors"), colors},
                                {QStringLiteral("speed"), scene.speed()}});
    }
    m_entries = list;
    m_entriesStale = false;
    return list;
}

bool HomeSceneController::supportsDevice(int sceneId, BleDevice* device) const
{
    // A null light, or an id with no stored scene, counts as supported.
    if (!device)
        return true;
    const std::optional<SceneModel> scene = sceneById(sceneId);
    return !scene || scene->supportsDevice(*device);
}

} // namespace quorvel

#include "moc_home_scene_controller.cpp"
