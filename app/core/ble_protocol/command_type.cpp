/*
 * Lists the commands in a fixed order and, from that order, finds a command by wire code, gives
 * its position and log name, and says whether its payload is secret. index searches
 * kAllCommandTypes linearly, and name uses that position to pick from a parallel string table.
 * fromValue scans the same array for a matching code. The names array must keep the same order and
 * length as kAllCommandTypes, or name prints another command's text.
 */
#include "core/ble_protocol/command_type.h"

#include <algorithm>

namespace quorvel {

// Wire codes are not contiguous: 0x001A–0x001F, 0x002A–0x002F and 0x0032 are skipped. Per-command
// tables are therefore indexed by position here, not by code.
const std::array<CommandType, 38> kAllCommandTypes = {
    CommandType::auth, CommandType::brightness, CommandType::color,
    CommandType::colorTemperature, CommandType::deviceVersion, CommandType::zigbeeSN,
    CommandType::matterPairingCode, CommandType::matterQRCode, CommandType::powerOnOff,
    CommandType::resetDevice, CommandType::powerReaction, CommandType::bleName,
    CommandType::presetScene, CommandType::customScene, CommandType::timerWakeSleep,
    CommandType::syncTimestamp, CommandType::effect, CommandType::currentMode,
    CommandType::lightGradualTime, CommandType::switchType, CommandType::changeFirmware,
    CommandType::getPinCode, CommandType::setFirmwareType, CommandType::getBootVer,
    CommandType::getProtocolVersion, CommandType::readCurrentPower, CommandType::readTodayEnergy,
    CommandType::readTotalEnergy, CommandType::readDailyEnergy, CommandType::clearEnergyData,
    CommandType::lightStripTotalLength, CommandType::sideLength,
    CommandType::colorTemperatureRange, CommandType::deviceMicrophone,
    CommandType::phoneMicrophoneRhythm, CommandType::musicModeColor,
    CommandType::getRhythmSegmentCount, CommandType::calibrateMicrophone,
};

namespace CommandTypes {

// Linear scan over the 38 entries. For example, 0x0033 finds calibrateMicrophone, while 0x001A or
// any negative code gives nothing.
std::optional<CommandType> fromValue(int code)
{
    for (CommandType type : kAllCommandTypes) {
        if (value(type) == code)
            return type;
    }
    return std::nullopt;
}

int index(CommandType type)
{
    const auto it = std::find(kAllCommandTypes.begin(), kAllCommandTypes.end(), type);
    // Every enumerator is in the array, so -1 comes only from a CommandType cast from an unlisted
    // integer.
    return it == kAllCommandTypes.end() ? -1 : int(it - kAllCommandTypes.begin());
}

QString name(CommandType type)
{
    static const char* const names[] = {
        "auth", "brightness", "color", "colorTemperature", "deviceVersion", "zigbeeSN",
        "matterPairingCode", "matterQRCode", "powerOnOff", "resetDevice", "powerReaction",
        "bleName", "presetScene", "customScene", "timerWakeSleep", "syncTimestamp", "effect",
        "currentMode", "lightGradualTime", "switchType", "changeFirmware", "getPinCode",
        "setFirmwareType", "getBootVer", "getProtocolVersion", "readCurrentPower",
        "readTodayEnergy", "readTotalEnergy", "readDailyEnergy", "clearEnergyData",
        "lightStripTotalLength", "sideLength", "colorTemperatureRange", "deviceMicrophone",
        "phoneMicrophoneRhythm", "musicModeColor", "getRhythmSegmentCount",
        "calibrateMicrophone",
    };
    const int i = index(type);
    // A command with no position is logged as its decimal code, for example "26" for a value cast
    // from 0x001A.
    return i < 0 ? QString::number(value(type)) : QString::fromLatin1(names[i]);
}

bool carriesSecret(CommandType type)
{
    // The listed cases fall through to true. Every other command, including values outside the
    // enumeration, gives false.
    switch (type) {
    case CommandType::auth:
    case CommandType::resetDevice:
    case CommandType::changeFirmware:
    case CommandType::matterPairingCode:
    case CommandType::matterQRCode:
    case CommandType::getPinCode:
        return true;
    default:
        return false;
    }
}

} // namespace CommandTypes
} // namespace quorvel
