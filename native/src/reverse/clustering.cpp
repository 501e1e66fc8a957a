/*
 * Bins an image's colours into a hue × saturation × value grid, then turns each occupied cell into
 * a Bin. Each pixel's HSV, hue unit vector and an anchor weight that favours bright, colourful
 * pixels are computed once per distinct colour through a small cache. Pixels that pass the value
 * or saturation gate add plain sums, weight-scaled sums, a six-entry list of their heaviest
 * samples and a single peak to their cell. The cell walk then derives the mean, peak, anchor
 * (weighted mean) and exemplar of each cell. Outside strict logic it blends the mean toward the
 * anchor and may append a split bin. ClusterForPalette runs this once, and once more with no gate
 * when too few cells were filled.
 */
#include "reverse/clustering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <stdexcept>

#include "reverse/color_conversions.h"

namespace hue_reverse {

namespace {

// A weight of -1 marks a sample that was never set; the cell walk treats a negative peak weight as
// "no peak".
struct AnchorSample {
    double weight = -1.0;
    double h = 0.0;
    double s = 0.0;
    double v = 0.0;
};

// Per-cell accumulators. The plain sums give the cell means, the anchor sums are scaled by each
// pixel's weight, and sumHue is the linear hue sum used only in strict logic. top keeps up to six
// samples in descending weight, and topCount says how many entries of top are filled.
struct ProtoBin {
    double sumHue = 0.0;
    double sumCos = 0.0, sumSin = 0.0;
    double sumSat = 0.0, sumVal = 0.0;
    double anchorSumCos = 0.0, anchorSumSin = 0.0;
    double anchorSumSat = 0.0, anchorSumVal = 0.0;
    double anchorWeightSum = 0.0;
    AnchorSample peak;
    std::array<AnchorSample, 6> top;
    int32_t topCount = 0;
    uint32_t count = 0;
};

// Defaults for the brightness ramp of the anchor weight; each can be replaced by an environment
// variable.
struct AnchorTuning {
    double lightMin = 0.56;
    double lightWeight = 0.58;
    double brightnessExp = 1.65;
};

// lightWeight is clamped to [0, 1] so the blend of the lightness and value ramps in Facts stays a
// weighted average of the two.
AnchorTuning ReadAnchorTuning() {
    AnchorTuning tuning;
    ReadEnvironmentNumber(ProcessEnvironment, "HUE_NATIVE_BRIGHT_ANCHOR_LIGHT_MIN", &tuning.lightMin);
    ReadEnvironmentNumber(ProcessEnvironment, "HUE_NATIVE_BRIGHT_ANCHOR_LIGHT_WEIGHT", &tuning.lightWeight);
    ReadEnvironmentNumber(ProcessEnvironment, "HUE_NATIVE_BRIGHT_ANCHOR_BRIGHTNESS_EXP", &tuning.brightnessExp);
    tuning.lightWeight = std::clamp(tuning.lightWeight, 0.0, 1.0);
    return tuning;
}

// Everything a pixel adds, a function of its three channels alone.
struct PixelFacts {
    double h, s, v;
    double cosH, sinH;
    double weight;
};

// For a grey pixel (max == min), h and s stay 0, so it adds the unit vector (1, 0) to the cell's
// hue sums. The weight is a colourfulness term, 0.28 plus 0.72 times the larger of a chroma ramp
// and a saturation ramp, multiplied by brightness raised to brightnessExp.
PixelFacts Facts(int r, int g, int b, const AnchorTuning& tuning) {
    PixelFacts f{};
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    f.v = max / 255.0;
    if (max != min) {
        const double delta = max - min;
        f.s = delta / max;
        double h;
        // Ties go to red first, then green. Only the red sector can give a negative hue, when b >
        // g. Example: (255, 0, 128) gives h = -128/255/6 ≈ -0.084, which wraps to ≈ 0.916.
        if (r >= g && r >= b) {
            h = (g - b) / delta / 6.0;
        } else if (g >= b) {
            h = ((b - r) / delta + 2.0) / 6.0;
        } else {
            h = ((r - g) / delta + 4.0) / 6.0;
        }
        if (h < 0.0) h += 1.0;
        f.h = h;
    }
    f.cosH = std::cos(kTwoPi * f.h);
    f.sinH = std::sin(kTwoPi * f.h);
    const Oklab lab = RgbToOklab({r / 255.0, g / 255.0, b / 255.0, 0.0});
    const double chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
    // The lightness ramp runs from lightMin to 0.92. The max guard keeps the divisor positive when
    // lightMin is set at or above 0.92.
    const double lightnessRamp = Smooth((lab.L - tuning.lightMin) / std::max(0.92 - tuning.lightMin, 1e-12));
    const double valueRamp = Smooth((f.v - 0.58) / 0.38);
    const double brightness = tuning.lightWeight * lightnessRamp + (1.0 - tuning.lightWeight) * valueRamp;
    const double colourfulness =
        0.28 + 0.72 * std::max(Smooth((chroma - 0.045) / (0.2 - 0.045)), Smooth((f.s - 0.18) / (0.82 - 0.18)));
    f.weight = colourfulness * std::pow(brightness, tuning.brightnessExp);
    return f;
}

// Photos repeat colours: the facts of recent colours are kept in a small
// direct-mapped table keyed by the 24-bit colour (the same numbers, computed
// once per colour instead of once per pixel).
class FactsCache {
public:
    // Every key slot starts at kEmpty, which no 24-bit colour can equal, so an unused slot always
    // misses.
    explicit FactsCache(const AnchorTuning& tuning) : m_tuning(tuning), m_keys(kSize, kEmpty), m_facts(kSize) {}

