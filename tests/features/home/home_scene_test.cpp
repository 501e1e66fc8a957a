// The home scene row's controller over the scene registry on a database
// file: reorder, copy names and colours, select all, deleting selected
// scenes, and selection on three simulated lights through the real adapter.
#include "home_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "l10n/translator.h"

#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Collects the names in list order, so the in-memory registry and a reloaded copy compare as plain
// ordered lists.
QStringList names(const QList<SceneModel>& list)
{
    QStringList out;
    for (const SceneModel& scene : list)
        out << scene.name();
    return out;
}

// Four scenes with ids 1 to 4 are added before openHome, so the row opens over them. C has one
// colour, so addScene gives it the preset type; the others have two colours and are gradients.
class SceneRow : public HomeFixture {
protected:
    SceneRow()
    {
        addScene(1, QStringLiteral("A"), {QColor(255, 0, 0), QColor(0, 0, 255)});
        addScene(2, QStringLiteral("B"), {QColor(0, 255, 0), QColor(0, 0, 255)});
        addScene(3, QStringLiteral("C"), {QColor(255, 255, 0)});
        addScene(4, QStringLiteral("D"), {QColor(0, 255, 255), QColor(255, 0, 255)});
        openHome();
    }
    // A fresh SceneManager on the same database, so the order returned comes from storage and not
    // from the registry the row changed.
    QStringList storedOrder()
    {
        SceneManager reloaded;
        reloaded.initialize(database.db());
        return names(reloaded.scenes());
    }
};

// Each case starts from the order the previous case left. The target counts slots in the list
// before the tile is lifted: from A B C D, moving 0 to 3 puts A in front of D, giving B C A D; 3
// to 0 brings D to the front, giving D B C A; 1 to 4 drops B after the last tile; 2 to 2 leaves
// the order unchanged.
TEST_F(SceneRow, AReorderLandsWhereTheTileIsDropped)
{
    struct Case {
        int from, to;
        QStringList expected;
    };
    for (const Case& c : {Case{0, 3, {"B", "C", "A", "D"}}, Case{3, 0, {"D", "B", "C", "A"}},
                          Case{1, 4, {"D", "C", "A", "B"}}, Case{2, 2, {"D", "C", "A", "B"}}}) {
        sceneRow->handleReorder(c.from, c.to);
        // The stored-order check passes only if the write has landed once posted events are
        // delivered.
        settle();
        EXPECT_EQ(names(scenes.scenes()), c.expected) << c.from << " → " << c.to;
        EXPECT_EQ(storedOrder(), c.expected);
    }
}

// A trimmed answer equal to the trimmed current name gets " 2" appended. A different answer is
// kept, trimmed. A blank answer or no answer at all gives no name.
TEST(SceneCopyName, TheUnchangedNameGetsTwoAndAnswersAreTrimmed)
{
    struct Case {
        QString current;
        std::optional<QString> answer;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"Dawn", QString("Dawn"), QString("Dawn 2")},
        {" Dawn ", QString("  Dawn"), QString("Dawn 2")},
        {"Dawn", QString(" Dusk "), QString("Dusk")},
        {"Dawn", QString("   "), std::nullopt},
        {"Dawn", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeSceneController::copyName(c.current, c.answer), c.expected) << c.current.toStdString();
}

