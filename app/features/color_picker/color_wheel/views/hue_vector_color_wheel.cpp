/*
 * Paints the still colour-wheel picture and builds its cache key. Each setter stores its value and
 * emits pictureChanged only when the value differs, and the constructor turns that signal into
 * refreshPicture; an anchor change emits it only on a special wheel. paintVector picks the rim
 * through sweepColors: the fixed table for a standard wheel or for fewer than two anchors;
 * otherwise the session's sampled rim unless it is empty or degenerate, and failing that a rim
 * blended from the anchors. paintWheel then sweeps the disc through those colours and lays a white
 * radial fade over it. The glow reuses these static helpers for its ring colours and key.
 */
#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/oklab_color.h"

#include <QConicalGradient>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Two anchor colours whose summed channel differences (each 0..1) fall below this count as one:
// differences of 0.01 on each channel sum to 0.03, a duplicate.
constexpr double kDuplicateDistance = 0.04;
// Oklab chroma, the distance of (a, b) from the origin, below which a colour counts as nearly
// grey.
constexpr double kChromatic = 0.15;
// When the largest gap between anchor hues exceeds 1.3π (234°), the anchors are spread evenly
// around the rim instead.
constexpr double kEvenSpreadGap = 1.3 * std::numbers::pi;

double channelDistance(const QColor& a, const QColor& b)
{
    // Sum of absolute channel differences, from 0 for equal colours up to 3 for black against
    // white.
    return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) + std::abs(a.blueF() - b.blueF());
}

QColor opaque8Bit(const QColor& color)
{
    // Each channel is clamped to 0..1 and rounded to 0..255, so 1.02 becomes 255; alpha is
    // dropped, leaving the colour opaque.
    return QColor::fromRgb(qRound(std::clamp(color.redF(), 0.0f, 1.0f) * 255.0f),
                           qRound(std::clamp(color.greenF(), 0.0f, 1.0f) * 255.0f),
                           qRound(std::clamp(color.blueF(), 0.0f, 1.0f) * 255.0f));
}

} // namespace

HueVectorColorWheel::HueVectorColorWheel(QQuickItem* parent) : StaticPickerRasterItem(parent)
{
    connect(this, &HueVectorColorWheel::pictureChanged, this, [this] { refreshPicture(); });
}

void HueVectorColorWheel::setSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    // A negative size gives an implicit size of 0, and paintVector paints nothing for it.
    setImplicitSize(std::max(0.0, size), std::max(0.0, size));
    Q_EMIT pictureChanged();
}

void HueVectorColorWheel::setSpecial(bool special)
{
    if (special == m_special)
        return;
    m_special = special;
    Q_EMIT pictureChanged();
}

void HueVectorColorWheel::setAnchors(const QList<HuePaletteStop>& anchors)
{
    // Stops are compared by point and colour only; the four-iterator form also requires equal
    // lengths.
    const bool same = std::equal(anchors.begin(), anchors.end(), m_anchors.begin(), m_anchors.end(),
                                 [](const HuePaletteStop& a, const HuePaletteStop& b) {
                                     return a.point() == b.point() && a.color() == b.color();
                                 });
    if (same)
        return;
    m_anchors = anchors;
    // Anchors are stored either way, but only a special wheel draws them, so only then is a
    // repaint requested.
    if (m_special)
        Q_EMIT pictureChanged();
}

void HueVectorColorWheel::setSessionToken(const std::optional<QString>& token)
{
    if (token == m_sessionToken)
        return;
    m_sessionToken = token;
    Q_EMIT pictureChanged();
}

void HueVectorColorWheel::setSessionTokenText(const QString& token)
{
    // An empty text clears the token, so QML can unset it with "".
    setSessionToken(token.isEmpty() ? std::nullopt : std::optional(token));
}

void HueVectorColorWheel::paintVector(QPainter& painter, QSizeF)
{
    if (m_size <= 0.0)
        return;
    paintWheel(painter, m_size, sweepColors(m_special, m_anchors, m_sessionToken));
}

