/*
 * Builds DeviceColorValue instances; its constructor is private, so these factories and copyWith
 * are the only way in.
 */
#include "features/color_picker/models/device_color_value.h"

#include "core/color/xyy_color.h"

namespace quorvel {

DeviceColorValue DeviceColorValue::fromCieXY(QPointF xy, ColorPointSource source, std::optional<QColor> displayRgb,
                                             std::optional<QPointF> normalizedPoint)
{
    return DeviceColorValue(xy, normalizedPoint, displayRgb, source);
}

DeviceColorValue DeviceColorValue::fromXYYColor(const XYYColor& color, ColorPointSource source)
{
    // All of xy, the wheel position and the display colour are taken from the XYYColor.
    return DeviceColorValue(color.toCieXY(), color.normalizedPosition(), color.rgbColor(), source);
}

DeviceColorValue DeviceColorValue::copyWith(std::optional<QColor> displayRgb, std::optional<QPointF> normalizedPoint,
                                            std::optional<ColorPointSource> source, bool clearNormalizedPoint) const
{
    std::optional<QPointF> point = m_normalizedPoint;
    if (clearNormalizedPoint)
        point.reset();
    else if (normalizedPoint)
        point = normalizedPoint;
    // An omitted displayRgb or source keeps the current one. A display colour, once set, cannot be
    // cleared through copyWith.
    return DeviceColorValue(m_xy, point, displayRgb ? displayRgb : m_displayRgb, source.value_or(m_source));
}

} // namespace quorvel
