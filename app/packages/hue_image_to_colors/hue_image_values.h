#pragma once

#include "core/color/hue_temperature_values.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quorvel::hue_image_to_colors {

// The picture to read.
struct HueImageSource {
    QString path;
};

// A 24-bit picture, blue, green, red per pixel, rows without padding.
struct NativeDecodedImage {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    QByteArray bytes;
};

struct HuePaletteColor {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const HuePaletteColor&, const HuePaletteColor&) = default;
};

// Up to 16 colours in the engine's order and the picture's white point.
struct HueExtractionResult {
    QList<HuePaletteColor> colors;
    double whiteKelvin = 0.0;
    double whiteMired = 0.0;
    double whiteBrightness = 0.0;
    friend bool operator==(const HueExtractionResult&, const HueExtractionResult&) = default;
};

} // namespace quorvel::hue_image_to_colors
