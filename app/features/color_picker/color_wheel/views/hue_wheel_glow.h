#pragma once

#include "features/color_picker/domain/hue_palette_stop.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The soft halo around a wheel of radius R in the wheel's hues: three blurred
// rings (glow width G = 1.15·R) on a square of side 2·(R + G + 112.5)
// centred on the wheel.
class HueWheelGlow {
public:
    static constexpr double kWidthFactor = 1.15;
    static constexpr double kMargin = 112.5;
    // Each ring is drawn and blurred at a reduced size where its sigma is
    // still 3.5 pixels, then scaled up: the rings are soft throughout, so
    // this stays close to the exact blur at a small fraction of the cost.
    static constexpr double kReducedSigma = 3.5;

    // The colours the rings sweep through: the given rim colours unless a
    // special palette's are degenerate, else the anchors' sampled rim or the
    // standard table.
    static QList<QColor> ringColors(const QList<QColor>& rimColors, bool special,
                                    const QList<HuePaletteStop>& anchors);
    static double side(double radius) { return 2.0 * (radius + kWidthFactor * radius + kMargin); }
    // Null for R ≤ 0. The image's centre is the wheel's centre.
    static QImage paint(double radius, const QList<QColor>& colors);
    // "glow:" R ":" G ":75.0:0.18:" special ":" + the palette part.
    static QString cacheKey(double radius, bool special, const QList<HuePaletteStop>& anchors,
                            const std::optional<QString>& sessionToken);
};

} // namespace quorvel
