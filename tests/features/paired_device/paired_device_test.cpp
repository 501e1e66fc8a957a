// The strip's edit-mode selection, reorder and removal over the device
// registry on a real database file, and the record of what controllable
// lights show, restored after a preview.
#include "core/ble/ble_device_abilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/device_connection/device_connection_store.h"
#include "core/database/database_errors.h"
#include "core/devices/device_manager.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "support/async_test_support.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Runs ten rounds of posted-event delivery and also destroys objects queued with deleteLater.
// Queued slots and deferred deletions therefore finish before the next assertion or teardown step.
void settle()
{
    test::deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

// Drives a coroutine to its end with test::runTask, settles, then requires that it finished and
// threw nothing. An ASSERT failure here returns only from this helper, so the calling test goes on
// running after it.
template <typename T>
void run(QCoro::Task<T> task)
{
    auto outcome = test::runTask(std::move(task));
    settle();
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error);
}

// Each test gets a freshly reset device manager over a new database file in its own temporary app
// directories.
class StripTest : public ::testing::Test {
protected:
    // Scenes are installed and the manager is reset before the database opens. The manager is then
    // initialised over a repository, a DAO and that file. run() fails the fixture if
    // initialisation does not finish cleanly.
    StripTest()
    {
        BleDeviceScenes::install();
        DeviceManager::resetForTesting();
        // The path comes from dirs, which is built before the constructor body runs because
        // members are initialised first.
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
        run(DeviceManager::instance().initialize(std::make_shared<DriftDeviceRepository>(
            std::make_shared<DriftDeviceDao>(*database))));
    }
    // The body runs before any member is destroyed. The manager is reset, and its deferred
    // deletions are flushed, while the database and the temporary directories still exist.
    ~StripTest() override
    {
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    // A mock light (connected and authorised at once; nothing reaches a radio).
    BleDevice* add(const QString& id, bool controllable = true)
    {
        // Ownership goes to the manager through addDevice, which is why the fixture never deletes
        // the device.
        auto* device = new BleDevice(1, id, id);
        run(DeviceManager::instance().addDevice(device));
        // Phase ready makes the light controllable. Phase connecting keeps it out of the connected
        // and controllable lists used by the grid tests below.
        DeviceConnectionStore::instance().updateModel(
            device, DeviceConnectionModel{id,
                                          controllable ? DeviceConnectionPhase::ready : DeviceConnectionPhase::connecting,
                                          std::nullopt, Clock::instance().now(), std::nullopt});
        return device;
    }

    // The order the manager holds in memory, which is the order the strip shows.
    QStringList ids() const
    {
        QStringList list;
        for (const BleDevice* device : DeviceManager::instance().devices())
            list << device->id();
        return list;
    }
    // Reads the file through a separate DAO instance and sorts by sortOrder. The result is the
    // persisted order, whatever order the DAO returns rows in.
    QStringList storedIds()
    {
        std::vector<DeviceRecord> records = DriftDeviceDao(*database).fetchAllDevices();
        std::sort(records.begin(), records.end(),
                  [](const DeviceRecord& a, const DeviceRecord& b) { return a.sortOrder < b.sortOrder; });
        QStringList list;
        for (const DeviceRecord& record : records)
            list << record.id;
        return list;
    }

    // Declared before database, so the directory exists when the file is opened and is removed
    // only after the database is destroyed.
    test::TempAppDirs dirs;
    ManualClock clock;
    test::LogCapture logs;
    // Held by pointer so it can be built in the constructor body from a path that depends on dirs.
    std::unique_ptr<AppDatabase> database;
};

XYYColor colour(double x, double y)
{
    // The RGB preview reuses x and y as red and green, so two colours built from different points
    // also differ in their preview.
    return XYYColor::fromComponents({x, y}, {0, 0}, QColor::fromRgbF(float(x), float(y), 0.5f));
}

// Flattens a colour list into comparable colour data. An absent list becomes an empty list, so
// nullopt and an empty list compare equal.
QList<XyyColorData> data(const std::optional<QList<XYYColor>>& colors)
{
    QList<XyyColorData> list;
    for (const XYYColor& color : colors.value_or(QList<XYYColor>{}))
        list.append(color.colorData());
    return list;
}

// More than one colour makes a gradient with no preset; a single colour makes a preset scene with
// presetID 2. For example, scene(120, 3) yields x = 0.2, 0.3 and 0.4 at y = 0.3, as a gradient.
SceneModel scene(int id, int colours)
{
    QList<XyyColorData> list;
    for (int i = 0; i < colours; ++i)
        list.append(colour(0.2 + 0.1 * i, 0.3).colorData());
    return SceneModel({.id = id, .name = QStringLiteral("Scene %1").arg(id), .colorDataList = list,
                       .brightness = 0.4, .speed = 5, .type = colours > 1 ? SceneType::gradient : SceneType::preset,
                       .presetID = colours > 1 ? std::nullopt : std::optional<int>(2)});
}

} // namespace

