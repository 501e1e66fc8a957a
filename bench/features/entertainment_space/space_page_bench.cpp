// Budgets, with 10 lights on the software renderer: one paint of the room
// painter at most 4 ms; one drag update, pointer to repainted frame, at most
// 8 ms.
#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_protocol/device_info.h"
#include "core/database/app_database.h"
#include "core/database/desktop_rhythm_layout_dao.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/utils/app_log.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/entertainment_space/services/layout_save_queue.h"
#include "features/entertainment_space/views/entertainment_space_qml.h"
#include "features/entertainment_space/views/isometric_room_painter.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "main/qml_registration.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <QCoroTask>

using namespace quorvel;

namespace {

// Ten controllable lights ("mock-" lights change state and write nothing):
// a TV strip, light strips and lamps, in a registry over a temporary
// database, and their room.
struct Room {
    ManualClock clock;
    QTemporaryDir dir;
    AppDatabase database{AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}}};
    std::shared_ptr<DriftDesktopRhythmLayoutDao> dao = std::make_shared<DriftDesktopRhythmLayoutDao>(database);
    std::shared_ptr<const DesktopRhythmLayoutRepository> repository = std::make_shared<DesktopRhythmLayoutRepository>(
        [dao = dao] { return std::make_shared<DriftDesktopRhythmLayoutPersistenceRepository>(dao); });
    std::shared_ptr<EntertainmentSpaceController> controller;

    Room()
    {
        QCoro::waitFor(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
        for (int i = 0; i < 10; ++i) {
            auto* device = new BleDevice(i % 2 ? 1 : 2, QStringLiteral("mock-%1").arg(i), QStringLiteral("Light %1").arg(i));
            if (i == 0)
                device->setDeviceInfo(DeviceInfo{.colorPoints = 5, .modelNumber = QStringLiteral("00P1")});
            device->capabilities()->updateDeviceProfile(5, std::nullopt);
            device->capabilities()->updateRhythmSegmentCount(3);
            QCoro::waitFor(DeviceManager::instance().addDevice(device));
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
        }
        controller = std::make_shared<EntertainmentSpaceController>(std::nullopt, EntertainmentSpaceType::tv, repository);
        QCoro::waitFor(controller->loadInitialRoom());
        settle();
    }
    ~Room()
    {
        settle();
        controller.reset();
        DeviceManager::resetForTesting();
    }

    void settle()
    {
        do {
            QCoreApplication::processEvents();
        } while (!controller->saveQueue().isIdle());
        QCoreApplication::processEvents();
    }
};

void BM_PaintTenLights(benchmark::State& state)
{
    Room room;
    // A light strip selected: its strip, glow and cable marker are the most work.
    room.controller->selectNode(QStringLiteral("mock-4"));
    IsometricRoomPainter painter;
    painter.setNodes(room.controller->nodes());
    painter.setSelectedNodeId(room.controller->selectedNodeId());
    painter.setHeightMode(state.range(0) == 1);
    const QSizeF size(420, 420 * 874.0 / 1200);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paintRoom(p, size);
    }
    room.settle();
}
BENCHMARK(BM_PaintTenLights)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The page in a window of the application's size, its room's controller
// registered as the route registers it.
struct PageWindow {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    explicit PageWindow(std::shared_ptr<EntertainmentSpaceController> controller)
    {
        registerQmlTypes();
        Translator::instance().addTranslations(ExtendedAppTranslations::keys());
        Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
        ServiceRegistry::instance().put<EntertainmentSpaceController>(std::move(controller));
        installShellContext(engine, nullptr);
        QQmlComponent component(&engine, EntertainmentSpaceRoutes::pageUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        window.resize(420, 780);
        root->setParentItem(window.contentItem());
        root->setSize({420, 780});
        window.show();
        nextFrame();
        nextFrame();
    }
    ~PageWindow()
    {
        root.reset();
        ServiceRegistry::instance().remove<EntertainmentSpaceController>();
        QCoreApplication::processEvents();
    }
    // Until the next frame has been swapped.
    void nextFrame()
    {
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        window.update();
        loop.exec();
    }
};

void BM_DragUpdateToFrame(benchmark::State& state)
{
    Room room;
    room.controller->selectNode(QStringLiteral("mock-3"));
    PageWindow page(room.controller);
    const QPoint start = page.root->mapToScene(QPointF(210, 330)).toPoint();
    QTest::mousePress(&page.window, Qt::LeftButton, {}, start);
    // Past the drag threshold first: the handler is active from here on.
    for (int i = 1; i <= 4; ++i) {
        QTest::mouseMove(&page.window, start + QPoint(6 * i, 0));
        page.nextFrame();
    }
    QPoint at = start + QPoint(24, 0);
    int direction = 1;
    for (auto _ : state) {
        at += QPoint(3 * direction, 1 * direction);
        direction = -direction;
        QEventLoop loop;
        QObject::connect(&page.window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseMove(&page.window, at);
        loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        room.settle();
        state.ResumeTiming();
    }
    QTest::mouseRelease(&page.window, Qt::LeftButton, {}, at);
    room.settle();
}
BENCHMARK(BM_DragUpdateToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
