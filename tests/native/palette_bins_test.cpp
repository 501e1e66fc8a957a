/*
 * Tests for building palette histogram bins. Each test builds bins from small synthetic images
 * through BuildBins or BuildBinsWithWorkers and checks the result: gate counters, HSV conversion,
 * grid layout, importance and occurrence scoring, local gradients and per-slot diagnostics.
 * PaletteBinsTest clears a fixed set of tuning keys in SetUp through its ScopedTuning member, so
 * each test sets what it needs on top of strict defaults. Keys that only one loop case needs go
 * through a local ScopedTuning declared inside the loop. The last tests call the scoring helpers
 * directly: SelectionBias, BlackBodyPenalty::Score and ShouldForceRetainBlueContrast.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "palette/black_body_penalty.h"
#include "palette/histogram_bins.h"
#include "palette_images.h"
#include "picker/color_space_mapper.h"
#include "picker/color_temperature.h"

namespace hue_recovered {
namespace {

using palette_test::GeneratedScene;
using palette_test::ScopedTuning;
using palette_test::TestImage;

// Every test starts from the default (strict) settings, whatever the
// environment of the test run holds.
class PaletteBinsTest : public ::testing::Test {
protected:
    // Passing nullptr clears each key. The same call later clears a single key in the middle of a
    // test.
    void SetUp() override {
        for (const char* key : {"HUE_RECOVERED_STRICT_EXTRACTOR", "HUE_RECOVERED_PICK_DIAGNOSTICS",
                                "HUE_RECOVERED_USE_RAW_HUE_BIN_AVERAGE", "HUE_RECOVERED_ENABLE_SELECTION_BIAS",
                                "HUE_RECOVERED_EDGE_GRADIENT_CONTACT_FLOOR",
                                "HUE_RECOVERED_SELECTIVE_SAT_GRADIENT_THRESHOLD",
                                "HUE_RECOVERED_COOL_ANCHOR_OCCURRENCE_THRESHOLD_SCALE"}) {
            tuning.Set(key, nullptr);
        }
    }

    // The argument order differs from BuildBins, which takes (view, params, threshold). The
    // default value gate of 0.3 is the one most tests rely on.
    static BuildBinsResult Build(const TestImage& image, double threshold = 0.3,
                                 const ExtractorParams& params = ExtractorParams{}) {
        return BuildBins(image.View(), params, threshold);
    }

    // Keys set through this member hold for the rest of the test body. Cases inside loops use
    // their own local ScopedTuning, so that a key set for one case does not carry into the next.
    ScopedTuning tuning;
};

// Compares two bin lists position by position with exact equality, not a tolerance. Bin order is
// part of the result being checked. The ASSERT on size only returns from this helper, so the
// calling test keeps running.
void ExpectSameBins(const std::vector<Bin>& a, const std::vector<Bin>& b, const std::string& label) {
    ASSERT_EQ(a.size(), b.size()) << label;
    for (size_t i = 0; i < a.size(); ++i) {
        const Bin& x = a[i];
        const Bin& y = b[i];
        // The 19 double fields must appear in the same order in both arrays. The failure message's
        // "field f" indexes into this order, so a field added to Bin belongs at the same position
        // in xs and ys.
        const double xs[] = {x.h, x.s, x.v, x.hueSum, x.hueCosSum, x.hueSinSum, x.saturationSum, x.valueSum,
                             x.occurrenceNorm, x.importance, x.importanceValueTerm, x.importanceSatTerm,
                             x.occurrenceScore, x.bblPenalty, x.baseScore, x.continuitySupport, x.gradientSum,
                             x.gradientMean, x.lowGradientShare};
        const double ys[] = {y.h, y.s, y.v, y.hueSum, y.hueCosSum, y.hueSinSum, y.saturationSum, y.valueSum,
                             y.occurrenceNorm, y.importance, y.importanceValueTerm, y.importanceSatTerm,
                             y.occurrenceScore, y.bblPenalty, y.baseScore, y.continuitySupport, y.gradientSum,
                             y.gradientMean, y.lowGradientShare};
        for (size_t f = 0; f < std::size(xs); ++f) EXPECT_EQ(xs[f], ys[f]) << label << " bin " << i << " field " << f;
        EXPECT_EQ(x.count, y.count) << label << " bin " << i;
        EXPECT_EQ(x.gradientCount, y.gradientCount) << label << " bin " << i;
        EXPECT_EQ(x.lowGradientCount, y.lowGradientCount) << label << " bin " << i;
    }
}

TEST_F(PaletteBinsTest, PureRedFillsOneBin) {
    // Diagnostics must be on for rawHueSlotAcceptedPixels to be filled: PerSlotDiagnostics shows
    // the vector empty without this key.
    tuning.Set("HUE_RECOVERED_PICK_DIAGNOSTICS", "1");
    TestImage image(10, 10);
    image.Fill(255, 0, 0);
    const BuildBinsResult result = Build(image);

    EXPECT_EQ(result.diagnostics.acceptedPixels, 100u);
    EXPECT_EQ(result.acceptedPixelTotal, 100u);
    EXPECT_EQ(result.diagnostics.totalSampledPixels, 100u);
    // The strict grid has 64 hue slots, 10 saturation levels and 4 value levels (see GridChoices).
    EXPECT_EQ(result.diagnostics.hueBinCount, 64);
    EXPECT_EQ(result.nonEmptyBinCount, 1);
    ASSERT_EQ(result.rawBins.size(), 1u);
    ASSERT_EQ(result.bins.size(), 1u);
    const Bin& bin = result.bins[0];
    EXPECT_EQ(bin.count, 100);
    EXPECT_EQ(bin.h, 0.0);
    EXPECT_EQ(bin.s, 1.0);
    EXPECT_EQ(bin.v, 1.0);
    EXPECT_EQ(bin.occurrenceNorm, 1.0);
    EXPECT_EQ(bin.importance, 1.0);
    EXPECT_EQ(bin.occurrenceScore, 1.0);
    EXPECT_EQ(bin.bblPenalty, 1.0);
    EXPECT_EQ(bin.baseScore, 1.0);
    EXPECT_EQ(bin.gradientMean, 1.0);  // a flat image has no contacts
    EXPECT_EQ(bin.lowGradientShare, 0.0);
    EXPECT_EQ(result.extractorMetric, 1.0);
    // Raw bins are not scored.
    EXPECT_EQ(result.rawBins[0].importance, 0.0);
    // Raw bins keep unscored defaults: importance and baseScore 0, but bblPenalty 1.
    EXPECT_EQ(result.rawBins[0].bblPenalty, 1.0);
    EXPECT_EQ(result.rawBins[0].baseScore, 0.0);
    // Hue slot 0, saturation level 9, value level 3.
    ASSERT_EQ(result.rawHueSlotAcceptedPixels.size(), 64u);
    EXPECT_EQ(result.rawHueSlotAcceptedPixels[0], 100u);
    // floor(1.0 * 10) = 10 is clamped to n - 1 = 9, the same rule as the level lambda in the
    // exhaustive test.
    EXPECT_EQ(BinGrid::Level(1.0, 10), 9);
    EXPECT_EQ(BinGrid::Level(1.0, 4), 3);
    // The strict grid varies hue fastest, so index = h + 64 * (s + 10 * v) = 0 + 64 * (9 + 30) =
    // 2496.
    EXPECT_EQ(ChooseBinGrid(ExtractorParams{}).FlatIndex(0, 9, 3), 2496u);
}

TEST_F(PaletteBinsTest, HueTiesTakeTheFirstMatchingFormula) {
    struct Case {
        int r, g, b;
        double h;
    };
    // Worked cases: (200,200,100) has delta 100, (200-100)/100/6 = 1/6. (100,200,200) gives
    // (100/100 + 2)/6 = 0.5. (255,0,255) gives -1/6, plus one turn = 5/6. (0,0,255) gives 4/6. A
    // grey has delta 0, so its hue is 0.
    const Case cases[] = {
        {200, 200, 100, 1.0 / 6.0},  // R >= max(G, B): the red formula
        {100, 200, 200, 0.5},        // G is the maximum
        {255, 0, 255, 5.0 / 6.0},    // R ties B: the red formula, wrapped
        {0, 0, 255, 2.0 / 3.0},
        {90, 90, 90, 0.0},
    };
    for (const Case& c : cases) {
        // Checks the per-pixel conversion and also the mean hue of the single bin a one-pixel
        // image produces. Every case passes the default 0.3 gate; the grey has v = 90/255 ≈ 0.353.
        EXPECT_NEAR(PixelHsv(c.r, c.g, c.b).h, c.h, 1e-15) << c.r << "," << c.g << "," << c.b;
        TestImage image(1, 1);
        image.Set(0, 0, c.r, c.g, c.b);
        const BuildBinsResult result = Build(image);
        ASSERT_EQ(result.rawBins.size(), 1u);
        EXPECT_NEAR(result.rawBins[0].h, c.h, 1e-15) << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(PaletteBinsTest, GatesAndTheirCounters) {
    struct Case {
        const char* name;
        const char* strict;  // HUE_RECOVERED_STRICT_EXTRACTOR
        const char* extraKey;
        double threshold;
        int r, g, b;
        // Per-pixel 0/1 expectations. The counters are checked as six times these, one for each
        // pixel of the 3 x 2 image.
        uint64_t accepted, value, saturation;
    };
    // 77/255 ≈ 0.302. Using it as the threshold shows the strict gate accepts a value equal to the
    // threshold. The same grey also clears the default 0.3 gate.
    const double grey77 = 77 / 255.0;
    const Case cases[] = {
        {"strict: v exactly at the threshold", nullptr, nullptr, grey77, 77, 77, 77, 1, 0, 0},
        {"strict: v just below", nullptr, nullptr, grey77, 76, 76, 76, 0, 1, 0},
        {"strict: grey 77 with the default gate", nullptr, nullptr, 0.3, 77, 77, 77, 1, 0, 0},
        {"dual: grey 77 fails the saturation test", "0", nullptr, 0.3, 77, 77, 77, 0, 0, 1},
        {"dual: dark red fails the value test", "0", nullptr, 0.3, 60, 0, 0, 0, 1, 0},
        {"dual: pale red fails the saturation test", "0", nullptr, 0.3, 200, 150, 150, 0, 0, 1},
        {"dual: red passes", "0", nullptr, 0.3, 200, 100, 100, 1, 0, 0},
        {"dual, dark gate off", "0", "HUE_RECOVERED_DISABLE_DARK_GATE", 0.3, 60, 0, 0, 1, 0, 0},
        {"value cluster gate", "0", "HUE_RECOVERED_USE_VALUE_CLUSTER_GATE", 0.3, 77, 77, 77, 1, 0, 0},
        {"reverse cluster layout", "0", "HUE_RECOVERED_USE_REVERSE_CLUSTER_LAYOUT", 0.3, 77, 77, 77, 1, 0, 0},
        {"rerun threshold 0 takes black", nullptr, nullptr, 0.0, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh ScopedTuning per case. A case with strict nullptr therefore runs strict even
        // after an earlier case set "0".
        ScopedTuning local;
        local.Set("HUE_RECOVERED_STRICT_EXTRACTOR", c.strict);
        if (c.extraKey != nullptr) local.Set(c.extraKey, "1");
        TestImage image(3, 2);
        image.Fill(c.r, c.g, c.b);
        const BuildBinsResult result = Build(image, c.threshold);
        EXPECT_EQ(result.diagnostics.acceptedPixels, 6 * c.accepted) << c.name;
        EXPECT_EQ(result.diagnostics.rejectedValueGatePixels, 6 * c.value) << c.name;
        EXPECT_EQ(result.diagnostics.rejectedSaturationGatePixels, 6 * c.saturation) << c.name;
        // A uniform fill gives exactly one raw bin when its pixels pass, and none when they fail.
        EXPECT_EQ(result.rawBins.size(), c.accepted) << c.name;
    }
}

TEST_F(PaletteBinsTest, AllDarkAndEmptyImages) {
    TestImage dark(8, 8);
    // v = 30/255 ≈ 0.118, below the 0.3 gate, so every pixel is rejected by value.
    dark.Fill(30, 30, 30);
    const BuildBinsResult result = Build(dark);
    EXPECT_EQ(result.diagnostics.totalSampledPixels, 64u);
    EXPECT_EQ(result.diagnostics.rejectedValueGatePixels, 64u);
    EXPECT_EQ(result.diagnostics.acceptedPixels, 0u);
    EXPECT_EQ(result.acceptedPixelTotal, 0u);
    EXPECT_EQ(result.nonEmptyBinCount, 0);
    EXPECT_EQ(result.diagnostics.rawNonEmptyBins, 0);
    EXPECT_TRUE(result.bins.empty());
    EXPECT_TRUE(result.rawBins.empty());
    // The metric is still set, to the fill's value, with no accepted pixel at all.
    EXPECT_NEAR(result.extractorMetric, 30 / 255.0, 1e-15);
    EXPECT_EQ(result.diagnostics.hueBinCount, 64);
    // The per-slot vectors keep the grid's 64 entries even with nothing accepted and diagnostics
    // off.
    EXPECT_EQ(result.splitPressureSlots.size(), 64u);
    EXPECT_EQ(result.componentStructureSlots.size(), 64u);

    const TestImage empty(0, 0);
    const BuildBinsResult none = Build(empty);
    EXPECT_EQ(none.diagnostics.totalSampledPixels, 0u);
    // An image with no pixels yields a metric of exactly 0.
    EXPECT_EQ(none.extractorMetric, 0.0);
    EXPECT_TRUE(none.rawBins.empty());
}

TEST_F(PaletteBinsTest, EveryPixelFormatReadsTheSameColours) {
    // Odd dimensions, so rows of the 24-bit reference are not a multiple of four bytes.
    const TestImage rgb = GeneratedScene(61, 47, PixelFormat::Rgb24);
    const BuildBinsResult reference = Build(rgb);
    ASSERT_GT(reference.rawBins.size(), 10u);
    for (PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Rgba32, PixelFormat::Bgra32}) {
        for (int32_t padding : {0, 5}) {
            // The same colours in another byte order, rows padded with bytes
            // that would show as a colour if read.
            TestImage other(rgb.width, rgb.height, format, padding);
            for (int32_t y = 0; y < rgb.height; ++y) {
                for (int32_t x = 0; x < rgb.width; ++x) {
                    // Reads the reference's bytes directly as three bytes per pixel in R, G, B
                    // order at its stride, then writes them into the other format.
                    const uint8_t* p = rgb.bytes.data() + static_cast<size_t>(rgb.stride) * y + 3 * x;
                    other.Set(x, y, p[0], p[1], p[2]);
                }
            }
            const BuildBinsResult result = Build(other);
            const std::string label = "format " + std::to_string(static_cast<int>(format)) + " padding " +
                                      std::to_string(padding);
            // Exact equality: byte order, alpha and row padding must not change any sum or score.
            ExpectSameBins(result.rawBins, reference.rawBins, label);
            ExpectSameBins(result.bins, reference.bins, label);
            EXPECT_EQ(result.extractorMetric, reference.extractorMetric) << label;
        }
    }
}

TEST_F(PaletteBinsTest, OccurrenceFilterKeepsBinsAtTheThreshold) {
    struct Case {
        int blue;
        size_t kept;
    };
    // A red fill of 1000 pixels with 1 or 2 blue pixels in the last row.
    for (const Case& c : {Case{1, 1}, Case{2, 2}}) {
        TestImage image(40, 25);  // 1000 pixels
        image.Fill(255, 0, 0);
        for (int i = 0; i < c.blue; ++i) image.Set(i, 24, 0, 0, 255);
        const BuildBinsResult result = Build(image);
        // Red and blue share saturation and value levels. Red's hue slot 0 comes before blue's
        // slot 42 (0.667 * 64 = 42.7), so rawBins[1] is blue.
        ASSERT_EQ(result.rawBins.size(), 2u);
        // The norm is relative to the largest bin. 1/999 ≈ 0.001001 is dropped and 2/998 ≈
        // 0.002004 is kept.
        const double norm = static_cast<double>(c.blue) / (1000 - c.blue);
        EXPECT_DOUBLE_EQ(result.rawBins[1].occurrenceNorm, norm);
        EXPECT_EQ(result.bins.size(), c.kept) << c.blue << " blue pixels (norm " << norm << ")";
        EXPECT_EQ(result.diagnostics.filteredBinCount, static_cast<int32_t>(c.kept));
        // Bins removed by the threshold = 2 raw bins - kept.
        EXPECT_EQ(result.diagnostics.filteredBinsRemovedByThreshold, static_cast<int32_t>(2 - c.kept));
    }
}

TEST_F(PaletteBinsTest, ImportanceTerms) {
    TestImage image(3, 1);
    image.Set(0, 0, 255, 255, 255);
    image.Set(1, 0, 0, 0, 0);
    image.Set(2, 0, 255, 0, 0);
    // Threshold 0 so that the black pixel passes the value gate and forms its own bin.
    const BuildBinsResult result = Build(image, 0.0);
    ASSERT_EQ(result.rawBins.size(), 3u);
    // Flat order: black (value level 0), then white (saturation 0, value 3),
    // then red (saturation 9, value 3).
    const Bin& black = result.rawBins[0];
    const Bin& white = result.rawBins[1];
    const Bin& red = result.rawBins[2];
    // Black and white get floor terms (0.0001 for value, 0.001 for saturation); full value and
    // full saturation give 1.
    EXPECT_EQ(black.importanceValueTerm, 0.0001);
    EXPECT_EQ(white.importanceValueTerm, 1.0);
    EXPECT_EQ(white.importanceSatTerm, 0.001);
    EXPECT_EQ(red.importanceSatTerm, 1.0);

    ExtractorParams params;
    params.importanceValExp = 2.0;
    params.importanceValBias = 0.5;
    params.occurrenceExp = 1.0;
    TestImage half(2, 1);
    half.Set(0, 0, 255, 0, 0);
    // Blue's value level is floor(0.4 * 4) = 1, below red's level 3. Value varies slower than hue
    // in the flat order, so blue is bins[0].
    half.Set(1, 0, 0, 0, 102);  // v 0.4
    const BuildBinsResult tuned = Build(half, 0.0, params);
    ASSERT_EQ(tuned.bins.size(), 2u);
    const Bin& blue = tuned.bins[0];
    // With exponent 2 and bias 0.5: 0.4^2 = 0.16, and 0.16 * 0.5 + 0.5 = 0.58.
    EXPECT_DOUBLE_EQ(blue.importanceValueTerm, 0.16 * 0.5 + 0.5);
    EXPECT_DOUBLE_EQ(blue.importance, blue.importanceValueTerm * blue.importanceSatTerm);
    // With exponent 1 and both bins holding one pixel, blue's norm is 1, so its occurrence score
    // is 1.
    EXPECT_DOUBLE_EQ(blue.occurrenceScore, 1.0);
    // The base score is the product of importance, occurrence score and black-body penalty.
    EXPECT_DOUBLE_EQ(blue.baseScore, blue.importance * blue.occurrenceScore * blue.bblPenalty);
}

TEST_F(PaletteBinsTest, LocalGradientsOfAFixture) {
    // Reds of falling value; a neighbour counts when its colour distance (here
    // |dv| / 3) is at least 0.02.
    //   A 255  B 204  C 153
    //   D 255  E 255  F 102
    TestImage image(3, 2);
    image.Set(0, 0, 255, 0, 0);
    image.Set(1, 0, 204, 0, 0);
    image.Set(2, 0, 153, 0, 0);
    image.Set(0, 1, 255, 0, 0);
    image.Set(1, 1, 255, 0, 0);
    image.Set(2, 1, 102, 0, 0);
    // A value gap of 51/255 = 0.2 divided by 3, the |dv| / 3 distance between reds, ≈ 0.0667.
    const double step = (1.0 - 0.8) / 3.0;  // one fifth of value apart
    struct Expected {
        int count, gradientCount, lowCount;
        double gradientMean, lowShare;
    };
    // Bins in flat order: F (value level 1), C (2), then A, B, D, E (3).
    // F: (E 0.2 + C 0.0667 + B 0.1333) / 3; C: B; B: A; D: B; E: (B + C) / 2.
    const Expected expected[] = {
        {1, 1, 0, (3 * step + step + 2 * step) / 3, 0.0},
        {1, 1, 1, step, 1.0},
        {4, 3, 3, (step + step + (step + 2 * step) / 2) / 3, 1.0},
    };
    // The expected values show each pixel compared with its left, upper-left, upper and
    // upper-right neighbours. A, in the corner, has none, so the four-pixel bin has only 3
    // gradient pixels.
    BuildBinsResult result = Build(image);
    ASSERT_EQ(result.rawBins.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Bin& bin = result.rawBins[i];
        EXPECT_EQ(bin.count, expected[i].count) << i;
        EXPECT_EQ(bin.gradientCount, expected[i].gradientCount) << i;
        // Under the default threshold the low pixels are C (0.0667), B, D (0.0667) and E (0.1). F,
        // at 2 * step ≈ 0.133, is not low.
        EXPECT_EQ(bin.lowGradientCount, expected[i].lowCount) << i;
        EXPECT_NEAR(bin.gradientMean, expected[i].gradientMean, 1e-12) << i;
        EXPECT_EQ(bin.lowGradientShare, expected[i].lowShare) << i;
    }

    // Floor 0 (and anything below it): identical neighbours are contacts, so
    // A's twin below it halves D's gradient and E gets two more contacts.
    for (const char* floor : {"0", "-1"}) {
        // The two-argument constructor sets one key for the life of this loop iteration.
        ScopedTuning local("HUE_RECOVERED_EDGE_GRADIENT_CONTACT_FLOOR", floor);
        result = Build(image);
        EXPECT_EQ(result.rawBins[2].gradientCount, 3) << floor;
        // D averages A (0) with B (step), giving step/2. E averages D and A (0) with B and C (3 *
        // step), giving 3 * step / 4. The sum adds the per-pixel means of B, D and E.
        EXPECT_NEAR(result.rawBins[2].gradientSum, step + step / 2 + (step + 2 * step) / 4, 1e-12) << floor;
    }
    // A lower low-gradient threshold: only the two single steps stay low.
    ScopedTuning low("HUE_RECOVERED_SELECTIVE_SAT_GRADIENT_THRESHOLD", "0.07");
    // At 0.07, B and D (0.0667) and C stay low, while E's 0.1 no longer does.
    result = Build(image);
    EXPECT_EQ(result.rawBins[2].lowGradientCount, 2);
    EXPECT_EQ(result.rawBins[1].lowGradientCount, 1);
}

TEST_F(PaletteBinsTest, GridChoices) {
    struct Case {
        const char* name;
        const char* strict;
        const char* flag;
        int32_t hueOverride;
        int32_t H, S, V;
        bool hueFastest;
    };
    // An override of 0 keeps the mode's default hue slots, and strict mode caps large overrides at
    // 360. The last case shows strict mode ignores the native guess flags.
    const Case cases[] = {
        {"strict", nullptr, nullptr, 0, 64, 10, 4, true},
        {"strict, one slot", nullptr, nullptr, 1, 1, 10, 4, true},
        {"strict, override capped", nullptr, nullptr, 100000, 360, 10, 4, true},
        {"non-strict", "0", nullptr, 0, 18, 5, 5, false},
        {"non-strict, override", "0", nullptr, 7, 7, 5, 5, false},
        {"native flatten order", "0", "HUE_RECOVERED_USE_NATIVE_BIN_FLATTEN_ORDER", 0, 18, 5, 5, true},
        {"constructor dimensions", "0", "HUE_RECOVERED_USE_CONSTRUCTOR_DIMENSIONS", 0, 64, 10, 4, false},
        {"reverse cluster layout", "0", "HUE_RECOVERED_USE_REVERSE_CLUSTER_LAYOUT", 0, 64, 10, 4, true},
        {"native dimension guess", "0", "HUE_RECOVERED_USE_NATIVE_DIMENSION_GUESS", 0, 4, 10, 4, false},
        {"native bin count guess", "0", "HUE_RECOVERED_USE_NATIVE_BIN_COUNT_GUESS", 0, 10, 4, 4, false},
        {"strict ignores the guesses", nullptr, "HUE_RECOVERED_USE_NATIVE_DIMENSION_GUESS", 0, 64, 10, 4, true},
    };
    for (const Case& c : cases) {
        ScopedTuning local;
        local.Set("HUE_RECOVERED_STRICT_EXTRACTOR", c.strict);
        if (c.flag != nullptr) local.Set(c.flag, "1");
        ExtractorParams params;
        params.hueBinsOverride = c.hueOverride;
        // The grid is chosen from the tuning in force at the time of the call, so each case's
        // local keys apply.
        const BinGrid grid = ChooseBinGrid(params);
        EXPECT_EQ(grid.hueSlots, c.H) << c.name;
        EXPECT_EQ(grid.saturationLevels, c.S) << c.name;
        EXPECT_EQ(grid.valueLevels, c.V) << c.name;
        EXPECT_EQ(grid.hueFastest, c.hueFastest) << c.name;
    }

    // The grid reaches the result; with one slot every pixel lands in it.
    tuning.Set("HUE_RECOVERED_PICK_DIAGNOSTICS", "1");
    ExtractorParams params;
    params.hueBinsOverride = 100000;
    const TestImage scene = GeneratedScene(40, 30);
    // The capped slot count is what reaches the reported hueBinCount.
    EXPECT_EQ(Build(scene, 0.3, params).diagnostics.hueBinCount, 360);
    params.hueBinsOverride = 1;
    const BuildBinsResult one = Build(scene, 0.3, params);
    ASSERT_EQ(one.rawHueSlotAcceptedPixels.size(), 1u);
    // With one hue slot, that slot's count equals every accepted pixel.
    EXPECT_EQ(one.rawHueSlotAcceptedPixels[0], one.acceptedPixelTotal);
}

TEST_F(PaletteBinsTest, CircularAndRawHueAverages) {
    // Non-strict, with one hue slot, so both pixels share a bin (both have s = 1 and v = 1).
    tuning.Set("HUE_RECOVERED_STRICT_EXTRACTOR", "0");
    ExtractorParams params;
    params.hueBinsOverride = 1;
    TestImage image(2, 1);
    // The hue is -(3/255)/6 = -1/510, wrapped to 1 - 1/510.
    image.Set(0, 0, 255, 0, 3);  // just below 1 turn
    // The hue is (3/255)/6 = 1/510.
    image.Set(1, 0, 255, 3, 0);  // just above 0
    BuildBinsResult result = Build(image, 0.3, params);
    ASSERT_EQ(result.rawBins.size(), 1u);
    // The sums give a mean a hair below 0 turns, which wraps to exactly 1.0
    // in floating point; the hue stays below one turn.
    EXPECT_EQ(result.rawBins[0].h, 0.0);

    tuning.Set("HUE_RECOVERED_USE_RAW_HUE_BIN_AVERAGE", "1");
    result = Build(image, 0.3, params);
    // The raw average of 1 - 1/510 and 1/510 is exactly 0.5, the far side of the wheel.
    EXPECT_DOUBLE_EQ(result.rawBins[0].h, 0.5);
}

TEST_F(PaletteBinsTest, PerSlotDiagnostics) {
    // Slots 0, 1 and 5 hold many pixels, slot 2 one pixel that the
    // occurrence filter drops.
    TestImage image(60, 25);
    for (int32_t y = 0; y < 25; ++y) {
        // The three green values give hues of 0, 0.0196 and 0.085 turns, which land in slots 0, 1
        // (1.25) and 5 (5.44). The counts are 30*25 = 750, 15*25 = 375, and 375 less the one pixel
        // overwritten below.
        for (int32_t x = 0; x < 60; ++x) image.Set(x, y, 255, x < 30 ? 0 : x < 45 ? 30 : 130, 0);
    }
    // Hue 55/255/6 = 0.036 turns, slot 2. Its norm of 1/750 ≈ 0.00133 is below the kept 2/998 of
    // the occurrence test.
    image.Set(59, 24, 255, 55, 0);
    BuildBinsResult result = Build(image);
    // Without the diagnostics key, every per-slot output stays empty or zero.
    EXPECT_FALSE(result.diagnostics.enabled);
    EXPECT_TRUE(result.rawHueSlotAcceptedPixels.empty());
    EXPECT_EQ(result.diagnostics.rawHueNonEmptySlots, 0);

    tuning.Set("HUE_RECOVERED_PICK_DIAGNOSTICS", "1");
    result = Build(image);
    const PickDiagnosticsDebug& d = result.diagnostics;
    EXPECT_TRUE(d.enabled);
    // The raw slots are 0, 1, 2 and 5, and the longest run of adjacent slots is 0-1-2. After
    // filtering, slots 0, 1 and 5 remain, with a longest run of 2.
    EXPECT_EQ(d.rawHueNonEmptySlots, 4);
    EXPECT_EQ(d.rawHueMaxRunLength, 3);
    EXPECT_EQ(d.filteredHueNonEmptySlots, 3);
    EXPECT_EQ(d.filteredHueMaxRunLength, 2);
    EXPECT_EQ(d.rawNonEmptyBins, 4);
    EXPECT_EQ(d.filteredBinsRemovedByThreshold, 1);
    ASSERT_EQ(result.rawHueSlotAcceptedPixels.size(), 64u);
    EXPECT_EQ(result.rawHueSlotAcceptedPixels[0], 750u);
    EXPECT_EQ(result.rawHueSlotAcceptedPixels[1], 375u);
    EXPECT_EQ(result.rawHueSlotAcceptedPixels[2], 1u);
    EXPECT_EQ(result.rawHueSlotAcceptedPixels[5], 374u);
    ASSERT_EQ(result.rawHueSlotRawSubBins.size(), 64u);
    // Raw sub-bins count the raw bins in each slot: one bin in slot 2, none in the empty slot 3.
    EXPECT_EQ(result.rawHueSlotRawSubBins[2], 1u);
    EXPECT_EQ(result.rawHueSlotRawSubBins[3], 0u);
}

TEST_F(PaletteBinsTest, SelectionBias) {
    struct Case {
        double degrees, s, v, bias;
    };
    const Case cases[] = {
        {212, 0.46, 0.92, 1.62 * 1.6},       // every lift at its peak: 2.592
        {90, 0.58, 0.34, 0.66 * 0.68 * 1.25},  // olive damping in full
        {160, 0.2, 0.5, 0.55},               // neutral hue, low saturation
    };
    for (const Case& c : cases) {
        // Tolerance 1e-9, since the expected values are written as products of decimal factors.
        EXPECT_NEAR(SelectionBias(c.degrees / 360.0, c.s, c.v), c.bias, 1e-9) << c.degrees;
    }

    // Applied to the base score outside strict mode only, and only with its
    // flag.
    TestImage image(4, 4);
    // Hue ((60-140)/175 + 4)/6 ≈ 0.59 turns (about 213 degrees), s ≈ 0.745, v ≈ 0.92.
    image.Fill(60, 140, 235);
    tuning.Set("HUE_RECOVERED_ENABLE_SELECTION_BIAS", "1");
    // The bias key is already set here, but strict mode ignores it.
    const double strictScore = Build(image).bins.at(0).baseScore;
    tuning.Set("HUE_RECOVERED_STRICT_EXTRACTOR", "0");
    const Bin biased = Build(image).bins.at(0);
    EXPECT_NEAR(biased.baseScore,
                biased.importance * biased.occurrenceScore * biased.bblPenalty *
                    SelectionBias(biased.h, biased.s, biased.v),
                1e-12);
    EXPECT_GT(SelectionBias(biased.h, biased.s, biased.v), 1.0);
    tuning.Set("HUE_RECOVERED_ENABLE_SELECTION_BIAS", nullptr);
    // With the key cleared, the non-strict score matches the strict one for this image.
    EXPECT_DOUBLE_EQ(Build(image).bins.at(0).baseScore, strictScore);
}

TEST_F(PaletteBinsTest, CoolAnchorScaleLowersTheThresholdOutsideStrictMode) {
    // 200 degrees, s 0.5, v 0.5 beside a large red area.
    const auto image = [](int coolPixels) {
        TestImage img(100, 20);
        img.Fill(255, 0, 0);
        // Hue ((64-106)/64 + 4)/6 ≈ 0.557 turns, s = 0.5, v ≈ 0.5. They sit in the last row of
        // 2000 red pixels.
        for (int i = 0; i < coolPixels; ++i) img.Set(i, 19, 64, 106, 128);
        return img;
    };
    const TestImage oneCool = image(3);  // norm 3 / 1997: above 0.001, below 0.002
    struct Case {
        const char* strict;
        const char* scale;
        size_t kept;
    };
    const Case cases[] = {
        {"0", nullptr, 1}, {"0", "0.5", 2}, {"0", "1.5", 1}, {"0", "0.01", 2}, {nullptr, "0.5", 1},
    };
    for (const Case& c : cases) {
        ScopedTuning local;
        local.Set("HUE_RECOVERED_STRICT_EXTRACTOR", c.strict);
        local.Set("HUE_RECOVERED_COOL_ANCHOR_OCCURRENCE_THRESHOLD_SCALE", c.scale);
        EXPECT_EQ(Build(oneCool).bins.size(), c.kept)
            << (c.strict ? "non-strict" : "strict") << " scale " << (c.scale ? c.scale : "unset");
    }
}

// Every 24-bit colour, in 64 strips of 4096 x 64 pixels (each strip small
// enough to be summed in plain raster order), against a direct reference.
TEST_F(PaletteBinsTest, EveryColourAgreesWithADirectReference) {
    // Default params, so the strict grid; the reference uses its FlatIndex, so the two orders
    // agree.
    const ExtractorParams params;
    const BinGrid grid = ChooseBinGrid(params);
    struct Sums {
        int count = 0;
        double hue = 0, saturation = 0, value = 0;
    };
    std::vector<Sums> reference(grid.Size());
    TestImage strip(4096, 64);
    size_t mismatches = 0;
    // Each strip holds 4096 * 64 = 2^18 consecutive colours, 64 strips in all. The loop stops
    // after the first strip with a mismatch.
    for (uint32_t first = 0; first < (1u << 24) && mismatches == 0; first += 4096 * 64) {
        // The reference sums restart for each strip, matching one BuildBins call per strip.
        std::fill(reference.begin(), reference.end(), Sums{});
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 4096; ++x) {
                const uint32_t c = first + static_cast<uint32_t>(y) * 4096 + static_cast<uint32_t>(x);
                const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 255),
                          b = static_cast<int>(c & 255);
                strip.Set(x, y, r, g, b);
                // A plain double reference with the same tie order as the tested conversion: red
                // wins when R >= max(G, B), then green, then blue.
                const double R = r, G = g, B = b;
                const double mx = std::max({R, G, B}), mn = std::min({R, G, B}), delta = mx - mn;
                double h = 0, s = 0;
                if (delta != 0) {
                    s = delta / mx;
                    if (R >= std::max(G, B)) {
                        h = ((G - B) / delta) / 6;
                    } else if (mx == G) {
                        h = ((B - R) / delta + 2) / 6;
                    } else {
                        h = ((R - G) / delta + 4) / 6;
                    }
                    if (h < 0) h += 1;
                }
                const double v = mx / 255;
                const Hsv fast = PixelHsv(r, g, b);
                // Exact equality: the tested conversion must produce bit-identical HSV.
                if (fast.h != h || fast.s != s || fast.v != v) {
                    ADD_FAILURE() << "HSV of " << r << "," << g << "," << b;
                    ++mismatches;
                }
                // floor(x * n) clamped to [0, n - 1], so x = 1 falls in the top level.
                const auto level = [](double x, int n) {
                    return static_cast<int>(std::min<double>(n - 1, std::max(0.0, std::floor(x * n))));
                };
                Sums& cell = reference[grid.FlatIndex(level(h, grid.hueSlots), level(s, grid.saturationLevels),
                                                      level(v, grid.valueLevels))];
                ++cell.count;
                cell.hue += h;
                cell.saturation += s;
                cell.value += v;
            }
        }
        // Threshold 0 accepts every colour, including black. One worker keeps the sums in raster
        // order, the same order the reference adds them in, so exact floating-point equality can
        // hold.
        const BuildBinsResult result = BuildBinsWithWorkers(strip.View(), params, 0.0, 1);
        size_t next = 0;
        // Non-empty reference cells in flat order must map one to one, in sequence, onto the raw
        // bins.
        for (const Sums& cell : reference) {
            if (cell.count == 0) continue;
            ASSERT_LT(next, result.rawBins.size());
            const Bin& bin = result.rawBins[next++];
            // Each bin's hue must equal the plain mean of its hues clamped to [0, 1], and
            // saturation and value their plain means.
            if (bin.count != cell.count || bin.h != std::clamp(cell.hue / cell.count, 0.0, 1.0) ||
                bin.s != cell.saturation / cell.count || bin.v != cell.value / cell.count) {
                ADD_FAILURE() << "strip from colour " << first << ", bin " << next - 1;
                ++mismatches;
                break;
            }
        }
        // No extra raw bins may remain after the last non-empty cell.
        EXPECT_EQ(next, result.rawBins.size());
    }
}

TEST_F(PaletteBinsTest, WorkerCountNeverChangesTheBins) {
    tuning.Set("HUE_RECOVERED_PICK_DIAGNOSTICS", "1");
    const TestImage scene = GeneratedScene(300, 1100);  // several bands of rows
    const ExtractorParams params;
    // A single worker serves as the reference for the multi-worker runs.
    const BuildBinsResult one = BuildBinsWithWorkers(scene.View(), params, 0.3, 1);
    for (int workers : {2, 4, 8}) {
        const BuildBinsResult many = BuildBinsWithWorkers(scene.View(), params, 0.3, workers);
        const std::string label = std::to_string(workers) + " workers";
        ExpectSameBins(many.rawBins, one.rawBins, label);
        ExpectSameBins(many.bins, one.bins, label);
        EXPECT_EQ(many.extractorMetric, one.extractorMetric) << label;
        EXPECT_EQ(many.diagnostics.acceptedPixels, one.diagnostics.acceptedPixels) << label;
        EXPECT_EQ(many.diagnostics.rejectedValueGatePixels, one.diagnostics.rejectedValueGatePixels) << label;
        EXPECT_EQ(many.rawHueSlotAcceptedPixels, one.rawHueSlotAcceptedPixels) << label;
    }
    // The bands of rows still see the row above them.
    EXPECT_EQ(BuildBins(scene.View(), params, 0.3).bins.size(), one.bins.size());
}

// The chromaticity distance of a grey from the locus, as the penalty measures
// it.
double LocusDistance(const Hsv& hsv, const ExtractorParams& params) {
    // Only v is used, so hue and saturation play no part in this distance.
    const Rgb rgb{hsv.v, hsv.v, hsv.v};  // greys only
    Xyb xyb;
    // A failed mapping is recorded as a test failure, and the distance is still computed from xyb.
    EXPECT_FALSE(ColorLibCsmMapper().RgbToXyb(rgb, &xyb).failed);
    // The correlated colour temperature is clamped to the params' range before its locus point is
    // taken. The distance is Euclidean in xy.
    const double kelvin =
        std::clamp(ColorTemperature::CctFromXy({xyb.x, xyb.y}), params.blackbodyMinKelvin, params.blackbodyMaxKelvin);
    const Xy locus = ColorTemperature::BblXyFromTemperature(kelvin);
    return std::hypot(xyb.x - locus.x, xyb.y - locus.y);
}

TEST_F(PaletteBinsTest, BlackBodyPenalty) {
    const BlackBodyPenalty penalty;
    const Hsv white{0.0, 0.0, 1.0};
    // The white's distance d is the scale for the limits below. The asserts keep it positive and
    // small.
    const double d = LocusDistance(white, ExtractorParams{});
    ASSERT_GT(d, 0.0);
    ASSERT_LT(d, 0.05);
    struct Case {
        const char* name;
        double limit;
        double expected;
        double tolerance;
    };
    // The limit scaled around the colour's own distance: at the limit, at
    // half of it (u = 0.5^0.8), and at a vanishing fraction of it.
    const Case cases[] = {
        {"d at the limit", d, 1.0, 0.0},
        {"d at half the limit", 2 * d, 0.1 + 0.9 * std::pow(0.5, 0.8), 1e-6},
        {"d near 0", d * 1e12, 0.1, 1e-6},
    };
    for (const Case& c : cases) {
        ExtractorParams params;
        params.blackbodyDistanceLimit = c.limit;
        EXPECT_NEAR(penalty.Score(white, params), c.expected, c.tolerance) << c.name;
    }
    EXPECT_NEAR(0.1 + 0.9 * std::pow(0.5, 0.8), 0.617, 5e-4);

    const ExtractorParams defaults;
    // Grey ignores its hue; a hue of exactly one turn reads as red.
    EXPECT_EQ(penalty.Score({0.3, 0.0, 0.8}, defaults), penalty.Score({0.9, 0.0, 0.8}, defaults));
    EXPECT_EQ(penalty.Score({1.0, 1.0, 1.0}, defaults), penalty.Score({0.0, 1.0, 1.0}, defaults));
    // Under defaults a fully saturated blue scores exactly 1.
    EXPECT_EQ(penalty.Score({2.0 / 3.0, 1.0, 1.0}, defaults), 1.0);
    EXPECT_LT(penalty.Score(white, defaults), 1.0);

    // The shifted locus measures another distance.
    ScopedTuning ansi("HUE_RECOVERED_USE_ANSI_BBL_CURVE", "1");
    ExtractorParams wide;
    // A limit of 1.0 keeps the score off its capped value of 1, so the shifted locus's different
    // distance shows in the score.
    wide.blackbodyDistanceLimit = 1.0;
    const double shifted = penalty.Score(white, wide);
    // The key is cleared in the middle of the scope, so the next call uses the default locus.
    ansi.Set("HUE_RECOVERED_USE_ANSI_BBL_CURVE", nullptr);
    EXPECT_NE(penalty.Score(white, wide), shifted);
}

TEST_F(PaletteBinsTest, BlueContrastRetention) {
    // Only h, s and v are set; every other field keeps Bin's defaults.
    const auto bin = [](double h, double s, double v) {
        Bin b;
        b.h = h;
        b.s = s;
        b.v = v;
        return b;
    };
    struct Case {
        const char* name;
        Bin a, b;
        double distance;
        bool retained;
    };
    // Hue 0.6 with saturation 0.5 counts as blue; saturation 0.3 and a red hue do not. The same
    // close pair fails at distance 0.05 and passes at 0.16. A gap of 0.25 in saturation or 0.04 in
    // hue is retained even at 0.05. Swapping a and b gives the same answer.
    const Case cases[] = {
        {"blue, value apart 0.2", bin(0.6, 0.5, 0.8), bin(0.6, 0.5, 0.6), 0.07, true},
        {"blue second, value apart", bin(0.6, 0.5, 0.6), bin(0.6, 0.5, 0.8), 0.07, true},
        {"not blue: low saturation", bin(0.6, 0.3, 0.8), bin(0.6, 0.3, 0.6), 0.07, false},
        {"not blue: red", bin(0.0, 0.9, 0.8), bin(0.0, 0.9, 0.6), 0.07, false},
        {"blue, too close", bin(0.6, 0.5, 0.8), bin(0.61, 0.6, 0.75), 0.05, false},
        {"blue, far by distance", bin(0.6, 0.5, 0.8), bin(0.61, 0.6, 0.75), 0.16, true},
        {"blue, saturation apart", bin(0.6, 0.5, 0.8), bin(0.6, 0.75, 0.8), 0.07, true},
        {"blue, hue apart", bin(0.6, 0.5, 0.8), bin(0.64, 0.5, 0.8), 0.05, true},
    };
    // Without its key, retention is never forced, whatever the bins.
    for (const Case& c : cases) EXPECT_FALSE(ShouldForceRetainBlueContrast(c.a, c.b, c.distance)) << c.name;
    ScopedTuning on("HUE_RECOVERED_ENABLE_HIGH_CONTRAST_BLUE_FORCE_RETENTION", "1");
    for (const Case& c : cases) EXPECT_EQ(ShouldForceRetainBlueContrast(c.a, c.b, c.distance), c.retained) << c.name;
}

}  // namespace
}  // namespace hue_recovered
