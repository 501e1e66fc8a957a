// An advertisement as a scan sees it, end to end: a device record with
// arbitrary name, address, signal strength, manufacturer and service data,
// through the central's conversion and the scan result to the light object
// a scan would pair.
#include "fuzz_app_support.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_factory.h"
#include "core/ble_adapter/qt_ble_central.h"
#include "core/ble_adapter/reactive_ble_adapter.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>

#include <fuzzer/FuzzedDataProvider.h>

using namespace quorvel;

namespace {

QByteArray bytesFrom(FuzzedDataProvider& in, std::size_t max)
{
    const std::string text = in.ConsumeRandomLengthString(max);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Mostly the 16-bit service ids a light uses, sometimes any 128-bit id.
QBluetoothUuid serviceIdFrom(FuzzedDataProvider& in)
{
    if (in.ConsumeBool())
        return QBluetoothUuid(in.ConsumeBool() ? quint16(0xDDCC) : in.ConsumeIntegral<quint16>());
    const QByteArray raw = bytesFrom(in, 16).leftJustified(16, '\0');
    return QBluetoothUuid(QUuid::fromRfc4122(raw));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QBluetoothAddress address(in.ConsumeIntegral<quint64>() & 0xFFFFFFFFFFFFull);
    const QString name = QString::fromUtf8(bytesFrom(in, 64));
    QBluetoothDeviceInfo info(address, name, in.ConsumeIntegral<quint32>());
    info.setRssi(in.ConsumeIntegral<qint16>());
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
        info.setManufacturerData(in.ConsumeIntegral<quint16>(), bytesFrom(in, 32));
    for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        const QBluetoothUuid id = serviceIdFrom(in);
        info.setServiceData(id, bytesFrom(in, 8));
    }

    const CentralDiscoveredDevice discovered = QtBleCentral::toDiscoveredDevice(info);
    AdapterScanResult result = toScanResult(discovered);
    if (in.ConsumeBool())
        result.localName.clear();
    (void)result.toString();
    if (std::unique_ptr<BleDevice> device = BleDeviceFactory::fromAdapterScanResult(result)) {
        device->setRssi(result.rssi);
        (void)device->toString();
    }
    fuzz::settle();
    return 0;
}
