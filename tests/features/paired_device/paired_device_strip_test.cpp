// The lights strip offscreen: three lights in the registry's order, the
// update button on the light with an update waiting, and the edit strip
// showing and changing the selection.
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/paired_device/paired_device_qml.h"
#include "route/app_navigator.h"
#include "support/eventually.h"
#include "support/async_test_support.h"
#include "support/qt_printers.h"
#include "support/quick_test_support.h"
#include "support/temp_app_dirs.h"

#include <QPointer>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace paired_device_strip_test {

namespace {

// Ten rounds of posted events, including deferred deletes, so queued updates and delegates
// released with deleteLater are finished before the checks.
void settle()
{
    test::deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

// The views of both folders side by side, as the App's one QML module holds them.
QString flatViews(const QTemporaryDir& dir)
{
    // Symlinks every .qml file from both folders into one temporary directory, so components from
    // either folder resolve by bare name. Link failures are not checked.
    for (const char* folder : {QUORVEL_WIDGET_VIEWS, QUORVEL_STRIP_VIEWS}) {
        for (const QString& name : QDir(QString::fromLatin1(folder)).entryList({QStringLiteral("*.qml")}))
            QFile::link(QString::fromLatin1(folder) + QLatin1Char('/') + name, dir.filePath(name));
    }
    return dir.path();
}

// Builds a database under temporary dirs, initialises the device manager over it, adds three
// lights and marks each one ready. It then sets up a navigator on "/home" and the two controllers,
// and gives the second light a waiting update.
class StripView : public ::testing::Test {
protected:
    StripView()
    {
        BleDeviceScenes::install();
        registerPairedDeviceQmlTypes();
        // Reset before initialising, so each test starts from an empty manager.
        DeviceManager::resetForTesting();
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
        auto initializing = DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(*database)));
        test::runTask(std::move(initializing));
        settle();
        // The name is the id from its fifth character: "mock-desk".mid(5) is "desk".
        for (const char* id : {"mock-desk", "mock-shelf", "mock-hall"}) {
            auto* device = new BleDevice(1, QString::fromLatin1(id), QString::fromLatin1(id).mid(5));
            auto adding = DeviceManager::instance().addDevice(device);
            // Each add is awaited and settled before the next, which keeps the registry order
            // desk, shelf, hall that the tests rely on.
            test::runTask(std::move(adding));
            settle();
            // Each light is marked ready at the manual clock's current time, so the strip treats
            // all three as connected.
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
        }
        navigator.pushNamed(QStringLiteral("/home"));
        engine.rootContext()->setContextProperty(QStringLiteral("appNavigator"), &navigator);
        grid = std::make_unique<PairedDeviceGridController>();
        editing = std::make_unique<EditableDeviceGridController>();
        // Index 1 is mock-shelf, so only the shelf should show the update button.
        DeviceManager::instance().devices().at(1)->setUpdateModel(
            FirmwareUpdateModel{FirmwareModel{}, FirmwareType::matter});
    }
    // The QML root goes first, so its delegates let go of the controllers before those are reset.
    // The device manager is reset after that, and the registry last.
    ~StripView() override
    {
        root.reset();
        settle();
        editing.reset();
        grid.reset();
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    // The body gets "import QtQuick" prepended. Its URL is scene.qml inside the flattened folder,
    // so the linked views resolve relative to it.
    void load(const QByteArray& body)
    {
        const QString views = flatViews(viewsDir);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n" + body, QUrl::fromLocalFile(views + QStringLiteral("/scene.qml")));
        // The required properties strip and editing are set at creation. If creation fails, root
        // is null and the component's errors are printed.
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("strip"), QVariant::fromValue(grid.get())},
             {QStringLiteral("editing"), QVariant::fromValue(editing.get())}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(420, 300);
        // The root is parented to the window's content item and sized 420x300 to match the resized
        // window.
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(420, 300));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    QQuickItem* item(const QString& name) const { return test::findItem(root.get(), name); }
    // Saves a screenshot only when QUORVEL_GRAB_DIR is set to a folder. Otherwise it does nothing.
    void keepGrab(const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty())
            window.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // The dirs are declared before the database, which uses their path. The root is reset
    // explicitly first in the destructor rather than left to declaration order.
    test::TempAppDirs dirs;
    ManualClock clock;
    std::unique_ptr<AppDatabase> database;
    // Made over the registry the test starts with, not the one it replaces.
    std::unique_ptr<PairedDeviceGridController> grid;
    std::unique_ptr<EditableDeviceGridController> editing;
    // Pages pushed from the strip land here, not on screen.
    AppNavigator navigator{{RoutePage{QStringLiteral("/home"), {}, nullptr}}, {}};
    QQmlEngine engine;
    QTemporaryDir viewsDir;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

} // namespace

