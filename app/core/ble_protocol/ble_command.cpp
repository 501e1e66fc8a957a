/*
 * Builds the payload bytes for each command type, turning typed fields into a vector of ints that
 * BlePacket later range-checks and frames. Most commands fill a PayloadWriter sized for the bytes
 * they expect and take its result, while query forms mostly return an empty payload. The reset and
 * firmware-change commands read a guard payload from the shared ProtocolSettings instance and
 * throw when it is absent. Nothing is cached: every call rebuilds the bytes from the current
 * fields.
 */
#include "core/ble_protocol/ble_command.h"

#include "core/ble_protocol/payload_writer.h"
#include "core/ble_protocol/protocol_settings.h"

#include <QStringList>

#include <algorithm>

namespace quorvel {
namespace {

// Copies a configured guard into a payload. An unset guard throws with the guard's name and the
// settings file path, so the command fails to build rather than going out without its guard.
std::vector<int> guardPayload(const std::optional<ProtocolSettings::Guard>& guard, const char* what)
{
    if (!guard) {
        throw ProtocolSettingMissingError(
            QStringLiteral("The %1 guard payload is not configured (set it in %2)")
                .arg(QLatin1String(what), ProtocolSettings::filePath())
                .toStdString());
    }
    return std::vector<int>(guard->begin(), guard->end());
}

} // namespace

QString BleCommand::toString() const
{
    return QStringLiteral("BleCommand(%1)").arg(CommandTypes::name(commandType()));
}

std::vector<int> ReadCommand::payload() const
{
    // A ReadCommand built without a payload sends an empty one. A stored payload is passed through
    // the writer's raw field.
    if (!m_payload)
        return {};
    return PayloadWriter("ReadCommand", m_payload->size()).raw(*m_payload, "payload").take();
}

std::vector<int> WriteCommand::payload() const
{
    return PayloadWriter("WriteCommand", m_payload.size()).raw(m_payload, "payload").take();
}

std::vector<int> BrightnessCommand::payload() const
{
    // Query forms carry no bytes; the command type alone is sent.
    if (isQuery)
        return {};
    // Two-byte lights get the value high byte first, so a two-byte value of 10000 goes out as {39,
    // 16}.
    if (supports2Byte) {
        const int value = BrightnessBytes::twoBytes(brightness);
        return {value >> 8, value & 0xFF};
    }
    return {BrightnessBytes::oneByte(brightness)};
}

std::vector<int> ColorCommand::payload() const
{
    if (isQuery)
        return {};
    // Each colour takes four bytes, in the order given, so three colours make a 12-byte payload.
    PayloadWriter out("ColorCommand", colors.size() * 4);
    for (const BleXyColor& color : colors)
        out.xy(color);
    return out.take();
}

std::vector<int> ColorTemperatureCommand::payload() const
{
    if (isQuery)
        return {};
    // Writing needs a kelvin value; only the query form may leave it unset.
    if (!kelvin)
        throw InvalidPayloadError("ColorTemperatureCommand needs a kelvin value to write");
    return PayloadWriter("ColorTemperatureCommand", 2).u16(*kelvin, "kelvin").take();
}

std::vector<int> PowerCommand::payload() const
{
    if (isQuery)
        return {};
    // One byte: 1 for on, 0 for off.
    return {on ? 1 : 0};
}

std::vector<int> ResetDeviceCommand::payload() const
{
    return guardPayload(ProtocolSettings::instance().resetGuard(), "reset");
}

std::vector<int> PowerReactionCommand::payload() const
{
    if (isQuery)
        return {};
    // The power-on settings encode their own bytes.
    return settings.convertToBytes();
}

std::vector<int> PresetSceneCommand::payload() const
{
    // Brightness is converted to its one-byte form and written before sceneId, two bytes in all.
    return PayloadWriter("PresetSceneCommand", 2)
        .u8(BrightnessBytes::oneByte(brightness), "brightness")
        .u8(sceneId, "sceneId")
        .take();
}

std::vector<int> CustomSceneCommand::payload() const
{
    // Four bytes per colour plus brightness, speed and playPause, so two colours give 11 bytes.
    PayloadWriter out("CustomSceneCommand", colors.size() * 4 + 3);
    for (const BleXyColor& color : colors)
        out.xy(color);
    out.u8(BrightnessBytes::oneByte(brightness), "brightness").u8(speed, "speed").u8(playPause, "playPause");
    return out.take();
}

QString CustomSceneCommand::toString() const
{
    QStringList colorTexts;
    for (const BleXyColor& color : colors)
        colorTexts << color.toString();
    return QStringLiteral("CustomSceneCommand(colors: [%1], brightness: %2, speed: %3, playPause: %4)")
        .arg(colorTexts.join(QStringLiteral(", ")))
        .arg(brightness)
        .arg(speed)
        .arg(playPause);
}

std::vector<int> TimerWakeSleepCommand::payload() const
{
    // set sends the schedule's own packet bytes, remove sends the index and a zero byte, and query
    // sends the index alone. An action outside these three gives an empty payload.
    switch (action) {
    case TimerWakeSleepAction::set:
        return schedule.toPacketValue();
    case TimerWakeSleepAction::remove:
        return PayloadWriter("TimerWakeSleepCommand", 2).u8(index, "index").u8(0, "reserved").take();
    case TimerWakeSleepAction::query:
        return PayloadWriter("TimerWakeSleepCommand", 1).u8(index, "index").take();
    }
    return {};
}

QString TimerWakeSleepCommand::toString() const
{
    // Names are picked by the action's numeric value, so this array must follow the enum's order.
    static const char* const actions[] = {"set", "delete", "query"};
    return QStringLiteral("TimerWakeSleepCommand(action: %1, index: %2, schedule: %3)")
        .arg(QLatin1String(actions[int(action)]))
        .arg(index)
        .arg(schedule.toString());
}

std::vector<int> SyncTimestampCommand::payload() const
{
    // The timestamp is written as a four-byte u32 field.
    return PayloadWriter("SyncTimestampCommand", 4).u32(timestamp, "timestamp").take();
}

std::vector<int> EffectCommand::payload() const
{
    if (isQuery)
        return {};
    PayloadWriter out("EffectCommand", 8);
    // Brightness is clamped to 1..254 and speed to 1..12 before writing, so a brightness of 0
    // becomes 1 and 300 becomes 254. Then come playPause as 0 or 1 and the xy colour, eight bytes
    // in all.
    out.u8(int(type), "type")
        .u8(std::clamp(brightness, 1, 254), "brightness")
        .u8(std::clamp(speed, 1, 12), "speed")
        .u8(playPause ? 1 : 0, "playPause")
        .xy(color);
    return out.take();
}

std::vector<int> LightGradualTimeCommand::payload() const
{
    // Unlike the other queries here, this query form still sends the turnOn flag as one byte.
    if (isQuery)
        return {turnOn ? 1 : 0};
    return PayloadWriter("LightGradualTimeCommand", 2).u8(turnOn ? 1 : 0, "turnOn").u8(fadeTime, "fadeTime").take();
}

std::vector<int> SwitchTypeCommand::payload() const
{
    // The switch type's enum value is the single byte; BlePacket rejects it if it lies outside
    // 0..255.
    return {int(switchType)};
}

std::vector<int> ChangeFirmwareCommand::payload() const
{
    return guardPayload(ProtocolSettings::instance().changeFirmwareGuard(), "change-firmware");
}

std::vector<int> SetFirmwareTypeCommand::payload() const
{
    // The firmware type's command value, sent as one byte.
    return {FirmwareTypes::commandValue(firmwareType)};
}

std::vector<int> ReadDailyEnergyCommand::payload() const
{
    return PayloadWriter("ReadDailyEnergyCommand", 1).u8(day, "day").take();
}

std::vector<int> SetTotalLengthCommand::payload() const
{
    return PayloadWriter("SetTotalLengthCommand", 1).u8(length, "length").take();
}

std::vector<int> DeviceMicrophoneCommand::payload() const
{
    if (isQuery)
        return {};
    // The query sends nothing; otherwise the caller's bytes pass through the writer's raw field.
    return PayloadWriter("DeviceMicrophoneCommand", bytes.size()).raw(bytes, "payload").take();
}

std::vector<int> PhoneMicrophoneRhythmCommand::payload() const
{
    // Six bytes per segment plus the trailing data type, so five segments give 31 bytes.
    PayloadWriter out("PhoneMicrophoneRhythmCommand", segments.size() * 6 + 1);
    for (const RhythmSegmentData& segment : segments)
        out.u8(segment.brightness, "brightness").u8(segment.level, "level").xy(segment.color);
    out.u8(int(dataType), "dataType");
    return out.take();
}

} // namespace quorvel
