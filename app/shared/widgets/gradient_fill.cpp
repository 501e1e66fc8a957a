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
    Q_EMIT changed();
    update();
}

void GradientFill::setColors(const QList<QColor>& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    touch();
}

void GradientFill::setRadial(bool radial)
{
    if (radial != m_radial) {
        m_radial = radial;
        touch();
    }
}

void GradientFill::setBegin(QPointF begin)
{
    if (begin != m_begin) {
        m_begin = begin;
        touch();
    }
}

void GradientFill::setEnd(QPointF end)
{
    if (end != m_end) {
        m_end = end;
        touch();
    }
}

void GradientFill::setCenter(QPointF center)
{
    if (center != m_center) {
        m_center = center;
        touch();
    }
}

void GradientFill::setRadius(double radius)
{
    if (radius != m_radius) {
        m_radius = radius;
        touch();
    }
}

void GradientFill::setCornerRadius(double radius)
{
    if (radius != m_cornerRadius) {
        m_cornerRadius = radius;
        touch();
    }
}

void GradientFill::setBaseColor(const QColor& color)
{
    if (color != m_baseColor) {
        m_baseColor = color;
        touch();
    }
}

QPointF GradientFill::toPoint(QPointF alignment) const
{
    return {width() / 2 * (1 + alignment.x()), height() / 2 * (1 + alignment.y())};
}

void GradientFill::paint(QPainter* painter)
{
    QPainterPath box;
    const double radius = std::min({m_cornerRadius, width() / 2, height() / 2});
    box.addRoundedRect(QRectF(0, 0, width(), height()), radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_baseColor.alpha() > 0)
        painter->fillPath(box, m_baseColor);
    if (m_colors.isEmpty())
        return;
    if (m_colors.size() == 1) {
        painter->fillPath(box, m_colors.first());
        return;
    }
    QGradientStops stops;
    const qsizetype n = m_colors.size();
    for (qsizetype i = 0; i < n; ++i) {
        const double at = m_positions.size() == n ? m_positions[i] : double(i) / double(n - 1);
        stops.append({std::clamp(at, 0.0, 1.0), m_colors[i]});
    }
    if (m_radial) {
        QRadialGradient gradient(toPoint(m_center), m_radius * std::min(width(), height()));
        gradient.setStops(stops);
        painter->fillPath(box, gradient);
    } else {
        QLinearGradient gradient(toPoint(m_begin), toPoint(m_end));
        gradient.setStops(stops);
        painter->fillPath(box, gradient);
    }
}

QVariantList GradientFill::colorsValue() const
{
    QVariantList list;
    for (const QColor& color : m_colors)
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
    for (double at : m_positions)
        list.append(at);
    return list;
}

void GradientFill::setPositionsValue(const QVariantList& positions)
{
    QList<double> list;
    for (const QVariant& at : positions)
        list.append(at.toDouble());
    if (list == m_positions)
        return;
    m_positions = list;
    touch();
}

} // namespace quorvel
