/*
 * Converts payload enumerations between wire values and names, in two decoding styles. EffectTypes
 * and DeviceMicModes give nothing for an out-of-range value. The other fromValue functions map any
 * unknown value to a fixed default. Each name function falls back to the decimal value for an
 * enumerator its switch does not list, which only a cast from an unlisted integer produces.
 */
#include "core/ble_protocol/payload_enums.h"

namespace quorvel {

namespace EffectTypes {

std::optional<EffectType> fromValue(int value)
{
    // The range check relies on the effects being contiguous 1..10: 0 or 11 give nothing.
    if (value < int(EffectType::candle) || value > int(EffectType::milky))
        return std::nullopt;
    return EffectType(value);
}

QString name(EffectType type)
{
    switch (type) {
    case EffectType::candle: return QStringLiteral("candle");
    case EffectType::fireplace: return QStringLiteral("fireplace");
    case EffectType::yellow: return QStringLiteral("yellow");
    case EffectType::glow: return QStringLiteral("glow");
    case EffectType::underwater: return QStringLiteral("underwater");
    case EffectType::space: return QStringLiteral("space");
    case EffectType::sunbeam: return QStringLiteral("sunbeam");
    case EffectType::enchant: return QStringLiteral("enchant");
    case EffectType::prism: return QStringLiteral("prism");
    case EffectType::milky: return QStringLiteral("milky");
    }
    // Reached only for a value outside the enumeration, for example EffectType(12), which prints
    // "12".
    return QString::number(int(type));
}

} // namespace EffectTypes

namespace DeviceMicModes {

std::optional<DeviceMicMode> fromValue(int value)
{
    // Only 0, 1 and 2 are accepted; 3 or -1 give nothing.
    if (value < 0 || value > int(DeviceMicMode::sleep))
        return std::nullopt;
    return DeviceMicMode(value);
}

QString name(DeviceMicMode mode)
{
    switch (mode) {
    case DeviceMicMode::disabled: return QStringLiteral("disabled");
    case DeviceMicMode::music: return QStringLiteral("music");
    case DeviceMicMode::sleep: return QStringLiteral("sleep");
    }
    return QString::number(int(mode));
}

} // namespace DeviceMicModes

namespace WakeOrSleeps {

WakeOrSleep fromValue(int value)
{
    // Only 2 is sleep; 0, 1 and 3 all decode as wake.
    return value == int(WakeOrSleep::sleep) ? WakeOrSleep::sleep : WakeOrSleep::wake;
}

QString name(WakeOrSleep value)
{
    return value == WakeOrSleep::sleep ? QStringLiteral("sleep") : QStringLiteral("wake");
}

} // namespace WakeOrSleeps

namespace FadeTimes {

FadeTime fromValue(int value)
{
    // Only an exact 20 or 30 matches. A 15 decodes as tenMinutes rather than being rounded to the
    // nearest value.
    switch (value) {
    case int(FadeTime::twentyMinutes): return FadeTime::twentyMinutes;
    case int(FadeTime::thirtyMinutes): return FadeTime::thirtyMinutes;
    default: return FadeTime::tenMinutes;
    }
}

QString name(FadeTime value)
{
    switch (value) {
    case FadeTime::tenMinutes: return QStringLiteral("tenMinutes");
    case FadeTime::twentyMinutes: return QStringLiteral("twentyMinutes");
    case FadeTime::thirtyMinutes: return QStringLiteral("thirtyMinutes");
    }
    return QString::number(int(value));
}

} // namespace FadeTimes

namespace TimerStyles {

TimerStyle fromValue(int value)
{
    // Styles are contiguous 1..4, so 0 or 5 decode as sunrise.
    if (value < int(TimerStyle::sunrise) || value > int(TimerStyle::transitionToDim))
        return TimerStyle::sunrise;
    return TimerStyle(value);
}

QString name(TimerStyle value)
{
    switch (value) {
    case TimerStyle::sunrise: return QStringLiteral("sunrise");
    case TimerStyle::transitionToBright: return QStringLiteral("transitionToBright");
    case TimerStyle::sunset: return QStringLiteral("sunset");
    case TimerStyle::transitionToDim: return QStringLiteral("transitionToDim");
    }
    return QString::number(int(value));
}

} // namespace TimerStyles

namespace PowerOnOptions {

QString name(PowerOnOption option)
{
    switch (option) {
    case PowerOnOption::defaultOption: return QStringLiteral("defaultOption");
    case PowerOnOption::lastUsed: return QStringLiteral("lastUsed");
    case PowerOnOption::powerRecovery: return QStringLiteral("powerRecovery");
    case PowerOnOption::custom: return QStringLiteral("custom");
    }
    return QString::number(int(option));
}

} // namespace PowerOnOptions

namespace SwitchTypes {

SwitchType fromValue(int value)
{
    return value == int(SwitchType::pushButton) ? SwitchType::pushButton : SwitchType::rockerSwitch;
}

QString name(SwitchType type)
{
    return type == SwitchType::pushButton ? QStringLiteral("pushButton") : QStringLiteral("rockerSwitch");
}

} // namespace SwitchTypes

namespace FirmwareTypes {

FirmwareType fromValue(int value)
{
    switch (value) {
    // 1 gives matter and 2 gives boot; 0 and every other byte give zigbee.
    case int(FirmwareType::matter): return FirmwareType::matter;
    case int(FirmwareType::boot): return FirmwareType::boot;
    default: return FirmwareType::zigbee;
    }
}

QString name(FirmwareType type)
{
    switch (type) {
    case FirmwareType::zigbee: return QStringLiteral("zigbee");
    case FirmwareType::matter: return QStringLiteral("matter");
    case FirmwareType::boot: return QStringLiteral("boot");
    }
    return QString::number(int(type));
}

int commandValue(FirmwareType type)
{
    // Shifts the reply byte up by one: zigbee 0 sends 1, matter 1 sends 2, boot 2 sends 3.
    return int(type) + 1;
}

} // namespace FirmwareTypes

namespace LightModes {

LightMode fromValue(int value)
{
    // Only the int -1 gives preScene. A value such as 255 or 0 gives temperature.
    switch (value) {
    case int(LightMode::preScene): return LightMode::preScene;
    case int(LightMode::color): return LightMode::color;
    case int(LightMode::effect): return LightMode::effect;
    case int(LightMode::sleep): return LightMode::sleep;
    case int(LightMode::wakeup): return LightMode::wakeup;
    default: return LightMode::temperature;
    }
}

QString name(LightMode mode)
{
    switch (mode) {
    case LightMode::preScene: return QStringLiteral("preScene");
    case LightMode::temperature: return QStringLiteral("temperature");
    case LightMode::color: return QStringLiteral("color");
    case LightMode::effect: return QStringLiteral("effect");
    case LightMode::sleep: return QStringLiteral("sleep");
    case LightMode::wakeup: return QStringLiteral("wakeup");
    }
    return QString::number(int(mode));
}

} // namespace LightModes

} // namespace quorvel