const QList<QColor>& HueVectorColorWheel::standardRimColors()
{
    // Built on the first call and shared afterwards.
    static const QList<QColor> colors = [] {
        const QRgb table[] = {0xCDFF00, 0x64FF00, 0x00FF34, 0x00FFCC, 0x00D0FF, 0x009DFF, 0x005FFF,
                              0x5800FF, 0x8B00FF, 0xC000FF, 0xFF00DB, 0xFF00A7, 0xFF005C, 0xFF0400,
                              0xFF3A00, 0xFF7B00, 0xFFB600, 0xFFDE00, 0xFFF000, 0xCDFF00};
        QList<QColor> list;
        for (QRgb rgb : table)
            list.append(QColor::fromRgb(rgb));
        return list;
    }();
    return colors;
}

QList<QColor> HueVectorColorWheel::resolveCppRimColors(bool special, const std::optional<QString>& sessionToken)
{
    return resolveCppRimColors(special, sessionToken, HueCppPickerMapper::instance());
}

QList<QColor> HueVectorColorWheel::resolveCppRimColors(bool special, const std::optional<QString>& sessionToken,
                                                       HueCppPickerMapper& mapper)
{
    if (!special)
        return standardRimColors();
    if (!sessionToken || sessionToken->isEmpty())
        return {};
    static QHash<QString, QList<QColor>> cache; // UI thread only; a failure is remembered as empty
    // A cached empty list is returned as it stands, so a token whose sampling failed is not
    // sampled again.
    if (const auto cached = cache.constFind(*sessionToken); cached != cache.cend())
        return *cached;
    QList<QColor> colors;
    try {
        for (int i = 0; i < kRimSamples; ++i) {
            // Angles run i/96 of a full turn, so samples 0 and 96 both fall at angle 0 and the
            // ring closes, matching paintWheel's i/(n-1) spacing; each point lies on the unit
            // circle.
            const double angle = double(i) / double(kRimSamples - 1) * kTwoPi;
            const auto color = mapper.specialSessionDisplayPointToColor(*sessionToken,
                                                                        QPointF(std::cos(angle), std::sin(angle)));
            // One missing sample empties the whole rim, so the result is either all 97 samples or
            // nothing.
            if (!color) {
                colors.clear();
                break;
            }
            colors.append(*color);
        }
    } catch (const std::exception&) {
        colors.clear();
    }
    cache.insert(*sessionToken, colors);
    return colors;
}

