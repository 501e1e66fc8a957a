/*
 * Paints a filled frame over the parts of the item's bounds that lie outside a rounded rectangle.
 * The shape is rebuilt on every paint from the current bounds, radius and topOnly flag. Each
 * setter emits the shared changed signal only when given a new value, and the constructor connects
 * that signal to update(), so any property change schedules a repaint.
 */
#include "shared/widgets/corner_mask.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvel {

CornerMask::CornerMask(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &CornerMask::changed, this, [this] { update(); });
}

void CornerMask::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
}

void CornerMask::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    Q_EMIT changed();
}

void CornerMask::setTopOnly(bool topOnly)
{
    if (topOnly == m_topOnly)
        return;
    m_topOnly = topOnly;
    Q_EMIT changed();
}

void CornerMask::paint(QPainter* painter)
{
    const QRectF box = boundingRect();
    QPainterPath rounded;
    if (m_topOnly) {
        QRectF bottom = box;
        bottom.setTop(box.top() + m_radius);
        QPainterPath top, square;
        top.addRoundedRect(box, m_radius, m_radius);
        square.addRect(bottom);
        // Uniting the rounded box with a square box starting one radius down squares off the
        // bottom corners, leaving only the top two rounded.
        rounded = top.united(square);
    } else {
        rounded.addRoundedRect(box, m_radius, m_radius);
    }
    QPainterPath outside;
    outside.addRect(box);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outside.subtracted(rounded), m_color);
}

} // namespace quorvel

#include "moc_corner_mask.cpp"
