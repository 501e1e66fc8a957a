/*
 * Exercises the palette pipeline stage by stage. It checks HistogramPaletteExtractor's validation,
 * fallback rerun, greedy picking and structured selection, the white mappers, the hue sorter and
 * its white-region penalty, and the output remapper. It then checks the exported
 * hue_recovered_process_image end to end: return codes, which fields of HueRecoveredPackage are
 * filled, identical bytes across runs and threads, and the debug document it writes when a path is
 * set. Both fixtures give each key in kDriverKeys no value before a test, so every case starts
 * from the default mode and changes only the settings it names.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "hue_recovered_palette.h"
#include "palette/histogram_palette_extractor.h"
#include "palette/hue_output_remapper.h"
#include "palette/hue_palette_sorter.h"
#include "palette/white_mappers.h"
#include "picker/color_space_mapper.h"
#include "palette_allocations.h"
#include "palette_images.h"
#include "picker/color_temperature.h"

namespace hue_recovered {
namespace {

using palette_test::GeneratedScene;
using palette_test::ScopedTuning;
using palette_test::TestImage;

// These are the settings the tests change; each fixture's SetUp gives every one of them no value,
// so a test starts in the default strict mode.
const char* const kDriverKeys[] = {"HUE_RECOVERED_STRICT_EXTRACTOR", "HUE_RECOVERED_ENABLE_REGION_GROWING_BINS",
                                   "HUE_RECOVERED_REGION_GROWING_DISABLE_FALLBACK_RERUN", "HUE_RECOVERED_ENTRYPOINT",
                                   "HUE_RECOVERED_PICK_DIAGNOSTICS", "HUE_RECOVERED_PRE_SORT_SETMAX"};

class PaletteExtractorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : kDriverKeys) tuning.Set(key, nullptr);
    }
    ScopedTuning tuning;
    const HistogramPaletteExtractor extractor;
};

TEST_F(PaletteExtractorTest, ValidationLeavesEveryOutputUntouched) {
    TestImage rgb(10, 10);
    rgb.Fill(200, 40, 40);
    struct Case {
        const char* name;
        const char* strict;
        ImageView view;
        const char* message;  // null: success
    };
    const uint8_t* px = rgb.bytes.data();
    // A null strict value means the default strict mode and "0" means non-strict. Strict mode
    // accepts the 3-byte BGR format here and refuses RGB and BGRA. An unknown format gets the
    // general message in strict mode and the format/stride message otherwise. The short stride is
    // 29 bytes for 10 pixels that need 30. The last two views are 70000 pixels wide and 20000 ×
    // 20000 = 400,000,000 pixels.
    const Case cases[] = {
        {"strict BGRA", nullptr, {px, 10, 10, 40, PixelFormat::Bgra32}, "image view is invalid"},
        {"strict RGB with 3 bytes per pixel", nullptr, {px, 10, 10, 30, PixelFormat::Rgb24}, "image view is invalid"},
        {"non-strict RGB with 3 bytes per pixel", "0", {px, 10, 10, 30, PixelFormat::Rgb24}, nullptr},
        {"strict BGR", nullptr, {px, 10, 10, 30, PixelFormat::Bgr24}, nullptr},
        {"zero width", nullptr, {px, 0, 10, 30, PixelFormat::Bgr24}, "image view is invalid"},
        {"negative height", "0", {px, 10, -1, 30, PixelFormat::Bgr24}, "image view is invalid"},
        {"null pixels", "0", {nullptr, 10, 10, 30, PixelFormat::Bgr24}, "image view is invalid"},
        {"short stride", "0", {px, 10, 10, 29, PixelFormat::Bgr24}, "image format/stride is invalid"},
        {"unknown format", "0", {px, 10, 10, 40, static_cast<PixelFormat>(7)}, "image format/stride is invalid"},
        {"unknown format, strict", nullptr, {px, 10, 10, 40, static_cast<PixelFormat>(7)}, "image view is invalid"},
        // Refused before anything is read or allocated.
        {"too wide", nullptr, {px, 70000, 1, 210000, PixelFormat::Bgr24}, "image view is invalid"},
        {"too many pixels", nullptr, {px, 20000, 20000, 60000, PixelFormat::Bgr24}, "image view is invalid"},
    };
    for (const Case& c : cases) {
        ScopedTuning local("HUE_RECOVERED_STRICT_EXTRACTOR", c.strict);
        // The outputs are pre-filled with recognisable values, so a failed call can be shown to
        // leave every one of them as it was.
        std::vector<PaletteEntry> palette = {{{0.1, 0.2, 0.3}, 9.0, PaletteRole::Fill}};
        double metric = -5.0;
        std::vector<PickStepDebug> steps(2);
        const StageResult result =
            extractor.Extract(c.view, 3, ExtractorParams{}, &palette, &metric, &steps, nullptr, nullptr, nullptr);
        if (c.message == nullptr) {
            EXPECT_FALSE(result.failed) << c.name;
            EXPECT_EQ(palette.size(), 1u) << c.name;  // one colour in the image
            continue;
        }
        EXPECT_TRUE(result.failed) << c.name;
        EXPECT_STREQ(result.message, c.message) << c.name;
        ASSERT_EQ(palette.size(), 1u) << c.name;
        EXPECT_EQ(palette[0].weight, 9.0) << c.name;
        EXPECT_EQ(metric, -5.0) << c.name;
        EXPECT_EQ(steps.size(), 2u) << c.name;
    }
    // Without an out palette the call fails even for a valid image.
    EXPECT_STREQ(extractor.Extract(rgb.View(), 3, {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr).message,
                 "out palette is null");
}

TEST_F(PaletteExtractorTest, RerunOfADarkImageAndItsSuppression) {
    TestImage dark(8, 8, PixelFormat::Bgr24);
    // 64 pixels of one dark colour, which are accepted but trigger the fallback rerun in the
    // default mode.
    dark.Fill(30, 30, 60);
    std::vector<PaletteEntry> palette;
    PickDiagnosticsDebug diag;
    ExtractorBinsDebug bins;
    ASSERT_FALSE(extractor.Extract(dark.View(), 3, {}, &palette, nullptr, nullptr, nullptr, &bins, &diag).failed);
    EXPECT_TRUE(diag.fallbackRerunTriggered);
    EXPECT_EQ(diag.acceptedPixels, 64u);
    EXPECT_EQ(palette.size(), 1u);
    // The bins record comes from the run that produced the palette: one colour gives one raw bin.
    EXPECT_EQ(bins.rawBins.size(), 1u);

    // Region growing asked for, even in strict mode where it never runs: no
    // rerun, no colours.
    tuning.Set("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS", "1");
    ASSERT_FALSE(extractor.Extract(dark.View(), 3, {}, &palette, nullptr, nullptr, nullptr, nullptr, &diag).failed);
    EXPECT_FALSE(diag.fallbackRerunTriggered);
    EXPECT_TRUE(diag.fallbackRerunSuppressedByRegionGrowing);
    EXPECT_TRUE(palette.empty());
    // Setting this key to "0" lifts the suppression, so the rerun happens again even with region
    // growing asked for.
    tuning.Set("HUE_RECOVERED_REGION_GROWING_DISABLE_FALLBACK_RERUN", "0");
    ASSERT_FALSE(extractor.Extract(dark.View(), 3, {}, &palette, nullptr, nullptr, nullptr, nullptr, &diag).failed);
    EXPECT_TRUE(diag.fallbackRerunTriggered);
}

TEST_F(PaletteExtractorTest, GreedyPickTiesAndZeroDifferences) {
    // Red and blue, equal in every score: the earlier candidate (red) first.
    TestImage two(4, 1, PixelFormat::Bgr24);
    two.Set(0, 0, 255, 0, 0);
    two.Set(1, 0, 255, 0, 0);
    two.Set(2, 0, 0, 0, 255);
    two.Set(3, 0, 0, 0, 255);
    std::vector<PaletteEntry> palette;
    std::vector<PickStepDebug> steps;
    ASSERT_FALSE(extractor.Extract(two.View(), 2, {}, &palette, nullptr, &steps, nullptr, nullptr, nullptr).failed);
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(palette[0].rgb.r, 1.0);
    EXPECT_EQ(palette[1].rgb.b, 1.0);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].bestIndex, 0);
    EXPECT_EQ(steps[1].pickNumber, 1);
    EXPECT_EQ(steps[0].topCandidates.size(), 2u);
    // Both candidates score the same, so only their order decides the first pick.
    EXPECT_EQ(steps[0].topCandidates[0].score, steps[0].topCandidates[1].score);
    EXPECT_EQ(palette[0].role, PaletteRole::None);

    // The same hue and saturation at another value: difference 0, never
    // picked (the value weight is 0 by default).
    TestImage shades(4, 1, PixelFormat::Bgr24);
    shades.Set(0, 0, 255, 0, 0);
    shades.Set(1, 0, 255, 0, 0);
    shades.Set(2, 0, 128, 0, 0);
    shades.Set(3, 0, 128, 0, 0);
    // The 128 red differs from 255 red only in value, so with the default value weight its
    // difference is 0. Only one step is taken and one colour is returned.
    ASSERT_FALSE(extractor.Extract(shades.View(), 2, {}, &palette, nullptr, &steps, nullptr, nullptr, nullptr).failed);
    EXPECT_EQ(palette.size(), 1u);
    ASSERT_EQ(steps.size(), 1u);
    ExtractorParams valueMatters;
    // Giving value a weight makes the darker red a distinct candidate, so both colours are
    // returned.
    valueMatters.diffValWeight = 1.0;
    ASSERT_FALSE(
        extractor.Extract(shades.View(), 2, valueMatters, &palette, nullptr, nullptr, nullptr, nullptr, nullptr).failed);
    EXPECT_EQ(palette.size(), 2u);

    // At most five top candidates per step, strongest first.
    const TestImage scene = GeneratedScene(80, 60, PixelFormat::Bgr24);
    ASSERT_FALSE(extractor.Extract(scene.View(), 4, {}, &palette, nullptr, &steps, nullptr, nullptr, nullptr).failed);
    ASSERT_EQ(steps.size(), 4u);
    for (const PickStepDebug& step : steps) {
        // The scene has enough distinct bins that every step lists the full five.
        EXPECT_EQ(step.topCandidates.size(), 5u);
        EXPECT_EQ(step.topCandidates[0].score, step.bestScore);
        for (size_t i = 1; i < step.topCandidates.size(); ++i) {
            EXPECT_GE(step.topCandidates[i - 1].score, step.topCandidates[i].score);
        }
    }

    // No colours wanted: success, nothing picked, the metric and bins still set.
    double metric = 0.0;
    ExtractorBinsDebug bins;
    // A zero and a negative size are both treated as no colours wanted.
    for (int size : {0, -2}) {
        ASSERT_FALSE(extractor.Extract(scene.View(), size, {}, &palette, &metric, nullptr, nullptr, &bins, nullptr).failed);
        EXPECT_TRUE(palette.empty());
        EXPECT_GT(metric, 0.0);
        EXPECT_FALSE(bins.rawBins.empty());
    }
}

TEST_F(PaletteExtractorTest, StructuredSelectionOutsideStrictMode) {
    // Structured selection runs only outside strict mode; in the default mode "used" stays false,
    // as DebugDocument checks.
    tuning.Set("HUE_RECOVERED_STRICT_EXTRACTOR", "0");
    const TestImage scene = GeneratedScene(160, 120, PixelFormat::Bgr24);
    std::vector<PaletteEntry> palette;
    StructuredSelectionDebug structured;
    PickDiagnosticsDebug diag;
    ASSERT_FALSE(
        extractor.Extract(scene.View(), 5, {}, &palette, nullptr, nullptr, &structured, nullptr, &diag).failed);
    ASSERT_EQ(palette.size(), 5u);
    EXPECT_TRUE(structured.used);
    EXPECT_EQ(structured.selectedIndices.size(), 5u);
    for (int32_t index : structured.selectedIndices) EXPECT_GE(index, 0);
    // The pool limit is reported the same way in both debug records.
    EXPECT_EQ(structured.candidatePoolLimit, diag.candidatePoolLimit);
    EXPECT_EQ(structured.candidatePool.size(), static_cast<size_t>(structured.candidatePoolSize));
    std::vector<PaletteRole> roles;
    for (const PaletteEntry& e : palette) roles.push_back(e.role);
    // The structured path assigns roles, among them First and Last, unlike the greedy path whose
    // entries keep role None.
    EXPECT_NE(std::find(roles.begin(), roles.end(), PaletteRole::First), roles.end());
    EXPECT_NE(std::find(roles.begin(), roles.end(), PaletteRole::Last), roles.end());
}

TEST(PaletteWhite, MappersAndTheirFallbacks) {
    const SaturationWhiteTargetMapper target;
    // The SP mapper works through the target mapper it is given and holds only a pointer to it, so
    // target must outlive sp.
    const WhiteMapperSp sp(&target);
    const WhiteMapperCt ct;
    WhiteResult white;
    for (const std::vector<WeightedXyb>& list :
         {std::vector<WeightedXyb>{}, std::vector<WeightedXyb>{{0.3, 0.3, 0.5, 0.0}, {0.4, 0.4, 0.2, -1.0}}}) {
        ASSERT_FALSE(sp.CalculateWhite(list, &white).failed);
        EXPECT_EQ(white.kelvin, 4000.0);
        EXPECT_EQ(white.mired, 250.0);
        EXPECT_EQ(white.brightness, 1.0);
    }
    // Equal weights at 2700 K and 6500 K average in mired: about 3815 K.
    const Xy warm = BlackBodyXy(2700);
    const Xy cool = BlackBodyXy(6500);
    ASSERT_FALSE(ct.CalculateWhite({{warm.x, warm.y, 1.0, 1.0}, {cool.x, cool.y, 0.5, 1.0}}, &white).failed);
    EXPECT_NEAR(white.kelvin, 3815.0, 15.0);
    EXPECT_DOUBLE_EQ(white.brightness, 0.75);
    // A saturated blue lands at the cool end of the polyline.
    ASSERT_FALSE(sp.CalculateWhite({{0.15, 0.06, 1.0, 1.0}}, &white).failed);
    EXPECT_NEAR(white.kelvin, 6500.0, 120.0);
    // Floors: the raw mapper counts a 2000 K white as 2700 K; the polyline
    // never reaches below its 2700 K end.
    const Xy candle = BlackBodyXy(2000);
    ASSERT_FALSE(ct.CalculateWhite({{candle.x, candle.y, 1.0, 1.0}}, &white).failed);
    // The CT mapper clamps a 2000 K point to exactly 2700 K; the SP mapper only lands near 2700 K.
    EXPECT_NEAR(white.kelvin, 2700.0, 1e-6);
    ASSERT_FALSE(sp.CalculateWhite({{candle.x, candle.y, 1.0, 1.0}}, &white).failed);
    EXPECT_NEAR(white.kelvin, 2700.0, 40.0);

    EXPECT_STREQ(sp.CalculateWhite({}, nullptr).message, "out white result is null");
    EXPECT_STREQ(WhiteMapperSp(nullptr).CalculateWhite({}, &white).message, "white target mapper is null");
    EXPECT_STREQ(target.CalcTargetColor({0.3, 0.3}, nullptr).message, "out target xy is null");
    // These check the black-body curve itself against fixed reference points.
    EXPECT_NEAR(BlackBodyXy(6500).x, 0.3135, 5e-5);
    EXPECT_NEAR(BlackBodyXy(2700).y, 0.4107, 5e-5);
}

TEST(PaletteSorter, Orders) {
    const HuePaletteSorter sorter;
    EXPECT_STREQ(sorter.Sort(nullptr).message, "palette is null");
    std::vector<PaletteEntry> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({{0.4, 0.5, 0.6}, static_cast<double>(i + 1), PaletteRole::None});
    ASSERT_FALSE(sorter.Sort(&nine).failed);
    // Nine entries of one colour keep the order they were given in.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(nine[static_cast<size_t>(i)].weight, i + 1.0);

    std::vector<PaletteEntry> two = {{{1, 0, 0}, 0.2, PaletteRole::None}, {{0, 0, 1}, 0.8, PaletteRole::None}};
    ASSERT_FALSE(sorter.Sort(&two).failed);
    // With two colours the heavier one comes first.
    EXPECT_EQ(two[0].weight, 0.8);

    // A path through neighbours: red, orange, yellow given out of order.
    std::vector<PaletteEntry> path = {{{1, 0.5, 0}, 1, PaletteRole::None},
                                      {{0, 0, 1}, 1, PaletteRole::None},
                                      {{1, 0, 0}, 1, PaletteRole::None},
                                      {{1, 1, 0}, 1, PaletteRole::None}};
    ASSERT_FALSE(sorter.Sort(&path).failed);
    const auto at = [&](size_t i) { return path[i].rgb; };
    const bool redFirst = at(0).b == 0 && at(0).g == 0;
    const std::vector<double> greens = {at(0).g, at(1).g, at(2).g};
    // The sort may run the neighbour chain either way. If red leads, green must rise 0, 0.5, 1
    // across the first three; otherwise red must end the path at position 3.
    EXPECT_TRUE(redFirst ? greens == std::vector<double>({0, 0.5, 1}) : at(3).g == 0) << at(0).r << at(0).g;

    // Ten colours: by hue, a grey first, equal hues heavier first.
    std::vector<PaletteEntry> ten;
    for (int i = 0; i < 8; ++i) {
        // (i * 3) % 8 visits every value 0 to 7 once for i = 0 to 7, giving hues 0.1 to 0.8 in a
        // scrambled order.
        const Rgb rgb = HsvToRgb(0.1 + 0.1 * ((i * 3) % 8), 1.0, 1.0);
        ten.push_back({rgb, 1.0, PaletteRole::None});
    }
    ten.push_back({{0.5, 0.5, 0.5}, 0.3, PaletteRole::None});
    ten.push_back({HsvToRgb(0.1, 1.0, 1.0), 2.0, PaletteRole::None});
    ASSERT_FALSE(sorter.Sort(&ten).failed);
    // The grey, with no hue, comes first. It is followed by the weight-2 colour at hue 0.1, ahead
    // of the weight-1 colour with the same hue.
    EXPECT_EQ(ten[0].weight, 0.3);
    EXPECT_EQ(ten[1].weight, 2.0);
    for (size_t i = 2; i < ten.size(); ++i) {
        // After the grey, hues never decrease; the 1e-12 allows for rounding in the RGB to HSV
        // round trip.
        EXPECT_LE(RgbToHsv(ten[i - 1].rgb).h, RgbToHsv(ten[i].rgb).h + 1e-12);
    }
}

TEST(PaletteSorter, WhitePenaltyRegionFactors) {
    // Points by class: inside region 1, inside region 2 only, outside both.
    const Xy inner{0.40, 0.39};
    const Xy innerToo{0.42, 0.40};
    const Xy band{0.30, 0.305};
    const Xy outside{0.30, 0.20};
    const Xy far{0.10, 0.10};
    // Checks that the first polygon, region 1, contains inner before any factor is tested.
    ASSERT_TRUE(PointInsidePolygon(std::array<Xy, 8>{{{0.345, 0.324}, {0.4, 0.361}, {0.485, 0.394}, {0.496, 0.416},
                                                       {0.475, 0.432}, {0.4, 0.417}, {0.31, 0.356}, {0.301, 0.316}}},
                                   inner));
    const std::array<Xy, 8> region2{{{0.34, 0.285}, {0.42, 0.335}, {0.5, 0.369}, {0.505, 0.415}, {0.476, 0.451},
                                     {0.386, 0.442}, {0.28, 0.371}, {0.275, 0.302}}};
    ASSERT_TRUE(PointInsidePolygon(region2, band));
    ASSERT_FALSE(PointInsidePolygon(region2, outside));
    struct Case {
        const char* leg;
        Xy a;
        Xy b;
        double factor;
    };
    // Each crossing of region 1's edge multiplies by 1.2 and each crossing of region 2's edge by
    // 1.1. The point band lies in region 2 only, so inner to band crosses only region 1's edge
    // (1.2). A line through both regions crosses each edge twice: 1.2² × 1.1².
    const Case cases[] = {
        {"far from both regions", far, {0.15, 0.10}, 1.0},
        {"within region 1", inner, innerToo, 1.0},
        {"region 1 to outside: one crossing of each", inner, far, 1.2 * 1.1},
        {"outside to region 1, reversed", far, inner, 1.2 * 1.1},
        {"region 2 only to outside", band, outside, 1.1},
        {"region 1 to region 2 only", inner, band, 1.2},
        {"outside to outside through both", {0.20, 0.39}, {0.60, 0.39}, 1.2 * 1.2 * 1.1 * 1.1},
        {"outside to outside through region 2 only", {0.27, 0.29}, {0.36, 0.29}, 1.1 * 1.1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(WhitePenalty(c.a, c.b), c.factor, 1e-12) << c.leg;
    }
}

TEST(PaletteRemapper, RolesAndLifts) {
    const HueOutputRemapper remapper;
    EXPECT_STREQ(remapper.Remap(nullptr).message, "palette is null");
    using R = PaletteRole;
    // Light, clearly chromatic and close in hue: roles only.
    std::vector<PaletteEntry> light;
    // Five light colours at hues 0.05 to 0.09, saturation 0.6 and full value.
    for (int i = 0; i < 5; ++i) light.push_back({HsvToRgb(0.05 + 0.01 * i, 0.6, 1.0), 1.0, R::None});
    light[3].rgb = HsvToRgb(0.07, 0.7, 0.95);  // a bright orange at position 3
    const std::vector<PaletteEntry> before = light;
    ASSERT_FALSE(remapper.Remap(&light).failed);
    const std::vector<R> roles = {light[0].role, light[1].role, light[2].role, light[3].role, light[4].role};
    EXPECT_EQ(roles, (std::vector<R>{R::First, R::Second, R::Middle, R::WarmAccent, R::Last}));
    for (size_t i = 0; i < light.size(); ++i) {
        // The colours are compared bit for bit, so even a change that compares equal as a double
        // would fail here.
        EXPECT_EQ(std::memcmp(&light[i].rgb, &before[i].rgb, sizeof(Rgb)), 0) << i;
    }

    // Dark, dull blues: lifted, each ending with its largest channel in
    // [0.82, 0.98]; given roles stay.
    std::vector<PaletteEntry> dark;
    // Four dark, low-saturation blues already marked Fill.
    for (int i = 0; i < 4; ++i) dark.push_back({{0.08, 0.1 + 0.02 * i, 0.25}, 1.0, R::Fill});
    ASSERT_FALSE(remapper.Remap(&dark).failed);
    for (const PaletteEntry& e : dark) {
        const double top = std::max({e.rgb.r, e.rgb.g, e.rgb.b});
        EXPECT_GE(top, 0.82);
        EXPECT_LE(top, 0.98 + 1e-12);
        EXPECT_EQ(e.role, R::Fill);
    }

    // In a dark palette a dark warm grey with low need stays bit-identical.
    std::vector<PaletteEntry> mixed = {{{0.1, 0.1, 0.3}, 1.0, R::None}, {{0.3, 0.29, 0.28}, 1.0, R::None}};
    const Rgb grey = mixed[1].rgb;
    ASSERT_FALSE(remapper.Remap(&mixed).failed);
    // The grey keeps its exact bytes while the blue beside it is lifted.
    EXPECT_EQ(std::memcmp(&mixed[1].rgb, &grey, sizeof(Rgb)), 0);
    // The lifted blue also differs from the first colour of the all-blue palette above.
    EXPECT_NE(std::memcmp(&mixed[0].rgb, &dark[0].rgb, sizeof(Rgb)), 0);

    std::vector<PaletteEntry> empty;
    EXPECT_FALSE(remapper.Remap(&empty).failed);
}

// The export as the application calls it.
class ProcessImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : kDriverKeys) tuning.Set(key, nullptr);
        // The canary is a fixed byte pattern. package starts as a copy of it, so Untouched can
        // show that a failing call wrote nothing.
        std::memset(&canary, 0xA5, sizeof canary);
        package = canary;
    }

    static HueExtractRequest Request(const TestImage& image, uint32_t format, int32_t size) {
        HueExtractRequest request;
        // Zeroes the whole request first so any field not set here, and any padding, is zero.
        std::memset(&request, 0, sizeof request);
        request.pixels = image.bytes.data();
        request.width = image.width;
        request.height = image.height;
        request.stride = image.stride;
        request.pixelFormat = format;
        request.paletteSize = size;
        return request;
    }
    bool Untouched() const { return std::memcmp(&package, &canary, sizeof package) == 0; }

    ScopedTuning tuning;
    HueRecoveredPackage canary;
    HueRecoveredPackage package;
};

TEST_F(ProcessImageTest, ResultsAndAnUntouchedPackage) {
    // Looks the export up by name in the running program, as the application does.
    const auto process = reinterpret_cast<int32_t (*)(const HueExtractRequest*, HueRecoveredPackage*)>(
        dlsym(dlopen(nullptr, RTLD_NOW), "hue_recovered_process_image"));
    ASSERT_NE(process, nullptr);
    const TestImage bgr = GeneratedScene(40, 30, PixelFormat::Bgr24);
    HueExtractRequest request = Request(bgr, 1, 5);
    // A null request or a null package returns 1; an empty view returns 3.
    EXPECT_EQ(process(nullptr, &package), 1);
    EXPECT_EQ(process(&request, nullptr), 1);
    request.width = 0;
    EXPECT_EQ(process(&request, &package), 3);
    request = Request(bgr, 1, 5);
    request.height = 0;
    EXPECT_EQ(process(&request, &package), 3);
    // Oversized views: refused before anything is allocated.
    struct Size {
        int32_t width, height;
    };
    for (const Size& size : {Size{70000, 1}, Size{1, 70000}, Size{20000, 20000}}) {
        request = Request(bgr, 1, 5);
        request.width = size.width;
        request.height = size.height;
        // Three bytes per pixel, so the stride itself is consistent and only the size can cause
        // the refusal.
        request.stride = size.width * 3;
        const long long before = palette_test::OperatorNewCalls();
        const int32_t code = process(&request, &package);
        // Counts operator new calls made during the call; a refusal must allocate nothing.
        const long long allocations = palette_test::OperatorNewCalls() - before;
        EXPECT_EQ(code, 3) << size.width << " x " << size.height;
        EXPECT_EQ(allocations, 0) << size.width << " x " << size.height;
    }
    EXPECT_TRUE(Untouched());

    struct Case {
        const char* strict;
        uint32_t format;
        int32_t expected;
    };
    const TestImage rgba = GeneratedScene(40, 30, PixelFormat::Rgba32);
    // In strict mode format 0 is refused as an invalid view (3), formats 1 and 2 succeed, and 3
    // and 4 return 2. Outside strict mode only format 4 returns 2.
    const Case cases[] = {
        {nullptr, 0, 3}, {nullptr, 1, 0}, {nullptr, 2, 0}, {nullptr, 3, 2}, {nullptr, 4, 2},
        {"0", 0, 0},     {"0", 1, 0},     {"0", 2, 0},     {"0", 3, 0},     {"0", 4, 2},
    };
    for (const Case& c : cases) {
        ScopedTuning local("HUE_RECOVERED_STRICT_EXTRACTOR", c.strict);
        package = canary;
        // Four bytes per pixel for every format here, so each reading fits.
        HueExtractRequest r = Request(rgba, c.format, 5);
        EXPECT_EQ(process(&r, &package), c.expected) << (c.strict ? "non-strict " : "strict ") << c.format;
        if (c.expected != 0) {
            EXPECT_TRUE(Untouched());
        }
    }
}

TEST_F(ProcessImageTest, PackageContents) {
    const TestImage scene = GeneratedScene(64, 48, PixelFormat::Bgr24);
    HueExtractRequest request = Request(scene, 1, 0);
    ASSERT_EQ(hue_recovered_process_image(&request, &package), 0);
    // Size 0 succeeds with no colours, the default white and a metric still computed, and leaves
    // the colour array exactly as the canary had it.
    EXPECT_EQ(package.count, 0);
    EXPECT_EQ(package.whiteKelvin, 4000.0);
    EXPECT_EQ(package.whiteMired, 250.0);
    EXPECT_EQ(package.whiteBrightness, 1.0);
    EXPECT_GT(package.extractorMetric, 0.0);
    EXPECT_EQ(std::memcmp(&package.colors[0], &canary.colors[0], sizeof package.colors), 0);

    package = canary;
    request.paletteSize = 3;
    ASSERT_EQ(hue_recovered_process_image(&request, &package), 0);
    ASSERT_EQ(package.count, 3);
    for (int i = 0; i < 3; ++i) {
        const HueRecoveredWeightedColor& c = package.colors[i];
        EXPECT_NEAR(std::max({c.r, c.g, c.b}), 1.0, 1e-12) << i;  // lifted to full brightness
        // Each colour's weight is copied into its xyb entry at the same index.
        EXPECT_EQ(c.weight, package.xyb[i].weight);
        EXPECT_GT(package.xyb[i].x, 0.0);
    }
    // Colours from index 3 onward, 13 of them, keep the canary bytes, as do the matching xyb
    // entries.
    EXPECT_EQ(std::memcmp(&package.colors[3], &canary.colors[3], 13 * sizeof package.colors[0]), 0);
    EXPECT_EQ(std::memcmp(&package.xyb[3], &canary.xyb[3], 13 * sizeof package.xyb[0]), 0);
    EXPECT_GE(package.whiteKelvin, 2200.0);
    EXPECT_LE(package.whiteKelvin, 6500.0);
    // The mired value is derived from the kelvin value, as 1e6 / kelvin.
    EXPECT_NEAR(package.whiteMired, 1e6 / package.whiteKelvin, 1e-9);

    // More colours wanted than fit: sixteen written.
    const TestImage big = GeneratedScene(200, 150, PixelFormat::Bgr24);
    HueExtractRequest many = Request(big, 1, 20);
    ASSERT_EQ(hue_recovered_process_image(&many, &package), 0);
    // Twenty colours are asked for but the package holds sixteen, so count stops at 16.
    EXPECT_EQ(package.count, 16);

    // Black comes back white in the default mode.
    TestImage black(6, 6, PixelFormat::Bgr24);
    black.Fill(0, 0, 0);
    HueExtractRequest dark = Request(black, 1, 1);
    ASSERT_EQ(hue_recovered_process_image(&dark, &package), 0);
    ASSERT_EQ(package.count, 1);
    // An all-black image gives a single pure white colour in the default mode.
    EXPECT_EQ(package.colors[0].r, 1.0);
    EXPECT_EQ(package.colors[0].g, 1.0);
    EXPECT_EQ(package.colors[0].b, 1.0);

    // Any other entry point: no lift to white; the remapper brightens the
    // lone dark colour instead, and the other mapper gives its xy.
    const HueRecoveredWeightedXyb defaultXy = package.xyb[0];
    // Any entry point value other than the default's skips the lift to white; "remap" is one such
    // value.
    tuning.Set("HUE_RECOVERED_ENTRYPOINT", "remap");
    ASSERT_EQ(hue_recovered_process_image(&dark, &package), 0);
    ASSERT_EQ(package.count, 1);
    EXPECT_LT(package.colors[0].r, 1.0);
    EXPECT_GT(package.colors[0].r, 0.0);
    EXPECT_NE(package.xyb[0].x, defaultXy.x);
}

TEST_F(ProcessImageTest, SameBytesEveryTimeAndFromManyThreads) {
    // Several bands of rows, and enough pixels for the pass to use its threads.
    const TestImage scene = GeneratedScene(560, 480, PixelFormat::Bgr24);
    const HueExtractRequest request = Request(scene, 1, 5);
    ASSERT_EQ(hue_recovered_process_image(&request, &package), 0);
    const HueRecoveredPackage first = package;
    // Each result starts from the canary, so the full-struct comparison also covers any bytes the
    // call does not write.
    std::vector<HueRecoveredPackage> results(8, canary);
    std::vector<int32_t> codes(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] { codes[t] = hue_recovered_process_image(&request, &results[t]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(codes[t], 0);
        // Each thread's package must match the single-threaded run byte for byte.
        EXPECT_EQ(std::memcmp(&results[t], &first, sizeof first), 0) << t;
    }
}

TEST_F(ProcessImageTest, GeneratedPicturesEachGiveAPaletteAndAWhite) {
    struct Picture {
        const char* name;
        TestImage image;
    };
    const auto make = [](int w, int h, auto colour) {
        TestImage image(w, h, PixelFormat::Bgr24);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int r, g, b;
                colour(x, y, &r, &g, &b);
                image.Set(x, y, r, g, b);
            }
        }
        return image;
    };
    std::vector<Picture> pictures;
    // Five synthetic scenes: flat, gradient, sunset, forest, and a dark street with small bright
    // lamps. None of them may give an empty palette or a white outside 2200 K to 6500 K.
    pictures.push_back({"flat", make(50, 40, [](int, int, int* r, int* g, int* b) { *r = 40, *g = 160, *b = 90; })});
    pictures.push_back({"gradient", make(120, 40, [](int x, int, int* r, int* g, int* b) {
                            *r = 255 - 2 * x, *g = 60 + x, *b = 2 * x;
                        })});
    pictures.push_back({"sunset", make(100, 80, [](int x, int y, int* r, int* g, int* b) {
                            *r = 255, *g = 80 + y + (x % 7), *b = y < 50 ? 40 + y : 120;
                        })});
    pictures.push_back({"forest", make(100, 80, [](int x, int y, int* r, int* g, int* b) {
                            *r = 20 + (x * y) % 40, *g = 90 + (x * 7 + y * 3) % 90, *b = 30 + y % 20;
                        })});
    pictures.push_back({"night street", make(120, 90, [](int x, int y, int* r, int* g, int* b) {
                            // Lamps are 3 × 3 squares every 30 columns and 25 rows; all other
                            // pixels are near black.
                            const bool lamp = (x % 30) < 3 && (y % 25) < 3;
                            *r = lamp ? 255 : 3, *g = lamp ? (x % 60 < 30 ? 190 : 60) : 3, *b = lamp ? 80 : 8;
                        })});
    for (const Picture& p : pictures) {
        HueExtractRequest request = Request(p.image, 1, 5);
        package = canary;
        ASSERT_EQ(hue_recovered_process_image(&request, &package), 0) << p.name;
        EXPECT_GE(package.count, 1) << p.name;
        EXPECT_GE(package.whiteKelvin, 2200.0) << p.name;
        EXPECT_LE(package.whiteKelvin, 6500.0) << p.name;
        EXPECT_GT(package.whiteBrightness, 0.0) << p.name;
    }
}

TEST_F(ProcessImageTest, DebugDocument) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quorvel-process-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "doc.json";
    const TestImage scene = GeneratedScene(50, 40, PixelFormat::Bgr24);
    const HueExtractRequest request = Request(scene, 1, 4);

    ASSERT_EQ(hue_recovered_process_image(&request, &package), 0);
    // No path is set yet, so the call must write no file.
    EXPECT_TRUE(fs::is_empty(folder));
    hue_recovered_set_debug_json_path(file.c_str());
    ASSERT_EQ(hue_recovered_process_image(&request, &package), 0);
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const nlohmann::json doc = nlohmann::json::parse(text);
    // In the default mode picked equals beforeSetMax and afterRemap equals afterSort, and
    // structured selection is not used.
    EXPECT_EQ(doc["outputFlow"]["picked"], doc["outputFlow"]["beforeSetMax"]);
    EXPECT_EQ(doc["outputFlow"]["afterRemap"], doc["outputFlow"]["afterSort"]);
    EXPECT_EQ(doc["structuredSelection"]["used"], false);
    // Four colours asked for give four pick steps and four xyb entries.
    EXPECT_EQ(doc["pickSteps"].size(), 4u);
    EXPECT_EQ(doc["outputFlow"]["xybPalette"].size(), 4u);

    hue_recovered_set_debug_json_path((folder / "missing" / "doc.json").c_str());
    // An unwritable debug path does not change the call's result.
    EXPECT_EQ(hue_recovered_process_image(&request, &package), 0);
    hue_recovered_set_debug_json_path(nullptr);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace hue_recovered
