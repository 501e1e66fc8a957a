#pragma once

#include <QImage>

namespace quorvel {

// A Gaussian blur of an image's alpha channel (what a mask blur of the given
// sigma spreads), separable and exact to the kernel's ±3σ. The result is an
// alpha mask (Format_Alpha8) of the same size; colour it by painting with
// CompositionMode_SourceIn.
QImage gaussianBlurAlpha(const QImage& image, double sigma);

// The same blur computed at 1/factor of the size and scaled back up: close to
// the exact blur for sigmas that are large against factor, at a fraction of
// the cost.
QImage gaussianBlurAlphaReduced(const QImage& image, double sigma, int factor);

} // namespace quorvel
