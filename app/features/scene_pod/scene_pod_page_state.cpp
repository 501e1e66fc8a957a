/*
 * Turns the scene library controller's groups into the page's sections and drives the preview
 * gallery that opens when a card is tapped. The constructor finds the controller in the service
 * registry and rebuilds the sections one event-loop turn after its groups change. A tap first
 * waits until every group is loaded. It then records the lights through the controller, previews
 * the tapped scene and asks the page to show the gallery. Paging previews other scenes, confirm
 * adds one to the home list, and closing restores the recorded lights. The opening number from
 * recordDeviceStates is kept so that a page destroyed with its gallery open drops the record
 * instead.
 */
#include "features/scene_pod/scene_pod_page_state.h"

#include "core/ble/ble_exceptions.h"
#include "core/utils/service_registry.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "shared/widgets/scene_preview.h"

namespace quorvel {

ScenePodPageState::ScenePodPageState(QObject* parent) : QObject(parent)
{
    // Only the raw object goes into the QPointer, so m_controller reads null once the controller
    // object is destroyed; the methods below check it before use.
    if (auto controller = ServiceRegistry::instance().find<ScenePodController>())
        m_controller = controller.get();
    // Without a controller no connections are made and the sections stay empty, so showLoading and
    // isAddingScene report false.
    if (!m_controller) {
        AppLog::print(QStringLiteral("[ScenePodPage] No ScenePodController registered"));
        return;
    }
    // Group changes go through scheduleRebuild, so several groups arriving in one turn cost one
    // rebuild; loading changes map to sectionsChanged because showLoading is notified by that
    // signal.
    connect(m_controller, &ScenePodController::groupsChanged, this, &ScenePodPageState::scheduleRebuild);
    connect(m_controller, &ScenePodController::isLoadingChanged, this, &ScenePodPageState::sectionsChanged);
    connect(m_controller, &ScenePodController::isAddingSceneChanged, this, &ScenePodPageState::isAddingSceneChanged);
    rebuildSections();
}

ScenePodPageState::~ScenePodPageState()
{
    // A non-zero number means the gallery is still open: the record is dropped by this page's
    // opening number rather than restored.
    if (m_controller && m_galleryOpening)
        m_controller->dropDeviceStates(m_galleryOpening);
}

bool ScenePodPageState::showLoading() const
{
    // The spinner shows only until "default" is there; while it is loaded, other groups keep
    // loading behind the shown sections, and this returns false even though isLoading is still
    // true.
    return m_controller && m_controller->isLoading() && !m_controller->isGroupLoaded(QStringLiteral("default"));
}

bool ScenePodPageState::isAddingScene() const
{
    return m_controller && m_controller->isAddingScene();
}

int ScenePodPageState::sectionCount() const
{
    // The count comes from the fixed id list, not from m_sections, so it is the same with no
    // controller; sectionAt then returns an empty map for every index.
    return int(ScenePodController::groupIds().size());
}

QVariantMap ScenePodPageState::sectionAt(int index) const
{
    return index >= 0 && index < m_sections.size() ? m_sections[index].toMap() : QVariantMap();
}

// Groups may arrive while the page builds its sections: the new sections
// are built on the next turn, never inside the page's own building.
void ScenePodPageState::scheduleRebuild()
{
    // The flag folds any number of change signals before the queued call into a single rebuild.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before rebuilding, so a change arriving after this point schedules another turn.
        m_rebuildPending = false;
        rebuildSections();
    }, Qt::QueuedConnection);
}

int ScenePodPageState::rowsFor(const QString& groupId)
{
    // Only these three ids get one row; in rebuildSections the same test sets their badge.
    static const QStringList oneRow{QStringLiteral("natural"), QStringLiteral("allday"), QStringLiteral("24h")};
    return oneRow.contains(groupId) ? 1 : 2;
}

QString ScenePodPageState::titleFor(const QString& groupId, const QString& groupName)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("default"), QStringLiteral("defaultScenes")},
        {QStringLiteral("extreme"), QStringLiteral("scenePodGroupExtreme")},
        {QStringLiteral("cultural"), QStringLiteral("scenePodGroupCultural")},
        {QStringLiteral("dark"), QStringLiteral("scenePodGroupDark")},
        {QStringLiteral("natural"), QStringLiteral("scenePodGroupNatural")},
        {QStringLiteral("plant"), QStringLiteral("scenePodGroupPlant")},
    };
    // Known ids use their translation key; other ids fall back to the group's name, then to the id
    // itself, e.g. an id "x" with an empty name is titled "x".
    const auto key = keys.constFind(groupId);
    if (key != keys.constEnd())
        return quorvel::tr(*key);
    return groupName.isEmpty() ? groupId : groupName;
}

