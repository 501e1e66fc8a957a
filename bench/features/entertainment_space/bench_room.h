/*
 * Builds the entertainment-space fixture: the device manager is initialized over a temporary
 * database, ten lights are added and marked ready, and a controller then loads the room through a
 * layout repository over the same database. The constructor ends with settle() and the destructor
 * starts with it, so no save is still running on its thread when the controller is released. After
 * that, the device manager is reset, so the next Room starts from an empty one.
 */
#pragma once

// Ten controllable simulated-id lights ("mock-" lights change state and
// write nothing) in a registry over a temporary database, and their room,
// stored once. Odd lights are lamps, even ones light strips; with
// `withTvStrip` the first is a TV strip.

#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_protocol/device_info.h"
#include "core/database/app_database.h"
#include "core/database/desktop_rhythm_layout_dao.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/entertainment_space/services/layout_save_queue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

namespace quorvel::bench {

struct Room {
    ManualClock clock;
    QTemporaryDir dir;
    AppDatabase database{AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}}};
    // The repository's factory captures the dao by shared_ptr, so every persistence repository it
    // makes writes through this same dao and database.
    std::shared_ptr<DriftDesktopRhythmLayoutDao> dao = std::make_shared<DriftDesktopRhythmLayoutDao>(database);
    std::shared_ptr<const DesktopRhythmLayoutRepository> repository = std::make_shared<DesktopRhythmLayoutRepository>(
        [dao = dao] { return std::make_shared<DriftDesktopRhythmLayoutPersistenceRepository>(dao); });
    // This is set only at the end of the constructor, and settle() dereferences it, so settle()
    // must not run before then.
    std::shared_ptr<EntertainmentSpaceController> controller;

    explicit Room(bool withTvStrip = false)
    {
        QCoro::waitFor(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
        // For the type, odd i gives 1 and even i gives 2; for example, mock-3 gets 1 and mock-4
        // gets 2. The ids run from mock-0 to mock-9.
        for (int i = 0; i < 10; ++i) {
            auto* device = new BleDevice(i % 2 ? 1 : 2, QStringLiteral("mock-%1").arg(i), QStringLiteral("Light %1").arg(i));
            if (withTvStrip && i == 0)
                device->setDeviceInfo(DeviceInfo{.colorPoints = 5, .modelNumber = QStringLiteral("00P1")});
            // Before it is added, every light gets profile 5 and three rhythm segments.
            device->capabilities()->updateDeviceProfile(5, std::nullopt);
            device->capabilities()->updateRhythmSegmentCount(3);
            QCoro::waitFor(DeviceManager::instance().addDevice(device));
            // The connection state is set after addDevice, stamped with the manual clock's current
            // time.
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
        // The device manager is reset only after the controller has gone, so the controller never
        // outlives the devices it used.
        DeviceManager::resetForTesting();
    }

    // Lets queued deliveries run and waits for the saves on their thread.
    void settle()
    {
        // Events are processed at least once, then again until the save queue is idle. The final
        // processEvents delivers anything posted when the last save finished.
        do {
            QCoreApplication::processEvents();
        } while (!controller->saveQueue().isIdle());
        QCoreApplication::processEvents();
    }
};

}  // namespace quorvel::bench
