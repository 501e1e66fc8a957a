#pragma once

#include <QString>

namespace quorvel {

// How the colour wheel lays out its points.
enum class ColorWheelPointMode { bracket, scatter };

// The mode's title in the current language.
QString colorWheelPointModeTitle(ColorWheelPointMode mode);

} // namespace quorvel
