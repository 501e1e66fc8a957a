/*
 * Tests BleDevice writing its capabilities into the devices table, and BleUtils::ensureBleReady
 * against a fake adapter. The first test relies on the database bootstrap not being initialised:
 * the persist call must only log the bootstrap's error. The second opens a database in a temporary
 * directory and seeds the light's row. It then checks that persisting fills the capability columns
 * and keeps the list position. The last test expects readiness to follow the fake adapter's
 * Bluetooth state.
 */
#include "core/ble/ble_device.h"
#include "core/ble/ble_utils.h"
#include "core/database/app_database_bootstrap.h"
#include "core/database/device_dao.h"

#include "fake_ble_adapter.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// Each test runs in its own process, so the database is not yet open here.
TEST(CapabilityPersistence, BeforeTheDatabaseIsOpenOnlyLogs)
{
    // The capture must exist before the call so that the failure line is recorded.
    LogCapture log;
    BleDevice device(1, QStringLiteral("AA:01"), QStringLiteral("Hall"));
    EXPECT_NO_THROW(device.persistCapabilities());
    EXPECT_TRUE(log.contains(
        "[BleDevice] 持久化存储设备能力失败: AppDatabaseBootstrap is not initialized. Call initialize() first."));
}

TEST(CapabilityPersistence, WritesTheCapabilityColumnsOfTheLightsRow)
{
    TempAppDirs dirs;
    AppDatabaseBootstrap::initialize(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
    DriftDeviceDao dao(AppDatabaseBootstrap::database());
    DeviceRecord stored;
    stored.id = QStringLiteral("AA:01");
    stored.name = QStringLiteral("Hall");
    stored.deviceIcon = 1;
    stored.sortOrder = 4;
    // The row is seeded first so that persisting updates an existing record, whose sortOrder of 4
    // must survive.
    dao.upsertDevice(stored);

    BleDevice device(1, QStringLiteral("AA:01"), QStringLiteral("Hall"));
    DeviceCapabilities& caps = *device.capabilities();
    caps.updateProtocolVersion(2);
    caps.updateDeviceProfile(5, 4);
    caps.updateBrightnessEncoding(BrightnessEncoding::twoBytes);
    caps.markPowerStatsSupported();
    caps.updateRhythmSegmentCount(3);
    device.persistCapabilities();

    const auto rows = dao.fetchAllDevices();
    ASSERT_EQ(rows.size(), 1u);
    const DeviceRecord& row = rows[0];
    EXPECT_EQ(row.protocolVersion, 2);
    EXPECT_EQ(row.colorPointCount, 5);
    EXPECT_EQ(row.deviceType, 4);
    EXPECT_TRUE(row.supports2ByteBrightness);
    EXPECT_EQ(row.powerStatsAvailability, qint64(CapabilityAvailability::supported));
    // Nothing marks the microphone rhythm directly, so the test expects supported to follow from a
    // rhythm segment count being set.
    EXPECT_EQ(row.phoneMicrophoneRhythmAvailability, qint64(CapabilityAvailability::supported));
    EXPECT_EQ(row.rhythmSegmentCount, 3);
    EXPECT_EQ(row.sortOrder, 4) << "the light's place in the list is not its to change";
}

TEST(BleReady, AnswersWhetherBluetoothIsOn)
{
    FakeBleAdapter adapter;
    bool ready = false;
    // With Bluetooth on, the fake adapter lets the coroutine finish inside start(), so done is
    // already true.
    auto ask = [&ready]() -> QCoro::Task<> { ready = co_await BleUtils::ensureBleReady(); };
    const auto on = start(ask());
    EXPECT_TRUE(on->done);
    EXPECT_TRUE(ready);

    LogCapture log;
    // Switching the fake adapter off should make the same check report false and log the state's
    // name.
    adapter.bluetoothState = AdapterBluetoothState::off;
    start(ask());
    EXPECT_FALSE(ready);
    EXPECT_TRUE(log.contains("蓝牙未开启，当前状态: off"));
}