TEST_F(StripView, ShowsTheLightsInOrderWithTheUpdateButtonWhereAnUpdateWaits)
{
    load(R"(Rectangle {
        required property var strip
        required property var editing
        color: "#252628"
        PairedDeviceGrid { objectName: "grid"; y: 40; width: parent.width; height: 178; controller: strip }
    })");
    QQuickItem* desk = item(QStringLiteral("stripItem:mock-desk"));
    QQuickItem* shelf = item(QStringLiteral("stripItem:mock-shelf"));
    QQuickItem* hall = item(QStringLiteral("stripItem:mock-hall"));
    ASSERT_TRUE(desk && shelf && hall);
    EXPECT_LT(desk->x(), shelf->x());
    EXPECT_LT(shelf->x(), hall->x());
    // The expected step between adjacent tiles' left edges is 112 + 8 = 120 pixels.
    EXPECT_EQ(shelf->x() - desk->x(), 112 + 8);
    QQuickItem* shelfButton = test::findItem(shelf, QStringLiteral("updateButton"));
    QQuickItem* deskButton = test::findItem(desk, QStringLiteral("updateButton"));
    ASSERT_TRUE(shelfButton);
    EXPECT_TRUE(shelfButton->isVisible());
    // The desk tile either has no update button or has one that is hidden.
    EXPECT_TRUE(!deskButton || !deskButton->isVisible());
    keepGrab(QStringLiteral("strip"));

    // A tap opens the light's update page.
    QQuickItem* tap = test::findItem(shelfButton, QStringLiteral("updateButton"));
    // Clicks at (14,14) inside the button, mapped to scene coordinates.
    QTest::mouseClick(&window, Qt::LeftButton, {}, tap->mapToScene(QPointF(14, 14)).toPoint());
    settle();
    // Depth 2 means "/home" plus the pushed page, and index 1 is the top page.
    ASSERT_EQ(navigator.depth(), 2);
    const QModelIndex top = navigator.index(1);
    EXPECT_EQ(navigator.data(top, AppNavigator::PageRole).toUrl().fileName(), QStringLiteral("UpdatePromptView.qml"));
    EXPECT_EQ(navigator.data(top, AppNavigator::ArgumentsRole).toMap().value(QStringLiteral("deviceId")),
              QStringLiteral("mock-shelf"));
}

TEST_F(StripView, TheEditStripShowsAndChangesTheSelection)
{
    load(R"(Rectangle {
        required property var strip
        required property var editing
        color: "#252628"
        EditableDeviceGrid { objectName: "grid"; y: 40; width: parent.width; height: 178
                             controller: editing; devices: strip.devices }
    })");
    // Index 2 is mock-hall, so the hall tile is selected before any tap.
    editing->toggleDeviceSelection(DeviceManager::instance().devices().at(2));
    settle();
    QQuickItem* hall = item(QStringLiteral("editItem:mock-hall"));
    const QPointer<QQuickItem> desk = item(QStringLiteral("editItem:mock-desk"));
    ASSERT_TRUE(hall && desk);
    EXPECT_TRUE(test::findItem(hall, QStringLiteral("selectionFrame"))->isVisible());
    EXPECT_FALSE(test::findItem(desk, QStringLiteral("selectionFrame"))->isVisible());
    keepGrab(QStringLiteral("edit_strip"));

    // (56,60) in tile coordinates is inside the desk tile, the same point the drag test presses.
    QTest::mouseClick(&window, Qt::LeftButton, {}, desk->mapToScene(QPointF(56, 60)).toPoint());
    settle();
    // The tap adds the desk to the selection and does not replace the hall.
    EXPECT_EQ(editing->selectedDeviceIds(), (QSet<QString>{"mock-hall", "mock-desk"}));
    // A QPointer, checked again because a model change after the tap could have deleted the
    // delegate.
    ASSERT_TRUE(desk);
    EXPECT_TRUE(test::findItem(desk, QStringLiteral("selectionFrame"))->isVisible());
}

