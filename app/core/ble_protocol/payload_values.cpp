/*
 * Turns brightness levels and timer and power-on settings into payload values, and reads a timer
 * record back. The brightness helpers scale a 0..1 level into the light's one-byte or two-byte
 * range. The settings types build their payloads through PayloadWriter, naming each field.
 * ProgramScheduleData's toPacketValue and fromPacketValue share one field order, so a record read
 * back matches the one written.
 */
#include "core/ble_protocol/payload_values.h"

#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/payload_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {
namespace {

int scaledClampedTruncated(double value, double scale, double low, double high)
{
    // NaN gives the low bound, which is 1 for both brightness encodings.
    if (std::isnan(value))
        return int(low);
    // A brightness read from a light (its raw value / scale) gives that raw
    // value back: 29 / 10000.0 × 10000.0 is 28.999999999999996, and the
    // product's rounding error is not what truncation is for.
    double scaled = value * scale;
    // A product within 1e-6 of an integer snaps to it; anything else is truncated. For example,
    // 0.999 × 254 = 253.746 gives 253.
    if (const double nearest = std::round(scaled); std::abs(scaled - nearest) < 1e-6)
        scaled = nearest;
    // Zero and tiny levels still give 1, so the result is never 0; levels above 1 pin to the top
    // of the range.
    return int(std::clamp(scaled, low, high));
}

QString optionalText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

} // namespace

namespace BrightnessBytes {

int oneByte(double brightness)
{
    // One-byte range 1..254: 0.5 gives 127.
    return scaledClampedTruncated(brightness, 254.0, 1.0, 254.0);
}

int twoBytes(double brightness)
{
    // Two-byte range 1..10000: 0.0029 gives 29, helped by the snapping above.
    return scaledClampedTruncated(brightness, 10000.0, 1.0, 10000.0);
}

} // namespace BrightnessBytes

std::vector<int> PowerOnSettings::convertToBytes() const
{
    PayloadWriter out("PowerOnSettings", 5);
    // defaultOption and lastUsed send a single byte, 0 or 1. powerRecovery sends brightness and
    // colorTemp. custom sends brightness, x1 and y1. The light tells the options apart by these
    // differing payloads.
    switch (option) {
    case PowerOnOption::defaultOption:
        out.u8(0, "option");
        break;
    case PowerOnOption::lastUsed:
        out.u8(1, "option");
        break;
    case PowerOnOption::powerRecovery:
        out.u8(brightness, "brightness").u16(colorTemp, "colorTemp");
        break;
    case PowerOnOption::custom:
        // Without both coordinates the payload has the length of another
        // option and the light would act on that one instead.
        if (!x1 || !y1)
            throw InvalidPayloadError("PowerOnSettings custom needs both x1 and y1");
        out.u8(brightness, "brightness").u16(*x1, "x1").u16(*y1, "y1");
        break;
    }
    return out.take();
}

QString PowerOnSettings::toString() const
{
    return QStringLiteral("PowerOnSettings(option: %1, brightness: %2, colorTemp: %3, x1: %4, y1: %5)")
        .arg(PowerOnOptions::name(option))
        .arg(brightness)
        .arg(colorTemp)
        .arg(optionalText(x1), optionalText(y1));
}

QDateTime ProgramScheduleData::localDateTime() const
{
    // timestamp holds seconds since the epoch; it is scaled to milliseconds and shown in the local
    // time zone.
    return QDateTime::fromMSecsSinceEpoch(timestamp * 1000, Qt::LocalTime);
}

ProgramScheduleData ProgramScheduleData::copyWith(std::optional<bool> newEnabled,
                                                  std::optional<std::int64_t> newTimestamp) const
{
    // Starts from a full copy, so an argument left empty keeps the current value.
    ProgramScheduleData copy = *this;
    if (newEnabled)
        copy.enabled = *newEnabled;
    if (newTimestamp)
        copy.timestamp = *newTimestamp;
    return copy;
}

std::vector<int> ProgramScheduleData::toPacketValue() const
{
    // Nine slots, 0..8. An index outside that range throws instead of being framed.
    if (slotIndex < 0 || slotIndex > 8) {
        throw InvalidPayloadError(
            QStringLiteral("ProgramScheduleData slotIndex is %1, outside 0..8").arg(slotIndex).toStdString());
    }
    PayloadWriter out("ProgramScheduleData", kRecordSize);
    // Write order is timestamp, wakeOrSleep, fadeTime, style, reserved, enabled, slotIndex.
    // fromPacketValue reads these back from bytes 0–3 and then 4 through 9.
    out.u32(timestamp, "timestamp")
        .u8(int(wakeOrSleep), "wakeOrSleep")
        .u8(int(fadeTime), "fadeTime")
        .u8(int(style), "style")
        .u8(reserved, "reserved")
        .u8(enabled ? 1 : 0, "enabled")
        .u8(slotIndex, "slotIndex");
    return out.take();
}

ProgramScheduleData ProgramScheduleData::fromPacketValue(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != kRecordSize)
        throw std::invalid_argument("ProgramScheduleData expects 10 bytes");
    ProgramScheduleData data;
    // Bytes 0–3 are big-endian: 00 00 01 00 gives 256.
    data.timestamp = (std::int64_t(bytes[0]) << 24) | (std::int64_t(bytes[1]) << 16)
        | (std::int64_t(bytes[2]) << 8) | std::int64_t(bytes[3]);
    data.wakeOrSleep = WakeOrSleeps::fromValue(bytes[4]);
    data.fadeTime = FadeTimes::fromValue(bytes[5]);
    data.style = TimerStyles::fromValue(bytes[6]);
    data.reserved = bytes[7];
    // Only a byte of exactly 1 counts as enabled; 2 reads as disabled.
    data.enabled = bytes[8] == 1;
    data.slotIndex = bytes[9];
    return data;
}

QString ProgramScheduleData::toString() const
{
    return QStringLiteral("ProgramScheduleData(timestamp: %1, wakeOrSleep: %2, fadeTime: %3, style: %4, "
                          "enabled: %5, slotIndex: %6, reserved: %7)")
        .arg(timestamp)
        .arg(WakeOrSleeps::name(wakeOrSleep), FadeTimes::name(fadeTime), TimerStyles::name(style),
             enabled ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(slotIndex)
        .arg(reserved);
}

QString DeviceMicSettings::toString() const
{
    // Colours appear only as a count, 0 when there are none.
    return QStringLiteral("DeviceMicSettings(mode: %1, sensitivity: %2, offTimeMinutes: %3, colors: %4)")
        .arg(DeviceMicModes::name(mode))
        .arg(sensitivity)
        .arg(offTimeMinutes)
        .arg(colors ? colors->size() : 0);
}

} // namespace quorvel