QList<QColor> HueVectorColorWheel::sampleSpecialRimColors(const QList<HuePaletteStop>& anchors)
{
    // No anchors give a fully transparent rim; one anchor gives a solid rim of its colour.
    if (anchors.isEmpty())
        return QList<QColor>(kRimSamples, QColor(Qt::transparent));
    if (anchors.size() == 1)
        return QList<QColor>(kRimSamples, anchors.first().color());

    QList<QColor> colors;
    // Near-equal colours keep only the first one met, in anchor order.
    for (const HuePaletteStop& stop : anchors) {
        const bool duplicate = std::any_of(colors.cbegin(), colors.cend(), [&](const QColor& kept) {
            return channelDistance(kept, stop.color()) < kDuplicateDistance;
        });
        if (!duplicate)
            colors.append(stop.color());
    }
    // If deduplication leaves fewer than two colours, every anchor colour is used, duplicates
    // included, so n is at least 2 below.
    if (colors.size() < 2) {
        colors.clear();
        for (const HuePaletteStop& stop : anchors)
            colors.append(stop.color());
    }
    struct Anchor {
        double angle;
        OklabColor lab;
    };
    const qsizetype n = colors.size();
    QList<Anchor> placed;
    bool allChromatic = true;
    for (const QColor& color : colors) {
        const OklabColor lab = OklabColor::fromColor(color);
        // Hue is the angle of (a, b) in Oklab, moved into [0, 2π).
        double hue = std::atan2(lab.b(), lab.a());
        if (hue < 0.0)
            hue += kTwoPi;
        allChromatic = allChromatic && std::hypot(lab.a(), lab.b()) >= kChromatic;
        placed.append({hue, lab});
    }
    if (allChromatic) {
        // A stable sort keeps the input order of anchors with equal hues.
        std::stable_sort(placed.begin(), placed.end(), [](const Anchor& a, const Anchor& b) { return a.angle < b.angle; });
        // The largest gap includes the wrap from the last hue back to the first. With hues 0.1,
        // 0.5 and 1.0 rad, the wrap gap is about 5.38, above 1.3π ≈ 4.08, so the anchors are
        // spread to 0.1, 2.19 and 4.29.
        double largestGap = kTwoPi - placed.last().angle + placed.first().angle;
        for (qsizetype i = 1; i < n; ++i)
            largestGap = std::max(largestGap, placed[i].angle - placed[i - 1].angle);
        if (largestGap > kEvenSpreadGap) {
            const double first = placed.first().angle;
            for (qsizetype i = 0; i < n; ++i)
                placed[i].angle = std::fmod(first + kTwoPi * double(i) / double(n), kTwoPi);
            std::stable_sort(placed.begin(), placed.end(),
                             [](const Anchor& a, const Anchor& b) { return a.angle < b.angle; });
        }
    } else {
        // If any colour is nearly grey, hues are ignored and the anchors sit at i/n of the turn
        // from 0, in list order.
        for (qsizetype i = 0; i < n; ++i)
            placed[i].angle = kTwoPi * double(i) / double(n);
    }

    QList<QColor> rim;
    rim.reserve(kRimSamples);
    for (int i = 0; i < kRimSamples; ++i) {
        const double theta = kTwoPi * double(i) / double(kRimSamples - 1);
        // The anchors on either side, wrapping from the last to the first.
        qsizetype next = 0;
        // next is the first anchor strictly past theta; past the last anchor or before the first,
        // the pair wraps to the last and the first anchors.
        while (next < n && placed[next].angle <= theta)
            ++next;
        const Anchor& from = placed[(next + n - 1) % n];
        const Anchor& to = placed[next % n];
        double start = from.angle;
        double end = to.angle;
        double at = theta;
        // When the pair wraps through 2π, the end is lifted by a turn, and theta too if it lies
        // before the start. From 5.0 to 1.0 at theta 0.5: end 7.28, at 6.78, t = 1.78/2.28 ≈ 0.78.
        if (end <= start) {
            end += kTwoPi;
            if (at < start)
                at += kTwoPi;
        }
        const double span = end - start;
        const double t = span <= 1e-6 ? 0.0 : std::clamp((at - start) / span, 0.0, 1.0);
        // Smoothstep holds the colour near each anchor and blends fastest midway: t = 0.25 gives s
        // ≈ 0.156.
        const double s = t * t * (3.0 - 2.0 * t);
        const OklabColor mixed(from.lab.l() + (to.lab.l() - from.lab.l()) * s,
                               from.lab.a() + (to.lab.a() - from.lab.a()) * s,
                               from.lab.b() + (to.lab.b() - from.lab.b()) * s);
        rim.append(opaque8Bit(mixed.toColor()));
    }
    return rim;
}

