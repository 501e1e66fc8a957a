#pragma once

#include <QColor>
#include <QList>

namespace quorvel {

// Oklab: perceptual lightness and opponent axes of a display colour, for
// blends that do not muddy through grey.
class OklabColor {
public:
    constexpr OklabColor(double l, double a, double b) : m_l(l), m_a(a), m_b(b) {}

    // Alpha is ignored.
    static OklabColor fromColor(const QColor& color);

    double l() const { return m_l; }
    double a() const { return m_a; }
    double b() const { return m_b; }

    // Channels are clipped to the display gamut and stay unquantised; alpha is
    // opacity clamped to 0..1.
    QColor toColor(double opacity = 1.0) const;
    // t is clamped to 0..1.
    OklabColor lerp(const OklabColor& other, double t) const;

    // Blend of two colours, alpha blended linearly.
    static QColor lerpColor(const QColor& a, const QColor& b, double t);
    // count colours blended evenly (cosine-eased) along the palette; input
    // alpha is dropped.
    static QList<QColor> resample(const QList<QColor>& colors, int count);

private:
    double m_l;
    double m_a;
    double m_b;
};

// Oklab in polar form: lightness, chroma and hue angle in radians.
class OklchColor {
public:
    constexpr OklchColor(double l, double c, double h) : m_l(l), m_c(c), m_h(h) {}

    // Chroma >= 0, hue in [0, 2π).
    static OklchColor fromColor(const QColor& color);

    double l() const { return m_l; }
    double c() const { return m_c; }
    double h() const { return m_h; }

    QColor toColor(double opacity = 1.0) const;
    // Lightness and chroma linearly, hue the short way round; a near-grey side
    // (chroma below 0.005) takes the other side's hue so that no hue sweep shows.
    OklchColor lerp(const OklchColor& other, double t) const;

    static QColor lerpColor(const QColor& a, const QColor& b, double t);
    // Frame-rate independent easing towards target: t = 1 − e^(−10·dt).
    static QColor smoothColor(const QColor& current, const QColor& target, double dt);

private:
    double m_l;
    double m_c;
    double m_h;
};

} // namespace quorvel
