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
#include "support/async_test_support.h"
#include "support/quick_test_support.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

void settle()
{
    test::deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

// The views of both folders side by side, as the App's one QML module holds them.
QString flatViews(const QTemporaryDir& dir)
{
    for (const char* folder : {QUORVEL_WIDGET_VIEWS, QUORVEL_STRIP_VIEWS}) {
        for (const QString& name : QDir(QString::fromLatin1(folder)).entryList({QStringLiteral("*.qml")}))
            QFile::link(QString::fromLatin1(folder) + QLatin1Char('/') + name, dir.filePath(name));
    }
    return dir.path();
}

class StripView : public ::testing::Test {
protected:
    StripView()
    {
        BleDeviceScenes::install();
        registerPairedDeviceQmlTypes();
        DeviceManager::resetForTesting();
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
        auto initializing = DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(*database)));
        test::runTask(std::move(initializing));
        settle();
        for (const char* id : {"mock-desk", "mock-shelf", "mock-hall"}) {
            auto* device = new BleDevice(1, QString::fromLatin1(id), QString::fromLatin1(id).mid(5));
            auto adding = DeviceManager::instance().addDevice(device);
            test::runTask(std::move(adding));
            settle();
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
        }
        DeviceManager::instance().devices().at(1)->setUpdateModel(
            FirmwareUpdateModel{FirmwareModel{}, FirmwareType::matter});
    }
    ~StripView() override
    {
        root.reset();
        settle();
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    void load(const QByteArray& body)
    {
        const QString views = flatViews(viewsDir);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n" + body, QUrl::fromLocalFile(views + QStringLiteral("/scene.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("strip"), QVariant::fromValue(&grid)},
             {QStringLiteral("editing"), QVariant::fromValue(&editing)}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(420, 300);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(420, 300));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    QQuickItem* item(const QString& name) const { return test::findItem(root.get(), name); }
    void keepGrab(const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty())
            window.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    test::TempAppDirs dirs;
    ManualClock clock;
    std::unique_ptr<AppDatabase> database;
    PairedDeviceGridController grid;
    EditableDeviceGridController editing;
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
    EXPECT_EQ(shelf->x() - desk->x(), 112 + 8);
    QQuickItem* shelfButton = test::findItem(shelf, QStringLiteral("updateButton"));
    QQuickItem* deskButton = test::findItem(desk, QStringLiteral("updateButton"));
    ASSERT_TRUE(shelfButton);
    EXPECT_TRUE(shelfButton->isVisible());
    EXPECT_TRUE(!deskButton || !deskButton->isVisible());
    keepGrab(QStringLiteral("strip"));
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
    editing.toggleDeviceSelection(DeviceManager::instance().devices().at(2));
    settle();
    QQuickItem* hall = item(QStringLiteral("editItem:mock-hall"));
    QQuickItem* desk = item(QStringLiteral("editItem:mock-desk"));
    ASSERT_TRUE(hall && desk);
    EXPECT_TRUE(test::findItem(hall, QStringLiteral("selectionFrame"))->isVisible());
    EXPECT_FALSE(test::findItem(desk, QStringLiteral("selectionFrame"))->isVisible());
    keepGrab(QStringLiteral("edit_strip"));

    QTest::mouseClick(&window, Qt::LeftButton, {}, desk->mapToScene(QPointF(56, 60)).toPoint());
    settle();
    EXPECT_EQ(editing.selectedDeviceIds(), (QSet<QString>{"mock-hall", "mock-desk"}));
    EXPECT_TRUE(test::findItem(desk, QStringLiteral("selectionFrame"))->isVisible());
}
