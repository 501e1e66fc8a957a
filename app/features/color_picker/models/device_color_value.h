#pragma once

#include <QColor>
#include <QPointF>

#include <optional>

namespace quorvel {

class XYYColor;

// Where a wheel point's colour came from.
enum class ColorPointSource { device, scene, interaction, pathRebuild, paletteSync };

// The device-side colour of one point on the colour wheel. Immutable.
class DeviceColorValue {
public:
    static DeviceColorValue fromCieXY(QPointF xy, ColorPointSource source,
                                      std::optional<QColor> displayRgb = std::nullopt,
                                      std::optional<QPointF> normalizedPoint = std::nullopt);
    static DeviceColorValue fromXYYColor(const XYYColor& color, ColorPointSource source);

    QPointF xy() const { return m_xy; }
    // The wheel position, when known.
    const std::optional<QPointF>& normalizedPoint() const { return m_normalizedPoint; }
    const std::optional<QColor>& displayRgb() const { return m_displayRgb; }
    ColorPointSource source() const { return m_source; }

    // xy is always kept; clearNormalizedPoint wins over a given point.
    DeviceColorValue copyWith(std::optional<QColor> displayRgb = std::nullopt,
                              std::optional<QPointF> normalizedPoint = std::nullopt,
                              std::optional<ColorPointSource> source = std::nullopt,
                              bool clearNormalizedPoint = false) const;

private:
    DeviceColorValue(QPointF xy, std::optional<QPointF> normalizedPoint, std::optional<QColor> displayRgb,
                     ColorPointSource source)
        : m_xy(xy), m_normalizedPoint(normalizedPoint), m_displayRgb(displayRgb), m_source(source)
    {
    }

    QPointF m_xy;
    std::optional<QPointF> m_normalizedPoint;
    std::optional<QColor> m_displayRgb;
    ColorPointSource m_source;
};

} // namespace quorvel