    const PixelFacts& Get(int r, int g, int b) {
        const uint32_t key = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
        // The slot is the top 16 bits of a multiplicative hash of the key. A colliding colour
        // overwrites the slot, so the returned reference must be read before the next Get call.
        const uint32_t slot = (key * 2654435761u) >> (32 - kBits);
        if (m_keys[slot] != key) {
            m_keys[slot] = key;
            m_facts[slot] = Facts(r, g, b, m_tuning);
        }
        return m_facts[slot];
    }

private:
    static constexpr int kBits = 16;
    static constexpr size_t kSize = size_t{1} << kBits;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    AnchorTuning m_tuning;
    std::vector<uint32_t> m_keys;
    std::vector<PixelFacts> m_facts;
};

// Inserts before the first strictly lighter entry, so equal weights keep their arrival order and a
// full list drops its lightest entry. Example: weights [5, 3] plus 4 give [5, 4, 3] with topCount
// 3.
void AddToTop(ProtoBin* cell, const AnchorSample& sample) {
    int position = cell->topCount;
    for (int i = 0; i < cell->topCount; ++i) {
        if (cell->top[i].weight < sample.weight) {
            position = i;
            break;
        }
    }
    if (position >= 6) return;
    for (int i = std::min(cell->topCount, 5); i > position; --i) cell->top[i] = cell->top[i - 1];
    cell->top[position] = sample;
    cell->topCount = std::min(cell->topCount + 1, 6);
}

}  // namespace

ClusterResult ClusterImageColors(const ImageView& image, const ExtractorParams& params, double darkThreshold,
                                 bool strictLogic, bool flatten, ClusterGateMode gate, ReverseClusterAxisMode axis) {
    const int64_t hueBins = params.hueBins;
    const int64_t satBins = params.saturationBins;
    const int64_t valBins = params.valueBins;
    // The product is taken in 64 bits so large bin counts cannot overflow before the range check.
    const int64_t cells64 = hueBins * satBins * valBins;
    // Negative sizes would index outside the grid even when their product is
    // positive.
    if (hueBins < 0 || satBins < 0 || valBins < 0 || cells64 > INT32_MAX) {
        throw std::length_error("cluster grid size out of range");
    }
    // When any bin count is 0 the grid is empty: pixels still add to avgV, but none are binned.
    const size_t cells = static_cast<size_t>(std::max<int64_t>(cells64, 0));
    std::vector<ProtoBin> grid(cells);

    const AnchorTuning tuning = ReadAnchorTuning();
    FactsCache cache(tuning);
    // Chooses which axis varies fastest in the flat grid. Because bins are emitted in grid order,
    // this choice sets the order of result.bins and so their rawIndex.
    const bool hueFastest = strictLogic || (axis == ReverseClusterAxisMode::kHsv && flatten);
    const int bytesPerPixel = image.pixelFormat == kRgb24 || image.pixelFormat == kBgr24 ? 3 : 4;
    // A format past kBgra32 is stepped over as 4 bytes per pixel and read as black.
    const bool known = image.pixelFormat <= kBgra32;
    const bool bgr = image.pixelFormat == kBgr24 || image.pixelFormat == kBgra32;

    ClusterResult result;
    double totalV = 0.0;
    const int64_t width = std::max(image.width, 0);
    const int64_t height = std::max(image.height, 0);
    for (int64_t y = 0; y < height && image.pixels != nullptr; ++y) {
        const uint8_t* row = image.pixels + y * static_cast<int64_t>(image.stride);
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* px = row + x * bytesPerPixel;
            int r = 0, g = 0, b = 0;
            if (known) {
                r = px[bgr ? 2 : 0];
                g = px[1];
                b = px[bgr ? 0 : 2];
            }
            const PixelFacts& f = cache.Get(r, g, b);
            // Summed before the gate, so avgV averages every pixel of the image, including those
            // gated out.
            totalV += f.v;
            if (cells == 0) continue;
            if ((gate == ClusterGateMode::kValue ? f.v : f.s) < darkThreshold) continue;
            // The min keeps s == 1 or v == 1 in the last index. Example: with valBins 4, v = 1.0
            // gives 4, which is clamped to 3.
            const int64_t hIdx = std::min<int64_t>(hueBins - 1, static_cast<int64_t>(hueBins * f.h));
            const int64_t sIdx = std::min<int64_t>(satBins - 1, static_cast<int64_t>(satBins * f.s));
            const int64_t vIdx = std::min<int64_t>(valBins - 1, static_cast<int64_t>(valBins * f.v));
            const int64_t cell = hueFastest ? (vIdx * satBins + sIdx) * hueBins + hIdx
                                            : (vIdx * hueBins + hIdx) * satBins + sIdx;
            ProtoBin& p = grid[static_cast<size_t>(cell)];
            const double w = f.weight;
            p.sumHue += f.h;
            p.sumCos += f.cosH;
            p.sumSin += f.sinH;
            p.sumSat += f.s;
            p.sumVal += f.v;
            p.anchorSumCos += w * f.cosH;
            p.anchorSumSin += w * f.sinH;
            p.anchorSumSat += w * f.s;
            p.anchorSumVal += w * f.v;
            p.anchorWeightSum += w;
            const AnchorSample sample{w, f.h, f.s, f.v};
            // Skips AddToTop when the list is full and the sample is no heavier than its lightest
            // entry.
            if (p.topCount < 6 || w > p.top[5].weight) AddToTop(&p, sample);
            // The strict comparison keeps the first of several equally heavy peaks.
            if (w > p.peak.weight) p.peak = sample;
            ++p.count;
            ++result.acceptedPixels;
        }
    }
    const int64_t pixels = width * height;
    result.avgV = pixels > 0 ? totalV / static_cast<double>(pixels) : 0.0;

