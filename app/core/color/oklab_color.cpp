/*
 * Converts display colours to Oklab and its polar Oklch form and back, and blends in those spaces.
 * Each blend converts both ends, interpolates, and converts back, with alpha interpolated
 * separately because the Oklab values carry none.
 */
#include "core/color/oklab_color.h"

#include "core/color/color_space_converter.h"
#include "core/color/display_color.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kGreyChroma = 0.005;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// fmod keeps the dividend's sign, so adding m once maps negatives into [0, m); for example, −1
// with m = 2π gives about 5.28.
double flooredMod(double v, double m)
{
    const double r = std::fmod(v, m);
    return r < 0.0 ? r + m : r;
}

// Clamping first keeps negatives and values above 1 away from the encoding curve, and the second
// clamp bounds its result to 0..1.
double encodeChannel(double linear)
{
    return clamp01(ColorSpaceConverter::inverseGammaCorrect(clamp01(linear)));
}

} // namespace

OklabColor OklabColor::fromColor(const QColor& color)
{
    const double r = ColorSpaceConverter::gammaCorrect(DisplayColor::red(color));
    const double g = ColorSpaceConverter::gammaCorrect(DisplayColor::green(color));
    const double b = ColorSpaceConverter::gammaCorrect(DisplayColor::blue(color));

    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);

    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor OklabColor::toColor(double opacity) const
{
    // Reverses fromColor: it undoes the second matrix, cubes in place of the cube root, then maps
    // to RGB. Colours beyond gamut give channels outside 0..1, which encodeChannel clips.
    const double l1 = m_l + 0.3963377774 * m_a + 0.2158037573 * m_b;
    const double m1 = m_l - 0.1055613458 * m_a - 0.0638541728 * m_b;
    const double s1 = m_l - 0.0894841775 * m_a - 1.2914855480 * m_b;
    const double l = l1 * l1 * l1;
    const double m = m1 * m1 * m1;
    const double s = s1 * s1 * s1;

    const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    return DisplayColor::fromRgbF(encodeChannel(r), encodeChannel(g), encodeChannel(b),
                                  std::isnan(opacity) ? 1.0 : clamp01(opacity));
}

OklabColor OklabColor::lerp(const OklabColor& other, double t) const
{
    t = clamp01(t);
    return {m_l + (other.m_l - m_l) * t, m_a + (other.m_a - m_a) * t, m_b + (other.m_b - m_b) * t};
}

QColor OklabColor::lerpColor(const QColor& a, const QColor& b, double t)
{
    t = clamp01(t);
    const double alpha = DisplayColor::alpha(a) + (DisplayColor::alpha(b) - DisplayColor::alpha(a)) * t;
    return fromColor(a).lerp(fromColor(b), t).toColor(alpha);
}

QList<QColor> OklabColor::resample(const QList<QColor>& colors, int count)
{
    QList<QColor> out;
    // An empty palette yields count copies of a fixed fallback colour. A count of zero or less
    // yields an empty list here and in the next branch.
    if (colors.isEmpty()) {
        for (int i = 0; i < count; ++i)
            out.append(QColor(35, 141, 255));
        return out;
    }
    if (colors.size() == 1) {
        for (int i = 0; i < count; ++i)
            out.append(colors.first());
        return out;
    }
    // From here there are at least two colours, and any count of 1 or less returns just the first.
    if (count <= 1)
        return {colors.first()};

    QList<OklabColor> labs;
    labs.reserve(colors.size());
    for (const QColor& color : colors)
        labs.append(fromColor(color));
    const int segments = int(colors.size()) - 1;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // position spreads i over 0..segments. With 3 colours and count 5, the positions are 0,
        // 0.5, 1, 1.5, 2; the last floors to 2, is clamped to segment 1 with local 1, and gives
        // exactly the last colour.
        const double position = double(i) / double(count - 1) * segments;
        const int segment = std::clamp(int(std::floor(position)), 0, segments - 1);
        const double local = clamp01(position - segment);
        // Cosine easing slows near each stop: local 0.25 gives about 0.146, and 0.5 gives 0.5.
        const double eased = (1.0 - std::cos(local * std::numbers::pi)) / 2.0;
        out.append(labs[segment].lerp(labs[segment + 1], eased).toColor(1.0));
    }
    return out;
}

OklchColor OklchColor::fromColor(const QColor& color)
{
    const OklabColor lab = OklabColor::fromColor(color);
    // atan2 returns (−π, π], so adding 2π moves negative angles into [0, 2π).
    double h = std::atan2(lab.b(), lab.a());
    if (h < 0.0)
        h += kTwoPi;
    return {lab.l(), std::sqrt(lab.a() * lab.a() + lab.b() * lab.b()), h};
}

QColor OklchColor::toColor(double opacity) const
{
    return OklabColor(m_l, m_c * std::cos(m_h), m_c * std::sin(m_h)).toColor(opacity);
}

OklchColor OklchColor::lerp(const OklchColor& other, double t) const
{
    t = clamp01(t);
    const double l = m_l + (other.m_l - m_l) * t;
    const double c = m_c + (other.m_c - m_c) * t;
    double h;
    if (m_c < kGreyChroma) {
        h = other.m_h;
    } else if (other.m_c < kGreyChroma) {
        h = m_h;
    } else {
        // d is the hue step reduced to (−π, π], the short way round. From 350° to 10° it is +20°,
        // and from 10° to 350° it is −20°; the sum is then wrapped back into [0, 2π).
        double d = flooredMod(other.m_h - m_h, kTwoPi);
        if (d > std::numbers::pi)
            d -= kTwoPi;
        h = flooredMod(m_h + d * t, kTwoPi);
    }
    return {l, c, h};
}

QColor OklchColor::lerpColor(const QColor& a, const QColor& b, double t)
{
    t = clamp01(t);
    const double alpha = DisplayColor::alpha(a) + (DisplayColor::alpha(b) - DisplayColor::alpha(a)) * t;
    return fromColor(a).lerp(fromColor(b), t).toColor(alpha);
}

QColor OklchColor::smoothColor(const QColor& current, const QColor& target, double dt)
{
    // dt 0 keeps current, and dt 0.1 gives t ≈ 0.632. A negative dt gives t below 0, which
    // lerpColor clamps to 0.
    return lerpColor(current, target, 1.0 - std::exp(-10.0 * dt));
}

} // namespace quorvel
