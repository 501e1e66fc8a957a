#pragma once

#include "core/ble_protocol/ble_xy_color.h"
#include "core/ble_protocol/payload_enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel {

// Brightness as the lights take it. A light is never sent 0 this way: power is
// its own command.
namespace BrightnessBytes {
// b × 254, clamped to 1..254, truncated.
int oneByte(double brightness);
// b × 10000, clamped to 1..10000, truncated; sent big-endian.
int twoBytes(double brightness);
} // namespace BrightnessBytes

// What a light does when power returns.
struct PowerOnSettings {
    PowerOnOption option = PowerOnOption::defaultOption;
    int brightness = 255;   // 0..255
    int colorTemp = 6500;   // kelvin
    std::optional<int> x1 = std::nullopt; // 16-bit wire form of x
    std::optional<int> y1 = std::nullopt; // 16-bit wire form of y

    // The power-reaction payload; the option is told by its shape. Throws
    // InvalidPayloadError for a value that does not fit its field, and for a
    // custom setting without both x1 and y1 (its payload would read as another
    // option).
    std::vector<int> convertToBytes() const;
    QString toString() const;
    friend bool operator==(const PowerOnSettings&, const PowerOnSettings&) = default;
};

// One wake or sleep program slot as the light stores it.
struct ProgramScheduleData {
    static constexpr std::size_t kRecordSize = 10;

    std::int64_t timestamp = 0; // Unix seconds, UTC
    WakeOrSleep wakeOrSleep = WakeOrSleep::wake;
    FadeTime fadeTime = FadeTime::tenMinutes;
    TimerStyle style = TimerStyle::sunrise;
    bool enabled = false;
    int slotIndex = 0; // 0..8
    int reserved = 0;

    QDateTime localDateTime() const;
    ProgramScheduleData copyWith(std::optional<bool> enabled, std::optional<std::int64_t> timestamp) const;
    // A slot the light reports as unused.
    bool isEmptySlot() const { return timestamp == 0 && reserved == 0 && !enabled; }

    // The 10-byte record; throws InvalidPayloadError for a value that does
    // not fit its field.
    std::vector<int> toPacketValue() const;
    // Throws std::invalid_argument "ProgramScheduleData expects 10 bytes" for
    // any other length.
    static ProgramScheduleData fromPacketValue(std::span<const std::uint8_t> bytes);

    QString toString() const;
    friend bool operator==(const ProgramScheduleData&, const ProgramScheduleData&) = default;
};

// One segment of a phone-microphone rhythm frame.
struct RhythmSegmentData {
    int brightness = 0; // 0..255
    int level = 0;      // 0..255
    BleXyColor color;

    friend bool operator==(const RhythmSegmentData&, const RhythmSegmentData&) = default;
};

// The light's own microphone settings, as read from its replies.
struct DeviceMicSettings {
    DeviceMicMode mode = DeviceMicMode::disabled;
    int sensitivity = 2;
    int offTimeMinutes = 5;
    std::optional<QList<BleXyColor>> colors = std::nullopt;

    QString toString() const;
    friend bool operator==(const DeviceMicSettings&, const DeviceMicSettings&) = default;
};

} // namespace quorvel
