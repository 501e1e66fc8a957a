#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "palette_images.h"
#include "reverse/bin_values.h"
#include "reverse/clustering.h"

namespace hue_reverse {
namespace {

using hue_recovered::palette_test::ScopedTuning;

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

ClusterResult Cluster(const ImageView& image, const ExtractorParams& params, bool strict, double threshold = 0.0,
                      ClusterGateMode gate = ClusterGateMode::kValue) {
    return ClusterImageColors(image, params, threshold, strict, true, gate, ReverseClusterAxisMode::kHsv);
}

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
            noise = noise * 1664525u + 1013904223u;
            const int band = x * 6 / width;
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
    EXPECT_NEAR(result.avgV, (128 / 255.0 + 4.0) / 5.0, 1e-15);

    // The saturation gate turns greys away, whatever their value.
    const ClusterResult saturated = Cluster(pixels.View(), ExtractorParams{}, true, 0.1, ClusterGateMode::kSaturation);
    EXPECT_EQ(saturated.acceptedPixels, 3u);
    EXPECT_EQ(saturated.bins.size(), 2u);
    EXPECT_EQ(saturated.avgV, result.avgV);
}

TEST(ReverseClustering, StrictLogicUsesThePlainMeanHueAndNeverSplits) {
    // Hues 0.05 and 0.95 share the one cell: their plain mean is 0.5, their
    // circular mean 0.
    const Pixels pixels = Row({{255, 76, 0}, {255, 0, 76}});
    const ClusterResult strict = Cluster(pixels.View(), OneCell(), true);
    ASSERT_EQ(strict.bins.size(), 1u);
    const Bin& bin = strict.bins[0];
    EXPECT_NEAR(bin.h, 0.5, 1e-3);
    EXPECT_LT(HueDistance(bin.meanH, 0.0), 1e-9);
    EXPECT_EQ(bin.salientOccurrence, 0.0);
    EXPECT_EQ(bin.anchorPresence, 0.0);
    EXPECT_EQ(bin.anchorMix, 0.0);

    // A cell with a bright, colourful minority: split only without strict logic.
    Pixels mixed;
    for (int i = 0; i < 90; ++i) mixed.bytes.insert(mixed.bytes.end(), {120, 60, 60});
    for (int i = 0; i < 10; ++i) mixed.bytes.insert(mixed.bytes.end(), {255, 30, 30});
    mixed.width = 100;
    const ClusterResult strictMixed = Cluster(mixed.View(), OneCell(), true);
    ASSERT_EQ(strictMixed.bins.size(), 1u);
    EXPECT_FALSE(strictMixed.bins[0].brightSplitTriggered);
    EXPECT_GT(strictMixed.bins[0].brightnessGain, 0.3);  // still filled
    EXPECT_GT(strictMixed.bins[0].splitSignal, 0.1);
    EXPECT_NEAR(strictMixed.bins[0].splitGateVGap, strictMixed.bins[0].exemplarV - strictMixed.bins[0].meanV, 1e-15);

    const ClusterResult loose = Cluster(mixed.View(), OneCell(), false);
    ASSERT_EQ(loose.bins.size(), 2u);
    EXPECT_EQ(loose.nonEmptyBins, 1);
    const Bin& parent = loose.bins[0];
    const Bin& split = loose.bins[1];
    EXPECT_TRUE(parent.brightSplitTriggered);
    EXPECT_TRUE(split.brightSplitTriggered);
    EXPECT_EQ(parent.count, 100u);
    EXPECT_EQ(split.rawIndex, parent.rawIndex);
    EXPECT_EQ(split.v, 1.0);
    EXPECT_EQ(split.h, parent.exemplarH);
    EXPECT_GE(split.splitFraction, 0.1);
    EXPECT_LE(split.splitFraction, 0.34);
    EXPECT_EQ(split.count, static_cast<uint32_t>(std::round(100 * split.splitFraction)));
    EXPECT_EQ(parent.splitFraction, 0.0);

    // A share that rounds to 0 still counts one pixel.
    const ClusterResult pair = Cluster(Row({{60, 60, 60}, {100, 210, 210}}).View(), OneCell(), false);
    ASSERT_EQ(pair.bins.size(), 2u);
    EXPECT_LT(2 * pair.bins[1].splitFraction, 0.5);
    EXPECT_EQ(pair.bins[1].count, 1u);
}

TEST(ReverseClustering, PixelFormatsAndPaddedRowsGiveTheSameBins) {
    const Pixels rgb = Scene(40, 30);
    std::vector<uint8_t> bgr = rgb.bytes;
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    // Four-byte formats with five padding bytes at the end of every row.
    const int32_t stride4 = 40 * 4 + 5;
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
            EXPECT_EQ(std::memcmp(other.bins.data(), reference.bins.data(), sizeof(Bin) * other.bins.size()), 0)
                << view.pixelFormat;
            EXPECT_EQ(other.avgV, reference.avgV);
        }
    }
    // An unknown format reads black.
    const ImageView unknown{rgb.bytes.data(), 40, 30, 120, 9};
    EXPECT_EQ(Cluster(unknown, ExtractorParams{}, true, 0.3).acceptedPixels, 0u);
}

