#pragma once

#include <QBrush>
#include <QImage>
#include <QPointF>

#include <functional>
#include <span>

namespace quorvel {

// One soft ring of a wheel's halo: a stroked circle, blurred, coloured by
// the wheel's gradient with its alpha replaced.
struct GlowRing {
    double radius;
    double width;
    double sigma;
    double alpha;
};

// The rings on a transparent square image of the given side, centred.
// Each ring is drawn and blurred at a reduced size where its sigma is still
// 3.5 pixels, then scaled up: the rings are soft throughout, so this stays
// close to the exact blur at a small fraction of the cost. `brush` gives a
// ring's gradient in the reduced image's coordinates (centre there; scale:
// reduced pixels per logical pixel).
QImage paintGlowRings(int side, std::span<const GlowRing> rings,
                      const std::function<QBrush(const GlowRing& ring, QPointF center, double scale)>& brush);

} // namespace quorvel
