#pragma once

#include <QColor>
#include <QPointF>

namespace quorvel {

// White light as a colour temperature: kelvin <-> a 0..1 position on the
// temperature slider or wheel, linear in mired (position 0 is the warm
// minimum, 1 the cool maximum), and the colour the temperature wheel draws.
// Kelvin values are whole numbers; callers pass minimum <= maximum.
class HueTemperatureMapper {
public:
    static double temperatureToNormalized(int kelvin, int maxKelvin, int minKelvin);
    static int normalizedToTemperature(int maxKelvin, int minKelvin, double position);

    // The engine's temperature-wheel colours, opaque with 8-bit channels.
    // Throw std::runtime_error when the engine lacks its temperature functions
    // (remembered after the first attempt) or a call fails.
    static QColor temperatureToDisplayColor(int kelvin);
    static QColor pointToDisplayColor(QPointF point);
};

} // namespace quorvel
