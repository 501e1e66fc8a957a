#pragma once

#include <QColor>
#include <QPointF>

namespace quorvel {

// What the colour wheel draws for one point. Built by the wheel's controller.
struct PaletteDisplayValue {
    QPointF normalizedPoint;
    QColor displayColor;
};

} // namespace quorvel
