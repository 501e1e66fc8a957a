/*
 * Places an HSV saturation at a radius on the standard wheel, and the placement depends on hue.
 * sectorBlendForHue01 finds the two adjacent band anchors around a hue and the fraction t between
 * them. curveStopsForBand picks each band's piecewise-linear saturation-to-radius list.
 * blendedCurveForHue01 merges the two lists' saturation knots and lerps their radii by t, and
 * radius01FromCurveForSemanticSaturation reads a radius off any list. The lists are function-local
 * statics, built on first use and returned by reference.
 */
#include "core/color/hue_standard_palette_secondary_radial_lut.h"

#include "core/color/hue_wheel_math.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

using Band = HueStandardPaletteHueBand;
using Stops = std::vector<HueStandardPaletteBandCurveStop>;

// Anchors must stay in ascending hue01 within [0, 1). Sector i runs from anchor i to anchor i + 1,
// and the last sector runs from 0.97 to 1.0, where it meets red again.
constexpr std::array<HueStandardPaletteBandAnchor, 8> kAnchors{{
    {0.0, Band::red},
    {0.08, Band::warm},
    {0.16, Band::yellowGreen},
    {0.32, Band::green},
    {0.5, Band::cyan},
    {0.68, Band::blue},
    {0.88, Band::pink},
    {0.97, Band::magenta},
}};

const Stops& sharedCurve()
{
    // Each stop is {saturation, radius01}, running from (0, 0) to (1, 1) with ascending
    // saturation, which the interpolation relies on. yellowGreen, green, cyan and blue all use
    // this list.
    static const Stops stops{{0, 0},        {0.001, 0.03}, {0.008, 0.08}, {0.032, 0.15}, {0.075, 0.25},
                             {0.18, 0.4},   {0.3, 0.5},    {0.47, 0.6},   {0.65, 0.7},   {0.8, 0.8},
                             {0.92, 0.88},  {0.985, 0.95}, {1, 1}};
    return stops;
}

const Stops& redCurve()
{
    static const Stops stops{{0, 0},           {0.001, 0.0471}, {0.008, 0.0962}, {0.032, 0.165}, {0.075, 0.2632},
                             {0.18, 0.4106},   {0.3, 0.5088},   {0.47, 0.607},   {0.65, 0.7053}, {0.8, 0.8035},
                             {0.92, 0.8821},   {0.985, 0.9509}, {1, 1}};
    return stops;
}

const Stops& warmCurve()
{
    // An extra knot at 0.82 makes this list one longer than the shared one. For that reason
    // blending merges knot sets rather than pairing stops by index.
    static const Stops stops{{0, 0},       {0.001, 0.03}, {0.008, 0.08}, {0.032, 0.15},  {0.075, 0.25},
                             {0.18, 0.4},  {0.3, 0.5},    {0.47, 0.6},   {0.65, 0.7},    {0.8, 0.8},
                             {0.82, 0.822}, {0.92, 0.88}, {0.985, 0.95}, {1, 1}};
    return stops;
}

const Stops& pinkCurve()
{
    static const Stops stops{{0, 0},         {0.001, 0.0407}, {0.008, 0.0903}, {0.032, 0.1595}, {0.075, 0.2584},
                             {0.18, 0.4067}, {0.3, 0.5056},   {0.47, 0.6045},  {0.65, 0.7034},  {0.8, 0.8022},
                             {0.82, 0.823},  {0.92, 0.8813},  {0.985, 0.9506}, {1, 1}};
    return stops;
}

const Stops& magentaCurve()
{
    // From 0.42 onward these knots differ from every other band, so a magenta blend samples the
    // union of both sets.
    static const Stops stops{{0, 0},      {0.001, 0.03}, {0.008, 0.08}, {0.032, 0.15}, {0.075, 0.25},
                             {0.18, 0.4}, {0.3, 0.5},    {0.42, 0.56},  {0.55, 0.61},  {0.7, 0.73},
                             {0.82, 0.82}, {0.92, 0.89}, {1, 1}};
    return stops;
}

} // namespace

const std::array<HueStandardPaletteBandAnchor, 8>& HueStandardPaletteSecondaryRadialLut::anchors()
{
    return kAnchors;
}

