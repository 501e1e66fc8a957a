/*
 * Checks QtBleCentral against the machine's Bluetooth stack. With no local adapter, every
 * operation through ReactiveBleAdapter must fail with a typed AdapterException or report
 * unavailable instead of hanging. QtBleCentral::toDiscoveredDevice must turn a Qt advertisement
 * into a CentralDiscoveredDevice that keeps its service-data keys and manufacturer bytes.
 */
#include "adapter_test_support.h"

#include "core/ble_adapter/qt_ble_central.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_protocol/gatt_ids.h"

#include <QBluetoothLocalDevice>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// What a user without a Bluetooth adapter (or without BlueZ running) sees:
// every path says so plainly instead of failing silently.
TEST(QtBleCentral, WithoutAnAdapterEveryPathReportsBluetoothUnavailable)
{
    // The first test can only run where Qt sees no local adapter.
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        GTEST_SKIP() << "this machine has a Bluetooth adapter";

    auto* central = new QtBleCentral;
    EXPECT_EQ(central->status(), BleCentralStatus::unsupported);
    EXPECT_TRUE(central->statusMessage().startsWith(QLatin1String("No Bluetooth adapter found.")))
        << central->statusMessage().toStdString();
    ReactiveBleAdapter adapter(central);

    // The state is reported as a value, unavailable, rather than as an error.
    auto state = start(adapter.adapterState());
    ASSERT_TRUE(state->value);
    EXPECT_EQ(*state->value, AdapterBluetoothState::unavailable);

    ScanStream* scan = adapter.startScan();
    // The spies attach before settle(), so the errors delivered through the event queue are
    // caught.
    QSignalSpy scanErrors(scan, &ScanStream::error);
    ConnectionUpdateStream* connection = adapter.connectToDevice(QStringLiteral("C0:FF:EE:00:00:01"), 12s);
    QSignalSpy connectionErrors(connection, &ConnectionUpdateStream::error);
    settle();

    ASSERT_EQ(scanErrors.size(), 1);
    const auto scanError = argument<AdapterException>(scanErrors, 0);
    EXPECT_EQ(scanError.type(), AdapterErrorType::scanFailed);
    EXPECT_TRUE(scanError.message().startsWith(QLatin1String("Scan failed: No Bluetooth adapter found.")));
    ASSERT_EQ(connectionErrors.size(), 1);
    const auto connectionError = argument<AdapterException>(connectionErrors, 0);
    EXPECT_EQ(connectionError.type(), AdapterErrorType::connectionFailed);
    EXPECT_TRUE(connectionError.message().startsWith(QLatin1String("Connection failed: No Bluetooth adapter found.")));

    auto write = start(adapter.writeCharacteristicWithResponse(
        {QStringLiteral("C0:FF:EE:00:00:01"), GattIds::lightService, GattIds::writeCharacteristic}, QByteArray(1, 1)));
    // Checked without settle(), so the write failure must already be there by the task's first
    // wait.
    const auto writeError = write->errorAs<AdapterException>();
    ASSERT_TRUE(writeError);
    EXPECT_EQ(writeError->type(), AdapterErrorType::writeFailed);
    auto services = start(adapter.discoverServices(QStringLiteral("C0:FF:EE:00:00:01")));
    ASSERT_TRUE(services->errorAs<AdapterException>());
    EXPECT_EQ(services->errorAs<AdapterException>()->type(), AdapterErrorType::serviceNotFound);
}

TEST(QtBleCentral, AdvertisementsKeepTheServiceDataKeysAndManufacturerBytes)
{
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("c0:ff:ee:00:00:02")), QStringLiteral("Strip"), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    info.setRssi(-64);
    // A 16-bit UUID, which the device reports in its full 128-bit form on the Bluetooth base UUID:
    // 0xDDCC becomes 0000DDCC-0000-1000-8000-00805F9B34FB.
    info.setServiceData(QBluetoothUuid(quint16(0xDDCC)), QByteArray(1, 3));
    info.setManufacturerData(0x0A0B, QByteArray("\x01\x02", 2));
    const CentralDiscoveredDevice device = QtBleCentral::toDiscoveredDevice(info);
    // The address given in lower case is reported in upper case.
    EXPECT_EQ(device.id, QStringLiteral("C0:FF:EE:00:00:02"));
    EXPECT_EQ(device.name, QStringLiteral("Strip"));
    EXPECT_EQ(device.rssi, -64);
    EXPECT_EQ(device.serviceData.value(QStringLiteral("0000DDCC-0000-1000-8000-00805F9B34FB")), QByteArray(1, 3));
    // The company id comes first as two little-endian bytes, so 0x0A0B becomes 0B 0A, followed by
    // the data bytes 01 02.
    EXPECT_EQ(device.manufacturerData, QByteArray("\x0B\x0A\x01\x02", 4));
}

} // namespace