    result.bins.reserve(cells);
    for (const ProtoBin& p : grid) {
        if (p.count == 0) continue;
        ++result.nonEmptyBins;
        const double n = p.count;
        const double plainMeanHue = p.sumHue / n;
        // Circular mean hue from the summed unit vectors. When they cancel, for example equal
        // counts at hues 0 and 0.5, the peak hue is used instead.
        const double meanH = std::fabs(p.sumCos) > 1e-12 || std::fabs(p.sumSin) > 1e-12
                                 ? Wrap01(std::atan2(p.sumSin, p.sumCos) / kTwoPi)
                                 : p.peak.h;
        const double meanS = p.sumSat / n;
        const double meanV = p.sumVal / n;
        // When no pixel weight beat -1, the means serve as the peak, with weight 0.
        const AnchorSample peak = p.peak.weight >= 0.0 ? p.peak : AnchorSample{0.0, meanH, meanS, meanV};
        double anchorH = peak.h, anchorS = peak.s, anchorV = peak.v;
        if (p.anchorWeightSum > 1e-12) {
            anchorH = std::fabs(p.anchorSumCos) > 1e-12 || std::fabs(p.anchorSumSin) > 1e-12
                          ? Wrap01(std::atan2(p.anchorSumSin, p.anchorSumCos) / kTwoPi)
                          : peak.h;
            anchorS = p.anchorSumSat / p.anchorWeightSum;
            anchorV = p.anchorSumVal / p.anchorWeightSum;
        }
        double exemplarH = anchorH, exemplarS = anchorS, exemplarV = anchorV;
        if (p.topCount > 0) {
            const int k = p.topCount;
            // The exemplar is the top sample closest to the anchor in a weighted hue, saturation
            // and value distance, with a small cost for distance from the middle rank. The middle
            // rank is 0 for fewer than 3 samples, else (k - 1) / 2, which is 2 for k = 6. On equal
            // cost the earlier rank wins.
            const int centre = k < 3 ? 0 : (k - 1) / 2;
            double bestCost = 0.0;
            for (int i = 0; i < k; ++i) {
                const AnchorSample& t = p.top[i];
                const double cost = 1.6 * HueDistance(t.h, anchorH) + 0.9 * std::fabs(t.s - anchorS) +
                                    1.1 * std::fabs(t.v - anchorV) + 0.012 * std::abs(i - centre);
                if (i == 0 || cost < bestCost) {
                    bestCost = cost;
                    exemplarH = t.h;
                    exemplarS = t.s;
                    exemplarV = t.v;
                }
            }
        }
        // Presence grows with total weight but only with the square root of the count. mix ramps
        // from presence 0.1 over a width of 0.62.
        const double presence = p.anchorWeightSum / std::sqrt(n);
        const double mix = Smooth((presence - 0.1) / 0.62);

        Bin bin;
        // A split bin copies its parent, so it carries the same rawIndex as the bin before it.
        bin.rawIndex = static_cast<int32_t>(result.bins.size());
        bin.meanH = meanH;
        bin.meanS = meanS;
        bin.meanV = meanV;
        bin.peakH = peak.h;
        bin.peakS = peak.s;
        bin.peakV = peak.v;
        bin.anchorH = anchorH;
        bin.anchorS = anchorS;
        bin.anchorV = anchorV;
        bin.exemplarH = exemplarH;
        bin.exemplarS = exemplarS;
        bin.exemplarV = exemplarV;
        bin.count = p.count;
        if (strictLogic) {
            bin.h = plainMeanHue;
            bin.s = meanS;
            bin.v = meanV;
        } else {
            // d is the shortest signed hue step from mean to anchor. Example: meanH 0.95 and
            // anchorH 0.05 give d = 0.1, so with mix 0.5 the hue moves to 1.0 before wrapping.
            double d = anchorH - meanH;
            d -= std::floor(d);
            if (d > 0.5) d -= 1.0;
            bin.h = Wrap01(meanH + mix * d);
            bin.s = (1.0 - mix) * meanS + mix * anchorS;
            bin.v = (1.0 - mix) * meanV + mix * anchorV;
            bin.salientOccurrence = p.anchorWeightSum / n;
            bin.anchorPresence = presence;
            bin.anchorMix = mix;
        }
        bin.brightnessGain = std::max(exemplarV - meanV, 0.0);
        bin.saturationGain = std::max(exemplarS - meanS, 0.0);
        bin.hueShift = HueDistance(exemplarH, meanH);
        bin.splitSignal = 0.35 * bin.saturationGain + 0.85 * bin.brightnessGain + 0.2 * bin.hueShift;
        bin.splitGateVGap = exemplarV - meanV;
        result.bins.push_back(bin);

        // A split needs enough presence, a strong enough split signal and an exemplar at least
        // 0.08 brighter than the mean. It copies the parent, so brightSplitTriggered is also true
        // on the split. The parent keeps its full count, so counts summed over bins can exceed
        // acceptedPixels.
        if (!strictLogic && presence >= 0.22 && bin.splitSignal >= 0.1 && exemplarV >= meanV + 0.08) {
            result.bins.back().brightSplitTriggered = true;
            Bin split = result.bins.back();
            split.h = exemplarH;
            split.s = std::max(exemplarS, anchorS);
            split.v = std::max(exemplarV, anchorV);
            // Example: n = 100, presence 0.5 and splitSignal 0.2 give f = 0.12 + 0.052 + 0.07 =
            // 0.242, so the split count is 24. A share that rounds to 0 becomes 1.
            const double a = 0.55 + 0.7 * presence + 0.45 * bin.brightnessGain;
            const double f = 0.12 + 0.26 * bin.splitSignal + 0.14 * presence;
            split.splitFraction = std::clamp(f, 0.1, 0.34);
            const double share = std::round(n * split.splitFraction);
            split.count = share == 0.0 ? 1u : static_cast<uint32_t>(share);
            split.salientOccurrence = std::clamp(a, 0.0, 1.0);
            result.bins.push_back(split);
        }
    }

    HueDebugLog("cluster dark_threshold=%.3f total_pixels=%d accepted_pixels=%llu bins=%zu non_empty_bins=%d avg_v=%.6f",
                darkThreshold, static_cast<int>(pixels), static_cast<unsigned long long>(result.acceptedPixels),
                result.bins.size(), result.nonEmptyBins, result.avgV);
    return result;
}

ClusterResult ClusterForPalette(const ImageView& image, const RunConfiguration& run, int32_t paletteSize) {
    ClusterResult first = ClusterImageColors(image, run.params, run.params.darkThreshold, run.strictLogic, run.flatten,
                                             run.gateMode, run.axisMode);
    const uint64_t pixels = static_cast<uint64_t>(std::max(image.width, 0)) * static_cast<uint64_t>(std::max(image.height, 0));
    // When acceptedPixels equals the pixel count, nothing was gated, so a second run could fill no
    // more cells.
    if (first.nonEmptyBins < paletteSize && first.acceptedPixels < pixels) {
        ClusterResult second =
            ClusterImageColors(image, run.params, 0.0, run.strictLogic, run.flatten, run.gateMode, run.axisMode);
        if (!second.bins.empty()) return second;
    }
    return first;
}

}  // namespace hue_reverse
