#pragma once

#include "features/scene_pod/scene_library_snapshot.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace quorvel {

// One event-loop turn: whatever is waiting to be drawn is drawn first.
QCoro::Task<> nextEventTurn();

// The scene library's groups, built from the built-in catalogue and kept for
// the process; an optional cache file (read only) may replace them as a
// whole. The home screen warms the groups in the background, one per
// event-loop turn, so that a frame can be drawn between groups; concurrent
// callers share one warm-up.
class SceneLibraryRepository : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCacheFileName = "scene_library_cache_v1.json";
    // Also their sort orders 1..6.
    static const QStringList& groupOrder();

    static SceneLibraryRepository& instance();
    SceneLibraryRepository() = default;

    // None for an id without local scenes. A built group asked for with
    // another sort order comes back as a copy carrying it.
    QCoro::Task<std::optional<SceneLibraryGroup>> loadLocalGroup(QString groupId, int sortOrder);
    std::optional<SceneLibraryGroup> _localGroupById(const QString& groupId, int sortOrder);
    QCoro::Task<> warmUpLocalSnapshotInBackground();
    // The cache file's snapshot when it has groups, else the local one.
    QCoro::Task<SceneLibrarySnapshot> loadCachedOrLocalSnapshot();

    const std::optional<SceneLibrarySnapshot>& warmedSnapshot() const { return m_warmed; }
    bool isWarmingUp() const { return m_warming; }

    std::optional<SceneLibrarySnapshot> _loadCachedSnapshot() const;
    SceneLibrarySnapshot _buildLocalSnapshot();

Q_SIGNALS:
    void warmUpFinished();

private:
    QHash<QString, SceneLibraryGroup> m_groups;
    std::optional<SceneLibrarySnapshot> m_warmed;
    bool m_warming = false;
};

} // namespace quorvel