TEST_F(SceneRow, ACopyIsStoredRevealedAndAOneColourSceneGetsFiveCopies)
{
    QStringList asked;
    std::optional<QString> answer = QStringLiteral(" C ");
    // Captures answer by reference, so later changes to it alter what this prompt returns. Each
    // name offered to the prompt is recorded.
    sceneRow->setNamePrompt([&](QString current) -> QCoro::Task<std::optional<QString>> {
        asked << current;
        co_return answer;
    });
    // Index 2 is C, the single-colour scene.
    const SceneModel source = scenes.scenes().at(2);
    run(sceneRow->duplicateScene(source));
    ASSERT_EQ(scenes.scenes().size(), 5);
    const SceneModel copy = scenes.scenes().last();
    EXPECT_EQ(asked, QStringList{"C"});
    // " C " trims to the current name C, so the copy becomes "C 2".
    EXPECT_EQ(copy.name(), QStringLiteral("C 2"));
    // The copy's one colour is repeated five times.
    EXPECT_EQ(copy.colors().size(), 5);
    for (const QColor& c : copy.colors())
        EXPECT_EQ(c, source.colors().first());
    EXPECT_EQ(sceneRow->revealSceneId(), copy.id());
    EXPECT_EQ(storedOrder().last(), QStringLiteral("C 2"));
    EXPECT_EQ(logs.count(trParams(QStringLiteral("sceneSavedToast"), {{QStringLiteral("name"), QStringLiteral("C 2")}})), 1);
    // A reveal is cleared only by the id that is pending; any other id leaves it in place.
    sceneRow->clearPendingRevealScene(copy.id() + 1);
    EXPECT_EQ(sceneRow->revealSceneId(), copy.id());
    sceneRow->clearPendingRevealScene(copy.id());
    EXPECT_EQ(sceneRow->revealSceneId(), 0);

    // Cancelled: no copy.
    answer.reset();
    run(sceneRow->duplicateScene(source));
    EXPECT_EQ(scenes.scenes().size(), 5);

    // Refused by storage: the name as typed is asked for again, and stored
    // once there is room.
    database.exec("CREATE TRIGGER refuse BEFORE INSERT ON scenes BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    asked.clear();
    answer = QStringLiteral(" Harbour ");
    sceneRow->setNamePrompt([&](QString current) -> QCoro::Task<std::optional<QString>> {
        asked << current;
        // The second prompt call drops the trigger, so the retry with the same name goes through.
        if (asked.size() == 2)
            database.db().session()->exec("DROP TRIGGER refuse;");
        // A copy: g++ moves from a captured variable named in co_return.
        co_return std::optional<QString>(answer);
    });
    run(sceneRow->duplicateScene(source));
    EXPECT_EQ(asked, (QStringList{"C", " Harbour "}));
    // The refused attempt left no row behind, so one scene is added in total.
    EXPECT_EQ(scenes.scenes().size(), 6);
    EXPECT_EQ(scenes.scenes().last().name(), QStringLiteral("Harbour"));
}

// With no prompt set, the copy emits sceneNameRequested and waits for answerSceneName. runTask is
// used instead of run so the test can inspect the task while it is suspended.
TEST_F(SceneRow, TheNameDialogAnswersThroughTheController)
{
    QSignalSpy asked(sceneRow.get(), &HomeSceneController::sceneNameRequested);
    auto outcome = runTask(sceneRow->duplicateScene(scenes.scenes().first()));
    settle();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().toString(), QStringLiteral("A"));
    sceneRow->answerSceneName(QStringLiteral("   ")); // "save" with an empty field does nothing
    settle();
    // The blank answer is ignored and the copy keeps waiting.
    EXPECT_FALSE(outcome->done);
    sceneRow->answerSceneName(QStringLiteral("Morning"));
    settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(scenes.scenes().last().name(), QStringLiteral("Morning"));
}

// With one scene selected, select-all selects all four. Toggling again while all are selected
// clears the selection.
TEST_F(SceneRow, SelectAllAndBack)
{
    EXPECT_FALSE(sceneRow->isAllScenesSelected());
    sceneRow->toggleSceneSelection(2);
    sceneRow->toggleSelectAllScenes();
    EXPECT_EQ(sceneRow->selectedCount(), 4);
    EXPECT_TRUE(sceneRow->isAllScenesSelected());
    sceneRow->toggleSelectAllScenes();
    EXPECT_EQ(sceneRow->selectedCount(), 0);
    EXPECT_FALSE(sceneRow->isAllScenesSelected());
}

// Three lights come from HomeWithLights. The two scenes are member initialisers, so they run
// before the constructor body's openHome, and the row opens with both.
class SceneRowOnLights : public HomeWithLights {
protected:
    SceneRowOnLights() { openHome(); }
    // Asked of the shared factory on every call. The play test relies on it returning the instance
    // the row bound.
    std::shared_ptr<SceneViewModel> viewModel(const SceneModel& scene)
    {
        return SceneViewModelFactory::instance().getOrCreate(scene);
    }
    // True only when each of the three devices holds a view model for this scene. A device holding
    // none counts as not showing it.
    bool allShow(const SceneModel& scene)
    {
        for (BleDevice* device : devices) {
            if (!device->sceneViewModel() || device->sceneViewModel()->scene().id() != scene.id())
                return false;
        }
        return true;
    }
    // Five colours each, one per colour point of the lights.
    SceneModel dawn = addScene(21, QStringLiteral("Dawn"), {QColor(255, 80, 0), QColor(200, 0, 120), QColor(80, 0, 200),
                                                          QColor(0, 80, 200), QColor(0, 200, 200)});
    SceneModel dusk = addScene(22, QStringLiteral("Dusk"), {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0),
                                                          QColor(255, 255, 0), QColor(255, 0, 255)});
};

