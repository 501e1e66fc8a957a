/*
 * Derives the Rhythm page's visual values from plain inputs: card gradient stops, glow, wave
 * shape, number labels, focal height and shortened names. The static functions hold the rules, and
 * the invokable wrappers convert QML lists and maps to and from them. The card gradient is built
 * in steps: effective colours, three key colours, brightness applied in Oklch, then nine eased
 * stops blended in Oklab.
 */
#include "features/rhythm/rhythm_view_style.h"

#include "core/color/oklab_color.h"
#include "l10n/shown_numbers.h"

#include <QTextLayout>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

QList<QColor> RhythmViewStyle::effectiveColors(const QList<QColor>& colors)
{
    if (colors.isEmpty())
        return {QColor(0x38, 0xBD, 0xF8), QColor(0x0A, 0x65, 0xCC)};
    if (colors.size() == 1)
        return {colors.first(), colors.first()};
    return colors;
}

QList<QColor> RhythmViewStyle::keyColors(const QList<QColor>& colors)
{
    const QList<QColor> c = effectiveColors(colors);
    const qsizetype n = c.size();
    // Two colours get their Oklab midpoint as the middle key, so every list ends up with three
    // keys.
    if (n == 2)
        return {c[0], OklabColor::lerpColor(c[0], c[1], 0.5), c[1]};
    if (n == 3)
        return c;
    // Longer lists keep first, middle and last: indexes 0, 2 and 4 for five colours, and 0, 2 and
    // 3 for four.
    return {c.first(), c[n / 2], c.last()};
}

QColor RhythmViewStyle::applyBrightness(const QColor& color, double b)
{
    const OklchColor lch = OklchColor::fromColor(color);
    const double l = std::clamp(lch.l() * b, 0.0, 1.0);
    // Chroma drops only below half brightness: b of 0.5 or more keeps full chroma, b = 0.25 halves
    // it, and b = 0 leaves none.
    const double chroma = std::max(0.0, lch.c() * std::clamp(2.0 * b, 0.0, 1.0));
    return OklchColor(l, chroma, lch.h()).toColor(color.alphaF());
}

QList<QColor> RhythmViewStyle::cardGradient(const QList<QColor>& colors, bool on, double realBrightness)
{
    // A light that is off shows one flat dark stop.
    if (!on)
        return {QColor(0x18, 0x19, 0x1D)};
    const double b = std::clamp(realBrightness, 0.0, 1.0);
    QList<QColor> keys = keyColors(colors);
    for (QColor& k : keys)
        k = applyBrightness(k, b);
    QList<QColor> stops;
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        // Each half runs its own position from 0 to 1. Example: i = 2 gives t 0.25, local 0.5 and
        // eased 0.5, halfway between keys 0 and 1; i = 4 gives eased 1, which is exactly key 1.
        const double local = t <= 0.5 ? t / 0.5 : (t - 0.5) / 0.5;
        const double eased = (1.0 - std::cos(std::numbers::pi * local)) / 2.0;
        stops.append(t <= 0.5 ? OklabColor::lerpColor(keys[0], keys[1], eased)
                              : OklabColor::lerpColor(keys[1], keys[2], eased));
    }
    return stops;
}

RhythmViewStyle::Glow RhythmViewStyle::cardGlow(bool on, double realBrightness)
{
    const double b = on ? std::clamp(realBrightness, 0.0, 1.0) : 0.0;
    // Brightness of 0.02 or less shows no glow; at full brightness the glow has opacity 0.4 and
    // blur 30.
    if (!on || b <= 0.02)
        return {};
    return {true, std::clamp(0.4 * b, 0.0, 0.45), 10.0 + 20.0 * b};
}

QString RhythmViewStyle::brightnessLabel(double brightness)
{
    return ShownNumbers::integer(qint64(std::round(brightness * 100.0))) + QLatin1Char('%');
}

