/*
 * Converts between a source hue and the display angle at which the standard wheel shows it.
 * sourceHueForDisplayAngle01 turns the angle half a turn and walks the control points,
 * interpolating each segment the short way round in hue. The reverse direction has no closed form.
 * inverseHueTable samples the forward map once at 4096 angles and keeps, for each hue bin, the
 * angle whose hue lands nearest. sourceHueToDisplayAngle01 seeds refineDisplayAngleForSourceHue01
 * from that bin.
 */
#include "core/color/hue_standard_palette_sector_warp.h"

#include "core/color/hue_wheel_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// Angles ascend while hues fall, wrapping between 0.82 and 0.87. There the short way round runs
// from 0 backwards to 0.926, so angle 0.845 gives hue frac(−0.037) = 0.963.
constexpr std::array<HueStandardPaletteWarpControlPoint, 19> kWarpPoints{{
    {0.02, 0.796078431372549}, {0.08, 0.756862745098039}, {0.12, 0.716},
    {0.195, 0.616},            {0.24, 0.567320261437909}, {0.28, 0.541994750656168},
    {0.35, 0.457300275482094}, {0.38, 0.386},             {0.43, 0.291503267973856},
    {0.49, 0.22},              {0.54, 0.159240924092409}, {0.58, 0.152705061082024},
    {0.63, 0.137254901960784}, {0.69, 0.098039215686275}, {0.75, 0.05},
    {0.82, 0.0},               {0.87, 0.926},             {0.91, 0.895424836601307},
    {0.96, 0.874509803921569},
}};

// Shorter way round with t held to the segment.
double clampedAngleLerp(double a, double b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return HueWheelMath::frac(a + HueWheelMath::wrapSignedHalf(b - a) * t);
}

std::array<double, HueStandardPaletteSectorWarp::kInverseBins> buildInverseTable()
{
    constexpr int bins = HueStandardPaletteSectorWarp::kInverseBins;
    std::array<double, bins> table{};
    std::array<double, bins> best;
    best.fill(std::numeric_limits<double>::infinity());
    // Each sample angle competes only for the five bins nearest its hue, so a bin that no sample
    // reaches keeps angle 0.
    for (int i = 0; i < bins; ++i) {
        const double angle = double(i) / bins;
        const double hue = HueStandardPaletteSectorWarp::sourceHueForDisplayAngle01(angle);
        const long centre = std::lround(hue * bins);
        for (long offset = -2; offset <= 2; ++offset) {
            const long j = ((centre + offset) % bins + bins) % bins;
            // Bins are spaced by 1/4095 so that the last bin is hue 1 (= 0).
            const double d = std::fabs(hue - double(j) / (bins - 1));
            const double e = std::min(d, 1.0 - d);
            // The strict comparison keeps the first angle found when two lie equally near.
            if (e < best[std::size_t(j)]) {
                best[std::size_t(j)] = e;
                table[std::size_t(j)] = angle;
            }
        }
    }
    return table;
}

} // namespace

const std::array<HueStandardPaletteWarpControlPoint, 19>& HueStandardPaletteSectorWarp::controlPoints()
{
    return kWarpPoints;
}

const std::array<double, HueStandardPaletteSectorWarp::kInverseBins>& HueStandardPaletteSectorWarp::inverseHueTable()
{
    // Built on the first call; C++ initialises this static exactly once, even across threads.
    static const std::array<double, kInverseBins> table = buildInverseTable();
    return table;
}

double HueStandardPaletteSectorWarp::warpCurveValue(double angle01)
{
    const double x = HueWheelMath::frac(angle01);
    const std::size_t n = kWarpPoints.size();
    auto between = [x](const HueStandardPaletteWarpControlPoint& previous,
                       const HueStandardPaletteWarpControlPoint& next) {
        const double span = HueWheelMath::wrapSignedHalf(next.angle01 - previous.angle01);
        const double t = std::fabs(span) <= 1e-12 ? 0.0 : HueWheelMath::wrapSignedHalf(x - previous.angle01) / span;
        return clampedAngleLerp(previous.hue01, next.hue01, t);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const auto& row = kWarpPoints[i];
        // An angle within 1e-12 of a control angle returns that point's hue exactly. Otherwise the
        // first larger control angle closes the segment, and below 0.02 that segment starts at the
        // last point.
        if (std::fabs(x - row.angle01) <= 1e-12)
            return row.hue01;
        if (x < row.angle01)
            return between(kWarpPoints[i == 0 ? n - 1 : i - 1], row);
    }
    // Above 0.96, the wrap segment to 0.02 spans 0.06. For example, angle 0.99 gives t = 0.5 and
    // hue 0.8745 − 0.0392 ≈ 0.8353.
    return between(kWarpPoints[n - 1], kWarpPoints[0]);
}

double HueStandardPaletteSectorWarp::sourceHueForDisplayAngle01(double angle01)
{
    // Display angle 0 reads the curve at 0.5.
    return warpCurveValue(HueWheelMath::frac(angle01 + 0.5));
}

double HueStandardPaletteSectorWarp::sourceHueToDisplayAngle01(double hue01)
{
    const double h = HueWheelMath::frac(hue01);
    // The bin is chosen by rounding h × 4095, so hue 0.5 reads bin 2048.
    const long index = std::clamp(std::lround(h * (kInverseBins - 1)), 0L, long(kInverseBins - 1));
    return refineDisplayAngleForSourceHue01(inverseHueTable()[std::size_t(index)], h);
}

double HueStandardPaletteSectorWarp::refineDisplayAngleForSourceHue01(double seed, double hue01)
{
    auto error = [hue01](double angle) {
        return HueWheelMath::wrappedDistance(sourceHueForDisplayAngle01(angle), hue01);
    };
    double best = HueWheelMath::frac(seed);
    double bestError = error(best);
    double step = 1.0 / 256.0;
    // Each of six rounds moves to whichever neighbour at ±step is strictly nearer in hue, or stays
    // put if neither is. The step halves from 1/256 down to 1/8192.
    for (int round = 0; round < 6; ++round) {
        const double low = HueWheelMath::frac(best - step);
        const double high = HueWheelMath::frac(best + step);
        const double lowError = error(low);
        const double highError = error(high);
        double taken = best;
        double takenError = bestError;
        if (lowError < takenError) {
            taken = low;
            takenError = lowError;
        }
        if (highError < takenError) {
            taken = high;
            takenError = highError;
        }
        best = taken;
        bestError = takenError;
        step /= 2.0;
    }
    return best;
}

} // namespace quorvel
