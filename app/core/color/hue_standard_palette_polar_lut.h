/*
 * Declares the path from colour to standard-palette point: a per-hue saturation-to-radius lookup
 * and a strategy that holds its own copy of the runtime semantics.
 */
#pragma once

#include "core/color/hue_standard_palette_runtime_semantics.h"

#include <QColor>
#include <QPointF>

namespace quorvel {

// A polar position and the point it maps to, produced together by project.
struct HueStandardSceneInversePolarProjection {
    HueStandardPalettePolarCoordinates polar;
    QPointF point;
};

class HueStandardPalettePolarLut {
public:
    static double radiusForSaturationInSector(double hue01, double saturation);
};

// Colour -> polar -> point on the standard palette, for the scene inverse
// solver's starting guesses.
class HueStandardPalettePolarLutStrategy {
public:
    // The semantics are held by value; the default argument is a default-constructed one.
    explicit HueStandardPalettePolarLutStrategy(HueStandardPaletteRuntimeSemantics semantics = {})
        : m_semantics(semantics)
    {
    }

    HueStandardPalettePolarCoordinates polarForColor(const QColor& color) const;
    HueStandardSceneInversePolarProjection project(const QColor& color) const;

private:
    HueStandardPaletteRuntimeSemantics m_semantics;
};

} // namespace quorvel
