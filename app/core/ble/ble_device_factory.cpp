/*
 * Builds light objects from a scan result or a stored database row, and gives null instead of
 * throwing when the input cannot make a light. The scan path looks for a one-byte product kind
 * under a matching service-data key, then takes the name from the first non-empty source in a
 * fixed order. The row path builds the light directly and applies the stored protocol version when
 * the row has one.
 */
#include "core/ble/ble_device_factory.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "log/app_log.h"

#include <QStringList>

namespace quorvel {
namespace {

// The product kind lives under the first service-data key that contains "DDCC".
std::optional<QString> productKindKey(const AdapterScanResult& result)
{
    // Keys are compared upper-cased, so "ddcc" matches as well. The first match in the map's
    // iteration order wins.
    for (auto it = result.serviceData.cbegin(); it != result.serviceData.cend(); ++it) {
        if (it.key().toUpper().contains(QLatin1String("DDCC")))
            return it.key();
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<BleDevice> BleDeviceFactory::fromAdapterScanResult(const AdapterScanResult& result, QObject* parent)
{
    AppLog::print(QStringLiteral("[BleDevice] fromAdapterScanResult serviceData keys: [%1]")
            .arg(QStringList(result.serviceData.keys()).join(QStringLiteral(", "))));
    const auto key = productKindKey(result);
    if (!key)
        return nullptr;
    const QByteArray kind = result.serviceData.value(*key);
    // An empty value or one longer than a byte makes the result null.
    if (kind.size() != 1)
        return nullptr;

    QString name;
    // Names are tried in this order: localName, the first manufacturer-data key, advertisedName,
    // then name. A first manufacturer key that is empty falls through to advertisedName.
    if (!result.localName.isEmpty()) {
        name = result.localName;
        AppLog::print(QStringLiteral("[BleDevice] fromAdapterScanResult name from localName: ") + name);
    } else if (!result.manufacturerData.isEmpty() && !result.manufacturerData.firstKey().isEmpty()) {
        name = result.manufacturerData.firstKey();
        AppLog::print(QStringLiteral("[BleDevice] fromAdapterScanResult name from manufacturerData: ") + name);
    } else if (!result.advertisedName.isEmpty()) {
        name = result.advertisedName;
        AppLog::print(QStringLiteral("[BleDevice] fromAdapterScanResult name from advertisedName: ") + name);
    } else if (!result.name.isEmpty()) {
        name = result.name;
        AppLog::print(QStringLiteral("[BleDevice] fromAdapterScanResult name from name: ") + name);
    } else {
        AppLog::print(QStringLiteral("[BleDevice] fromAdapterScanResult name is empty"));
        return nullptr;
    }
    // The byte goes through std::uint8_t so that values above 0x7F stay positive. For example,
    // 0xA1 gives 161, not -95 from a signed char.
    return std::make_unique<BleDevice>(std::uint8_t(kind.at(0)), result.id, name, parent);
}

std::unique_ptr<BleDevice> BleDeviceFactory::fromDbDevice(const DeviceRecord& record, QObject* parent)
{
    // Any std::exception from construction or from the version update is logged and gives null.
    // Exceptions of other types are not caught here.
    try {
        auto device = std::make_unique<BleDevice>(int(record.deviceIcon), record.id, record.name, parent);
        if (record.protocolVersion)
            device->capabilities()->updateProtocolVersion(int(*record.protocolVersion));
        return device;
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[BleDevice] Failed to create from DB: ") + describeError(error));
        return nullptr;
    }
}

} // namespace quorvel