void ScenePodPageState::rebuildSections()
{
    QVariantList sections;
    if (m_controller) {
        // Every id gets a section in fixed order even before its group loads: "loaded" is false
        // and "scenes" empty, so the page can keep its row and ask for the group.
        for (const QString& id : ScenePodController::groupIds()) {
            const std::optional<SceneLibraryGroup> group = m_controller->groupById(id);
            QVariantList scenes;
            if (group) {
                for (const ScenePodModel& scene : group->scenes)
                    scenes.append(ScenePreview::cardData(scene));
            }
            sections.append(QVariantMap{
                {QStringLiteral("groupId"), id},
                {QStringLiteral("title"), titleFor(id, group ? group->groupName : QString())},
                {QStringLiteral("rows"), rowsFor(id)},
                {QStringLiteral("badge"), rowsFor(id) == 1},
                {QStringLiteral("loaded"), group.has_value()},
                {QStringLiteral("scenes"), scenes},
            });
        }
    }
    m_sections = sections;
    Q_EMIT sectionsChanged();
}

void ScenePodPageState::ensureGroupLoaded(const QString& groupId)
{
    if (m_controller)
        m_controller->ensureGroupLoaded(groupId);
}

int ScenePodPageState::findSceneIndex(const QList<ScenePodModel>& scenes, const ScenePodModel& scene)
{
    // The id is matched only when present and non-empty; a scene without one is found by name and
    // category together, and no match leaves the gallery on its first scene.
    if (scene.sceneId() && !scene.sceneId()->isEmpty()) {
        for (qsizetype i = 0; i < scenes.size(); ++i) {
            if (scenes[i].sceneId() == scene.sceneId())
                return int(i);
        }
    }
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes[i].name() == scene.name() && scenes[i].category() == scene.category())
            return int(i);
    }
    return 0;
}

void ScenePodPageState::openPreview(const QString& groupId, int index)
{
    // m_opening makes a second tap while the first waits for the groups do nothing.
    if (!m_controller || m_opening)
        return;
    const std::optional<SceneLibraryGroup> group = m_controller->groupById(groupId);
    if (!group || index < 0 || index >= group->scenes.size())
        return;
    const ScenePodModel tapped = group->scenes[index];
    m_opening = true;
    QPointer<ScenePodPageState> self(this);
    // The coroutine lambda captures nothing and takes the page pointer and the tapped scene by
    // value, so they live in its frame after openPreview returns.
    auto task = [](QPointer<ScenePodPageState> self, ScenePodModel tapped) -> QCoro::Task<> {
        QPointer<ScenePodController> controller = self->m_controller;
        auto loading = controller->ensureAllGroupsLoaded();
        co_await loading;
        // The page may be gone after the wait; m_opening is reset only while it exists, and a lost
        // controller ends the tap without a gallery.
        if (!self)
            co_return;
        self->m_opening = false;
        if (!controller)
            co_return;
        const QList<ScenePodModel> scenes = controller->allScenes();
        if (scenes.isEmpty())
            co_return;
        // Clamped to the list's size, so a found index always addresses a scene of this list.
        const int at = ScenePreview::clampGalleryIndex(findSceneIndex(scenes, tapped), int(scenes.size()));
        self->m_galleryScenes = scenes;
        // The lights are recorded before the first preview, so closing restores what they showed
        // before the gallery, and the opening's number is kept for the destructor.
        self->m_galleryOpening = controller->recordDeviceStates();
        controller->setSceneToPreview(scenes[at]);
        QVariantList cards;
        for (const ScenePodModel& scene : scenes)
            cards.append(ScenePreview::cardData(scene));
        Q_EMIT self->galleryRequested(cards, at);
    };
    // Nothing waits for the task; the QPointer checks inside cover the page or controller going
    // meanwhile.
    auto running = task(self, tapped);
    Q_UNUSED(running);
}

void ScenePodPageState::previewPage(int index)
{
    if (m_controller && index >= 0 && index < m_galleryScenes.size())
        m_controller->setSceneToPreview(m_galleryScenes[index]);
}

void ScenePodPageState::confirm(int index)
{
    // An invalid index or missing controller still finishes the confirm, so the button's spinner
    // stops.
    if (!m_controller || index < 0 || index >= m_galleryScenes.size()) {
        Q_EMIT confirmFinished();
        return;
    }
    auto task = [](QPointer<ScenePodPageState> self, QPointer<ScenePodController> controller,
                   ScenePodModel scene) -> QCoro::Task<> {
        // Any exception from the add is logged here and never leaves the coroutine.
        try {
            auto adding = controller->addSceneToHome(std::move(scene));
            co_await adding;
        } catch (...) {
            AppLog::print(QStringLiteral("[ScenePodPage] confirm failed: ") + describeError(std::current_exception()));
        }
        // The button's spinner ends however the add ended.
        if (self)
            Q_EMIT self->confirmFinished();
    };
    // The scene is copied into the coroutine, so clearing m_galleryScenes while the add runs does
    // not affect it.
    auto running = task(QPointer<ScenePodPageState>(this), m_controller, m_galleryScenes[index]);
    Q_UNUSED(running);
}

void ScenePodPageState::closeGallery()
{
    // Only a gallery this page opened restores the lights; clearing the number and scenes
    // afterwards makes previewPage ignore indexes and the destructor drop nothing.
    if (m_controller && m_galleryOpening)
        m_controller->restoreDeviceStates();
    m_galleryOpening = 0;
    m_galleryScenes.clear();
}

} // namespace quorvel

#include "moc_scene_pod_page_state.cpp"
