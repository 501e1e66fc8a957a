#pragma once

#include "core/models/scene_model.h"
#include "core/registries/home_scene_hooks.h"
#include "core/registries/scene_view_model.h"
#include "features/scene_pod/home_scene_selection.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class BleDevice;
class SceneManager;
class SceneSaveService;
class SceneService;

// The home tab's scene row: which scene is shown on the lights, the
// edit-mode selection, and reorder, copy and delete of the user's scenes.
// Other pages reach it through the registry's HomeSceneControl and
// HomeSceneSelection hooks.
class HomeSceneController : public QObject, public HomeSceneControl, public HomeSceneSelection {
    Q_OBJECT
    Q_PROPERTY(QObject* currentScene READ currentSceneObject NOTIFY currentSceneChanged)
    Q_PROPERTY(int currentSceneIdValue READ currentSceneIdValue NOTIFY currentSceneChanged)
    Q_PROPERTY(QVariantList selectedSceneIds READ selectedSceneIdsValue NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool isAllScenesSelected READ isAllScenesSelected NOTIFY selectionChanged)
    Q_PROPERTY(int revealSceneId READ revealSceneId NOTIFY revealSceneIdChanged)
    // Per scene in display order: {id, viewModel, colors, speed}.
    Q_PROPERTY(QVariantList sceneViewModels READ sceneViewModelsValue NOTIFY scenesChanged)
    Q_PROPERTY(int sceneCount READ sceneCount NOTIFY scenesChanged)
    // The library tile's three previews, as scene cards.
    Q_PROPERTY(QVariantList libraryPreviews READ libraryPreviews NOTIFY libraryPreviewsChanged)

public:
    // Asks for a copy's name; none when cancelled.
    using NamePrompt = std::function<QCoro::Task<std::optional<QString>>(QString current)>;

    explicit HomeSceneController(QObject* parent = nullptr);
    HomeSceneController(SceneService& service, SceneManager& scenes, SceneSaveService& saveService,
                        QObject* parent = nullptr);
    ~HomeSceneController() override;

    // Replaces the name dialog (tests).
    void setNamePrompt(NamePrompt prompt) { m_namePrompt = std::move(prompt); }

    QList<SceneModel> scenes() const;
    QList<std::shared_ptr<SceneViewModel>> sceneViewModels() const;
    int sceneCount() const;
    SceneViewModel* currentScene() const { return m_currentScene.get(); }
    const QSet<int>& selectedSceneIds() const { return m_selected; }
    int selectedCount() const { return m_selectedCount; }
    bool isAllScenesSelected() const;
    int revealSceneId() const { return m_revealSceneId; }

    // On every connected light that can show it; nothing without one.
    void selectScene(SceneViewModel& viewModel);
    Q_INVOKABLE void selectSceneById(int sceneId);
    // HomeSceneSelection
    void selectScene(std::shared_ptr<SceneViewModel> viewModel) override;
    // HomeSceneControl
    std::optional<int> currentSceneId() const override;
    void clearCurrentScene() override;
    void revealAndSelectScene(const SceneModel& scene) override;
    void showCurrentScene(int sceneId) override;

    Q_INVOKABLE void clearPendingRevealScene(int id);
    // newIndex counts in the list before the moved scene is taken out.
    Q_INVOKABLE void handleReorder(int oldIndex, int newIndex);
    QCoro::Task<> deleteScene(SceneModel scene, bool showToast = true);
    QCoro::Task<> deleteSelectedScenes();
    QCoro::Task<> duplicateScene(SceneModel scene);
    Q_INVOKABLE void editScene(int sceneId);
    Q_INVOKABLE void toggleSceneSelection(int sceneId);
    Q_INVOKABLE void toggleSelectAllScenes();
    Q_INVOKABLE void clearSelection();
    // False without a connected light (a toast says to connect one first);
    // else true once the library is closed.
    QCoro::Task<bool> openSceneLibrary();

    // Without a light every scene counts as supported.
    Q_INVOKABLE bool supportsDevice(int sceneId, quorvel::BleDevice* device) const;

    // A playing tile's frame: advances the scene's animation; true while it runs.
    Q_INVOKABLE bool updateAnimation(QObject* viewModel);
    // Decodes every scene's thumbnail at `size` (device pixels) on a worker
    // thread, in the row's order, so that tiles scrolling in find it ready.
    Q_INVOKABLE void prefetchThumbnails(QSize size) const;
    // Three scenes of the library picked at random; the built-in catalogue
    // when the library cannot be read.
    Q_INVOKABLE void loadLibraryPreviews();
    const QVariantList& libraryPreviews() const { return m_libraryPreviews; }

    // The row's taps, not waited for (failures are logged).
    Q_INVOKABLE void deleteSceneById(int sceneId);
    Q_INVOKABLE void duplicateSceneById(int sceneId);
    Q_INVOKABLE void togglePlay(int sceneId);
    // Emits sceneLibraryClosed(true) once the library is closed again, or
    // sceneLibraryClosed(false) at once when it cannot open.
    Q_INVOKABLE void openSceneLibraryFromRow();

    // The name dialog's answers (the default NamePrompt).
    Q_INVOKABLE void answerSceneName(const QString& name);
    Q_INVOKABLE void cancelSceneName();

    // A copy's name from the dialog's answer: none for no or an empty
    // answer; the unchanged name gets " 2".
    static std::optional<QString> copyName(const QString& current, const std::optional<QString>& answer);
    // Five copies of a single colour; otherwise the colours as they are.
    static QList<QColor> colorsForDuplicate(const SceneModel& scene);

Q_SIGNALS:
    void currentSceneChanged();
    void selectionChanged();
    void revealSceneIdChanged();
    void scenesChanged();
    void sceneNameRequested(const QString& current);
    void sceneNameAnswered(bool given, const QString& name);
    void sceneLibraryClosed(bool opened);
    void libraryPreviewsChanged();

private:
    std::optional<SceneModel> sceneById(int sceneId) const;
    void setSelection(QSet<int> selection);
    void setCurrentScene(std::shared_ptr<SceneViewModel> viewModel);
    // The lights keep showing the scene's colours: no command is sent.
    void _unbindSceneFromDevices(const SceneModel& scene);
    // Stores a copy of the scene under the name; `stored` outlives the task.
    QCoro::Task<> _storeCopy(SceneModel scene, QString name, std::optional<SceneModel>& stored);
    QCoro::Task<std::optional<QString>> _promptSceneName(QString current);
    QObject* currentSceneObject() const { return m_currentScene.get(); }
    int currentSceneIdValue() const { return m_currentScene ? m_currentScene->scene().id() : 0; }
    QVariantList selectedSceneIdsValue() const;
    QVariantList sceneViewModelsValue() const;

    SceneService& m_service;
    SceneManager& m_scenes;
    SceneSaveService& m_saveService;
    NamePrompt m_namePrompt;
    std::optional<int> m_selectingSceneId;
    std::shared_ptr<SceneViewModel> m_currentScene;
    QSet<int> m_selected;
    int m_selectedCount = 0;
    int m_revealSceneId = 0;
    QVariantList m_libraryPreviews;
    // Keeps the row's view models alive while it shows them.
    mutable QList<std::shared_ptr<SceneViewModel>> m_shown;
    mutable QVariantList m_entries;
    mutable bool m_entriesStale = true;
};

} // namespace quorvel