TEST_F(StripTest, SelectionFollowsTogglesSelectAllAndLightsLeavingTheList)
{
    BleDevice* a = add(QStringLiteral("mock-a"));
    BleDevice* b = add(QStringLiteral("mock-b"));
    add(QStringLiteral("mock-c"));
    EditableDeviceGridController editing;

    // One action per row and the state expected after it. Rows run in order on the same
    // controller, so each starts from the previous row's result.
    const struct Step {
        const char* what;
        std::function<void()> act;
        QSet<QString> selected;
        bool all;
    } steps[] = {
        {"toggle a", [&] { editing.toggleDeviceSelection(a); }, {"mock-a"}, false},
        {"toggle b", [&] { editing.toggleDeviceSelection(b); }, {"mock-a", "mock-b"}, false},
        {"toggle a again", [&] { editing.toggleDeviceSelection(a); }, {"mock-b"}, false},
        {"select all", [&] { editing.toggleSelectAll(); }, {"mock-a", "mock-b", "mock-c"}, true},
        {"and back", [&] { editing.toggleSelectAll(); }, {}, false},
        {"all, then b removed elsewhere",
         [&] {
             // Select all first, so the removal checks that the lights left behind are still
             // counted as "all".
             editing.toggleSelectAll();
             // The removal goes through the manager, not the controller. The selection must drop
             // mock-b on its own and still report all of mock-a and mock-c as selected.
             run(DeviceManager::instance().removeDevice(b));
         },
         {"mock-a", "mock-c"},
         true},
        {"clear", [&] { editing.clearSelection(); }, {}, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(editing.selectedDeviceIds(), step.selected) << step.what;
        EXPECT_EQ(editing.selectedCount(), step.selected.size()) << step.what;
        EXPECT_EQ(editing.isAllSelected(), step.all) << step.what;
    }
}

// The drop index counts positions before the moved light is taken out, so a move towards the end
// lands one place earlier. From 1,2,3, case (0, 2) puts mock-1 at index 2, which becomes index 1
// after removal, giving 2,1,3.
TEST_F(StripTest, ReorderCountsTheDropIndexBeforeTheLightIsTakenOut)
{
    for (const char* id : {"mock-1", "mock-2", "mock-3"})
        add(QString::fromLatin1(id));
    EditableDeviceGridController editing;
    const struct {
        int from;
        int to;
        QStringList order;
    } cases[] = {
        {0, 2, {"mock-2", "mock-1", "mock-3"}}, // towards the end: one less
        {0, 3, {"mock-1", "mock-3", "mock-2"}}, // dropped after the last
        {2, 0, {"mock-2", "mock-1", "mock-3"}}, // towards the start
        {1, 1, {"mock-2", "mock-1", "mock-3"}}, // in place
    };
    // Cases are cumulative: each starts from the order the previous one left, both in memory and
    // in the file.
    for (const auto& c : cases) {
        run(editing.handleReorder(c.from, c.to));
        EXPECT_EQ(ids(), c.order) << c.from << " -> " << c.to;
        EXPECT_EQ(storedIds(), c.order) << "stored, " << c.from << " -> " << c.to;
    }
}

// The registry's store on a disk that has filled up: new orders are refused.
class FullDiskOrders final : public DeviceRepository {
public:
    // Every call except the sort-order update goes to a real repository on the same database, so
    // devices can still be added and read back.
    explicit FullDiskOrders(AppDatabase& database) : m_inner(std::make_shared<DriftDeviceDao>(database)) {}
    std::vector<DeviceRecord> fetchAllDevices() override { return m_inner.fetchAllDevices(); }
    void upsertDevice(const DeviceRecord& record) override { m_inner.upsertDevice(record); }
    void updateDeviceCapabilities(const DeviceRecord& record) override { m_inner.updateDeviceCapabilities(record); }
    void updateDeviceSortOrders(const DeviceSortOrders&) override
    {
        throw DatabaseError(QStringLiteral("database or disk is full"), 13, 13); // SQLITE_FULL
    }
    void deleteDevice(const QString& id) override { m_inner.deleteDevice(id); }

private:
    // Held by value, so this wrapper owns its inner repository.
    DriftDeviceRepository m_inner;
};

TEST_F(StripTest, AnOrderRefusedByAFullDiskLeavesTheLightsInPlaceAndSaysSo)
{
    // The fixture has already initialised the manager over the normal repository, so it is reset
    // before being initialised over the failing one.
    DeviceManager::resetForTesting();
    run(DeviceManager::instance().initialize(std::make_shared<FullDiskOrders>(*database)));
    for (const char* id : {"mock-1", "mock-2", "mock-3"})
        add(QString::fromLatin1(id));
    EditableDeviceGridController editing;
    QSignalSpy told(&AppSnackbar::instance(), &AppSnackbar::requested);
    // reorder starts the work without returning a task, so settle is what lets it run and fail.
    editing.reorder(0, 3);
    settle();
    // The in-memory order is unchanged as well as the stored one, so a refused write does not
    // leave memory ahead of the file.
    EXPECT_EQ(ids(), (QStringList{"mock-1", "mock-2", "mock-3"}));
    EXPECT_EQ(storedIds(), (QStringList{"mock-1", "mock-2", "mock-3"}));
    ASSERT_EQ(told.size(), 1);
    // Argument 1 of the snackbar request is the message, which must be the shared storage-full
    // sentence.
    EXPECT_EQ(told.first().value(1).toString(), UserFailure::sentence(FailureKind::storageFull));
}

TEST_F(StripTest, DeletingTheSelectionRemovesThoseLightsEverywhere)
{
    BleDevice* a = add(QStringLiteral("mock-a"));
    add(QStringLiteral("mock-b"));
    BleDevice* c = add(QStringLiteral("mock-c"));
    EditableDeviceGridController editing;
    // Toggled in reverse list order, so the next check shows that the result follows list order,
    // not toggle order.
    editing.toggleDeviceSelection(c);
    editing.toggleDeviceSelection(a);
    EXPECT_EQ(editing.getSelectedDevices(), (QList<BleDevice*>{a, c})) << "in list order";
    // The deletion removes both lights from the manager and the file, and leaves no stale ids in
    // the selection.
    run(editing.deleteSelectedDevices());
    EXPECT_EQ(ids(), QStringList{"mock-b"});
    EXPECT_EQ(storedIds(), QStringList{"mock-b"});
    EXPECT_TRUE(editing.selectedDeviceIds().isEmpty());
    EXPECT_EQ(editing.selectedCount(), 0);
}

TEST_F(StripTest, APreviewIsUndoneLightByLightWithPowerLast)
{
    BleDevice* coloured = add(QStringLiteral("mock-colour"));
    BleDevice* off = add(QStringLiteral("mock-off"));
    BleDevice* white = add(QStringLiteral("mock-white"));
    BleDevice* away = add(QStringLiteral("mock-away"), false);
    PairedDeviceGridController grid;
    // mock-away is still connecting, so it is absent here, and the others keep the order they were
    // added in.
    EXPECT_EQ(grid.connectedDevices(), (QList<BleDevice*>{coloured, off, white}));

    SceneViewModel bound(scene(120, 3));
    const QList<XYYColor> shown{colour(0.3, 0.3), colour(0.4, 0.35)};
    // Three different starting states: manual colour at 0.6, a bound scene dimmed to 0.3 and
    // switched off, and a white temperature of 2700 at 0.8.
    BleDeviceAbilities::applyManualColors(*coloured, shown);
    coloured->setBrightness(0.6);
    BleDeviceScenes::bindScene(*off, &bound);
    off->setBrightness(0.3);
    BleDeviceAbilities::switchPowerOnOff(*off, false);
    BleDeviceAbilities::applyManualTemperature(*white, 2700);
    white->setBrightness(0.8);
    // Settling before recording makes the record capture these changes rather than earlier values.
    settle();
    ASSERT_FALSE(off->powerOnOff());
    const PairedDeviceGridController::DeviceStateRecord record = grid.recordCurrentDeviceStates();

    // The preview: a scene and one brightness on every controllable light.
    SceneViewModel preview(scene(SceneModel::kPreviewId, 5));
    // The preview reaches only controllable lights; its colours and brightness are overwritten on
    // each of them.
    grid.setPreviewSceneToAllDevices(&preview);
    grid.setBrightnessToAllDevices(0.9);
    // A further manual change during the preview, which the restore must also undo.
    BleDeviceAbilities::applyManualColors(*coloured, {colour(0.6, 0.3)});
    settle();
    EXPECT_EQ(white->sceneViewModel(), &preview);
    EXPECT_TRUE(off->powerOnOff()) << "brightness marks a light on";
    EXPECT_EQ(away->sceneViewModel(), nullptr) << "a light out of reach is left alone";

    // Checks follow a 200 ms advance of the manual clock and a settle, so restore steps deferred
    // on time or on posted events have run.
    grid.restoreDeviceStates(record);
    clock.advance(200ms);
    settle();
    EXPECT_EQ(data(coloured->xyYColors()), data(shown));
    EXPECT_DOUBLE_EQ(coloured->brightness(), 0.6);
    EXPECT_EQ(coloured->sceneViewModel(), nullptr);
    EXPECT_EQ(coloured->lightMode(), LightMode::color);
    EXPECT_EQ(off->sceneViewModel(), &bound);
    EXPECT_DOUBLE_EQ(off->brightness(), 0.3) << "the scene is bound before the brightness step: dimmed as it was";
    EXPECT_FALSE(off->powerOnOff()) << "recorded off, ends off";
    EXPECT_EQ(white->sceneViewModel(), nullptr);
    EXPECT_EQ(white->lightMode(), LightMode::temperature) << "back to its white, not colour mode";
    EXPECT_EQ(white->temperature(), 2700);
    EXPECT_DOUBLE_EQ(white->brightness(), 0.8);
    EXPECT_TRUE(white->powerOnOff());

    // A record restores again, and only the lights asked for.
    grid.setPreviewSceneToAllDevices(&preview);
    // mock-unknown has no entry in the record and is passed over without error. mock-colour is not
    // named, so it keeps the preview.
    grid.restoreSpecificDeviceStates(record, {QStringLiteral("mock-white"), QStringLiteral("mock-unknown")});
    EXPECT_EQ(white->sceneViewModel(), nullptr);
    EXPECT_EQ(coloured->sceneViewModel(), &preview);
}

TEST_F(StripTest, WithoutControllableLightsAPreviewChangesNothing)
{
    // Added as not controllable, so the record below leaves it out.
    BleDevice* away = add(QStringLiteral("mock-away"), false);
    PairedDeviceGridController grid;
    const PairedDeviceGridController::DeviceStateRecord record = grid.recordCurrentDeviceStates();
    EXPECT_FALSE(record.states.contains(QStringLiteral("mock-away")));
    SceneViewModel preview(scene(SceneModel::kPreviewId, 3));
    grid.setPreviewSceneToAllDevices(&preview);
    grid.setBrightnessToAllDevices(0.2);
    EXPECT_EQ(away->sceneViewModel(), nullptr);
    // 1.0 is the brightness the light had from creation; the grid's brightness call skipped it.
    EXPECT_DOUBLE_EQ(away->brightness(), 1.0);

    // Controllable later, still not recorded: a restore leaves it as it is.
    DeviceConnectionStore::instance().updateModel(
        away, DeviceConnectionModel{away->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(), std::nullopt});
    // The light is now controllable but absent from the record. The restore leaves this binding in
    // place instead of clearing it.
    BleDeviceScenes::bindScene(*away, &preview);
    grid.restoreDeviceStates(record);
    EXPECT_EQ(away->sceneViewModel(), &preview);
}
