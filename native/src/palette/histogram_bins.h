#pragma once

// The histogram of the palette extractor: every pixel read once, binned by
// hue, saturation and value, and every non-empty bin scored.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "palette/debug_records.h"
#include "palette/extractor_params.h"
#include "palette/palette_types.h"

namespace hue_recovered {

struct Bin {
    double h = 0.0;  // turns, [0, 1)
    double s = 0.0;
    double v = 0.0;
    double hueSum = 0.0;
    // The two circular sums are kept only where the circular mean is used.
    double hueCosSum = 0.0;
    double hueSinSum = 0.0;
    double saturationSum = 0.0;
    double valueSum = 0.0;
    int32_t count = 0;
    double occurrenceNorm = 0.0;
    double importance = 0.0;
    double importanceValueTerm = 0.0;
    double importanceSatTerm = 0.0;
    double occurrenceScore = 0.0;
    double bblPenalty = 1.0;
    double baseScore = 0.0;
    double continuitySupport = 0.0;
    double gradientSum = 0.0;
    int32_t gradientCount = 0;
    int32_t lowGradientCount = 0;
    double gradientMean = 1.0;
    double lowGradientShare = 0.0;
    bool highContrastForceRetained = false;
    int32_t highContrastForceRetentionReason = 0;  // 0 none, 1 singleton fold, 2 cluster fold
};
static_assert(sizeof(Bin) == 176, "a bin is 176 bytes");

enum class SplitPressureRegime : int32_t { Stable = 0, Mid = 1, Broken = 2 };
enum class ComponentStructureRegime : int32_t { Coherent = 0, Mixed = 1, Fragmented = 2 };

struct BuildBinsResult {
    struct SlotSplitPressure {
        double rawBoundaryScore = 0.0;
        double rawVariationScore = 0.0;
        double slotPressureIndex = 0.0;
        int32_t activeRegime = 0;
    };
    struct SlotComponentStructure {
        int32_t componentCount = 0;
        int32_t largestComponentBins = 0;
        int32_t occupiedSubBins = 0;
        double largestComponentShare = 0.0;
        double fragmentedShare = 0.0;
        int32_t activeRegime = 0;
    };

    std::vector<Bin> bins;     // kept bins
    std::vector<Bin> rawBins;  // every non-empty bin, unscored
    PickDiagnosticsDebug diagnostics;
    double extractorMetric = 0.0;  // mean value of every pixel
    uint64_t acceptedPixelTotal = 0;
    int32_t nonEmptyBinCount = 0;
    std::vector<uint64_t> rawHueSlotAcceptedPixels;  // with diagnostics only
    std::vector<uint64_t> rawHueSlotRawSubBins;      // with diagnostics only
    std::vector<SlotSplitPressure> splitPressureSlots;
    std::vector<SlotComponentStructure> componentStructureSlots;
    PathOwnershipDebug pathOwnership;
};

// Hue slots beyond this are not told apart by any light; a larger override
// would only cost memory.
inline constexpr int32_t kMaxHueSlots = 360;

// v of each 8-bit maximum, max / 255 rounded as the division rounds.
inline constexpr auto kValueOfByte = [] {
    std::array<double, 256> values{};
    for (int i = 0; i < 256; ++i) values[static_cast<size_t>(i)] = i / 255.0;
    return values;
}();

// The hue in turns of channels whose largest minus smallest is `delta`
// (above 0), from the numerator and offset of the largest channel's formula.
inline double HueFromParts(int numerator, int delta, double offset) {
    const double h = (static_cast<double>(numerator) / delta + offset) / 6.0;
    return h < 0.0 ? h + 1.0 : h;
}

// The largest of 8-bit channels and the largest minus the smallest.
struct ChannelSpread {
    int maxC = 0;
    int delta = 0;
};

[[gnu::always_inline]] inline ChannelSpread PixelSpread(int r, int g, int b) {
    const int maxC = std::max(r, std::max(g, b));
    return {maxC, maxC - std::min(r, std::min(g, b))};
}

// The largest channel's hue formula: its numerator, offset and number (0
// red, 1 green, 2 blue). Chosen by selects rather than branches (photographs
// flip between them from pixel to pixel); the red formula's added 0 changes
// no value.
struct HueFormula {
    int numerator = 0;
    double offset = 0.0;
    uint32_t number = 0;
};

[[gnu::always_inline]] inline HueFormula PixelHueFormula(int r, int g, int b, int maxC) {
    const bool redMax = r >= std::max(g, b);
    const bool greenMax = !redMax && maxC == g;
    HueFormula formula;
    formula.numerator = redMax ? g - b : greenMax ? b - r : r - g;
    formula.offset = redMax ? 0.0 : greenMax ? 2.0 : 4.0;
    formula.number = redMax ? 0 : greenMax ? 1 : 2;
    return formula;
}

// HSV of 8-bit channels; h in turns. This and HueIndex are always inlined:
// called per pixel, where a call costs more than the work.
[[gnu::always_inline]] inline Hsv PixelHsv(int r, int g, int b) {
    const ChannelSpread spread = PixelSpread(r, g, b);
    Hsv hsv;
    hsv.v = kValueOfByte[static_cast<size_t>(spread.maxC)];
    if (spread.delta == 0) return hsv;
    hsv.s = static_cast<double>(spread.delta) / spread.maxC;
    const HueFormula formula = PixelHueFormula(r, g, b, spread.maxC);
    hsv.h = HueFromParts(formula.numerator, spread.delta, formula.offset);
    return hsv;
}

// Pixels share a hue exactly when they share its formula, delta and
// numerator; the hue index numbers those triples densely. Per formula, the
// deltas d = 1..255 take 2d + 1 numerators each, from d * d - 1 on.
inline constexpr uint32_t kHuesPerFormula = 65535;
inline constexpr uint32_t kGreyHueIndex = 3 * kHuesPerFormula;  // delta 0: hue 0

// Delta above 0.
inline uint32_t HueIndexOfParts(uint32_t formula, int delta, int numerator) {
    return formula * kHuesPerFormula + static_cast<uint32_t>(delta * delta - 1 + numerator + delta);
}

[[gnu::always_inline]] inline uint32_t HueIndex(int r, int g, int b) {
    const ChannelSpread spread = PixelSpread(r, g, b);
    if (spread.delta == 0) return kGreyHueIndex;
    const HueFormula formula = PixelHueFormula(r, g, b, spread.maxC);
    return HueIndexOfParts(formula.number, spread.delta, formula.numerator);
}

// Every pixel hue and the cosine and sine of its angle, by hue index: the
// very numbers PixelHsv, std::cos and std::sin give. Built once (4.5 MB), on
// first use.
class HueCircle {
public:
    struct Turn {
        double cos = 0.0;
        double sin = 0.0;
    };

