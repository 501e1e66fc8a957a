/*
 * Renders a halo of blurred rings. Each ring is stroked into a reduced image and its alpha is
 * blurred with gaussianBlurAlpha. The caller's brush is kept only where that mask has alpha, and
 * the result is scaled up onto one shared transparent square.
 */
#include "features/color_picker/shared/glow_rings.h"

#include "features/color_picker/shared/gaussian_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {
constexpr double kReducedSigma = 3.5;
} // namespace

QImage paintGlowRings(int side, std::span<const GlowRing> rings,
                      const std::function<QBrush(const GlowRing& ring, QPointF center, double scale)>& brush)
{
    const QPointF center(side / 2.0, side / 2.0);
    QImage halo(side, side, QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    QPainter out(&halo);
    out.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const GlowRing& ring : rings) {
        // The image shrinks by one step for each whole multiple of 3.5 in sigma: σ = 14 gives
        // scale 0.25 and a blur of 3.5, and any σ below 7 keeps full size.
        const double scale = 1.0 / std::max(1.0, std::floor(ring.sigma / kReducedSigma));
        // The reduced side is rounded up: side 201 at scale 0.25 gives 51, which is drawn back
        // over 204 pixels.
        const int small = int(std::ceil(side * scale));
        const QPointF smallCenter = center * scale;
        // The ring's shape, blurred as a mask, then coloured through the mask.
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
        QImage colored(small, small, QImage::Format_ARGB32_Premultiplied);
        colored.fill(Qt::transparent);
        {
            QPainter p(&colored);
            p.fillRect(colored.rect(), brush(ring, smallCenter, scale));
            // DestinationIn keeps the brush's colour only where the blurred mask has alpha,
            // weighted by that alpha.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        out.drawImage(QRectF(0, 0, small / scale, small / scale), colored);
    }
    return halo;
}

} // namespace quorvel
