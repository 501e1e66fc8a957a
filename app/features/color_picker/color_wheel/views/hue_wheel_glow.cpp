/*
 * Paints the soft coloured halo around the wheel into an image drawn over the item. Each setter
 * stores its value and emits pictureChanged only on a change, and that signal triggers
 * refreshPicture. The item takes no mouse buttons, so presses are not delivered to it. paintVector
 * chooses the ring colours in ringColors and paints three glow rings into an image, which is then
 * scaled onto the item. The session token enters only the cache key; the colours come from
 * setRimColors, or from the anchors and the standard table when those are empty or unsuitable.
 */
#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"

#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/shared/glow_rings.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

bool sameStops(const QList<HuePaletteStop>& a, const QList<HuePaletteStop>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HuePaletteStop& x, const HuePaletteStop& y) {
        // Stops are compared by point and colour, and lists of different lengths never match.
        return x.point() == y.point() && x.color() == y.color();
    });
}

} // namespace

HueWheelGlow::HueWheelGlow(QQuickItem* parent) : StaticPickerRasterItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &HueWheelGlow::pictureChanged, this, [this] { refreshPicture(); });
}

void HueWheelGlow::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    // The item is sized to side(radius), the square holding every ring; a zero or negative radius
    // gives size 0.
    const double extent = radius > 0.0 ? side(radius) : 0.0;
    setImplicitSize(extent, extent);
    Q_EMIT pictureChanged();
}

void HueWheelGlow::setSpecial(bool special)
{
    if (special == m_special)
        return;
    m_special = special;
    Q_EMIT pictureChanged();
}

void HueWheelGlow::setAnchors(const QList<HuePaletteStop>& anchors)
{
    if (sameStops(anchors, m_anchors))
        return;
    m_anchors = anchors;
    Q_EMIT pictureChanged();
}

void HueWheelGlow::setSessionToken(const std::optional<QString>& token)
{
    if (token == m_sessionToken)
        return;
    m_sessionToken = token;
    Q_EMIT pictureChanged();
}

void HueWheelGlow::setSessionTokenText(const QString& token)
{
    setSessionToken(token.isEmpty() ? std::nullopt : std::optional(token));
}

void HueWheelGlow::setRimColors(const QList<QColor>& colors)
{
    if (colors == m_rimColors)
        return;
    m_rimColors = colors;
    Q_EMIT pictureChanged();
}

void HueWheelGlow::paintVector(QPainter& painter, QSizeF size)
{
    // paint returns a null image for a non-positive radius or an empty colour list, and then
    // nothing is drawn.
    const QImage halo = paint(m_radius, ringColors(m_rimColors, m_special, m_anchors));
    if (halo.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The halo image is stretched over the whole item with smooth scaling.
    painter.drawImage(QRectF(QPointF(0, 0), size), halo);
}

QList<QColor> HueWheelGlow::ringColors(const QList<QColor>& rimColors, bool special,
                                       const QList<HuePaletteStop>& anchors)
{
    const bool specialWithAnchors = special && anchors.size() >= 2;
    // Given rim colours are used unless a special wheel with at least two anchors finds them
    // degenerate; an empty list also falls through.
    if (!rimColors.isEmpty() && !(specialWithAnchors && HueVectorColorWheel::isDegenerateSingleHue(rimColors)))
        return rimColors;
    if (specialWithAnchors)
        return HueVectorColorWheel::sampleSpecialRimColors(anchors);
    return HueVectorColorWheel::standardRimColors();
}

QImage HueWheelGlow::paint(double radius, const QList<QColor>& colors)
{
    if (radius <= 0.0 || colors.isEmpty())
        return {};
    // The first two rings scale with the glow width kWidthFactor × radius; the third sits 4 px out
    // with fixed numbers.
    const double glow = kWidthFactor * radius;
    const GlowRing rings[] = {
        {radius + 0.25 * glow, 1.25 * glow, 86.25, 0.081},
        {radius + 0.08 * glow, 0.65 * glow, 45.0, 0.108},
        {radius + 4.0, 24.0, 14.0, 0.135},
    };
    // The image side is rounded up to whole pixels. Each ring's brush sweeps the colours clockwise
    // as paintWheel does, with every colour's alpha set to the ring's alpha.
    return paintGlowRings(int(std::ceil(side(radius))), rings, [&colors](const GlowRing& ring, QPointF center, double) {
        QConicalGradient sweep(center, 0.0);
        const qsizetype n = colors.size();
        for (qsizetype i = 0; i < n; ++i) {
            QColor c = colors[i];
            c.setAlphaF(float(ring.alpha));
            sweep.setColorAt(1.0 - (n == 1 ? 0.0 : double(i) / double(n - 1)), c);
        }
        return QBrush(sweep);
    });
}

QString HueWheelGlow::cacheKey(double radius, bool special, const QList<HuePaletteStop>& anchors,
                               const std::optional<QString>& sessionToken)
{
    const auto n = &HueVectorColorWheel::keyNumber;
    // The palette part is the session token when one is set, else the anchors' stop tokens; the
    // rim colours are not part of the key.
    return QStringLiteral("glow:") + n(radius) + u':' + n(kWidthFactor * radius) + u':' + n(75.0) + u':' + n(0.18)
        + u':' + (special ? QStringLiteral("true") : QStringLiteral("false")) + u':'
        + HueVectorColorWheel::palettePart(anchors, sessionToken);
}

} // namespace quorvel

#include "moc_hue_wheel_glow.cpp"