    static const HueCircle& Instance();
    const Turn& At(uint32_t index) const { return m_turns[index]; }
    double HueAt(uint32_t index) const { return m_hues[index]; }

private:
    HueCircle();
    std::vector<Turn> m_turns;
    std::vector<double> m_hues;
};

// min(1, 3 dh) + |ds| + |dv| with dh the circular hue distance.
inline double HsvDistanceNumerator(const Hsv& a, const Hsv& b) {
    const double dh = std::fabs(a.h - b.h);
    return std::min(1.0, 3.0 * std::min(dh, 1.0 - dh)) + std::fabs(a.s - b.s) + std::fabs(a.v - b.v);
}

inline double HsvColorDistance(const Hsv& a, const Hsv& b) { return HsvDistanceNumerator(a, b) / 3.0; }

// The bin grid of one call and where a pixel's cell lies in the flat array.
struct BinGrid {
    int32_t hueSlots = 1;
    int32_t saturationLevels = 1;
    int32_t valueLevels = 1;
    bool hueFastest = true;

    size_t Size() const {
        return static_cast<size_t>(hueSlots) * static_cast<size_t>(saturationLevels) *
               static_cast<size_t>(valueLevels);
    }
    size_t FlatIndex(int32_t slot, int32_t saturation, int32_t value) const {
        return hueFastest ? (static_cast<size_t>(saturation) + static_cast<size_t>(value) * saturationLevels) *
                                    hueSlots +
                                slot
                          : (static_cast<size_t>(slot) + static_cast<size_t>(value) * hueSlots) *
                                    saturationLevels +
                                saturation;
    }
    int32_t SlotOfIndex(size_t index) const {
        return hueFastest ? static_cast<int32_t>(index % hueSlots)
                          : static_cast<int32_t>((index / saturationLevels) % hueSlots);
    }
    int32_t SlotOf(double h) const { return Level(h, hueSlots); }
    // min(levels - 1, max(0, floor(x * levels))); truncation is the floor of
    // a positive number.
    static int32_t Level(double x, int32_t levels) {
        const double scaled = x * levels;
        if (!(scaled >= 1.0)) return 0;
        return scaled >= levels - 1 ? levels - 1 : static_cast<int32_t>(scaled);
    }
};

// The grid the current environment and `params` choose.
BinGrid ChooseBinGrid(const ExtractorParams& params);

// Builds the histogram of a validated image. Large images are binned in
// fixed bands of rows (the same bands whatever the number of workers), so the
// result never depends on how many threads ran.
BuildBinsResult BuildBins(const ImageView& image, const ExtractorParams& params, double threshold);

// The same with an explicit number of pixel-pass workers (1 = this thread).
BuildBinsResult BuildBinsWithWorkers(const ImageView& image, const ExtractorParams& params, double threshold,
                                     int workers);

// Factor on a kept bin's base score that favours the hues and saturations
// that show well on a light.
double SelectionBias(double h, double s, double v);

}  // namespace hue_recovered
