#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

namespace quorvel {

// One colour stop of a special palette as the engine receives it: where on
// the special wheel (display point) it sits and which display colour it shows.
struct HueSpecialPaletteAnchor {
    QPointF point;
    QColor color;

    // The rim palette the picker shows when it has no scene colours to anchor
    // the special wheel.
    static const QList<HueSpecialPaletteAnchor>& defaultAnchors();
};

} // namespace quorvel
