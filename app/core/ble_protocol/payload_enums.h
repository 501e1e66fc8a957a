#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Enumerations carried in command payloads and replies. Where an enumeration
// has a wire byte, the enumerator's value is that byte.

enum class EffectType {
    candle = 1,
    fireplace = 2,
    yellow = 3,
    glow = 4,
    underwater = 5,
    space = 6,
    sunbeam = 7,
    enchant = 8,
    prism = 9,
    milky = 10,
};

enum class DeviceMicMode { disabled = 0, music = 1, sleep = 2 };

enum class RhythmDataType { video = 1 };

// Selects the payload of a wake/sleep timer command; never on the wire itself.
enum class TimerWakeSleepAction { set, remove, query };

enum class WakeOrSleep { wake = 1, sleep = 2 };

enum class FadeTime { tenMinutes = 10, twentyMinutes = 20, thirtyMinutes = 30 };

enum class TimerStyle { sunrise = 1, transitionToBright = 2, sunset = 3, transitionToDim = 4 };

// Told apart on the wire by the shape of the payload, not by a byte.
enum class PowerOnOption { defaultOption, lastUsed, powerRecovery, custom };

enum class SwitchType { rockerSwitch = 0, pushButton = 1 };

// The value is the byte of the version reply; the set-firmware-type command
// sends value + 1.
enum class FirmwareType { zigbee = 0, matter = 1, boot = 2 };

enum class LightMode { preScene = -1, temperature = 1, color = 2, effect = 3, sleep = 4, wakeup = 5 };

namespace EffectTypes {
std::optional<EffectType> fromValue(int value);
QString name(EffectType type);
} // namespace EffectTypes

namespace DeviceMicModes {
std::optional<DeviceMicMode> fromValue(int value);
QString name(DeviceMicMode mode);
} // namespace DeviceMicModes

// Unknown bytes fall back to the first value, as the lights' older firmware
// sends bytes the application does not list.
namespace WakeOrSleeps {
WakeOrSleep fromValue(int value);
QString name(WakeOrSleep value);
} // namespace WakeOrSleeps

namespace FadeTimes {
FadeTime fromValue(int value);
QString name(FadeTime value);
} // namespace FadeTimes

namespace TimerStyles {
TimerStyle fromValue(int value);
QString name(TimerStyle value);
} // namespace TimerStyles

namespace PowerOnOptions {
QString name(PowerOnOption option);
} // namespace PowerOnOptions

namespace SwitchTypes {
// Any byte but 1 is a rocker switch.
SwitchType fromValue(int value);
QString name(SwitchType type);
} // namespace SwitchTypes

namespace FirmwareTypes {
// Unknown bytes give zigbee.
FirmwareType fromValue(int value);
// "zigbee", "matter", "boot"
QString name(FirmwareType type);
// The byte of the set-firmware-type command: 1, 2, 3.
int commandValue(FirmwareType type);
} // namespace FirmwareTypes

namespace LightModes {
// Unknown bytes give temperature.
LightMode fromValue(int value);
QString name(LightMode mode);
} // namespace LightModes

} // namespace quorvel
