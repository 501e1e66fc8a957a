#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace quorvel {

// The protocol's commands; each value is its 16-bit wire code. A light answers
// a command with a frame of the same code.
enum class CommandType : std::uint16_t {
    auth = 0x0001,
    brightness = 0x0002,
    color = 0x0003,
    colorTemperature = 0x0004,
    deviceVersion = 0x0005,
    zigbeeSN = 0x0006,
    matterPairingCode = 0x0007,
    matterQRCode = 0x0008,
    powerOnOff = 0x0009,
    resetDevice = 0x000A,
    powerReaction = 0x000B,
    bleName = 0x000C,
    presetScene = 0x000D,
    customScene = 0x000E,
    timerWakeSleep = 0x000F,
    syncTimestamp = 0x0010,
    effect = 0x0011,
    currentMode = 0x0012,
    lightGradualTime = 0x0013,
    switchType = 0x0014,
    changeFirmware = 0x0015,
    getPinCode = 0x0016,
    setFirmwareType = 0x0017,
    getBootVer = 0x0018,
    getProtocolVersion = 0x0019,
    readCurrentPower = 0x0020,
    readTodayEnergy = 0x0021,
    readTotalEnergy = 0x0022,
    readDailyEnergy = 0x0023,
    clearEnergyData = 0x0024,
    lightStripTotalLength = 0x0025,
    sideLength = 0x0026,
    colorTemperatureRange = 0x0027,
    deviceMicrophone = 0x0028,
    phoneMicrophoneRhythm = 0x0029,
    musicModeColor = 0x0030,
    getRhythmSegmentCount = 0x0031,
    calibrateMicrophone = 0x0033,
};

// All 38 commands in declaration order (the index of a command is its
// position here).
extern const std::array<CommandType, 38> kAllCommandTypes;

namespace CommandTypes {

constexpr std::uint16_t value(CommandType type) { return static_cast<std::uint16_t>(type); }
// The command with this wire code, or nothing for an unassigned code.
std::optional<CommandType> fromValue(int code);
// Position in declaration order.
int index(CommandType type);
// The enumeration value's name, as used in log lines ("deviceVersion").
QString name(CommandType type);
// Whether frames of this command carry secrets (authentication exchange,
// the reset and firmware-switch guards, pairing codes); their payloads never
// reach a log line.
bool carriesSecret(CommandType type);

} // namespace CommandTypes
} // namespace quorvel