TEST_F(StripView, AHeldTileIsDraggedToWhereItIsDropped)
{
    load(R"(Rectangle {
        required property var strip
        required property var editing
        color: "#252628"
        EditableDeviceGrid { objectName: "grid"; y: 40; width: parent.width; height: 178
                             controller: editing; devices: strip.devices; holdInterval: 1 }
    })");
    // Reads the manager's order at each call, so it reflects every reorder a drop makes.
    const auto ids = [] {
        QStringList list;
        for (const BleDevice* device : DeviceManager::instance().devices())
            list << device->id();
        return list;
    };
    // A drag by `offset` from the first tile, in steps as a finger moves.
    const auto drag = [&](const QString& id, int offset) {
        // The strip's current delegate: the ones of the previous order may
        // not have been deleted yet.
        QQuickItem* found = nullptr;
        // Layout is forced first, so itemAtIndex returns the delegate for the current order and
        // not a stale one.
        QMetaObject::invokeMethod(item(QStringLiteral("editStrip")), "forceLayout");
        QMetaObject::invokeMethod(item(QStringLiteral("editStrip")), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found),
                                  Q_ARG(int, int(ids().indexOf(id))));
        const QPointer<QQuickItem> tile = found;
        ASSERT_TRUE(tile);
        ASSERT_EQ(tile->objectName(), QStringLiteral("editItem:") + id);
        const QPoint start = tile->mapToScene(QPointF(56, 60)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        // holdInterval 1 makes the hold almost immediate, but the test still waits up to 5 s for
        // the dragging flag.
        ASSERT_EVENTUALLY(tile && tile->property("dragging").toBool(), 5000); // the long press
        // Five moves of offset * step / 5. For 130 that is 26, 52, 78, 104 and 130.
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(&window, start + QPoint(offset * step / 5, 0));
        ASSERT_TRUE(tile);
        EXPECT_NEAR(tile->property("dragOffset").toReal(), offset, 1) << "the tile follows the finger";
        QTest::mouseRelease(&window, Qt::LeftButton, {}, start + QPoint(offset, 0));
        settle();
    };
    // The cases run in turn, each starting from the order the previous one left. The shelf, second
    // after case two, moves 250 to the end, then -250 back to the front.
    const struct {
        const char* what;
        const char* id;
        int offset;
        QStringList order;
    } cases[] = {
        {"not past the next tile's centre", "mock-desk", 100, {"mock-desk", "mock-shelf", "mock-hall"}},
        {"past the next one", "mock-desk", 130, {"mock-shelf", "mock-desk", "mock-hall"}},
        {"past the last", "mock-shelf", 250, {"mock-desk", "mock-hall", "mock-shelf"}},
        {"back to the start", "mock-shelf", -250, {"mock-shelf", "mock-desk", "mock-hall"}},
    };
    for (const auto& c : cases) {
        drag(QString::fromLatin1(c.id), c.offset);
        EXPECT_EQ(ids(), c.order) << c.what;
    }
    // Presses that turn into drags do not toggle selection, so nothing is selected after four
    // drags.
    EXPECT_TRUE(editing->selectedDeviceIds().isEmpty()) << "a drag is not a tap";

    // Mirrored, the row runs from the right: past the next tile is leftwards.
    load(R"(Rectangle {
        required property var strip
        required property var editing
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        color: "#252628"
        EditableDeviceGrid { objectName: "grid"; y: 40; width: parent.width; height: 178
                             controller: editing; devices: strip.devices; holdInterval: 1 }
    })");
    // The order is shelf, desk, hall, and mirrored the shelf is the rightmost tile. Dragging it
    // 130 to the left passes the desk, giving desk, shelf, hall.
    drag(QStringLiteral("mock-shelf"), -130);
    EXPECT_EQ(ids(), (QStringList{"mock-desk", "mock-shelf", "mock-hall"}));
}

} // namespace paired_device_strip_test
