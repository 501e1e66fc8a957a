#pragma once

namespace quorvel::hue_image_to_colors {

// The temperature wheel's colours as the colour engine gives them.
struct HueRgbColor {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const HueRgbColor&, const HueRgbColor&) = default;
};

// A point on the temperature wheel, unit-disc coordinates.
struct HuePoint {
    double x = 0.0;
    double y = 0.0;
};

} // namespace quorvel::hue_image_to_colors
