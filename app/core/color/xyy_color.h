#pragma once

#include "core/color/xyy_color_data.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvel {

// The colour the application passes around: CIE 1931 xy with its display
// colour and its position on the standard colour wheel. Luminance is never
// carried; brightness is a separate device setting. Immutable; deliberately
// without value equality (compare colorData() for that).
//
// The constructors that find the wheel position ask the colour engine and
// throw std::runtime_error when it cannot answer.
class XYYColor {
public:
    // xy is first pulled into the lights' gamut; the display colour is rgb
    // when given, else computed from the pulled xy. For colours read from
    // lights and the built-in catalogue.
    static XYYColor fromDisplayCieXY(QPointF xy, std::optional<QColor> rgb = std::nullopt);
    // xy from the colour, not clamped into the gamut.
    static XYYColor fromDisplayRgb(const QColor& color);
    static XYYColor fromComponents(QPointF xy, QPointF normalizedPosition, const QColor& color);
    static XYYColor fromXyyColorData(const XyyColorData& data);
    // The 20-byte palette form: five colours. Throws std::invalid_argument for
    // any other length.
    static QList<XYYColor> fromBluetoothBytes(std::span<const std::uint8_t> bytes);

    double x() const { return m_data.x(); }
    double y() const { return m_data.y(); }
    QColor rgbColor() const { return m_data.rgbColor(); }
    QPointF normalizedPosition() const { return m_data.normalizedPosition(); }
    const XyyColorData& colorData() const { return m_data; }

    QPointF toCieXY() const { return {x(), y()}; }
    // Recomputed from xy, not the stored colour.
    QColor toRgb() const;
    std::array<std::uint8_t, 4> toBluetoothBytes() const;

    // "[XYYColor] XyYColor(x: 0.3127, y: 0.329, Y: 1)"
    QString toString() const;

private:
    explicit XYYColor(const XyyColorData& data) : m_data(data) {}

    XyyColorData m_data;
};

} // namespace quorvel
