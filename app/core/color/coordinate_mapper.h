#pragma once

#include <QPointF>

namespace quorvel {

class HueCppPickerMapper;

// Converts between a wheel's widget coordinates (a square of side `size` whose
// top-left corner is at offsetX, offsetY) and its unit disc, and asks the
// engine where an xy colour lies on the standard wheel.
class CoordinateMapper {
public:
    CoordinateMapper(double size, double offsetX, double offsetY, HueCppPickerMapper* mapper = nullptr);

    double size() const { return m_size; }
    double offsetX() const { return m_offsetX; }
    double offsetY() const { return m_offsetY; }

    // Independent of size and offsets. Throws what the picker mapper throws.
    QPointF xyToNormalized(double x, double y) const;
    QPointF normalizedToWidget(QPointF normalized) const;
    // Not clamped to the disc.
    QPointF widgetToNormalized(QPointF widget) const;

private:
    double m_size;
    double m_offsetX;
    double m_offsetY;
    HueCppPickerMapper* m_mapper;
};

} // namespace quorvel
