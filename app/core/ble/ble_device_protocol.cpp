/*
 * Turns device commands into frames, writes them to the light's write characteristic through the
 * BLE adapter, and logs the traffic. sendCommand builds the packet synchronously and hands it to
 * _sendPacket. _sendPacket looks up the cached GATT service, checks that it has the write
 * characteristic, and writes under a time-out while a WriteInFlight guard keeps m_writesInFlight
 * counted; hasUnsentWrites reads that count together with the throttle manager's pending values.
 * printFrameLine folds identical consecutive log lines, per command and kind, into counted runs
 * that writeCountedFrames and flushFrameLines write out later. The send…Protocol methods each wrap
 * one command, and the two scene senders also store the scene's brightness once the write
 * succeeds.
 */
#include "core/ble/ble_device.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble/with_timeout.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/ble_protocol/hex_list.h"
#include "core/ble_protocol/streamed_frames.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QStringList>

namespace quorvel {
namespace {

// The sent frame's two log lines, each counted apart (the received frame's
// lines are kinds 2 to 6).
constexpr int kSendLine = 0;
constexpr int kWriteLine = 1;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Turns an error caught before any coroutine began into a task. The exception is rethrown inside
// the coroutine, so the caller receives it through the task it awaits rather than from the call
// itself; the co_return is there only to make this a coroutine.
QCoro::Task<> failed(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

// Views the QByteArray's bytes as unsigned without copying them; the span stays valid only while
// `bytes` is alive and unmodified.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Keeps the service's own order of characteristics, which sameService relies on when it compares
// against the stored list.
QStringList characteristicUuids(const AdapterService& service)
{
    QStringList uuids;
    for (const AdapterCharacteristic& characteristic : service.characteristics)
        uuids << characteristic.uuid;
    return uuids;
}

// Whether `service` is the one last written through, without building its
// line: this runs for every frame.
bool sameService(const AdapterService& service, const QString& uuid, const QStringList& characteristics)
{
    // Example: the same service UUID and the same characteristic UUIDs in the same order give
    // true; the same set in another order counts as a different service and logs a new diagnostic.
    if (service.uuid != uuid || service.characteristics.size() != characteristics.size())
        return false;
    for (qsizetype i = 0; i < characteristics.size(); ++i) {
        if (service.characteristics[i].uuid != characteristics[i])
            return false;
    }
    return true;
}

bool hasWriteCharacteristic(const AdapterService& service)
{
    for (const AdapterCharacteristic& characteristic : service.characteristics) {
        // Compared without regard to case, so upper- and lower-case UUID text both match.
        if (characteristic.uuid.compare(GattIds::writeCharacteristic, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

BluetoothException missingWriteCharacteristic(const AdapterService& service, const QString& id)
{
    return BluetoothException(QStringLiteral("Send characteristic not found. expected=%1, available=%2")
                                  .arg(GattIds::writeCharacteristic, characteristicUuids(service).join(QLatin1Char(','))),
                              id);
}

// The write owns its arguments: after a time-out it may still be running
// when the caller has long moved on.
QCoro::Task<> writeFrame(QPointer<BleAdapter> adapter, AdapterQualifiedCharacteristic characteristic, QByteArray frame,
                         bool withoutResponse)
{
    // The adapter is held through a QPointer: if it was destroyed before this coroutine got to
    // run, the write fails with a BluetoothException instead of using it.
    if (!adapter)
        throw BluetoothException(QStringLiteral("BLE adapter not initialized"), characteristic.deviceId);
    if (withoutResponse)
        co_await adapter->writeCharacteristicWithoutResponse(characteristic, frame);
    else
        co_await adapter->writeCharacteristicWithResponse(characteristic, frame);
}

} // namespace

// Counts one write from its start to its end, whichever way it ends.
class BleDevice::WriteInFlight {
public:
    explicit WriteInFlight(BleDevice* device) : m_device(device) { ++device->m_writesInFlight; }
    // The device is held by a QPointer, so a device destroyed while the write is still suspended
    // is not touched when the guard finally goes.
    ~WriteInFlight()
    {
        if (m_device)
            --m_device->m_writesInFlight;
    }
    WriteInFlight(const WriteInFlight&) = delete;
    WriteInFlight& operator=(const WriteInFlight&) = delete;

private:
    QPointer<BleDevice> m_device;
};

// Not a coroutine: it returns the task of whichever path it picks, so a command that cannot be
// turned into a packet fails before any coroutine starts.
QCoro::Task<> BleDevice::sendCommand(const BleCommand& command, bool withoutResponse)
{
    // The frame is built before anything is awaited, so the caller's command
    // need not outlive the call.
    std::optional<BlePacket> packet;
    try {
        // toPacket may throw; the failure is logged here and handed back as a failed task.
        packet.emplace(command.toPacket());
    } catch (...) {
        AppLog::print(QStringLiteral("[BleDeviceProtocol] sendCommand refused: %1").arg(describeError(std::current_exception())));
        return failed(std::current_exception());
    }
    // A microphone command with an empty payload is the capability probe's read. It goes through
    // sendDeviceMicrophoneProbe for its probe log lines and is always written with response,
    // whatever withoutResponse says.
    if (packet->commandType() == CommandType::deviceMicrophone && packet->payload().empty())
        return sendDeviceMicrophoneProbe(std::move(*packet));
    return _sendPacket(std::move(*packet), withoutResponse);
}

QCoro::Task<> BleDevice::sendDeviceMicrophoneProbe(BlePacket packet)
{
    const QString who = QStringLiteral("%1 name=%2").arg(m_id, m_name);
    AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 read write-start id=%1 state=%2 frame=%3")
            .arg(who, enumName(m_state), toHexString(packet.bytes())));
    try {
        QCoro::Task<> write = _sendPacket(std::move(packet), false);
        co_await write;
    } catch (...) {
        AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 read write-failed id=%1 error=%2")
                .arg(who, describeError(std::current_exception())));
        // Rethrown after the log line, so the caller still sees the write fail.
        throw;
    }
    AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 read write-accepted id=%1").arg(who));
}

QCoro::Task<> BleDevice::_sendPacket(BlePacket packet, bool withoutResponse)
{
    // `self` and the copied id let the coroutine notice, after each suspension, that the device
    // has gone, and still name it in errors.
    QPointer<BleDevice> self(this);
    const QString id = m_id;
    // Streamed command types are logged only when debug output is on, and their service diagnostic
    // is marked quiet.
    const bool quiet = StreamedFrames::isStreamed(packet.commandType());
    // Formatting costs more than the write itself: skipped for lines nobody sees.
    const bool logWrite = !quiet || AppLog::debugEnabled();
    if (logWrite)
        printFrameLine(kSendLine, packet.commandType(),
                       QStringLiteral("[BleDeviceProtocol] _sendPacket %1 name = %2 id = %3").arg(packet.loggable(), AppLog::clip(m_name), id));
    // Mock devices log one line and complete at once; they are never counted in m_writesInFlight.
    if (m_isMock) {
        AppLog::print(QStringLiteral(">>>> 模拟设备，不发送数据"));
        co_return;
    }
    // Counted from here until the coroutine ends, whether by success, failure or time-out.
    const WriteInFlight inFlight(this);
    try {
        if (!m_adapter)
            throw BluetoothException(QStringLiteral("BLE adapter not initialized"), id);
        const AdapterService service = co_await getCachedService(id);
        // Checked again after the await: the device or the adapter may have gone while the service
        // was looked up.
        if (!self || !m_adapter)
            throw BluetoothException(QStringLiteral("BLE adapter not initialized"), id);
        // Only a service that differs from the last one written through is recorded, so a stable
        // connection adds one diagnostic line rather than one per frame.
        if (!sameService(service, m_lastSendServiceUuid, m_lastSendServiceCharacteristics)) {
            m_lastSendServiceUuid = service.uuid;
            m_lastSendServiceCharacteristics = characteristicUuids(service);
            _appendConnectionDiagnostic(QStringLiteral("sendPacket service=%1 chars=%2")
                                            .arg(service.uuid, m_lastSendServiceCharacteristics.join(QLatin1Char(','))),
                                        quiet);
        }
        // The characteristic is checked on the cached service, but the write below always targets
        // GattIds::lightService and GattIds::writeCharacteristic.
        if (!hasWriteCharacteristic(service))
            throw missingWriteCharacteristic(service, id);

        if (logWrite)
            printFrameLine(kWriteLine, packet.commandType(),
                           QStringLiteral(">>>> 发送数据包: %1 withoutResponse=%2").arg(packet.loggable(), boolText(withoutResponse)));
        const AdapterQualifiedCharacteristic characteristic{id, GattIds::lightService, GattIds::writeCharacteristic};
        // Copied into a QByteArray that writeFrame takes by value, so the bytes stay valid even if
        // a timed-out write outlives this coroutine.
        const QByteArray frame(reinterpret_cast<const char*>(packet.bytes().data()), qsizetype(packet.bytes().size()));
        // Each awaited task is named first: g++ 12 mishandles temporaries
        // inside a co_await expression.
        QCoro::Task<> limitedWrite = withTimeout(writeFrame(m_adapter, characteristic, frame, withoutResponse),
                                                 kWriteTimeout, QStringLiteral("Ble write timeout"));
        try {
            co_await limitedWrite;
        } catch (const BleTimeoutException& timeout) {
            // The write itself is still waiting below: end it, and the ones
            // queued behind it, rather than leave them waiting for ever.
            if (self && m_adapter) {
                m_adapter->abandonWrites(id, timeout.message());
                readStateOnceAnswered();
            }
            // The time-out still propagates; the outer handler logs it like any other failure.
            throw;
        }
    } catch (...) {
        const QString error = describeError(std::current_exception());
        // The diagnostic is appended only while the device exists; the log line is written either
        // way.
        if (self)
            self->_appendConnectionDiagnostic(QStringLiteral("sendPacket failed error=") + error);
        AppLog::print(QStringLiteral("[BleDeviceProtocol] Write failed: ") + error);
        throw;
    }
}

bool BleDevice::hasUnsentWrites() const
{
    // Example: no write in flight but a brightness value still held by the throttle manager gives
    // true.
    if (m_writesInFlight > 0)
        return true;
    for (const QString* key : {&kBrightnessKey, &kXyYColorsKey, &kTemperatureKey, &kEffectDataKey}) {
        if (m_throttleManager->hasPendingValue(*key))
            return true;
    }
    return false;
}

void BleDevice::printFrameLine(int kind, CommandType type, const QString& text)
{
    const std::chrono::milliseconds now = Clock::instance().monotonic();
    // Kinds 0 to 7 per command: the kinds of one command never share a slot.
    FrameLine& last = m_frameLines[int(CommandTypes::value(type)) * 8 + (kind & 7)];
    // A line equal to the slot's last one, arriving within kFrameRunGap of the previous one, is
    // counted instead of printed. lastAt moves forward on each repeat, so a steady stream keeps
    // being folded however long it lasts.
    if (last.text == text && now - last.lastAt < kFrameRunGap) {
        // The first folded repeat marks where the run's time span starts.
        if (last.unwritten++ == 0)
            last.firstUnwrittenAt = now;
        last.lastAt = now;
        // The log a report attaches must hold every frame: a run's count
        // goes out within kFrameRunGap even when nothing follows it.
        if (!m_frameLinesFlushArmed) {
            m_frameLinesFlushArmed = true;
            // One timer serves all slots: it writes out every slot's count, and the next folded
            // line arms it again.
            singleShot(kFrameRunGap, this, [this] {
                m_frameLinesFlushArmed = false;
                flushFrameLines();
            });
        }
        return;
    }
    // A different line, or one after a gap, first writes out the counted repeats of the slot's
    // previous line, so the log keeps its order.
    writeCountedFrames(last);
    AppLog::print(text);
    last.text = text;
    last.lastAt = now;
}

void BleDevice::writeCountedFrames(FrameLine& line)
{
    if (line.unwritten == 0)
        return;
    // On the repeated frame's own line: attached to the next line it would
    // read as that frame's.
    if (line.unwritten == 1) {
        AppLog::print(line.text);
    } else {
        // Example: firstUnwrittenAt 1000 ms and lastAt 3400 ms with 4 repeats print the text
        // followed by " ×4 over 2.4 s".
        const double seconds = double((line.lastAt - line.firstUnwrittenAt).count()) / 1000.0;
        AppLog::print(line.text + QStringLiteral(" ×%1 over %2 s").arg(line.unwritten).arg(seconds, 0, 'f', 1));
    }
    // Only the count is reset; the slot's text and lastAt stay, so a repeat soon after a flush
    // keeps counting.
    line.unwritten = 0;
}

void BleDevice::flushFrameLines()
{
    for (FrameLine& line : m_frameLines)
        writeCountedFrames(line);
}

// Writes raw bytes with response and without a time-out, unlike _sendPacket. It is not counted in
// m_writesInFlight, is always logged, and adds two diagnostic lines on every call.
QCoro::Task<> BleDevice::_sendCommand(QByteArray bytes)
{
    QPointer<BleDevice> self(this);
    const QString id = m_id;
    // The hex text is built once and reused for the log line and the diagnostic.
    const QString hex = loggableFrame(bytesOf(bytes));
    AppLog::print(QStringLiteral(">>>> 发送数据: ") + hex);
    try {
        if (!m_adapter)
            throw BluetoothException(QStringLiteral("BLE adapter not initialized"), id);
        const AdapterService service = co_await getCachedService(id);
        if (!self || !m_adapter)
            throw BluetoothException(QStringLiteral("BLE adapter not initialized"), id);
        if (!hasWriteCharacteristic(service))
            throw missingWriteCharacteristic(service, id);
        _appendConnectionDiagnostic(QStringLiteral("sendCommand service=%1 characteristic=%2")
                                        .arg(GattIds::lightService, GattIds::writeCharacteristic));
        _appendConnectionDiagnostic(QStringLiteral("sendCommand payload=") + hex);
        // Named first: g++ 12 destroys temporaries of a co_await expression
        // twice when the write completes at once.
        const AdapterQualifiedCharacteristic characteristic{id, GattIds::lightService, GattIds::writeCharacteristic};
        QCoro::Task<> write = m_adapter->writeCharacteristicWithResponse(characteristic, bytes);
        co_await write;
    } catch (...) {
        const QString error = describeError(std::current_exception());
        if (self)
            self->_appendConnectionDiagnostic(QStringLiteral("sendCommand failed error=") + error);
        AppLog::print(QStringLiteral("[BleDeviceProtocol] sendCommand failed: ") + error);
        throw;
    }
}

QCoro::Task<> BleDevice::sendBrightnessProtocol(double brightness)
{
    // The capability picks the one- or two-byte brightness encoding. Brightness, colour and colour
    // temperature are the three senders here that write without response.
    const bool twoBytes = m_capabilities->supports2ByteBrightness();
    AppLog::print(QStringLiteral("[BleDeviceProtocol] sendBrightnessProtocol %1 (supports2Byte: %2)")
            .arg(brightness)
            .arg(boolText(twoBytes)));
    return sendCommand(BrightnessCommand(brightness, false, twoBytes), true);
}

QCoro::Task<> BleDevice::sendColorProtocol(QList<XYYColor> colors)
{
    // Only each colour's x and y are sent to the light.
    std::vector<BleXyColor> xy;
    xy.reserve(std::size_t(colors.size()));
    for (const XYYColor& color : colors)
        xy.push_back({color.x(), color.y()});
    return sendCommand(ColorCommand(std::move(xy)), true);
}

QCoro::Task<> BleDevice::sendColorTemperatureProtocol(int kelvin)
{
    return sendCommand(ColorTemperatureCommand(kelvin), true);
}

QCoro::Task<> BleDevice::sendPowerOnOffProtocol(bool on)
{
    return sendCommand(PowerCommand(on));
}

QCoro::Task<> BleDevice::sendPowerReactionProtocol(PowerOnSettings settings)
{
    return sendCommand(PowerReactionCommand(std::move(settings)));
}

QCoro::Task<> BleDevice::sendLightGradualTimeProtocol(bool turnOn, int fadeTime)
{
    return sendCommand(LightGradualTimeCommand(turnOn, fadeTime));
}

QCoro::Task<> BleDevice::sendSwitchTypeProtocol(SwitchType type)
{
    return sendCommand(SwitchTypeCommand(type));
}

QCoro::Task<> BleDevice::sendSetFirmwareTypeProtocol(FirmwareType type)
{
    return sendCommand(SetFirmwareTypeCommand(type));
}

QCoro::Task<> BleDevice::sendChangeFirmwareProtocol()
{
    return sendCommand(ChangeFirmwareCommand());
}

QCoro::Task<> BleDevice::sendTimerWakeSleepProtocol(TimerWakeSleepCommand command)
{
    return sendCommand(command);
}

QCoro::Task<> BleDevice::sendPresetSceneProtocol(int sceneId, double brightness)
{
    QPointer<BleDevice> self(this);
    AppLog::print(QStringLiteral("[BleDeviceProtocol] sendPresetSceneProtocol: sceneId=%1 brightness=%2")
            .arg(sceneId)
            .arg(brightness));
    const PresetSceneCommand command(sceneId, brightness);
    // Snapshot taken before the write. The scene's brightness is stored afterwards only if
    // m_brightnessHandedIn still holds this value and the device still exists, so a brightness
    // handed in during the write is not overwritten. A failed write throws before the store.
    const quint64 handedIn = m_brightnessHandedIn;
    QCoro::Task<> write = sendCommand(command);
    co_await write;
    if (self && m_brightnessHandedIn == handedIn)
        storeBrightness(brightness);
}

QCoro::Task<> BleDevice::sendCustomSceneProtocol(std::vector<BleXyColor> colors, int speed, int playPause,
                                                 double brightness)
{
    QPointer<BleDevice> self(this);
    QStringList colorTexts;
    for (const BleXyColor& color : colors)
        colorTexts << color.toString();
    AppLog::print(QStringLiteral("[BleDeviceProtocol] sendCustomSceneProtocol: colors=[%1] playPause=%2")
            .arg(colorTexts.join(QStringLiteral(", ")))
            .arg(playPause));
    const CustomSceneCommand command(std::move(colors), brightness, speed, playPause);
    AppLog::print(QStringLiteral("[BleDeviceProtocol] sendCustomSceneProtocol: command=") + command.toString());
    const quint64 handedIn = m_brightnessHandedIn;
    QCoro::Task<> write = sendCommand(command);
    co_await write;
    // Same rule as in sendPresetSceneProtocol; if the device was destroyed during the write, the
    // final log line is skipped as well.
    if (!self)
        co_return;
    if (m_brightnessHandedIn == handedIn)
        storeBrightness(brightness);
    AppLog::print(QStringLiteral("[BleDeviceProtocol] sendCustomSceneProtocol: brightness=%1").arg(brightness));
}

} // namespace quorvel
