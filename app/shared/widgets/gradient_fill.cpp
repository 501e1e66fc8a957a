/*
 * Implements the QML item that paints a rounded box filled with a gradient, plus the free painter
 * function that other items reuse. Every setter goes through assign, which stores the value in the
 * one GradientBox and, only when it really changes, emits changed and schedules a repaint. paint
 * then passes that box to paintGradientBox. Painting is held back while the item is hidden and
 * asked for again when it shows.
 */
#include "shared/widgets/gradient_fill.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace quorvel {

GradientFill::GradientFill(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GradientFill::touch()
{
    // All nine properties share this one notify signal, so any change tells QML that every
    // property may have changed.
    Q_EMIT changed();
    update();
}

void GradientFill::setColors(const QList<QColor>& colors)
{
    assign(m_box.colors, colors);
}

void GradientFill::setRadial(bool radial)
{
    assign(m_box.radial, radial);
}

void GradientFill::setBegin(QPointF begin)
{
    assign(m_box.begin, begin);
}

void GradientFill::setEnd(QPointF end)
{
    assign(m_box.end, end);
}

void GradientFill::setCenter(QPointF center)
{
    assign(m_box.center, center);
}

void GradientFill::setRadius(double radius)
{
    assign(m_box.radius, radius);
}

void GradientFill::setCornerRadius(double radius)
{
    assign(m_box.cornerRadius, radius);
}

void GradientFill::setBaseColor(const QColor& color)
{
    assign(m_box.baseColor, color);
}

QSGNode* GradientFill::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data)
{
    // Fallback fills under pictures are built hidden by the dozen as lists
    // scroll; the scene graph would paint each one anyway.
    if (!isVisible())
        return node;
    return QQuickPaintedItem::updatePaintNode(node, data);
}

void GradientFill::itemChange(ItemChange change, const ItemChangeData& value)
{
    // While hidden, update() produced no painting, so becoming visible asks for a fresh paint that
    // picks up those changes; hiding needs no repaint.
    if (change == ItemVisibleHasChanged && value.boolValue)
        update();
    QQuickPaintedItem::itemChange(change, value);
}

void GradientFill::paint(QPainter* painter)
{
    paintGradientBox(painter, size(), m_box);
}

void paintGradientBox(QPainter* painter, QSizeF size, const GradientBox& box)
{
    // Maps an alignment to pixels: on a 200 × 100 box, (-1, -1) gives (0, 0), (0, 0) gives (100,
    // 50) and (1, 1) gives (200, 100).
    const auto toPoint = [size](QPointF alignment) {
        return QPointF(size.width() / 2 * (1 + alignment.x()), size.height() / 2 * (1 + alignment.y()));
    };
    QPainterPath path;
    // Caps the corner radius at half the shorter side, so a cornerRadius of 80 on a 200 × 100 box
    // becomes 50, a pill shape.
    const double radius = std::min({box.cornerRadius, size.width() / 2, size.height() / 2});
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    // The base colour goes under the gradient and still shows through translucent stops.
    if (box.baseColor.alpha() > 0)
        painter->fillPath(path, box.baseColor);
    if (box.colors.isEmpty())
        return;
    if (box.colors.size() == 1) {
        painter->fillPath(path, box.colors.first());
        return;
    }
    QGradientStops stops;
    const qsizetype n = box.colors.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Positions are used only when there is exactly one per colour; otherwise three colours
        // land at 0, 0.5 and 1. Any position outside 0 to 1 is clamped.
        const double at = box.positions.size() == n ? box.positions[i] : double(i) / double(n - 1);
        stops.append({std::clamp(at, 0.0, 1.0), box.colors[i]});
    }
    if (box.radial) {
        // The radius is a share of the shorter side, so 0.5 on a 200 × 100 box gives 50 pixels.
        QRadialGradient gradient(toPoint(box.center), box.radius * std::min(size.width(), size.height()));
        gradient.setStops(stops);
        painter->fillPath(path, gradient);
    } else {
        QLinearGradient gradient(toPoint(box.begin), toPoint(box.end));
        gradient.setStops(stops);
        painter->fillPath(path, gradient);
    }
}

QVariantList GradientFill::colorsValue() const
{
    QVariantList list;
    for (const QColor& color : m_box.colors)
        list.append(color);
    return list;
}

void GradientFill::setColorsValue(const QVariantList& colors)
{
    QList<QColor> list;
    list.reserve(colors.size());
    for (const QVariant& color : colors)
        list.append(color.value<QColor>());
    setColors(list);
}

QVariantList GradientFill::positionsValue() const
{
    QVariantList list;
    for (double at : m_box.positions)
        list.append(at);
    return list;
}

void GradientFill::setPositionsValue(const QVariantList& positions)
{
    QList<double> list;
    for (const QVariant& at : positions)
        list.append(at.toDouble());
    assign(m_box.positions, list);
}

} // namespace quorvel

#include "moc_gradient_fill.cpp"
