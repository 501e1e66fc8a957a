/*
 * Turns the adapter's enums and structs into readable text for logs and exception messages, and
 * hashes qualified characteristics to match their equality. AdapterException builds its full text
 * once in the constructor, so what() hands out a pointer into a member that stays valid as long as
 * the exception does.
 */
#include "core/ble_adapter/adapter_types.h"

#include <QHash>
#include <QStringList>

namespace quorvel {

// Each enum-to-text function names every declared enumerator; any other value, such as an int cast
// to the enum, falls through the switch and is shown as its number, for example "7".
QString toString(AdapterConnectionState state)
{
    switch (state) {
    case AdapterConnectionState::disconnected: return QStringLiteral("disconnected");
    case AdapterConnectionState::connecting: return QStringLiteral("connecting");
    case AdapterConnectionState::connected: return QStringLiteral("connected");
    case AdapterConnectionState::disconnecting: return QStringLiteral("disconnecting");
    }
    return QString::number(int(state));
}

QString toString(AdapterBluetoothState state)
{
    switch (state) {
    case AdapterBluetoothState::unknown: return QStringLiteral("unknown");
    case AdapterBluetoothState::unavailable: return QStringLiteral("unavailable");
    case AdapterBluetoothState::unauthorized: return QStringLiteral("unauthorized");
    case AdapterBluetoothState::on: return QStringLiteral("on");
    case AdapterBluetoothState::off: return QStringLiteral("off");
    }
    return QString::number(int(state));
}

QString toString(AdapterErrorType type)
{
    switch (type) {
    case AdapterErrorType::connectionFailed: return QStringLiteral("connectionFailed");
    case AdapterErrorType::characteristicNotFound: return QStringLiteral("characteristicNotFound");
    case AdapterErrorType::serviceNotFound: return QStringLiteral("serviceNotFound");
    case AdapterErrorType::permissionDenied: return QStringLiteral("permissionDenied");
    case AdapterErrorType::scanFailed: return QStringLiteral("scanFailed");
    case AdapterErrorType::writeFailed: return QStringLiteral("writeFailed");
    }
    return QString::number(int(type));
}

QString AdapterScanResult::toString() const
{
    // The two-argument arg fills %1 and %2 in one pass, so a name that itself contains "%1" is not
    // substituted again; rssi then fills %3.
    return QStringLiteral("AdapterScanResult(id: %1, name: %2, rssi: %3)").arg(id, name).arg(rssi);
}

QString AdapterConnectionStateUpdate::toString() const
{
    // The call is qualified because the member toString hides the free overloads inside a member
    // function.
    return QStringLiteral("AdapterConnectionStateUpdate(id: %1, state: %2)")
        .arg(deviceId, quorvel::toString(connectionState));
}

QString AdapterCharacteristic::toString() const
{
    // Gives "true" or "false" for each flag, so the output reads like the field values.
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("AdapterCharacteristic(uuid: %1, read: %2, write: %3, notify: %4)")
        .arg(uuid, flag(readable), flag(writable), flag(notifiable));
}

QString AdapterService::toString() const
{
    QStringList parts;
    parts.reserve(characteristics.size());
    for (const AdapterCharacteristic& characteristic : characteristics)
        parts << characteristic.toString();
    return QStringLiteral("AdapterService(uuid: %1, characteristics: [%2])")
        .arg(uuid, parts.join(QStringLiteral(", ")));
}

QString AdapterQualifiedCharacteristic::toString() const
{
    // The service is printed even though equality and the hash ignore it.
    return QStringLiteral("AdapterQualifiedCharacteristic(device: %1, service: %2, char: %3)")
        .arg(deviceId, serviceId, characteristicId);
}

// Equality ignores the service, so the hash must too: hashing it as well would
// put equal values in different buckets.
size_t qHash(const AdapterQualifiedCharacteristic& c, size_t seed) noexcept
{
    // XOR makes a pair with device and characteristic swapped land in the same bucket; equality
    // still tells them apart, at the cost of one comparison.
    return (::qHash(c.deviceId) ^ ::qHash(c.characteristicId)) ^ seed;
}

AdapterException::AdapterException(AdapterErrorType type, QString message, std::optional<QString> deviceId,
                                   std::optional<QString> cause)
    : m_type(type), m_message(std::move(message)), m_deviceId(std::move(deviceId)), m_cause(std::move(cause))
{
    // The text is built once so what() needs no work and its pointer does not change between
    // calls.
    m_what = toString().toUtf8();
}

QString AdapterException::toString() const
{
    QString text = QStringLiteral("AdapterException: ") + m_message;
    // The device part appears only when a device id is set, and the cause never does: message "x",
    // device "AA", type writeFailed gives "AdapterException: x (device: AA) [type: writeFailed]".
    if (m_deviceId)
        text += QStringLiteral(" (device: %1)").arg(*m_deviceId);
    text += QStringLiteral(" [type: %1]").arg(quorvel::toString(m_type));
    return text;
}

} // namespace quorvel
