/*
 * Wraps TeardropShape as a QQuickPaintedItem. Each of the four setters drops an unchanged value
 * and otherwise emits appearanceChanged, which the constructor connects to update(). paint then
 * scales the fixed-size teardrop into the item's box.
 */
#include "features/color_picker/shared/teardrop_shape_item.h"

#include "features/color_picker/shared/teardrop_shape.h"

#include <QPainter>

namespace quorvel {

TeardropShapeItem::TeardropShapeItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(TeardropShape::kWidth, TeardropShape::kHeight);
    connect(this, &TeardropShapeItem::appearanceChanged, this, [this] { update(); });
}

void TeardropShapeItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT appearanceChanged();
}

void TeardropShapeItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT appearanceChanged();
}

void TeardropShapeItem::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    Q_EMIT appearanceChanged();
}

void TeardropShapeItem::setIcon(const QImage& icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    Q_EMIT appearanceChanged();
}

void TeardropShapeItem::paint(QPainter* painter)
{
    // Scaled to the item's box, tip at its bottom centre.
    painter->scale(width() / TeardropShape::kWidth, height() / TeardropShape::kHeight);
    // A half-size box of 20 × 28.66 paints at scale 0.5. An empty label becomes no label, and
    // selected turns on the glow.
    TeardropShape(QPointF(TeardropShape::kWidth / 2.0, TeardropShape::kHeight), m_color, m_selected,
                  m_label.isEmpty() ? std::nullopt : std::optional(m_label), m_icon)
        .draw(*painter);
}

} // namespace quorvel

#include "moc_teardrop_shape_item.cpp"
