/*
 * Receives a light's notifications. It subscribes to the notify characteristic, keeps the stream
 * in a child object of the light, and routes each incoming frame through logging, parsing and a
 * handler table indexed by command code. setHandler fills one table that every light shares.
 * Frames pass through _onNotification, _handleReceivedData, _logPacket and finally
 * _handlePacketByCommandType. Every log line for a frame goes through printFrameLine with a kind
 * number, so identical lines repeated for the same command are collapsed.
 */
#include "core/ble/ble_device_notifications.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/ble_protocol/hex_list.h"
#include "log/app_log.h"

#include <QPointer>
#include <QStringList>

#include <array>

namespace quorvel::BleDeviceNotifications {
namespace {

// The received frame's log lines, each counted apart (the sent frame's two
// lines are kinds 0 and 1).
constexpr int kRawLine = 2;
constexpr int kReceivedLine = 3;
constexpr int kParsedLine = 4;
constexpr int kPacketLine = 5;
constexpr int kTypeLine = 6;

// Command codes run from 0x0001 to 0x0033; the table is indexed by code so
// that dispatch is one lookup.
constexpr std::size_t kCodeSpace = 0x34;
// One process-wide table whose entries start null. It is indexed by the command's numeric value,
// so every CommandType given to setHandler or handler must be below kCodeSpace.
std::array<Handler, kCodeSpace> g_handlers{};

// The light's subscription lives in a child object of the light, so that it
// goes with the light and can be found again to cancel it.
class NotificationSubscription : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // QPointer becomes null when the stream object is destroyed. notificationSubscription then
    // returns null instead of a dangling pointer.
    QPointer<NotificationStream> stream;
};

NotificationSubscription* subscriptionOf(const BleDevice* device)
{
    // Only direct children are searched. Set-up removes any earlier holder before creating a new
    // one, so the first one found is the current one.
    return device->findChild<NotificationSubscription*>(QString(), Qt::FindDirectChildrenOnly);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString describeCharacteristics(const AdapterService& service)
{
    QStringList parts;
    for (const AdapterCharacteristic& c : service.characteristics) {
        parts << c.uuid + QStringLiteral("(notify=") + flag(c.notifiable) + QStringLiteral(",write=") + flag(c.writable)
                + QStringLiteral(",read=") + flag(c.readable) + QLatin1Char(')');
    }
    return parts.join(QLatin1Char(','));
}

// "Received Packet: " writes the frame's bytes as decimal numbers.
QString decimalFrame(const BlePacket& packet)
{
    // For commands that carry secrets, the decimal form is replaced by loggableFrame's output, so
    // those bytes are never printed.
    if (CommandTypes::carriesSecret(packet.commandType()))
        return loggableFrame(packet.bytes());
    QString text;
    // Four characters are reserved per byte: up to three digits plus a separating space.
    text.reserve(qsizetype(packet.bytes().size()) * 4);
    for (std::size_t i = 0; i < packet.bytes().size(); ++i) {
        if (i)
            text += QLatin1Char(' ');
        // Bytes 0x0A and 0xFF, for example, become "10 255".
        text += QString::number(packet.bytes()[i]);
    }
    return text;
}

QString identity(const BleDevice& device)
{
    return QStringLiteral(" id=") + device.id() + QStringLiteral(" name=") + device.name();
}

} // namespace

void setHandler(CommandType type, Handler handler)
{
    // A later call for the same type replaces the earlier handler. Passing null removes it.
    g_handlers[CommandTypes::value(type)] = handler;
}

Handler handler(CommandType type)
{
    return g_handlers[CommandTypes::value(type)];
}

NotificationStream* notificationSubscription(const BleDevice* device)
{
    const NotificationSubscription* subscription = subscriptionOf(device);
    // Null when the light has no holder or when its stream has been destroyed.
    return subscription ? subscription->stream.data() : nullptr;
}

void cancelNotificationSubscription(BleDevice* device)
{
    // Deleting the holder disconnects its listeners; the light hears nothing more.
    if (NotificationSubscription* subscription = subscriptionOf(device)) {
        // The holder is detached from the light and then deleted. Its connections used it as their
        // context object, so they end with it.
        subscription->setParent(nullptr);
        delete subscription;
    }
}

QCoro::Task<> _setupNotifications(BleDevice* device)
{
    // Lets the code notice if the light is destroyed while the service lookup is awaited.
    QPointer<BleDevice> self(device);
    AppLog::print(QStringLiteral("[BleDevice] _setupNotifications"));
    device->_appendConnectionDiagnostic(QStringLiteral("notificationSetup start"));
    // The exception is kept so that the failure is recorded and logged once, after the try block.
    // It is then rethrown unchanged.
    std::exception_ptr failure;
    try {
        BleAdapter* adapter = device->adapter();
        if (!adapter)
            throw BluetoothException(QStringLiteral("BLE adapter not initialized"));
        const QString deviceId = device->id();
        // The light can be destroyed during this await, hence the check of self before any further
        // use.
        const AdapterService service = co_await device->getCachedService(deviceId);
        if (!self)
            throw BluetoothException(QStringLiteral("Device released during notification set-up"), deviceId);
        device->_appendConnectionDiagnostic(QStringLiteral("notificationSetup service=") + service.uuid
                                            + QStringLiteral(" chars=") + describeCharacteristics(service));

        // Points into service.characteristics, so it is only valid while the local service copy
        // lives.
        const AdapterCharacteristic* notify = nullptr;
        for (const AdapterCharacteristic& c : service.characteristics) {
            if (GattIds::sameUuid(c.uuid, GattIds::notifyCharacteristic)) {
                notify = &c;
                break;
            }
        }
        if (!notify) {
            QStringList available;
            for (const AdapterCharacteristic& c : service.characteristics)
                available << c.uuid;
            throw BleException(QStringLiteral("Receive characteristic not found. expected=") + GattIds::notifyCharacteristic
                               + QStringLiteral(", available=") + available.join(QLatin1Char(',')));
        }
        if (!notify->notifiable) {
            throw BleException(QStringLiteral("Characteristic does NOT support notifications. char=") + notify->uuid
                               + QStringLiteral(", notify=") + flag(notify->notifiable));
        }
        const QString uuid = notify->uuid;
        AppLog::print(QStringLiteral("[BleDevice] ✅ Setting up notifications for ") + uuid);

        // The earlier subscription is dropped first. Otherwise one light could hold two streams
        // and each frame would be dispatched twice.
        cancelNotificationSubscription(device);
        // The subscription names the fixed service and characteristic ids. The characteristic
        // found above only serves the checks and the logs.
        NotificationStream* stream = adapter->subscribeToCharacteristic(
            {deviceId, GattIds::lightService, GattIds::notifyCharacteristic});
        auto* subscription = new NotificationSubscription(device);
        subscription->stream = stream;
        // Both connections use the holder, a child of the light, as context. They end when either
        // the light or the holder is destroyed, so the captured raw pointer is only used while the
        // light exists.
        QObject::connect(stream, &NotificationStream::value, subscription,
                         [device](const QByteArray& value) { _onNotification(*device, value); });
        QObject::connect(stream, &NotificationStream::error, subscription, [device](const AdapterException& error) {
            // The light stays connected; the failure is kept for diagnosis.
            device->_appendConnectionDiagnostic(QStringLiteral("notification stream error=") + error.toString());
            device->_setLastConnectionFailure(QStringLiteral("Notification stream error: ") + error.toString());
        });

        device->_appendConnectionDiagnostic(QStringLiteral("notificationSetup success char=") + uuid);
        AppLog::print(QStringLiteral("[BleDevice] ✅ Notifications enabled for ") + uuid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString error = describeError(failure);
    // The diagnostic needs the light and is skipped when it is gone. The log line and the rethrow
    // happen either way.
    if (self)
        device->_appendConnectionDiagnostic(QStringLiteral("notificationSetup failed error=") + error);
    AppLog::print(QStringLiteral("[BleDevice] !!!! Failed to setup notifications: ") + error);
    std::rethrow_exception(failure);
}

void _onNotification(BleDevice& device, const QByteArray& value)
{
    // A view over the QByteArray's storage without copying. It is valid only for the length of
    // this call.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(value.constData()),
                                              std::size_t(value.size()));
    // Authentication seeds and pairing codes never reach a log line.
    const QString hex = loggableFrame(bytes);
    device._appendConnectionDiagnostic(QStringLiteral("notification payload len=") + QString::number(bytes.size())
                                       + QStringLiteral(" hex=") + hex);
    // Per frame, a line is written when it differs from the last of its kind
    // for the command; repeats are counted on the next one written.
    // A frame too short to name a known command is counted under code 0, so
    // a light sending garbage cannot grow the table of last lines.
    const std::optional<CommandType> known =
        bytes.size() >= 3 ? CommandTypes::fromValue(bytes[1] * 256 + bytes[2]) : std::nullopt;
    const CommandType type = known.value_or(static_cast<CommandType>(0));
    device.printFrameLine(kRawLine, type,
                          QStringLiteral("[BleInit] notification-raw") + identity(device) + QStringLiteral(" payload=") + hex);
    // The check is on raw bytes: header, then code 0x0028. This extra line appears even when
    // parsing later fails.
    if (bytes.size() >= 3 && bytes[0] == BlePacket::kHeader && bytes[1] == 0x00 && bytes[2] == 0x28) {
        AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 notification-raw") + identity(device)
                      + QStringLiteral(" payload=") + hex);
    }
    device.printFrameLine(kReceivedLine, type, QStringLiteral("[BleDevice] <<<< Received RAW data: ") + hex);
    _handleReceivedData(device, bytes);
}

void _handleReceivedData(BleDevice& device, std::span<const std::uint8_t> bytes)
{
    // A frame that does not parse is logged twice and dropped, and no handler runs.
    const std::optional<BlePacket> packet = BlePacket::parse(bytes);
    if (!packet) {
        AppLog::print(QStringLiteral("[BleInit] notification-parse-failed") + identity(device)
                      + QStringLiteral(" payload=") + loggableFrame(bytes));
        AppLog::print(QStringLiteral("无法解析数据包"));
        return;
    }
    // The type is printed as four hex digits; for example 40 becomes "0028". The payload goes
    // through loggablePayload, so secret values are withheld.
    device.printFrameLine(kParsedLine, packet->commandType(),
                          QStringLiteral("[BleInit] notification-parsed") + identity(device) + QStringLiteral(" type=0x")
                              + QStringLiteral("%1").arg(CommandTypes::value(packet->commandType()), 4, 16, QLatin1Char('0'))
                              + QStringLiteral(" value=") + loggablePayload(packet->commandType(), packet->payload()));
    _logPacket(device, *packet);
    _handlePacketByCommandType(device, *packet);
}

void _logPacket(BleDevice& device, const BlePacket& packet)
{
    device.printFrameLine(kPacketLine, packet.commandType(), QStringLiteral("Received Packet: ") + decimalFrame(packet));
    device.printFrameLine(kTypeLine, packet.commandType(), QStringLiteral("CommandType.") + CommandTypes::name(packet.commandType()));
}

void _handlePacketByCommandType(BleDevice& device, const BlePacket& packet)
{
    // resetDevice, bleName, presetScene, customScene, syncTimestamp and
    // changeFirmware have no handler: their replies end with the logs above.
    if (const Handler handle = g_handlers[CommandTypes::value(packet.commandType())])
        handle(device, packet);
}

} // namespace quorvel::BleDeviceNotifications

#include "ble_device_notifications.moc"
