/*
 * Builds XYYColor values from CIE xy, a display colour, stored data or palette bytes, and turns
 * them back into display RGB, the 4-byte Bluetooth form and text. The factories that take xy or
 * RGB derive the wheel position from xy through the same fixed mapper.
 */
#include "core/color/xyy_color.h"

#include "core/ble_protocol/ble_xy_color.h"
#include "core/color/color_space_converter.h"
#include "core/color/coordinate_mapper.h"
#include "core/color/display_color.h"
#include "core/color/gamut_constrainer.h"

namespace quorvel {
namespace {

// The wheel position does not depend on the widget geometry.
QPointF wheelPosition(double x, double y)
{
    // A new mapper with fixed arguments on each call, so the same xy always gives the same
    // position.
    return CoordinateMapper(300.0, 20.0, 57.32).xyToNormalized(x, y);
}

std::int64_t argb32(const QColor& color)
{
    // QRgb is unsigned 32-bit, so widening keeps it non-negative: opaque white 0xffffffff is
    // stored as 4294967295, not -1.
    return std::int64_t(color.rgba());
}

} // namespace

XYYColor XYYColor::fromDisplayCieXY(QPointF xy, std::optional<QColor> rgb)
{
    // Both the computed colour and the wheel position use the constrained point, while a supplied
    // rgb is kept unchanged.
    const QPointF p = GamutConstrainer().constrain(xy);
    const QColor color = rgb ? *rgb : ColorSpaceConverter::xyToDisplayRgb(p.x(), p.y());
    const QPointF position = wheelPosition(p.x(), p.y());
    return XYYColor(XyyColorData(p.x(), p.y(), argb32(color), position.x(), position.y()));
}

XYYColor XYYColor::fromDisplayRgb(const QColor& color)
{
    const QPointF xy = ColorSpaceConverter::rgbToXy(DisplayColor::red(color), DisplayColor::green(color),
                                                    DisplayColor::blue(color));
    const QPointF position = wheelPosition(xy.x(), xy.y());
    return XYYColor(XyyColorData(xy.x(), xy.y(), argb32(color), position.x(), position.y()));
}

XYYColor XYYColor::fromComponents(QPointF xy, QPointF normalizedPosition, const QColor& color)
{
    return XYYColor(XyyColorData(xy.x(), xy.y(), argb32(color), normalizedPosition.x(), normalizedPosition.y()));
}

XYYColor XYYColor::fromXyyColorData(const XyyColorData& data)
{
    return XYYColor(data);
}

QList<XYYColor> XYYColor::fromBluetoothBytes(std::span<const std::uint8_t> bytes)
{
    QList<XYYColor> colors;
    // Each decoded pair goes through fromDisplayCieXY, so it is constrained and gets a computed
    // colour.
    for (const BleXyColor& xy : BleXyColorCodec::decodePalette(bytes))
        colors.append(fromDisplayCieXY({xy.x, xy.y}));
    return colors;
}

QColor XYYColor::toRgb() const
{
    return ColorSpaceConverter::xyToDisplayRgb(x(), y());
}

std::array<std::uint8_t, 4> XYYColor::toBluetoothBytes() const
{
    // Only x and y are encoded, so decoding these bytes recomputes colour and position.
    return BleXyColorCodec::encode(BleXyColor{x(), y()});
}

QString XYYColor::toString() const
{
    return QStringLiteral("[XYYColor] XyYColor(x: ") + DisplayColor::formatNumber(x()) + QStringLiteral(", y: ")
        + DisplayColor::formatNumber(y()) + QStringLiteral(", Y: 1)");
}

} // namespace quorvel
