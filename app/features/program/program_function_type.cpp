/*
 * Describes each ProgramFunctionType through a table of rows indexed by the enum's numeric value,
 * giving each kind its name, title key, image file and subtitle key. The row lookup sends
 * out-of-range values to the first row, wakeUp. Switches supply the styles for each kind and the
 * wake/sleep mapping, and they turn TimerStyle and FadeTime values into label keys and preview
 * images. Values outside the enumerators fall back to sunrise and ten minutes.
 */
#include "features/program/program_function_type.h"

#include <array>
#include <stdexcept>

namespace quorvel {
namespace {

struct KindRow {
    const char* name;
    const char* titleKey;
    const char* image;
    const char* subtitleKey;
};

// Rows must stay in enum order, because row() indexes by the enum's integer. The array size is
// fixed at kCount, so a new kind needs both a row and a new count. Only wake and sleep have their
// own subtitles; the rest share the hint key.
constexpr std::array<KindRow, ProgramFunctionTypes::kCount> kKinds{{
    {"wakeUp", "programWakeUp", "wake_up", "programWakeUpSubtitle"},
    {"goToSleep", "programGoToSleep", "go_to_sleep", "programGoToSleepSubtitle"},
    {"comingHome", "programComingHome", "coming_home", "programChooseFunctionHint"},
    {"leavingHome", "programLeavingHome", "leaving_home", "programChooseFunctionHint"},
    {"timeBased", "programTimeBased", "time_based", "programChooseFunctionHint"},
    {"timer", "programTimer", "timer", "programChooseFunctionHint"},
    {"pmAutomation", "programPmAutomation", "pm_automation", "programChooseFunctionHint"},
}};

// A cast value past the table, such as ProgramFunctionType(9), reads wakeUp's row.
const KindRow& row(ProgramFunctionType type)
{
    const auto index = std::size_t(type);
    return kKinds[index < kKinds.size() ? index : 0];
}

// For example, "style_dim" becomes "assets/images/program/style_dim.webp".
QString picture(const char* file)
{
    return QStringLiteral("assets/images/program/") + QLatin1String(file) + QStringLiteral(".webp");
}

} // namespace

namespace ProgramFunctionTypes {

QList<ProgramFunctionType> creatable()
{
    return {ProgramFunctionType::wakeUp, ProgramFunctionType::goToSleep};
}

// Maps 3 to leavingHome; -1 and 7 both give wakeUp.
ProgramFunctionType fromIndex(int index)
{
    return index >= 0 && index < kCount ? ProgramFunctionType(index) : ProgramFunctionType::wakeUp;
}

QString name(ProgramFunctionType type)
{
    return QLatin1String(row(type).name);
}

QString titleKey(ProgramFunctionType type)
{
    return QLatin1String(row(type).titleKey);
}

QString subtitleKey(ProgramFunctionType type)
{
    return QLatin1String(row(type).subtitleKey);
}

QString image(ProgramFunctionType type)
{
    return picture(row(type).image);
}

// The first entry is the default that the editor's onInit selects for a new program.
QList<TimerStyle> styles(ProgramFunctionType type)
{
    switch (type) {
    case ProgramFunctionType::wakeUp: return {TimerStyle::sunrise, TimerStyle::transitionToBright};
    case ProgramFunctionType::goToSleep: return {TimerStyle::sunset, TimerStyle::transitionToDim};
    default: return {};
    }
}

bool supportsWakeSleep(ProgramFunctionType type)
{
    return type == ProgramFunctionType::wakeUp || type == ProgramFunctionType::goToSleep;
}

// The editor's save reaches this throw only when opened with a kind other than these two.
WakeOrSleep wakeOrSleep(ProgramFunctionType type)
{
    switch (type) {
    case ProgramFunctionType::wakeUp: return WakeOrSleep::wake;
    case ProgramFunctionType::goToSleep: return WakeOrSleep::sleep;
    default: throw std::logic_error("Only wake/sleep is supported");
    }
}

} // namespace ProgramFunctionTypes

namespace ProgramLabels {

QString styleKey(TimerStyle style)
{
    switch (style) {
    case TimerStyle::sunrise: return QStringLiteral("programStyleSunrise");
    case TimerStyle::transitionToBright: return QStringLiteral("programStyleBright");
    case TimerStyle::sunset: return QStringLiteral("programStyleSunset");
    case TimerStyle::transitionToDim: return QStringLiteral("programStyleDim");
    }
    // Reached only by a value outside the four enumerators, such as an integer cast to TimerStyle.
    return QStringLiteral("programStyleSunrise");
}

QString styleImage(TimerStyle style)
{
    switch (style) {
    case TimerStyle::sunrise: return picture("style_sunrise");
    case TimerStyle::transitionToBright: return picture("style_bright");
    case TimerStyle::sunset: return picture("style_sunset");
    case TimerStyle::transitionToDim: return picture("style_dim");
    }
    return picture("style_sunrise");
}

QString fadeKey(FadeTime fadeTime)
{
    switch (fadeTime) {
    case FadeTime::tenMinutes: return QStringLiteral("programFade10");
    case FadeTime::twentyMinutes: return QStringLiteral("programFade20");
    case FadeTime::thirtyMinutes: return QStringLiteral("programFade30");
    }
    // Reached only by a value outside the three enumerators; it reads as ten minutes.
    return QStringLiteral("programFade10");
}

QList<FadeTime> fadeTimes()
{
    // The editor's fadeOptions lists these in this order.
    return {FadeTime::tenMinutes, FadeTime::twentyMinutes, FadeTime::thirtyMinutes};
}

} // namespace ProgramLabels
} // namespace quorvel
