/*
 * Converts between brightness and a 0..1 track position in two linear pieces joined at 0.01, turns
 * a y position on a track into brightness, and formats percentages.
 */
#include "shared/brightness/brightness_mapper.h"

#include "l10n/shown_numbers.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

double BrightnessMapper::clampBrightness(double brightness)
{
    return std::clamp(brightness, minBrightness, maxBrightness);
}

double BrightnessMapper::brightnessToTrackRatio(double brightness)
{
    const double b = clampBrightness(brightness);
    // Example: 0.01 gives 0.2; 0.505 gives 0.2 + 0.495/0.99 × 0.8 = 0.6.
    if (b >= breakpointBrightness)
        return lowerTrackShare + (b - breakpointBrightness) / upperSpan * upperTrackShare;
    return (b - minBrightness) / lowerSpan * lowerTrackShare;
}

double BrightnessMapper::trackRatioToBrightness(double ratio)
{
    const double r = std::clamp(ratio, 0.0, 1.0);
    if (r >= lowerTrackShare)
        return breakpointBrightness + (r - lowerTrackShare) / upperTrackShare * upperSpan;
    // Below 0.2 the inverse applies: ratio 0.1 gives 0.1/0.2 × 0.009 + 0.001 = 0.0055.
    return r / lowerTrackShare * lowerSpan + minBrightness;
}

double BrightnessMapper::brightnessFromLocalDy(double y, double h)
{
    const double dy = std::clamp(y, 0.0, std::max(h, 0.0));
    const double upper = h * upperTrackShare;
    const double lower = h - upper;
    // The upper piece lies at the top of the track: with h = 100 and y = 90, upper is 80 and lower
    // is 20, giving 0.5 × 0.009 + 0.001 = 0.0055.
    if (dy <= upper || lower <= 0)
        return std::clamp(1.0 - dy / upper, 0.0, 1.0) * upperSpan + breakpointBrightness;
    return std::clamp(1.0 - (dy - upper) / lower, 0.0, 1.0) * lowerSpan + minBrightness;
}

QString BrightnessMapper::formatPercentText(double brightness)
{
    const double b = std::clamp(brightness, 0.0, 1.0);
    if (b <= 0)
        return QStringLiteral("0%");
    // std::round takes halves away from zero.
    if (b >= breakpointBrightness)
        return ShownNumbers::integer(qint64(std::clamp(std::round(b * 100), 1.0, 100.0))) + QLatin1Char('%');
    // The tenths in the shown language's digits and decimal mark ("0,3%").
    const double tenths = std::clamp(std::round(b * 1000) / 10, 0.1, 1.0);
    // Below 1%: 0.0054 gives round(5.4)/10 = "0.5%", and any value above zero shows at least
    // "0.1%".
    return ShownNumbers::decimal(tenths, 1) + QLatin1Char('%');
}

} // namespace quorvel
