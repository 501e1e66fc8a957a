/*
 * Tests ClusterImageColors, which sorts an image's pixels into a grid of HSV cells and turns each
 * non-empty cell into a Bin, along with the later steps that rank bins and turn them into palette
 * colours. Small hand-made rows check cell order, means and bright splits. Scene and a random
 * image check that pixel formats, padded rows and the table of recent colours change nothing in
 * the result. ReferenceBins restates the pass directly from per-pixel sums, and ExpectSameBins
 * compares its bins with the real ones bit for bit. The remaining tests cover PrepareCandidates,
 * CalcBinValues, black-body penalties, colour-difference scores, BinsToPaletteRgb and
 * LogBinSummary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "palette_images.h"
#include "reverse/bin_values.h"
#include "reverse/clustering.h"
#include "reverse/color_conversions.h"

namespace hue_reverse {
namespace reverse_bins_test {

using hue_recovered::palette_test::ScopedTuning;

// height defaults to 1 so that Row can grow a one-row image through width alone. View assumes
// tightly packed three-byte rows, and the format says how those bytes are read.
struct Pixels {
    int32_t width = 0;
    int32_t height = 1;
    std::vector<uint8_t> bytes;

    ImageView View(uint32_t format = kRgb24) const {
        return {bytes.data(), width, height, width * 3, format};
    }
};

Pixels Row(std::initializer_list<std::array<int, 3>> colours) {
    Pixels p;
    for (const auto& c : colours) {
        p.bytes.insert(p.bytes.end(), {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])});
        ++p.width;
    }
    return p;
}

// Fixes the ClusterImageColors arguments that no test here varies, including the HSV axis mode. A
// threshold of 0 with the value gate turns no pixel away.
ClusterResult Cluster(const ImageView& image, const ExtractorParams& params, bool strict, double threshold = 0.0,
                      ClusterGateMode gate = ClusterGateMode::kValue) {
    return ClusterImageColors(image, params, threshold, strict, true, gate, ReverseClusterAxisMode::kHsv);
}

// A 1 × 1 × 1 grid, so every accepted pixel lands in the same cell.
ExtractorParams OneCell() {
    ExtractorParams p;
    p.hueBins = p.saturationBins = p.valueBins = 1;
    return p;
}

// A generated scene: bands of colour with a gradient in value and a little
// deterministic noise.
Pixels Scene(int width, int height) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.bytes.resize(static_cast<size_t>(width) * height * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // noise is a linear congruential sequence whose top four bits give an offset from -8
            // to 7. band = x × 6 / width picks one of six base colours from left to right. shade
            // rises from 60 on the first row to 250 on the last; for example, base 255 at shade 60
            // gives 60.
            noise = noise * 1664525u + 1013904223u;
            const int band = x * 6 / width;
            // The max keeps a one-row image from dividing by zero.
            const int shade = 60 + 190 * y / std::max(height - 1, 1);
            const int n = static_cast<int>(noise >> 28) - 8;
            const int base[6][3] = {{255, 40, 30}, {250, 170, 20}, {40, 200, 60}, {30, 90, 240}, {200, 60, 220}, {180, 180, 170}};
            uint8_t* px = &p.bytes[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::clamp(base[band][c] * shade / 255 + n, 0, 255));
        }
    }
    return p;
}

TEST(ReverseClustering, PixelsFallIntoTheirCellsInCellOrder) {
    // Grey, white, pure red (hue 0) and a red of hue 0.9987.
    const Pixels pixels = Row({{128, 128, 128}, {255, 255, 255}, {255, 0, 0}, {255, 0, 2}, {255, 0, 2}});
    const ClusterResult result = Cluster(pixels.View(), ExtractorParams{}, true);
    // Five pixels give four cells because the two near-reds share one. The indices in the comment
    // below fit a default grid of 64 hues, 10 saturations and 4 values; for example, h = 1 -
    // 2/1530 ≈ 0.9987 gives floor(64h) = 63.
    ASSERT_EQ(result.bins.size(), 4u);
    EXPECT_EQ(result.nonEmptyBins, 4);
    EXPECT_EQ(result.acceptedPixels, 5u);
    // Cell order (value, then saturation, then hue): grey (v 2, s 0, h 0),
    // white (v 3, s 0, h 0), red (v 3, s 9, h 0), near-red (v 3, s 9, h 63).
    EXPECT_EQ(result.bins[0].v, 128 / 255.0);
    EXPECT_EQ(result.bins[1].v, 1.0);
    EXPECT_EQ(result.bins[1].s, 0.0);
    EXPECT_EQ(result.bins[2].h, 0.0);
    EXPECT_EQ(result.bins[3].count, 2u);
    EXPECT_NEAR(result.bins[3].h, 1.0 - 2.0 / 1530.0, 1e-15);
    for (size_t i = 0; i < result.bins.size(); ++i) EXPECT_EQ(result.bins[i].rawIndex, static_cast<int32_t>(i));
    // Four of the five pixels have value 1, so avgV = (128/255 + 4) / 5.
    EXPECT_NEAR(result.avgV, (128 / 255.0 + 4.0) / 5.0, 1e-15);

    // The saturation gate turns greys away, whatever their value.
    const ClusterResult saturated = Cluster(pixels.View(), ExtractorParams{}, true, 0.1, ClusterGateMode::kSaturation);
    // Grey and white have saturation 0 and are turned away, which leaves the three reds in two
    // cells. avgV does not change, so it is taken over every pixel and not only the accepted ones.
    EXPECT_EQ(saturated.acceptedPixels, 3u);
    EXPECT_EQ(saturated.bins.size(), 2u);
    EXPECT_EQ(saturated.avgV, result.avgV);
}

TEST(ReverseClustering, StrictLogicUsesThePlainMeanHueAndNeverSplits) {
    // Hues 0.05 and 0.95 share the one cell: their plain mean is 0.5, their
    // circular mean 0.
    const Pixels pixels = Row({{255, 76, 0}, {255, 0, 76}});
    // (255, 76, 0) has hue 76/255/6 ≈ 0.0497, and (255, 0, 76) has hue ≈ 0.9503.
    const ClusterResult strict = Cluster(pixels.View(), OneCell(), true);
    ASSERT_EQ(strict.bins.size(), 1u);
    const Bin& bin = strict.bins[0];
    EXPECT_NEAR(bin.h, 0.5, 1e-3);
    EXPECT_LT(HueDistance(bin.meanH, 0.0), 1e-9);
    // Strict logic leaves the salient and anchor fields at zero.
    EXPECT_EQ(bin.salientOccurrence, 0.0);
    EXPECT_EQ(bin.anchorPresence, 0.0);
    EXPECT_EQ(bin.anchorMix, 0.0);

    // A cell with a bright, colourful minority: split only without strict logic.
    Pixels mixed;
    // 90 pixels at value 120/255 ≈ 0.47 and 10 at value 1 give meanV ≈ (90 × 0.4706 + 10) / 100 ≈
    // 0.52. In the reference weighting the dark pixels weigh 0, since both their Oklab L (about
    // 0.43) and their value fall below the brightness ramps. So the top list holds only bright
    // pixels, the exemplar has value 1, and brightnessGain is about 0.48.
    for (int i = 0; i < 90; ++i) mixed.bytes.insert(mixed.bytes.end(), {120, 60, 60});
    for (int i = 0; i < 10; ++i) mixed.bytes.insert(mixed.bytes.end(), {255, 30, 30});
    mixed.width = 100;
    const ClusterResult strictMixed = Cluster(mixed.View(), OneCell(), true);
    ASSERT_EQ(strictMixed.bins.size(), 1u);
    EXPECT_FALSE(strictMixed.bins[0].brightSplitTriggered);
    EXPECT_GT(strictMixed.bins[0].brightnessGain, 0.3);  // still filled
    EXPECT_GT(strictMixed.bins[0].splitSignal, 0.1);
    // Even under strict logic, the gate gap is recorded as exemplarV - meanV, although no split
    // follows.
    EXPECT_NEAR(strictMixed.bins[0].splitGateVGap, strictMixed.bins[0].exemplarV - strictMixed.bins[0].meanV, 1e-15);

    const ClusterResult loose = Cluster(mixed.View(), OneCell(), false);
    ASSERT_EQ(loose.bins.size(), 2u);
    // The split adds a bin but no cell, so nonEmptyBins stays at 1 and the split keeps its
    // parent's rawIndex.
    EXPECT_EQ(loose.nonEmptyBins, 1);
    const Bin& parent = loose.bins[0];
    const Bin& split = loose.bins[1];
    EXPECT_TRUE(parent.brightSplitTriggered);
    EXPECT_TRUE(split.brightSplitTriggered);
    EXPECT_EQ(parent.count, 100u);
    EXPECT_EQ(split.rawIndex, parent.rawIndex);
    EXPECT_EQ(split.v, 1.0);
    EXPECT_EQ(split.h, parent.exemplarH);
    // 0.1 and 0.34 are the clamp bounds on splitFraction, as in ReferenceBins.
    EXPECT_GE(split.splitFraction, 0.1);
    EXPECT_LE(split.splitFraction, 0.34);
    EXPECT_EQ(split.count, static_cast<uint32_t>(std::round(100 * split.splitFraction)));
    EXPECT_EQ(parent.splitFraction, 0.0);

    // A share that rounds to 0 still counts one pixel.
    const ClusterResult pair = Cluster(Row({{60, 60, 60}, {100, 210, 210}}).View(), OneCell(), false);
    ASSERT_EQ(pair.bins.size(), 2u);
    // With two pixels, a fraction under 0.25 makes 2 × fraction round to 0, so the count is raised
    // to 1.
    EXPECT_LT(2 * pair.bins[1].splitFraction, 0.5);
    EXPECT_EQ(pair.bins[1].count, 1u);
}

TEST(ReverseClustering, PixelFormatsAndPaddedRowsGiveTheSameBins) {
    const Pixels rgb = Scene(40, 30);
    std::vector<uint8_t> bgr = rgb.bytes;
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    // Four-byte formats with five padding bytes at the end of every row.
    const int32_t stride4 = 40 * 4 + 5;
    // The padding is filled with 0xEE, and alpha is x in RGBA and 7 in BGRA, so neither the
    // padding nor the alpha may change the bins.
    std::vector<uint8_t> rgba(static_cast<size_t>(stride4) * 30, 0xEE);
    std::vector<uint8_t> bgra = rgba;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint8_t* s = &rgb.bytes[(static_cast<size_t>(y) * 40 + x) * 3];
            uint8_t* a = &rgba[static_cast<size_t>(y) * stride4 + x * 4];
            uint8_t* b = &bgra[static_cast<size_t>(y) * stride4 + x * 4];
            a[0] = s[0], a[1] = s[1], a[2] = s[2], a[3] = static_cast<uint8_t>(x);
            b[0] = s[2], b[1] = s[1], b[2] = s[0], b[3] = 7;
        }
    }
    const ImageView views[] = {{bgr.data(), 40, 30, 120, kBgr24},
                               {rgba.data(), 40, 30, stride4, kRgba32},
                               {bgra.data(), 40, 30, stride4, kBgra32}};
    for (bool strict : {true, false}) {
        const ClusterResult reference = Cluster(rgb.View(), ExtractorParams{}, strict, 0.3);
        ASSERT_FALSE(reference.bins.empty());
        for (const ImageView& view : views) {
            const ClusterResult other = Cluster(view, ExtractorParams{}, strict, 0.3);
            ASSERT_EQ(other.bins.size(), reference.bins.size()) << view.pixelFormat;
            // memcmp over whole Bin arrays demands the same bytes from every format, not merely
            // close values.
            EXPECT_EQ(std::memcmp(other.bins.data(), reference.bins.data(), sizeof(Bin) * other.bins.size()), 0)
                << view.pixelFormat;
            EXPECT_EQ(other.avgV, reference.avgV);
        }
    }
    // An unknown format reads black.
    const ImageView unknown{rgb.bytes.data(), 40, 30, 120, 9};
    // Read as black, every pixel falls under the 0.3 gate.
    EXPECT_EQ(Cluster(unknown, ExtractorParams{}, true, 0.3).acceptedPixels, 0u);
}

// The clustering pass written straight from its definition: every pixel's
// hue, weight and sums computed afresh, no table of recent colours.
std::vector<Bin> ReferenceBins(const Pixels& image, const ExtractorParams& params, double threshold, bool strict) {
    constexpr double kTwoPi = 6.283185307179586;
    // smooth is a cubic smoothstep clamped to the range 0..1.
    const auto smooth = [](double x) {
        const double t = std::clamp(x, 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    const auto wrap = [](double x) { return x - std::floor(x); };
    struct Sample {
        // w starts at -1 so that the first real sample, whose weight is never negative, replaces
        // the empty peak.
        double w = -1.0, h = 0.0, s = 0.0, v = 0.0;
    };
    struct Cell {
        double sumHue = 0, sumCos = 0, sumSin = 0, sumSat = 0, sumVal = 0;
        double aCos = 0, aSin = 0, aSat = 0, aVal = 0, aW = 0;
        Sample peak;
        std::vector<Sample> top;
        uint32_t count = 0;
    };
    const int H = params.hueBins, S = params.saturationBins, V = params.valueBins;
    std::vector<Cell> cells(static_cast<size_t>(H) * S * V);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* px = &image.bytes[(static_cast<size_t>(y) * image.width + x) * 3];
            const int r = px[0], g = px[1], b = px[2];
            const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
            const double v = mx / 255.0;
            double h = 0.0, s = 0.0;
            if (mx != mn) {
                const double d = mx - mn;
                s = d / mx;
                // Standard HSV hue in turns. A negative hue with red as the maximum wraps by
                // adding 1; for example, (255, 0, 2) gives 1 - 2/1530.
                h = r >= g && r >= b ? (g - b) / d / 6.0 : g >= b ? ((b - r) / d + 2.0) / 6.0 : ((r - g) / d + 4.0) / 6.0;
                if (h < 0.0) h += 1.0;
            }
            // The value gate comes after h and s, so a gated pixel is skipped whole and touches no
            // cell.
            if (v < threshold) continue;
            const Oklab lab = RgbToOklab({r / 255.0, g / 255.0, b / 255.0, 0.0});
            const double chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
            const double brightness = 0.58 * smooth((lab.L - 0.56) / std::max(0.92 - 0.56, 1e-12)) +
                                      (1.0 - 0.58) * smooth((v - 0.58) / 0.38);
            // Weight = (0.28 + 0.72 × colourfulness) × brightness^1.65, where colourfulness is the
            // larger of the chroma ramp and the saturation ramp. For example, white has
            // colourfulness 0 and brightness 1, so w = 0.28, while black has brightness 0 and
            // weighs 0.
            const double w = (0.28 + 0.72 * std::max(smooth((chroma - 0.045) / (0.2 - 0.045)),
                                                     smooth((s - 0.18) / (0.82 - 0.18)))) *
                             std::pow(brightness, 1.65);
            // The min puts an h, s or v of exactly 1 into the last index.
            const int hi = std::min(H - 1, static_cast<int>(H * h));
            const int si = std::min(S - 1, static_cast<int>(S * s));
            const int vi = std::min(V - 1, static_cast<int>(V * v));
            // Cells are laid out value first, then saturation, then hue, which fixes the order in
            // which bins come out.
            Cell& c = cells[(static_cast<size_t>(vi) * S + si) * H + hi];
            const double cosH = std::cos(kTwoPi * h), sinH = std::sin(kTwoPi * h);
            c.sumHue += h, c.sumCos += cosH, c.sumSin += sinH, c.sumSat += s, c.sumVal += v;
            c.aCos += w * cosH, c.aSin += w * sinH, c.aSat += w * s, c.aVal += w * v, c.aW += w;
            // top stays sorted by weight, heaviest first, and is capped at six. A new sample goes
            // after any sample of equal weight, so earlier pixels win ties.
            auto at = std::find_if(c.top.begin(), c.top.end(), [&](const Sample& t) { return t.w < w; });
            c.top.insert(at, Sample{w, h, s, v});
            if (c.top.size() > 6) c.top.pop_back();
            // The strict > keeps the first pixel of the largest weight as the peak.
            if (w > c.peak.w) c.peak = {w, h, s, v};
            ++c.count;
        }
    }
    std::vector<Bin> bins;
    for (const Cell& c : cells) {
        if (c.count == 0) continue;
        const double n = c.count;
        Bin bin;
        // rawIndex counts the bins pushed so far, split bins included.
        bin.rawIndex = static_cast<int32_t>(bins.size());
        // A circular mean from the summed unit vectors. When the vectors cancel, as with equal
        // counts of hues 0 and 0.5, the peak hue is used instead.
        bin.meanH = std::fabs(c.sumCos) > 1e-12 || std::fabs(c.sumSin) > 1e-12 ? wrap(std::atan2(c.sumSin, c.sumCos) / kTwoPi)
                                                                               : c.peak.h;
        bin.meanS = c.sumSat / n;
        bin.meanV = c.sumVal / n;
        bin.peakH = c.peak.h, bin.peakS = c.peak.s, bin.peakV = c.peak.v;
        // Anchor values start at the peak and become weight-averaged values whenever the total
        // weight is positive.
        bin.anchorH = c.peak.h, bin.anchorS = c.peak.s, bin.anchorV = c.peak.v;
        if (c.aW > 1e-12) {
            bin.anchorH = std::fabs(c.aCos) > 1e-12 || std::fabs(c.aSin) > 1e-12 ? wrap(std::atan2(c.aSin, c.aCos) / kTwoPi)
                                                                               : c.peak.h;
            bin.anchorS = c.aSat / c.aW;
            bin.anchorV = c.aVal / c.aW;
        }
        const int k = static_cast<int>(c.top.size());
        // centre is the middle rank of the top list: 2 for six samples, 0 for fewer than three.
        // The 0.012-per-rank term nudges the exemplar towards it, and the strict < keeps the
        // earlier sample on ties.
        const int centre = k < 3 ? 0 : (k - 1) / 2;
        double best = INFINITY;
        for (int i = 0; i < k; ++i) {
            const Sample& t = c.top[i];
            const double cost = 1.6 * HueDistance(t.h, bin.anchorH) + 0.9 * std::fabs(t.s - bin.anchorS) +
                                1.1 * std::fabs(t.v - bin.anchorV) + 0.012 * std::abs(i - centre);
            if (cost < best) best = cost, bin.exemplarH = t.h, bin.exemplarS = t.s, bin.exemplarV = t.v;
        }
        bin.count = c.count;
        // presence grows with the total weight but only with the square root of the count; for
        // example, 100 pixels of weight 0.28 give 28 / 10 = 2.8.
        const double presence = c.aW / std::sqrt(n);
        const double mix = smooth((presence - 0.1) / 0.62);
        if (strict) {
            bin.h = c.sumHue / n, bin.s = bin.meanS, bin.v = bin.meanV;
        } else {
            // Loose logic moves meanH towards anchorH along the shorter arc, with d wrapped into
            // (-0.5, 0.5]. For example, anchor 0.95 with mean 0.05 gives d = -0.1.
            double d = wrap(bin.anchorH - bin.meanH);
            if (d > 0.5) d -= 1.0;
            bin.h = wrap(bin.meanH + mix * d);
            bin.s = (1.0 - mix) * bin.meanS + mix * bin.anchorS;
            bin.v = (1.0 - mix) * bin.meanV + mix * bin.anchorV;
            bin.salientOccurrence = c.aW / n;
            bin.anchorPresence = presence;
            bin.anchorMix = mix;
        }
        bin.brightnessGain = std::max(bin.exemplarV - bin.meanV, 0.0);
        bin.saturationGain = std::max(bin.exemplarS - bin.meanS, 0.0);
        bin.hueShift = HueDistance(bin.exemplarH, bin.meanH);
        bin.splitSignal = 0.35 * bin.saturationGain + 0.85 * bin.brightnessGain + 0.2 * bin.hueShift;
        bin.splitGateVGap = bin.exemplarV - bin.meanV;
        bins.push_back(bin);
        // A split needs loose logic, a presence of at least 0.22, a splitSignal of at least 0.1
        // and an exemplar at least 0.08 brighter than the mean. The parent is flagged before it is
        // copied, so both bins carry the flag.
        if (!strict && presence >= 0.22 && bin.splitSignal >= 0.1 && bin.exemplarV >= bin.meanV + 0.08) {
            bins.back().brightSplitTriggered = true;
            Bin split = bins.back();
            split.h = bin.exemplarH;
            split.s = std::max(bin.exemplarS, bin.anchorS);
            split.v = std::max(bin.exemplarV, bin.anchorV);
            split.splitFraction = std::clamp(0.12 + 0.26 * bin.splitSignal + 0.14 * presence, 0.1, 0.34);
            const double share = std::round(n * split.splitFraction);
            split.count = share == 0.0 ? 1u : static_cast<uint32_t>(share);
            split.salientOccurrence = std::clamp(0.55 + 0.7 * presence + 0.45 * bin.brightnessGain, 0.0, 1.0);
            bins.push_back(split);
        }
    }
    return bins;
}

// Compares 24 double fields bit for bit and stops at the first mismatch, reporting its bin and
// field index (f follows the order of the fa list). It then compares count, rawIndex and the split
// flag.
void ExpectSameBins(const std::vector<Bin>& actual, const std::vector<Bin>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        const Bin& a = actual[i];
        const Bin& e = expected[i];
        const double fa[] = {a.h, a.s, a.v, a.meanH, a.meanS, a.meanV, a.peakH, a.peakS, a.peakV, a.anchorH, a.anchorS,
                             a.anchorV, a.exemplarH, a.exemplarS, a.exemplarV, a.salientOccurrence, a.anchorPresence,
                             a.anchorMix, a.brightnessGain, a.saturationGain, a.hueShift, a.splitSignal,
                             a.splitFraction, a.splitGateVGap};
        const double fe[] = {e.h, e.s, e.v, e.meanH, e.meanS, e.meanV, e.peakH, e.peakS, e.peakV, e.anchorH, e.anchorS,
                             e.anchorV, e.exemplarH, e.exemplarS, e.exemplarV, e.salientOccurrence, e.anchorPresence,
                             e.anchorMix, e.brightnessGain, e.saturationGain, e.hueShift, e.splitSignal,
                             e.splitFraction, e.splitGateVGap};
        for (size_t f = 0; f < std::size(fa); ++f) {
            // Bit for bit: the same numbers, not merely close ones.
            ASSERT_EQ(std::memcmp(&fa[f], &fe[f], sizeof(double)), 0) << "bin " << i << " field " << f << ": " << fa[f]
                                                                      << " vs " << fe[f];
        }
        EXPECT_EQ(a.count, e.count) << i;
        EXPECT_EQ(a.rawIndex, e.rawIndex) << i;
        EXPECT_EQ(a.brightSplitTriggered, e.brightSplitTriggered) << i;
    }
}

// More distinct colours than the table of recent colours holds, in an order
// that both repeats recent colours and evicts them.
TEST(ReverseClustering, TheTableOfRecentColoursGivesTheBinsOfADirectPass) {
    Pixels image;
    image.width = 400;
    image.height = 300;
    image.bytes.resize(static_cast<size_t>(image.width) * image.height * 3);
    // next is a linear congruential generator with a fixed seed. After the first 65 pixels, a
    // pixel copies one of the previous 64 pixels whenever roll % 3 is not 0; otherwise it draws a
    // fresh 24-bit colour.
    uint32_t seed = 2024;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i) {
        uint8_t* px = &image.bytes[i * 3];
        const uint32_t roll = next();
        if (i > 64 && roll % 3 != 0) {
            std::memcpy(px, &image.bytes[(i - 1 - (roll >> 8) % 64) * 3], 3);
        } else {
            const uint32_t colour = next() >> 8;
            px[0] = colour & 0xFF, px[1] = (colour >> 8) & 0xFF, px[2] = colour >> 16;
        }
    }
    for (bool strict : {true, false}) {
        for (double threshold : {0.0, 0.3}) {
            SCOPED_TRACE(testing::Message() << "strict " << strict << " threshold " << threshold);
            ExpectSameBins(Cluster(image.View(), ExtractorParams{}, strict, threshold).bins,
                           ReferenceBins(image, ExtractorParams{}, threshold, strict));
        }
    }
    // A scene of few colours: mostly repeats.
    const Pixels scene = Scene(320, 240);
    ExpectSameBins(Cluster(scene.View(), ExtractorParams{}, false, 0.3).bins, ReferenceBins(scene, ExtractorParams{}, 0.3, false));
}

TEST(ReverseClustering, ASecondRunOnlyWhenTooFewCellsAndSomePixelsWereGated) {
    const Pixels pixels = Row({{20, 20, 20}, {200, 30, 30}, {30, 200, 30}});
    // The lookup callback answers nullptr for every name it is given.
    RunConfiguration run = ResolveRunConfiguration(ExtractorParams{}, [](const char*) { return nullptr; });
    // Two cells pass the 0.3 gate; a palette of 3 asks for more.
    ClusterResult result = ClusterForPalette(pixels.View(), run, 3);
    // The dark grey (20/255 ≈ 0.08) fails the gate, so a palette of 3 triggers a second run that
    // accepts all three pixels into three cells. A palette of 2 is satisfied by the first run.
    EXPECT_EQ(result.acceptedPixels, 3u);
    EXPECT_EQ(result.nonEmptyBins, 3);
    result = ClusterForPalette(pixels.View(), run, 2);
    EXPECT_EQ(result.acceptedPixels, 2u);
    // Every pixel passed: no second run even for a large palette.
    const Pixels bright = Row({{200, 30, 30}, {30, 200, 30}});
    EXPECT_EQ(ClusterForPalette(bright.View(), run, 8).acceptedPixels, 2u);
}

TEST(ReverseClustering, GridSizes) {
    const Pixels pixels = Row({{200, 30, 30}, {10, 10, 10}});
    ExtractorParams empty;
    empty.valueBins = 0;
    // With no value bins there are no cells, so nothing is accepted. avgV is still the mean of
    // 200/255 and 10/255.
    const ClusterResult none = Cluster(pixels.View(), empty, true);
    EXPECT_TRUE(none.bins.empty());
    EXPECT_EQ(none.acceptedPixels, 0u);
    EXPECT_NEAR(none.avgV, (200 + 10) / 510.0, 1e-15);

    ExtractorParams negative;
    negative.hueBins = -2;
    negative.saturationBins = -3;
    // Negative counts, and a 2000 × 2000 × 2000 grid of 8 × 10^9 cells, throw std::length_error
    // instead of producing bins.
    EXPECT_THROW(Cluster(pixels.View(), negative, true), std::length_error);
    ExtractorParams huge;
    huge.hueBins = huge.saturationBins = huge.valueBins = 2000;
    EXPECT_THROW(Cluster(pixels.View(), huge, true), std::length_error);
}

TEST(ReverseBinValues, CandidatesOccurrenceAndTheStrictSalientFields) {
    std::vector<Bin> bins(3);
    bins[0].count = 1000;
    bins[0].h = 0.0, bins[0].s = 0.9, bins[0].v = 0.9;
    bins[1].count = 2;  // occurrence exactly 0.002
    bins[1].h = 0.6, bins[1].s = 0.8, bins[1].v = 0.7;
    bins[2].count = 1;
    for (Bin& bin : bins) {
        bin.salientOccurrence = 1.7;
        bin.peakS = 0.5;
        bin.peakV = 0.5;
    }
    // PrepareCandidates takes the bins by pointer, so each call gets its own copy.
    std::vector<Bin> strictBins = bins;
    CandidateBins strict;
    ASSERT_TRUE(PrepareCandidates(&strictBins, ExtractorParams{}, true, &strict));
    // Three bins give two candidates: bins[1], at occurrence 0.002, is kept, while bins[2], a
    // single pixel, is not.
    ASSERT_EQ(strict.candidates.size(), 2u);
    EXPECT_EQ(strict.candidates[1].occurrence, 0.002);
    for (const Bin& bin : strict.candidates) {
        // Strict logic zeroes the salient fields, even though every bin came in with 1.7.
        EXPECT_EQ(bin.salientOccurrence, 0.0);
        EXPECT_EQ(bin.salientImportance, 0.0);
        EXPECT_EQ(bin.salientImportanceSatTerm, 0.0);
    }
    EXPECT_EQ(strict.ranking, (std::vector<int32_t>{0, 1}));

    CandidateBins loose;
    ASSERT_TRUE(PrepareCandidates(&bins, ExtractorParams{}, false, &loose));
    // Without strict logic, the 1.7 comes back as 1.0.
    EXPECT_EQ(loose.candidates[0].salientOccurrence, 1.0);
    EXPECT_GT(loose.candidates[0].salientImportance, 0.0);

    std::vector<Bin> zero(2);
    CandidateBins unused;
    // A list whose bins have no pixels, or an empty list, gives false.
    EXPECT_FALSE(PrepareCandidates(&zero, ExtractorParams{}, true, &unused));
    std::vector<Bin> nothing;
    EXPECT_FALSE(PrepareCandidates(&nothing, ExtractorParams{}, true, &unused));
}

TEST(ReverseBinValues, BlackBinsLuvAndImportance) {
    std::vector<Bin> bins(2);
    bins[1].h = 1.0 / 3, bins[1].s = 1.0, bins[1].v = 1.0;
    CalcBinValues(&bins, ExtractorParams{}, false);
    EXPECT_EQ(bins[0].lstar, 0.0);
    EXPECT_EQ(bins[0].chroma, 0.0);
    EXPECT_EQ(bins[0].lchHue, 0.0);
    EXPECT_EQ(bins[0].importanceValueTerm, 0.0001);
    EXPECT_EQ(bins[0].importanceSatTerm, 0.001);
    EXPECT_EQ(bins[0].importance, ColorImportance(bins[0], ExtractorParams{}));
    // Pure sRGB green: L* 87.74, CIELUV chroma 135.8, hue about 127.7 degrees.
    EXPECT_NEAR(bins[1].lstar, 87.735, 1e-3);
    EXPECT_NEAR(bins[1].chroma, 135.78, 0.05);
    // lchHue is in turns, so it is multiplied by 360 to get degrees.
    EXPECT_NEAR(bins[1].lchHue * 360, 127.72, 0.05);
    EXPECT_EQ(bins[1].penalty, 1.0);
}

TEST(ReverseBinValues, BlackBodyPenalty) {
    const ExtractorParams params;
    // McCamy's 0/0 point takes the largest penalty instead of NaN.
    EXPECT_EQ(BlackBodyPenaltyAtXy({0.332, 0.1858}, params, false), 1.0);
    // On the Planckian point of its own temperature: the smallest.
    const double x = 0.3135, y = 0.3237;
    EXPECT_LT(BlackBodyPenaltyAtXy({x, y}, params, false), 0.12);
    // A saturated red far from the locus takes the full penalty whatever the last argument.
    EXPECT_EQ(BlackBodyPenaltyAtXy({0.6, 0.3}, params, false), 1.0);
    EXPECT_EQ(BlackBodyPenaltyAtXy({0.6, 0.3}, params, true), 1.0);

    // The Robertson switch is its mere presence.
    std::vector<Bin> white(1);
    white[0].s = 0.05, white[0].v = 1.0, white[0].h = 0.1;
    // Starting without the switch gives the McCamy baseline.
    ScopedTuning tuning("HUE_NATIVE_REVERSE_BBL_ROBERTSON", nullptr);
    std::vector<Bin> mccamy = white;
    CalcBinValues(&mccamy, params, false);
    // Even an empty value and "0" turn the switch on, and the result then equals BlackBodyPenalty
    // with true as its last argument.
    for (const char* value : {"", "0"}) {
        tuning.Set("HUE_NATIVE_REVERSE_BBL_ROBERTSON", value);
        std::vector<Bin> robertson = white;
        CalcBinValues(&robertson, params, false);
        EXPECT_EQ(robertson[0].penalty, BlackBodyPenalty(0.1, 0.05, 1.0, params, true)) << value;
        EXPECT_NE(robertson[0].penalty, mccamy[0].penalty) << value;
    }
}

TEST(ReverseBinValues, ColourDifferenceToThePickedBins) {
    const ExtractorParams params;
    Bin red;
    red.h = 0.0, red.s = 0.8, red.v = 0.9;
    Bin blue = red;
    blue.h = 2.0 / 3;
    Bin grey1;
    grey1.h = 0.1, grey1.v = 0.5;
    Bin grey2 = grey1;
    grey2.h = 0.7;
    // With nothing picked the score is 1, and an exact match among the picks gives 0.
    EXPECT_EQ(ColorDifferenceScore(red, {}, params), 1.0);
    EXPECT_EQ(ColorDifferenceScore(red, {blue, red}, params), 0.0);
    EXPECT_EQ(ColorDifferenceScore(grey1, {grey2}, params), 0.0);  // greys never differ by hue
    const ColorDifferenceDebug first = ColorDifferenceDebugScore(red, {blue, red, red}, params);
    // Red matches picks 1 and 2, and the first match is the one reported.
    EXPECT_EQ(first.closestPickIndex, 1);
    EXPECT_EQ(first.dupFactor, 1.0);
    const ColorDifferenceDebug none = ColorDifferenceDebugScore(red, {}, params);
    EXPECT_EQ(none.closestPickIndex, -1);
    EXPECT_EQ(none.diff, 1.0);
    // Red against blue: hue distance 1/3, term min(2/3 * 3, 1)^2 = 1.
    const ColorDifferenceDebug far = ColorDifferenceDebugScore(red, {blue}, params);
    EXPECT_NEAR(far.hueDistance, 1.0 / 3, 1e-15);
    EXPECT_EQ(far.hueTerm, 1.0);
    EXPECT_NEAR(far.diff, 0.8, 1e-15);
}

TEST(ReverseBinValues, PaletteColoursAndTheSummaryLine) {
    const ExtractorParams params;
    EXPECT_TRUE(BinsToPaletteRgb({}, params).empty());
    std::vector<Bin> bins(2);
    bins[0].h = 1.0, bins[0].s = 0.5, bins[0].v = 0.8, bins[0].occurrence = 1.0;
    bins[1] = bins[0];
    bins[1].h = 0.0;
    bins[1].occurrence = 0.25;
    // Hues 1.0 and 0.0 give the same colour, so hue wraps at 1.
    const std::vector<Rgb> colours = BinsToPaletteRgb(bins, params);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].r, colours[1].r);
    EXPECT_EQ(colours[0].g, colours[1].g);
    EXPECT_EQ(colours[0].b, colours[1].b);
    EXPECT_EQ(colours[0].weight, 1.0);
    // Weight is occurrence^0.4: 1 stays 1, and 0.25 becomes about 0.574.
    EXPECT_EQ(colours[1].weight, std::pow(0.25, 0.4));

    Bin bin;
    bin.count = 7;
    bin.h = 0.5, bin.s = 1.0, bin.v = 1.0;
    bin.occurrence = 0.5;
    // The summary is written to stderr as one line, which is captured here. Hue 0.5 prints as
    // 180.0 degrees and converts to cyan (0, 1, 1).
    testing::internal::CaptureStderr();
    LogBinSummary("base", 3, bin);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("[HueExtractor] base bin[3] count=7 occ=0.500000 occ_w=0.000000 ", 0), 0u) << line;
    EXPECT_NE(line.find(" hsv=(180.0, 1.000, 1.000) rgb=(0.000, 1.000, 1.000) warp_xy=("), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 11), "in_gamut=1\n") << line;
}

}  // namespace reverse_bins_test
}  // namespace hue_reverse
