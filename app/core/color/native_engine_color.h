#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace quorvel::NativeEngineColor {

// One engine channel (nominally 0..1) as an 8-bit value: rounded half away
// from zero and clamped, so that an engine answer a hair outside the range,
// or not a number, still makes a valid colour.
inline int channel8(double c)
{
    const double scaled = std::round(c * 255.0);
    return std::isnan(scaled) ? 0 : int(std::clamp(scaled, 0.0, 255.0));
}

// The opaque display colour of an engine answer.
inline QColor fromChannels(double r, double g, double b)
{
    return QColor(channel8(r), channel8(g), channel8(b));
}

} // namespace quorvel::NativeEngineColor
