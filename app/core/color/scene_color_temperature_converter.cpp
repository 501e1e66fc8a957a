#include "core/color/scene_color_temperature_converter.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

int SceneColorTemperatureConverter::sanitizeKelvin(std::optional<int> kelvin)
{
    if (!kelvin)
        return kDefaultKelvin;
    return std::clamp(*kelvin, kMinKelvin, kMaxKelvin);
}

int SceneColorTemperatureConverter::kelvinFromMired(double mired)
{
    if (!(mired > 0.0))
        return kDefaultKelvin;
    // Clamp before converting: a tiny mired would overflow an int.
    const double kelvin = std::round(1000000.0 / mired);
    return int(std::clamp(kelvin, double(kMinKelvin), double(kMaxKelvin)));
}

} // namespace quorvel
