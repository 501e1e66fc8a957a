/*
 * Maps between widget pixels and a unit disc spanning −1..1 across the square, and hands xy
 * placement to the picker mapper. When no mapper is given, the shared instance is used.
 */
#include "core/color/coordinate_mapper.h"

#include "core/color/hue_cpp_picker_mapper.h"

namespace quorvel {

CoordinateMapper::CoordinateMapper(double size, double offsetX, double offsetY, HueCppPickerMapper* mapper)
    : m_size(size), m_offsetX(offsetX), m_offsetY(offsetY), m_mapper(mapper ? mapper : &HueCppPickerMapper::instance())
{
}

QPointF CoordinateMapper::xyToNormalized(double x, double y) const
{
    return m_mapper->xyToDisplayPoint({x, y}, false);
}

QPointF CoordinateMapper::normalizedToWidget(QPointF n) const
{
    const double half = m_size / 2.0;
    // Example: size 200 at offset (10, 20) maps the centre (0, 0) to (110, 120) and (1, −1) to
    // (210, 20).
    return {n.x() * half + half + m_offsetX, n.y() * half + half + m_offsetY};
}

QPointF CoordinateMapper::widgetToNormalized(QPointF w) const
{
    // This inverts normalizedToWidget, so a round trip returns the point.
    return {(w.x() - m_offsetX) / m_size * 2.0 - 1.0, (w.y() - m_offsetY) / m_size * 2.0 - 1.0};
}

} // namespace quorvel
