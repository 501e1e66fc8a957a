#pragma once

#include "core/devices/open_previews.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/scene_library_snapshot.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

class SceneLibraryRepository;
class SceneManager;
class SceneViewModel;

// The scene library page: its groups, loaded "default" first and the others
// one after another (or all at once from a warmed snapshot), live previews of
// catalogue scenes on every controllable light, and adding a scene to the
// home list. Each opening of the gallery records the lights as they are
// then; closing it returns them to that record once. The record is the
// gallery's own: it is dropped when restored, when the scene is added, and
// when the page goes, so a later close never puts back an older state.
class ScenePodController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isAddingScene READ isAddingScene NOTIFY isAddingSceneChanged)
    Q_PROPERTY(int groupsVersion READ groupsVersion NOTIFY groupsChanged)
public:
    ScenePodController(SceneLibraryRepository& repository, PairedDeviceGridController& grid, SceneManager& scenes,
                       QObject* parent = nullptr);
    ~ScenePodController() override;

    // Starts loading one event-loop turn later (the page's first frame).
    void onInit();
    void onClose();

    QCoro::Task<> loadSceneLibrary();
    static QStringList groupIds();
    std::optional<SceneLibraryGroup> groupById(const QString& id) const;
    bool isGroupLoaded(const QString& id) const { return m_groups.contains(id); }
    // Not waited for; nothing for an empty, requested or loaded id.
    void ensureGroupLoaded(const QString& id);
    QCoro::Task<> ensureAllGroupsLoaded();
    // Scenes of the loaded groups in group order.
    QList<ScenePodModel> allScenes() const;

    // A gallery opens: records what the lights show now, replacing any
    // record left by an earlier opening. Returns the opening's number.
    int recordDeviceStates();
    // Previews a scene; the lights are recorded first when no opening has.
    void setSceneToPreview(const ScenePodModel& scene);
    // Back to this controller's record, once; nothing without one.
    void restoreDeviceStates();
    // The page of opening `opening` went without closing its gallery.
    void dropDeviceStates(int opening);
    // A second call while one runs is ignored.
    QCoro::Task<> addSceneToHome(ScenePodModel scene);

    // A catalogue scene plays as a preset with one colour and a preset id;
    // otherwise as a gradient of exactly five colours.
    static bool _shouldUsePresetSceneMode(const ScenePodModel& scene);
    static QList<XYYColor> _normalizedColors(const ScenePodModel& scene);

    bool isLoading() const { return m_isLoading; }
    bool isAddingScene() const { return m_isAddingScene; }
    int groupsVersion() const { return m_groupsVersion; }
    const QSet<QString>& requestedGroupIds() const { return m_requested; }
    qint64 elapsedMs() const { return m_stopwatch.isValid() ? m_stopwatch.elapsed() : 0; }

Q_SIGNALS:
    void isLoadingChanged();
    void isAddingSceneChanged();
    void groupsChanged();

private:
    QCoro::Task<> _loadLocalGroupNow(QString id);
    QCoro::Task<> _preloadRemainingGroups();
    void _applySnapshot(const SceneLibrarySnapshot& snapshot);
    void putGroup(const SceneLibraryGroup& group);
    void setLoading(bool loading);
    void setAdding(bool adding);

    SceneLibraryRepository& m_repository;
    PairedDeviceGridController& m_grid;
    SceneManager& m_scenes;
    QHash<QString, SceneLibraryGroup> m_groups;
    QSet<QString> m_requested;
    bool m_isLoading = true;
    bool m_isAddingScene = false;
    bool m_isLoadingLibrary = false;
    bool m_closed = false;
    std::optional<PairedDeviceGridController::DeviceStateRecord> m_recorded;
    int m_opening = 0;
    int m_groupsVersion = 0;
    QElapsedTimer m_stopwatch;
    // A light holds its scene's view model by plain pointer.
    std::shared_ptr<SceneViewModel> m_preview;
    // A quit with the gallery open closes it first.
    OpenPreviews::Entry m_openPreview{[this] {
        if (m_recorded)
            restoreDeviceStates();
    }};
};

} // namespace quorvel