TEST(ReverseClustering, ASecondRunOnlyWhenTooFewCellsAndSomePixelsWereGated) {
    const Pixels pixels = Row({{20, 20, 20}, {200, 30, 30}, {30, 200, 30}});
    RunConfiguration run = ResolveRunConfiguration(ExtractorParams{}, [](const char*) { return nullptr; });
    // Two cells pass the 0.3 gate; a palette of 3 asks for more.
    ClusterResult result = ClusterForPalette(pixels.View(), run, 3);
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
    const ClusterResult none = Cluster(pixels.View(), empty, true);
    EXPECT_TRUE(none.bins.empty());
    EXPECT_EQ(none.acceptedPixels, 0u);
    EXPECT_NEAR(none.avgV, (200 + 10) / 510.0, 1e-15);

    ExtractorParams negative;
    negative.hueBins = -2;
    negative.saturationBins = -3;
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
    std::vector<Bin> strictBins = bins;
    CandidateBins strict;
    ASSERT_TRUE(PrepareCandidates(&strictBins, ExtractorParams{}, true, &strict));
    ASSERT_EQ(strict.candidates.size(), 2u);
    EXPECT_EQ(strict.candidates[1].occurrence, 0.002);
    for (const Bin& bin : strict.candidates) {
        EXPECT_EQ(bin.salientOccurrence, 0.0);
        EXPECT_EQ(bin.salientImportance, 0.0);
        EXPECT_EQ(bin.salientImportanceSatTerm, 0.0);
    }
    EXPECT_EQ(strict.ranking, (std::vector<int32_t>{0, 1}));

    CandidateBins loose;
    ASSERT_TRUE(PrepareCandidates(&bins, ExtractorParams{}, false, &loose));
    EXPECT_EQ(loose.candidates[0].salientOccurrence, 1.0);
    EXPECT_GT(loose.candidates[0].salientImportance, 0.0);

    std::vector<Bin> zero(2);
    CandidateBins unused;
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
    EXPECT_EQ(BlackBodyPenaltyAtXy({0.6, 0.3}, params, false), 1.0);
    EXPECT_EQ(BlackBodyPenaltyAtXy({0.6, 0.3}, params, true), 1.0);

    // The Robertson switch is its mere presence.
    std::vector<Bin> white(1);
    white[0].s = 0.05, white[0].v = 1.0, white[0].h = 0.1;
    ScopedTuning tuning("HUE_NATIVE_REVERSE_BBL_ROBERTSON", nullptr);
    std::vector<Bin> mccamy = white;
    CalcBinValues(&mccamy, params, false);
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
    EXPECT_EQ(ColorDifferenceScore(red, {}, params), 1.0);
    EXPECT_EQ(ColorDifferenceScore(red, {blue, red}, params), 0.0);
    EXPECT_EQ(ColorDifferenceScore(grey1, {grey2}, params), 0.0);  // greys never differ by hue
    const ColorDifferenceDebug first = ColorDifferenceDebugScore(red, {blue, red, red}, params);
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
    const std::vector<Rgb> colours = BinsToPaletteRgb(bins, params);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].r, colours[1].r);
    EXPECT_EQ(colours[0].g, colours[1].g);
    EXPECT_EQ(colours[0].b, colours[1].b);
    EXPECT_EQ(colours[0].weight, 1.0);
    EXPECT_EQ(colours[1].weight, std::pow(0.25, 0.4));

    Bin bin;
    bin.count = 7;
    bin.h = 0.5, bin.s = 1.0, bin.v = 1.0;
    bin.occurrence = 0.5;
    testing::internal::CaptureStderr();
    LogBinSummary("base", 3, bin);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("[HueExtractor] base bin[3] count=7 occ=0.500000 occ_w=0.000000 ", 0), 0u) << line;
    EXPECT_NE(line.find(" hsv=(180.0, 1.000, 1.000) rgb=(0.000, 1.000, 1.000) warp_xy=("), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 11), "in_gamut=1\n") << line;
}

}  // namespace
}  // namespace hue_reverse
