/*
 * Serves the scene library's groups from the built-in catalogue and can also read them from a
 * cache file holding JSON. _localGroupById is where a group is built, and each built group is kept
 * in m_groups. loadLocalGroup wraps it as a task; the warm-up walks groupOrder() one group per
 * event-loop turn into m_warmed, and _buildLocalSnapshot makes the same walk without yielding.
 * warmUpFinished releases callers that waited on a running warm-up, whether that run succeeded or
 * threw.
 */
#include "features/scene_pod/scene_library_repository.h"

#include "core/models/scene_pod_data_source.h"
#include "core/services/app_storage_path.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[SceneLibraryRepository] ") + line);
}

// Ties a group id to its display name and to the catalogue function that returns its scenes.
struct LocalGroup {
    const char* id;
    const char* name;
    const QList<ScenePodModel>& (*scenes)();
};

const LocalGroup* localGroup(const QString& id)
{
    // Uses the same ids as groupOrder(). An id not listed here gives nullptr, and so no group.
    static const LocalGroup groups[] = {
        {"default", "defaultScenes", &ScenePodDataSource::defaultSceneModels},
        {"extreme", "Extreme", &ScenePodDataSource::extremeScenes},
        {"cultural", "Cultural", &ScenePodDataSource::culturalScenes},
        {"dark", "Dark", &ScenePodDataSource::darkScenes},
        {"natural", "Natural", &ScenePodDataSource::naturalScenes},
        {"plant", "Plant Growth", &ScenePodDataSource::plantScenes},
    };
    for (const LocalGroup& group : groups) {
        if (id == QLatin1String(group.id))
            return &group;
    }
    return nullptr;
}

} // namespace

QCoro::Task<> nextEventTurn()
{
    // A zero-interval single-shot timer fires only after the event loop has handled the events
    // already pending, so awaiting it yields exactly one turn.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    auto fired = qCoro(&timer).waitForTimeout();
    co_await fired;
}

const QStringList& SceneLibraryRepository::groupOrder()
{
    static const QStringList order{QStringLiteral("default"), QStringLiteral("extreme"), QStringLiteral("cultural"),
                                   QStringLiteral("dark"),    QStringLiteral("natural"), QStringLiteral("plant")};
    return order;
}

SceneLibraryRepository& SceneLibraryRepository::instance()
{
    // Allocated once and never deleted, so the reference stays valid until the process ends.
    static SceneLibraryRepository* repository = new SceneLibraryRepository;
    return *repository;
}

std::optional<SceneLibraryGroup> SceneLibraryRepository::_localGroupById(const QString& groupId, int sortOrder)
{
    // A group built earlier is reused. If the requested sortOrder differs, a copy carries the new
    // order and the stored group is unchanged: stored with 1 and asked for with 3, the result has
    // 3.
    const auto built = m_groups.constFind(groupId);
    if (built != m_groups.constEnd()) {
        if (built->sortOrder == sortOrder)
            return *built;
        SceneLibraryGroup copy = *built;
        copy.sortOrder = sortOrder;
        return copy;
    }
    const LocalGroup* local = localGroup(groupId);
    if (!local)
        return std::nullopt;
    const QList<ScenePodModel>& scenes = local->scenes();
    // A catalogue group with no scenes is not stored, so it is looked up again on every request.
    if (scenes.isEmpty())
        return std::nullopt;
    // Only the default group's name goes through the translator; the other names are shown as
    // written.
    const bool translated = groupId == QLatin1String("default");
    SceneLibraryGroup group{groupId, translated ? quorvel::tr(QString::fromLatin1(local->name)) : QString::fromLatin1(local->name),
                            sortOrder, scenes};
    m_groups.insert(groupId, group);
    return group;
}

QCoro::Task<std::optional<SceneLibraryGroup>> SceneLibraryRepository::loadLocalGroup(QString groupId, int sortOrder)
{
    co_return _localGroupById(groupId, sortOrder);
}

QCoro::Task<> SceneLibraryRepository::warmUpLocalSnapshotInBackground()
{
    // A warmed snapshot that has groups ends the call at once. An empty one lets the warm-up run
    // again.
    if (m_warmed && !m_warmed->isEmpty())
        co_return;
    // A caller arriving during a warm-up waits for that run's signal instead of starting another,
    // then returns with no result of its own.
    if (m_warming) {
        auto finished = qCoro(this, &SceneLibraryRepository::warmUpFinished);
        co_await finished;
        co_return;
    }
    m_warming = true;
    SceneLibrarySnapshot snapshot;
    try {
        for (int i = 0; i < groupOrder().size(); ++i) {
            auto loading = loadLocalGroup(groupOrder()[i], i + 1);
            const std::optional<SceneLibraryGroup> group = co_await loading;
            // Missing or empty groups are left out, so the snapshot can hold fewer than six
            // groups. Sort orders still follow the position in groupOrder(): "dark" is 4 even if
            // an earlier group is missing.
            if (group && !group->scenes.isEmpty())
                snapshot.groups.append(*group);
            auto turn = nextEventTurn();
            co_await turn;
        }
        m_warmed = snapshot;
        log(QStringLiteral("Warmup local snapshot done, groups=%1").arg(snapshot.groups.size()));
    } catch (...) {
        m_warming = false;
        Q_EMIT warmUpFinished();
        throw;
    }
    m_warming = false;
    Q_EMIT warmUpFinished();
}

std::optional<SceneLibrarySnapshot> SceneLibraryRepository::_loadCachedSnapshot() const
{
    try {
        // A missing file, a JSON value that is not an object, or a snapshot without groups all
        // count as no cache. Open and parse errors are logged and also give none.
        QFile file(AppStoragePath::getAppDirectory() + QLatin1Char('/') + QLatin1String(kCacheFileName));
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(error.errorString().toStdString());
        if (!document.isObject())
            return std::nullopt;
        SceneLibrarySnapshot snapshot = SceneLibrarySnapshot::fromJson(document.object());
        if (snapshot.isEmpty())
            return std::nullopt;
        return snapshot;
    } catch (const std::exception& error) {
        log(QStringLiteral("Load cache failed: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

SceneLibrarySnapshot SceneLibraryRepository::_buildLocalSnapshot()
{
    SceneLibrarySnapshot snapshot;
    for (int i = 0; i < groupOrder().size(); ++i) {
        if (std::optional<SceneLibraryGroup> group = _localGroupById(groupOrder()[i], i + 1))
            snapshot.groups.append(std::move(*group));
    }
    return snapshot;
}

QCoro::Task<SceneLibrarySnapshot> SceneLibraryRepository::loadCachedOrLocalSnapshot()
{
    // A cached snapshot is returned without becoming m_warmed; only the locally built snapshot is
    // stored there.
    if (std::optional<SceneLibrarySnapshot> cached = _loadCachedSnapshot())
        co_return cached->copyWith();
    SceneLibrarySnapshot local = _buildLocalSnapshot();
    m_warmed = local;
    co_return local;
}

} // namespace quorvel

#include "moc_scene_library_repository.cpp"
