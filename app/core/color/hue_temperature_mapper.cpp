/*
 * Maps kelvin to a 0..1 position linearly in mired (one million divided by kelvin) and back.
 * Temperature-wheel colours come from the process-wide engine mapper.
 */
#include "core/color/hue_temperature_mapper.h"

#include "core/color/hue_image_temperature_mapper.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

double mired(double kelvin)
{
    return 1000000.0 / kelvin;
}

// The package answers with 8-bit channels; only their low bytes are drawn.
QColor fromHueRgb(const hue_image_to_colors::HueRgbColor& rgb)
{
    return QColor(rgb.r & 255, rgb.g & 255, rgb.b & 255);
}

} // namespace

double HueTemperatureMapper::temperatureToNormalized(int kelvin, int maxKelvin, int minKelvin)
{
    // Kelvin is clamped before conversion. Example with 2000..6500 K: mired runs from 500 to about
    // 153.85, and 4000 K (250 mired) sits at (250 − 500) / (153.85 − 500) ≈ 0.722.
    const int k = std::min(std::max(kelvin, minKelvin), maxKelvin);
    const double lo = mired(minKelvin);
    const double hi = mired(maxKelvin);
    return std::clamp((mired(k) - lo) / (hi - lo), 0.0, 1.0);
}

int HueTemperatureMapper::normalizedToTemperature(int maxKelvin, int minKelvin, double position)
{
    const double t = std::clamp(position, 0.0, 1.0);
    const double lo = mired(minKelvin);
    const double hi = mired(maxKelvin);
    // Interpolates in mired, rounds to whole kelvin, then clamps. With 2000..6500 K, position 0.5
    // gives 326.92 mired, which is 3059 K.
    const double kelvin = std::round(1000000.0 / (lo + (hi - lo) * t));
    return int(std::min(std::max(kelvin, double(minKelvin)), double(maxKelvin)));
}

QColor HueTemperatureMapper::temperatureToDisplayColor(int kelvin)
{
    return fromHueRgb(hue_image_to_colors::processTemperatureMapper().kelvinToRgb(double(kelvin)));
}

QColor HueTemperatureMapper::pointToDisplayColor(QPointF point)
{
    return fromHueRgb(hue_image_to_colors::processTemperatureMapper().pointToRgb({point.x(), point.y()}));
}

} // namespace quorvel
