#pragma once

#include <QColor>
#include <QList>

namespace quorvel {

// A scene's colours as count gradient colours, worked out wholly in Oklab and
// without the colour engine. Alike colours are merged into at most eight
// anchors ordered round the wheel; a smooth Oklch path is laid through them
// and sampled evenly by perceptual distance; each sample then shows the
// colour of an anchor, the anchors keeping their path order. So every colour
// returned is one of the inputs (as its 8-bit value), never a blend.
class HuePerceptualGradient {
public:
    // An anchor: one or more merged input colours. Its colour is that of its
    // representative, the merged colour that lies nearest the anchor's mean.
    struct Anchor {
        double lightness;
        double chroma;
        double hue; // radians, not wrapped after merging
        QColor representative;
        double weight;
        double wheelHue01;
    };

    // count below 2 counts as 2. Transparent colours are ignored. Never raises.
    static QList<QColor> build(const QList<QColor>& colors, int count);

    // The anchors of the opaque colours, in path order.
    static QList<Anchor> buildAnchors(const QList<QColor>& colors);
};

} // namespace quorvel