HueStandardPaletteSectorBlend HueStandardPaletteSecondaryRadialLut::sectorBlendForHue01(double hue01) const
{
    const double h = HueWheelMath::frac(hue01);
    for (std::size_t i = 0; i < kAnchors.size(); ++i) {
        const bool last = i + 1 == kAnchors.size();
        const double start = kAnchors[i].hue01;
        const double end = last ? kAnchors[0].hue01 + 1.0 : kAnchors[i + 1].hue01;
        const double x = last && h < start ? h + 1.0 : h;
        if (start <= x && x <= end) {
            // A zero-width sector would divide by zero, so it yields t = 0.
            const double t = end - start <= 1e-12 ? 0.0 : (x - start) / (end - start);
            return {kAnchors[i].band, kAnchors[last ? 0 : i + 1].band, std::clamp(t, 0.0, 1.0)};
        }
    }
    // Reached only if no sector contains h; the answer is pure red.
    return {Band::red, Band::warm, 0.0};
}

const Stops& HueStandardPaletteSecondaryRadialLut::curveStopsForBand(HueStandardPaletteHueBand band) const
{
    switch (band) {
    case Band::red: return redCurve();
    case Band::warm: return warmCurve();
    case Band::pink: return pinkCurve();
    case Band::magenta: return magentaCurve();
    case Band::yellowGreen:
    case Band::green:
    case Band::cyan:
    case Band::blue: break;
    }
    return sharedCurve();
}

Stops HueStandardPaletteSecondaryRadialLut::blendedCurveForHue01(double hue01) const
{
    const HueStandardPaletteSectorBlend blend = sectorBlendForHue01(hue01);
    const Stops& a = curveStopsForBand(blend.fromBand);
    const Stops& b = curveStopsForBand(blend.toBand);
    // When no blending is needed, a copy of one static list is returned and the merge is skipped.
    if (blend.fromBand == blend.toBand || blend.t <= 1e-12)
        return a;
    if (blend.t >= 0.999999999999)
        return b;

    // The union of both lists' saturations, sorted, with exact duplicates removed. Red with warm
    // gives 14 knots.
    std::vector<double> saturations;
    saturations.reserve(a.size() + b.size());
    for (const auto& stop : a)
        saturations.push_back(stop.saturation);
    for (const auto& stop : b)
        saturations.push_back(stop.saturation);
    std::sort(saturations.begin(), saturations.end());
    saturations.erase(std::unique(saturations.begin(), saturations.end()), saturations.end());

    Stops blended;
    blended.reserve(saturations.size());
    // Both curves are sampled at every knot and the results are lerped. Example, hue 0.04 (red to
    // warm, t = 0.5) at knot 0.82: red reads 0.8035 + 0.0786 × 0.02 / 0.12 ≈ 0.8166, warm reads
    // 0.822, and the blend is ≈ 0.8193.
    for (double s : saturations) {
        const double ra = radius01FromCurveForSemanticSaturation(a, s);
        const double rb = radius01FromCurveForSemanticSaturation(b, s);
        blended.push_back({s, ra + (rb - ra) * blend.t});
    }
    return blended;
}

double HueStandardPaletteSecondaryRadialLut::warpedRadius01ForSemanticSaturation(double hue01,
                                                                                 double saturation) const
{
    return radius01FromCurveForSemanticSaturation(blendedCurveForHue01(hue01), saturation);
}

// An empty list gives 0. Otherwise saturation is clamped to [0, 1], held at the end radii outside
// the knots and interpolated linearly between the bracketing pair. Example on the shared list: s =
// 0.5 lies between 0.47 and 0.65, t ≈ 0.167, radius ≈ 0.6167.
double HueStandardPaletteSecondaryRadialLut::radius01FromCurveForSemanticSaturation(const Stops& stops,
                                                                                    double saturation)
{
    if (stops.empty())
        return 0.0;
    const double s = std::clamp(saturation, 0.0, 1.0);
    if (s <= stops.front().saturation)
        return stops.front().radius01;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (s <= stops[i].saturation) {
            const auto& lo = stops[i - 1];
            const auto& hi = stops[i];
            const double span = hi.saturation - lo.saturation;
            // Two stops with equal saturation give the lower stop's radius instead of dividing by
            // zero.
            const double t = std::fabs(span) <= 1e-12 ? 0.0 : (s - lo.saturation) / span;
            return lo.radius01 + (hi.radius01 - lo.radius01) * t;
        }
    }
    return stops.back().radius01;
}

} // namespace quorvel
