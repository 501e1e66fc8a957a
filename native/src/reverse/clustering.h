#pragma once

// Clustering an image into colour bins: pixels that pass a darkness (or
// greyness) gate are counted into the cells of a hue x saturation x value
// grid; every occupied cell becomes a Bin, and outside strict logic a cell
// whose bright, colourful pixels stand above its mean may add a split bin.

#include <cstdint>
#include <vector>

#include "reverse/extraction_settings.h"

namespace hue_reverse {

struct Bin {
    int32_t rawIndex = -1;
    double h = 0.0, s = 0.0, v = 0.0;
    double meanH = 0.0, meanS = 0.0, meanV = 0.0;
    double peakH = 0.0, peakS = 0.0, peakV = 0.0;
    double anchorH = 0.0, anchorS = 0.0, anchorV = 0.0;
    double exemplarH = 0.0, exemplarS = 0.0, exemplarV = 0.0;
    double lstar = 0.0, chroma = 0.0;
    double lchHue = 0.0;
    uint32_t count = 0;
    bool brightSplitTriggered = false;
    double occurrence = 0.0;
    double salientOccurrence = 0.0;
    double importance = 0.0, importanceSatTerm = 0.0, importanceValueTerm = 0.0;
    double salientImportance = 0.0, salientImportanceSatTerm = 0.0, salientImportanceValueTerm = 0.0;
    double weightedOccurrence = 0.0;
    double penalty = 1.0;
    double anchorPresence = 0.0;
    double anchorMix = 0.0;
    double brightnessGain = 0.0;
    double saturationGain = 0.0;
    double hueShift = 0.0;
    double splitSignal = 0.0;
    double splitFraction = 0.0;
    double splitGateVGap = 0.0;
};

enum PixelFormat : uint32_t { kRgb24 = 0, kBgr24 = 1, kRgba32 = 2, kBgra32 = 3 };

// The caller's pixels, read only.
struct ImageView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint32_t pixelFormat = kRgb24;
};

struct ClusterResult {
    std::vector<Bin> bins;
    int32_t nonEmptyBins = 0;
    uint64_t acceptedPixels = 0;
    double avgV = 0.0;
};

// The circular distance of two hues (fractions of a turn), at most 0.5.
inline double HueDistance(double a, double b) {
    const double d = a > b ? a - b : b - a;
    return d > 0.5 ? 1.0 - d : d;
}

// Throws std::length_error for a grid of more than 2^31 - 1 cells and
// std::bad_alloc when memory runs out.
ClusterResult ClusterImageColors(const ImageView& image, const ExtractorParams& params, double darkThreshold,
                                 bool strictLogic, bool flatten, ClusterGateMode gate, ReverseClusterAxisMode axis);

// The pipeline's two runs: again with threshold 0 when too few cells were
// filled and some pixels were gated out; the second result counts only when
// it has bins.
ClusterResult ClusterForPalette(const ImageView& image, const RunConfiguration& run, int32_t paletteSize);

}  // namespace hue_reverse