RhythmViewStyle::Wave RhythmViewStyle::waveFor(int level)
{
    // Levels 1 to 3 have fixed shapes; any other level, including 0 and negatives, gets the
    // largest amplitude and the most cycles.
    switch (level) {
    case 1: return {2.0, 1.0};
    case 2: return {6.5, 1.0};
    case 3: return {11.0, 1.25};
    default: return {12.0, 2.2};
    }
}

QString RhythmViewStyle::fpsText(double fps)
{
    return ShownNumbers::decimal(std::isfinite(fps) ? fps : 0.0, 0);
}

int RhythmViewStyle::audioPercent(double peak)
{
    // A non-finite peak shows 0; other peaks are not clamped, so 1.2 shows 120.
    return std::isfinite(peak) ? int(std::round(peak * 100.0)) : 0;
}

double RhythmViewStyle::focalY(double topInset, double pageHeight)
{
    // The negated test also catches a NaN height. Example: inset 50 on an 800-high page gives 120
    // / 800 = 0.15.
    if (!(pageHeight > 0))
        return 0.18;
    return std::clamp((topInset + 70.0) / pageHeight, 0.08, 0.85);
}

QVariantList RhythmViewStyle::gradient(const QVariantList& colors, bool on, double realBrightness) const
{
    QList<QColor> list;
    for (const QVariant& v : colors)
        list.append(v.value<QColor>());
    QVariantList out;
    for (const QColor& c : cardGradient(list, on, realBrightness))
        out.append(c);
    return out;
}

QVariantMap RhythmViewStyle::glow(bool on, double realBrightness) const
{
    const Glow g = cardGlow(on, realBrightness);
    return {{QStringLiteral("visible"), g.visible}, {QStringLiteral("opacity"), g.opacity}, {QStringLiteral("blur"), g.blur}};
}

namespace {

// Whether `text` wraps into at most `lines` lines of `width` as a wrapping
// Text item lays it out.
bool fitsLines(const QString& text, const QFont& font, double width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Counting stops one line past the limit, so a long text is not laid out in full just to
        // find that it does not fit.
        if (++count > lines)
            break;
    }
    layout.endLayout();
    return count <= lines;
}

// Moves a cut off the middle of a surrogate pair.
qsizetype onBoundary(const QString& text, qsizetype at)
{
    // When the cut index points at a low surrogate, its high surrogate is just before it, so
    // stepping back keeps the pair whole for both left() and mid().
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at - 1 : at;
}

} // namespace

QString RhythmViewStyle::fittedName(const QString& name, const QFont& font, double width, int lines)
{
    // An empty name, a zero width or a name that already fits is returned unchanged.
    if (name.isEmpty() || width <= 0 || fitsLines(name, font, width, lines))
        return name;
    // Names of lights often differ only at their end ("Desk lamp 2",
    // "Desk lamp 3"): the cut goes in the middle and keeps the end.
    const auto cut = [&name](qsizetype kept) {
        // The end gets the odd character: keeping 7 puts 3 before the ellipsis and 4 after it.
        const qsizetype head = onBoundary(name, kept / 2);
        const qsizetype tail = onBoundary(name, name.size() - (kept - kept / 2));
        // Taking the larger of tail and head keeps the two parts from overlapping when a surrogate
        // step moves the tail start before the head end.
        return name.left(head) + QChar(0x2026) + name.mid(std::max(tail, head));
    };
    qsizetype low = 0;
    // Binary search for the largest kept count whose cut still fits; high starts one below the
    // length because keeping everything needs no ellipsis. If nothing fits, the result is the
    // ellipsis alone.
    qsizetype high = name.size() - 1;
    while (low < high) {
        // Rounding the midpoint up makes each step move low or high, so the loop ends when they
        // meet.
        const qsizetype kept = (low + high + 1) / 2;
        if (fitsLines(cut(kept), font, width, lines))
            low = kept;
        else
            high = kept - 1;
    }
    return cut(low);
}

}  // namespace quorvel

#include "moc_rhythm_view_style.cpp"