TEST_F(SceneRowOnLights, SelectingShowsTheSceneOnEveryLightAndANewSelectionSurvivesTheOldUnbind)
{
    sceneRow->selectScene(*viewModel(dawn));
    // flush advances the manual clock so throttled writes reach the simulated lights.
    flush();
    EXPECT_EQ(sceneRow->currentSceneId(), dawn.id());
    EXPECT_TRUE(allShow(dawn));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shown(i).scenePlaying) << i;
    // Binding Dusk unbinds Dawn, whose view model asks the row to clear.
    sceneRow->selectScene(*viewModel(dusk));
    flush();
    EXPECT_EQ(sceneRow->currentSceneId(), dusk.id());
    EXPECT_TRUE(allShow(dusk));
}

TEST_F(SceneRowOnLights, WithoutALightThatCanShowItNothingIsSelected)
{
    // No light is ready, so none can show the scene.
    for (BleDevice* device : devices)
        setPhase(device, DeviceConnectionPhase::connecting);
    sceneRow->selectScene(*viewModel(dawn));
    flush();
    EXPECT_FALSE(sceneRow->currentSceneId());
    EXPECT_FALSE(devices[0]->sceneViewModel());

    // Connected, but none with colour points: a gradient cannot be shown.
    for (BleDevice* device : devices) {
        setPhase(device, DeviceConnectionPhase::ready);
        device->setDeviceInfo(DeviceInfo{.colorPoints = 0});
    }
    sceneRow->selectScene(*viewModel(dawn));
    flush();
    EXPECT_FALSE(sceneRow->currentSceneId());
    EXPECT_FALSE(devices[0]->sceneViewModel());
    // A light with zero colour points does not support a gradient scene.
    EXPECT_FALSE(sceneRow->supportsDevice(dawn.id(), devices[0]));
}

// The scenes leave storage first; only then are the lights unbound and the
// selection cleared (a refusal leaves both as they were).
TEST_F(SceneRowOnLights, DeletingSelectedScenesUnbindsTheLightsAndClearsTheSelectionOnceStored)
{
    sceneRow->selectScene(*viewModel(dawn));
    flush();
    ASSERT_TRUE(allShow(dawn));
    // Deleting leaves the page in edit mode, which is checked at the end.
    home->setEditMode(true);
    sceneRow->toggleSceneSelection(dawn.id());
    sceneRow->toggleSceneSelection(dusk.id());
    run(sceneRow->deleteSelectedScenes());
    flush();
    for (BleDevice* device : devices)
        EXPECT_FALSE(device->sceneViewModel());
    EXPECT_FALSE(sceneRow->currentSceneId());
    EXPECT_TRUE(scenes.scenes().isEmpty());
    SceneManager reloaded;
    reloaded.initialize(database.db());
    EXPECT_TRUE(reloaded.scenes().isEmpty());
    EXPECT_EQ(sceneRow->selectedCount(), 0);
    EXPECT_EQ(home->mode(), HomePageMode::editing);
    // One toast for the two scenes.
    EXPECT_EQ(logs.count(QStringLiteral("[AppToast] No active messenger: ") + quorvel::tr(QStringLiteral("sceneDeletedToast"))),
              1);
}

// The second toggle pauses both the view model and all three lights; the third resumes them all.
TEST_F(SceneRowOnLights, PlayAndPauseReachTheLights)
{
    sceneRow->selectScene(*viewModel(dawn));
    flush();
    sceneRow->togglePlay(dawn.id());
    flush();
    EXPECT_TRUE(viewModel(dawn)->isPlaying());
    sceneRow->togglePlay(dawn.id());
    flush();
    EXPECT_FALSE(viewModel(dawn)->isPlaying());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(shown(i).scenePlay) << i;
    sceneRow->togglePlay(dawn.id());
    flush();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shown(i).scenePlay) << i;
}

} // namespace