bool HueVectorColorWheel::isDegenerateSingleHue(const QList<QColor>& colors)
{
    // Fewer than two colours cannot form a ring.
    if (colors.size() < 2)
        return true;
    const QColor& first = colors.first();
    // All colours within 0.05 of the first also count as a single hue.
    if (std::all_of(colors.cbegin(), colors.cend(), [&](const QColor& c) { return channelDistance(c, first) <= 0.05; }))
        return true;
    QList<double> hues;
    for (const QColor& color : colors) {
        const QColor hsv = color.toHsv();
        // Only colours with saturation and value above 0.12 count as vivid; max guards against a
        // negative hue.
        if (hsv.hsvSaturationF() > 0.12 && hsv.valueF() > 0.12)
            hues.append(std::max(0.0, double(hsv.hsvHueF())) * 360.0);
    }
    if (hues.size() < 2)
        return true;
    std::sort(hues.begin(), hues.end());
    double largestGap = 360.0 - hues.last() + hues.first();
    for (qsizetype i = 1; i < hues.size(); ++i)
        largestGap = std::max(largestGap, hues[i] - hues[i - 1]);
    // The hues cover 360° minus their largest gap. For 10° and 25° the gaps are 15° and 345°, so
    // they cover 15°, below 20°, and the list is degenerate.
    return 360.0 - largestGap < 20.0;
}

QList<QColor> HueVectorColorWheel::sweepColors(bool special, const QList<HuePaletteStop>& anchors,
                                               const std::optional<QString>& sessionToken)
{
    // A special wheel with a single anchor also gets the standard table here.
    if (!special || anchors.size() < 2)
        return standardRimColors();
    if (sessionToken && !sessionToken->isEmpty()) {
        const QList<QColor> native = resolveCppRimColors(true, sessionToken);
        // The session's own rim wins unless it is empty or collapses to one hue; otherwise the rim
        // is blended from the anchors.
        if (!native.isEmpty() && !isDegenerateSingleHue(native))
            return native;
    }
    return sampleSpecialRimColors(anchors);
}

void HueVectorColorWheel::paintWheel(QPainter& painter, double size, const QList<QColor>& rim)
{
    if (size <= 0.0 || rim.isEmpty())
        return;
    const double r = size / 2.0;
    const QPointF center(r, r);
    QPainterPath disc;
    disc.addEllipse(center, r, r);

    // The rim runs clockwise on screen; a conical gradient counter-clockwise.
    QConicalGradient sweep(center, 0.0);
    const qsizetype n = rim.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Colour i sits at 1 − i/(n−1), so list order runs clockwise; with 97 colours, i = 48
        // lands at 0.5. The n == 1 case avoids dividing by zero.
        const double position = n == 1 ? 0.0 : double(i) / double(n - 1);
        sweep.setColorAt(1.0 - position, rim[i]);
    }
    QRadialGradient white(center, r);
    // The white fade runs from fully opaque at the centre to clear at the rim, in ten evenly
    // spaced stops.
    const int alphas[] = {255, 250, 238, 225, 201, 174, 138, 100, 51, 0};
    for (int k = 0; k < 10; ++k)
        white.setColorAt(double(k) / 9.0, QColor(255, 255, 255, alphas[k]));

    // save and restore keep the antialiasing hint and the clip from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(disc);
    painter.fillPath(disc, sweep);
    painter.fillPath(disc, white);
    painter.restore();
}

QString HueVectorColorWheel::keyNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 300 prints as "300" and becomes "300.0"; 12.5 and values in exponent form stay as printed,
    // and infinities and NaN are left alone.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString HueVectorColorWheel::palettePart(const QList<HuePaletteStop>& anchors,
                                         const std::optional<QString>& sessionToken)
{
    // A session token stands for the whole palette, so the anchors then do not enter the key.
    if (sessionToken && !sessionToken->isEmpty())
        return *sessionToken;
    QStringList tokens;
    for (const HuePaletteStop& stop : anchors)
        tokens.append(stop.toCacheToken());
    return tokens.join(u'|');
}

QString HueVectorColorWheel::cacheKey(double size, bool special, const QList<HuePaletteStop>& anchors,
                                      const std::optional<QString>& sessionToken)
{
    // For example "wheel:300.0:true:" followed by the session token.
    return QStringLiteral("wheel:") + keyNumber(size) + u':' + (special ? QStringLiteral("true") : QStringLiteral("false"))
        + u':' + palettePart(anchors, sessionToken);
}

} // namespace quorvel

#include "moc_hue_vector_color_wheel.cpp"
