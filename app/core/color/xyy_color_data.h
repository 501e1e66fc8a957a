#pragma once

#include "core/color/display_color.h"

#include <QColor>
#include <QHashFunctions>
#include <QPointF>
#include <QString>

#include <cstdint>

namespace quorvel {

// One colour of a scene as stored: CIE xy, the display colour as 32-bit ARGB
// and its position on the colour wheel (unit disc). Luminance is not stored:
// brightness belongs to the scene.
class XyyColorData {
public:
    XyyColorData(double x, double y, std::int64_t rgb, double normalizedX, double normalizedY)
        : m_x(x), m_y(y), m_rgb(rgb), m_normalizedX(normalizedX), m_normalizedY(normalizedY)
    {
    }

    double x() const { return m_x; }
    double y() const { return m_y; }
    // Alpha in bits 24..31, then red, green, blue.
    std::int64_t rgb() const { return m_rgb; }
    double normalizedX() const { return m_normalizedX; }
    double normalizedY() const { return m_normalizedY; }

    // Each channel is 8 bits of rgb over 255.
    QColor rgbColor() const;
    QPointF normalizedPosition() const { return {m_normalizedX, m_normalizedY}; }

    // "XyyColorData(x: 0.3127, y: 0.329, rgb: Color(0xffe5eeef), normalized: (0, 0))"
    QString toString() const;

    // All five values compared exactly.
    friend bool operator==(const XyyColorData& a, const XyyColorData& b)
    {
        return a.m_x == b.m_x && a.m_y == b.m_y && a.m_rgb == b.m_rgb && a.m_normalizedX == b.m_normalizedX
            && a.m_normalizedY == b.m_normalizedY;
    }

private:
    double m_x;
    double m_y;
    std::int64_t m_rgb;
    double m_normalizedX;
    double m_normalizedY;
};

size_t qHash(const XyyColorData& data, size_t seed = 0) noexcept;

} // namespace quorvel
