#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"

#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/shared/gaussian_blur.h"

#include <QConicalGradient>
#include <QPainter>

#include <cmath>

namespace quorvel {

QList<QColor> HueWheelGlow::ringColors(const QList<QColor>& rimColors, bool special,
                                       const QList<HuePaletteStop>& anchors)
{
    const bool specialWithAnchors = special && anchors.size() >= 2;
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
    const double glow = kWidthFactor * radius;
    const int pixels = int(std::ceil(side(radius)));
    const QPointF center(pixels / 2.0, pixels / 2.0);

    struct Ring {
        double radius, width, sigma, alpha;
    };
    const Ring rings[] = {
        {radius + 0.25 * glow, 1.25 * glow, 86.25, 0.081},
        {radius + 0.08 * glow, 0.65 * glow, 45.0, 0.108},
        {radius + 4.0, 24.0, 14.0, 0.135},
    };

    QImage halo(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    QPainter out(&halo);
    out.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Ring& ring : rings) {
        const double scale = 1.0 / std::max(1.0, std::floor(ring.sigma / kReducedSigma));
        const int small = int(std::ceil(pixels * scale));
        const QPointF smallCenter = center * scale;
        // The ring's shape, blurred as a mask, then coloured by the sweep
        // through the mask.
        QImage shape(small, small, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, ring.width * scale));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(smallCenter, ring.radius * scale, ring.radius * scale);
        }
        const QImage mask = gaussianBlurAlpha(shape, ring.sigma * scale);

        QConicalGradient sweep(smallCenter, 0.0);
        const qsizetype n = colors.size();
        for (qsizetype i = 0; i < n; ++i) {
            QColor c = colors[i];
            c.setAlphaF(float(ring.alpha));
            sweep.setColorAt(1.0 - (n == 1 ? 0.0 : double(i) / double(n - 1)), c);
        }
        QImage colored(small, small, QImage::Format_ARGB32_Premultiplied);
        colored.fill(Qt::transparent);
        {
            QPainter p(&colored);
            p.fillRect(colored.rect(), sweep);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        out.drawImage(QRectF(0, 0, small / scale, small / scale), colored);
    }
    return halo;
}

QString HueWheelGlow::cacheKey(double radius, bool special, const QList<HuePaletteStop>& anchors,
                               const std::optional<QString>& sessionToken)
{
    const auto n = &HueVectorColorWheel::keyNumber;
    return QStringLiteral("glow:") + n(radius) + u':' + n(kWidthFactor * radius) + u':' + n(75.0) + u':' + n(0.18)
        + u':' + (special ? QStringLiteral("true") : QStringLiteral("false")) + u':'
        + HueVectorColorWheel::palettePart(anchors, sessionToken);
}

} // namespace quorvel
