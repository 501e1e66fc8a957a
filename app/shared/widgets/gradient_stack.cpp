/*
 * Implements an item that paints a base colour and then each gradient layer into one picture. QML
 * sets the layers as a list of maps. setLayersValue parses each map into a GradientBox once and
 * keeps the raw list for reading back, so paint works only on the parsed boxes.
 */
#include "shared/widgets/gradient_stack.h"

#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

QList<QColor> stackColors(const QVariant& value)
{
    QList<QColor> colors;
    for (const QVariant& color : value.toList())
        colors.append(color.value<QColor>());
    return colors;
}

GradientBox stackLayer(const QVariantMap& spec)
{
    GradientBox box;
    // Missing keys keep GradientBox's defaults, and missing colours give an empty list; a layer
    // without colours is skipped when painting.
    box.colors = stackColors(spec.value(QStringLiteral("colors")));
    for (const QVariant& at : spec.value(QStringLiteral("positions")).toList())
        box.positions.append(at.toDouble());
    box.radial = spec.value(QStringLiteral("radial")).toBool();
    box.begin = spec.value(QStringLiteral("begin"), box.begin).toPointF();
    box.end = spec.value(QStringLiteral("end"), box.end).toPointF();
    box.center = spec.value(QStringLiteral("center"), box.center).toPointF();
    box.radius = spec.value(QStringLiteral("radius"), box.radius).toDouble();
    return box;
}

} // namespace

GradientStack::GradientStack(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void GradientStack::setBaseColor(const QColor& color)
{
    if (color == m_baseColor)
        return;
    m_baseColor = color;
    // An opaque picture lets the renderer skip whatever lies under it.
    setOpaquePainting(color.alpha() == 255);
    // The item's own fill colour follows the base, so the area under the painting matches it.
    setFillColor(color);
    Q_EMIT changed();
    update();
}

void GradientStack::setLayerScale(double scale)
{
    // The scale is held within 0.01 to 1, so a layer is never drawn larger than the item and never
    // shrinks to nothing.
    scale = std::clamp(scale, 0.01, 1.0);
    if (scale == m_layerScale)
        return;
    m_layerScale = scale;
    Q_EMIT changed();
    update();
}

void GradientStack::setLayersValue(const QVariantList& layers)
{
    QList<GradientBox> boxes;
    boxes.reserve(layers.size());
    for (const QVariant& layer : layers)
        boxes.append(stackLayer(layer.toMap()));
    m_layersValue = layers;
    m_layers = std::move(boxes);
    Q_EMIT changed();
    update();
}

void GradientStack::paint(QPainter* painter)
{
    const QSizeF full = size();
    if (full.isEmpty())
        return;
    const QRectF area(QPointF(0, 0), full);
    if (m_baseColor.alpha() > 0)
        painter->fillRect(area, m_baseColor);
    // The size is rounded up and kept at least one pixel each way: a 300 × 200 item at scale 0.25
    // gives a 75 × 50 layer, and the painter below scales by 0.25.
    const QSize small(std::max(1, int(std::ceil(full.width() * m_layerScale))),
                      std::max(1, int(std::ceil(full.height() * m_layerScale))));
    QImage layer(small, QImage::Format_ARGB32_Premultiplied);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (const GradientBox& box : std::as_const(m_layers)) {
        if (box.colors.isEmpty())
            continue;
        // One image is reused for every layer, so it is cleared first. The inner painter must end
        // before the image is drawn.
        layer.fill(Qt::transparent);
        {
            QPainter layerPainter(&layer);
            layerPainter.scale(small.width() / full.width(), small.height() / full.height());
            paintGradientBox(&layerPainter, full, box);
        }
        painter->drawImage(area, layer);
    }
    painter->restore();
}

} // namespace quorvel

#include "moc_gradient_stack.cpp"
