/*
 * Serves round preset previews to QML. The id is split into a picture kind and a hex tint. The
 * kind's SVG is read at the requested size, drawn inside a circle over a dark disk, and covered by
 * a tinted copy of itself.
 */
#include "features/color_picker/effects/effect_preview_image_provider.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvel {
namespace {

// Colour blend: the tint's hue and saturation with the picture's lightness.
QImage colorBlended(const QImage& picture, const QColor& tint)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const float hue = tint.hslHueF();
    const float saturation = tint.hslSaturationF();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QColor pixel = QColor::fromRgba(line[x]);
            // hslHueF returns -1 for achromatic tints, so the hue is clamped to 0; with saturation
            // 0 the result is then grey at the picture's lightness.
            line[x] = QColor::fromHslF(std::max(hue, 0.0f), saturation, pixel.lightnessF(), pixel.alphaF()).rgba();
        }
    }
    return out;
}

} // namespace

QString EffectPreviewImageProvider::assetFor(const QString& kind)
{
    if (kind == QLatin1String("candle"))
        return QStringLiteral(":/assets/images/effects/candle.svg");
    if (kind == QLatin1String("fireplace"))
        return QStringLiteral(":/assets/images/effects/fireplace.svg");
    return {};
}

QImage EffectPreviewImageProvider::render(const QString& asset, const QColor& tint, int side)
{
    // Kinds without an asset, such as customColor, stop here with a null image.
    if (asset.isEmpty() || side <= 0)
        return {};
    QImageReader reader(asset);
    // The SVG is rendered straight at the target size instead of being scaled afterwards.
    reader.setScaledSize(QSize(side, side));
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    // The circle clip leaves the corners transparent; transparent parts of the picture show this
    // dark disk.
    painter.fillRect(image.rect(), QColor(0, 0, 0, qRound(0.28 * 255)));
    painter.drawImage(image.rect(), picture);
    painter.setOpacity(0.82);
    painter.drawImage(image.rect(), colorBlended(picture, tint));
    return image;
}

QImage EffectPreviewImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString kind = id.section(QLatin1Char('/'), 0, 0);
    // The id "fireplace/FFFF7B3A" gives the kind "fireplace" and the tint #FFFF7B3A. A missing or
    // unparsable tint falls back to white.
    const QColor tint(QLatin1Char('#') + id.section(QLatin1Char('/'), 1, 1));
    // With no requested size the side is 128. A non-square request uses its larger side, so the
    // result is always square.
    const int side = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : 128;
    const QImage image = render(assetFor(kind), tint.isValid() ? tint : QColor(Qt::white), side);
    if (size)
        *size = image.size();
    return image;
}

} // namespace quorvel
