/*
 * Checks the set-max colour lift and the palette pipeline, which runs an extractor, set-max, a
 * sorter, an optional remapper and extender, a colour-space mapper and a white mapper, and fills a
 * PalettePackage. SetMax is pinned by table cases and by the sRGB formula written out in full. The
 * pipeline tests plug in fakes whose effects can be read straight off the package. The sorter
 * records its input and reverses it, and the remapper tags every role. The mapper copies r, g, b
 * into x, y and brightness, and the white mapper returns a fixed result. The fixture unsets both
 * tuning variables, so each test begins from the default set-max decision.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "palette/palette_pipeline.h"
#include "palette/set_max.h"
#include "palette_images.h"
#include "picker/color_temperature.h"

namespace hue_recovered {
namespace {

using palette_test::ScopedTuning;

// Each channel is decoded to linear light, divided by the largest and encoded again. The brightest
// channel therefore becomes 1, and the others keep their linear ratio to it.
TEST(PaletteSetMax, LiftsTheLargestChannelInLinearLight) {
    struct Case {
        Rgb in;
        Rgb expected;
    };
    // Linear 0.2140 and 0.0509 keep their ratio 0.2377, encoded 0.5247.
    const double half = SrgbEncode(SrgbDecode(0.25) / SrgbDecode(0.5));
    // Black and greys tie on every channel and come out white. A lone non-zero channel goes to 1,
    // and zero channels stay 0.
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}},
        {{0.5, 0.25, 0}, {1, half, 0}},
        {{0.2, 0.2, 0.2}, {1, 1, 1}},
        {{0, 0, 0.3}, {0, 0, 1}},
        {{1, 1, 1}, {1, 1, 1}},
        // Out-of-range channels are clamped first.
        {{1.7, -0.4, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgb out = SetMax(c.in);
        EXPECT_NEAR(out.r, c.expected.r, 1e-12) << c.in.r << "," << c.in.g << "," << c.in.b;
        EXPECT_NEAR(out.g, c.expected.g, 1e-12) << c.in.r << "," << c.in.g << "," << c.in.b;
        EXPECT_NEAR(out.b, c.expected.b, 1e-12) << c.in.r << "," << c.in.g << "," << c.in.b;
    }
    // Pins the derived value itself, so a drift in SrgbDecode or SrgbEncode shows here and not
    // only as a mismatch in the table.
    EXPECT_NEAR(half, 0.5248, 1e-4);
    // The brightest channel is exactly 1, not the formula's 1.055 - 0.055.
    EXPECT_EQ(SetMax({0, 0, 0}).r, 1.0);
    EXPECT_EQ(SetMax({0.5, 0.25, 0}).r, 1.0);
    EXPECT_EQ(SetMax({0.1, 0.2, 0.7}).b, 1.0);

    // Coloured inputs against the formula, written out in full.
    for (const Rgb& in : {Rgb{0.9, 0.3, 0.05}, Rgb{0.02, 0.5, 0.03}, Rgb{0.3, 0.031, 0.7}}) {
        // Standard sRGB piecewise curves. For 0.02, 0.5, 0.03 green is largest (linear 0.214), and
        // red decodes to 0.00155. Their ratio 0.00724 lies above the 0.0031308 knee and encodes to
        // about 0.080.
        const auto decode = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        const auto encode = [](double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; };
        const double r = decode(in.r), g = decode(in.g), b = decode(in.b);
        const double m = std::max({r, g, b});
        const Rgb out = SetMax(in);
        EXPECT_NEAR(out.r, std::clamp(encode(r / m), 0.0, 1.0), 1e-15);
        EXPECT_NEAR(out.g, std::clamp(encode(g / m), 0.0, 1.0), 1e-15);
        EXPECT_NEAR(out.b, std::clamp(encode(b / m), 0.0, 1.0), 1e-15);
    }

    // The palette form changes only the colour: the black entry turns white, while weight 0.7 and
    // role Last pass through.
    std::vector<PaletteEntry> palette = {{{0, 0, 0}, 0.7, PaletteRole::Last}};
    ApplySetMax(&palette);
    EXPECT_EQ(palette[0].rgb.g, 1.0);
    EXPECT_EQ(palette[0].weight, 0.7);
    EXPECT_EQ(palette[0].role, PaletteRole::Last);
}

// Stand-in stages that record what they saw and can be told to fail.
struct FakeExtractor final : IPaletteExtractor {
    std::vector<PaletteEntry> palette;
    double metric = 0.42;
    bool fail = false;
    StageResult Extract(const ImageView&, int, const ExtractorParams&, std::vector<PaletteEntry>* out,
                        double* outMetric, std::vector<PickStepDebug>* steps, StructuredSelectionDebug* structured,
                        ExtractorBinsDebug* bins, PickDiagnosticsDebug* diagnostics) const override {
        // A failing extractor returns first, so a failure case neither reaches the checks nor
        // fills the output.
        if (fail) return StageResult::Fail("extract failed");
        EXPECT_EQ(steps, nullptr);
        EXPECT_EQ(structured, nullptr);
        EXPECT_EQ(bins, nullptr);
        EXPECT_EQ(diagnostics, nullptr);
        *out = palette;
        *outMetric = metric;
        return StageResult::Ok();
    }
};

// Keeps a copy of what it was given, which is the palette after set-max. It then reverses the
// order so the sort shows in the package. seen is mutable because Sort is const.
struct RecordingSorter final : IPaletteSorter {
    mutable std::vector<PaletteEntry> seen;
    bool fail = false;
    StageResult Sort(std::vector<PaletteEntry>* palette) const override {
        if (fail) return StageResult::Fail("sort failed");
        seen = *palette;
        std::reverse(palette->begin(), palette->end());
        return StageResult::Ok();
    }
};

// Tags every entry Fill, so a Fill role in the package proves the remapper ran and None proves it
// was skipped.
struct TaggingRemapper final : IOutputRemapper {
    StageResult Remap(std::vector<PaletteEntry>* palette) const override {
        for (PaletteEntry& e : *palette) e.role = PaletteRole::Fill;
        return StageResult::Ok();
    }
};

// x = red channel, y = green, brightness = blue; fails on a red of 0.5.
struct FakeMapper final : IColorSpaceMapper {
    StageResult RgbToXyb(const Rgb& rgb, Xyb* out) const override {
        if (out == nullptr) return StageResult::Fail("out xyb is null");
        // A red of exactly 0.5 fails, which lets a test stop the mapping part-way through a
        // palette. Set-max must be off for the 0.5 to arrive here unchanged.
        if (rgb.r == 0.5) return StageResult::Fail("mapper failed");
        *out = {rgb.r, rgb.g, rgb.b};
        return StageResult::Ok();
    }
    StageResult XybToRgb(const Xyb&, Rgb*) const override { return StageResult::Fail("unused"); }
};

struct FakeWhite final : IWhiteMapper {
    // A mired of 777 does not belong to 4000 K. A package mired of 250 (one million divided by
    // 4000) therefore shows that the pipeline recomputed it.
    WhiteResult white{4000.0, 777.0, 0.9};
    // Starts at 99, so a reading of 0 or 4 can only come from a call.
    mutable size_t seenSize = 99;
    StageResult CalculateWhite(const std::vector<WeightedXyb>& xyb, WhiteResult* out) const override {
        seenSize = xyb.size();
        *out = white;
        return StageResult::Ok();
    }
};

// Pads with grey entries of weight 0.1 and role None up to the target; a palette already that long
// is copied as it is.
struct PaddingExtender final : IPaletteExtender {
    StageResult Extend(const std::vector<PaletteEntry>& palette, int target,
                       std::vector<PaletteEntry>* out) const override {
        *out = palette;
        while (static_cast<int>(out->size()) < target) out->push_back({{0.25, 0.25, 0.25}, 0.1, PaletteRole::None});
        return StageResult::Ok();
    }
};

class PalettePipelineTest : public ::testing::Test {
protected:
    // Unset means the default, under which set-max runs. The fixture's ScopedTuning puts the old
    // values back when the test ends.
    void SetUp() override {
        m_tuning.Set("HUE_RECOVERED_PRE_SORT_SETMAX", nullptr);
        m_tuning.Set("HUE_RECOVERED_ENTRYPOINT", nullptr);
        // The black entry makes set-max visible, since it turns white. The green entry's largest
        // channel becomes 1.
        extractor.palette = {{{0, 0, 0}, 1.0, PaletteRole::None}, {{0.2, 0.6, 0.1}, 0.5, PaletteRole::None}};
    }

    palette_test::ScopedTuning m_tuning;
    FakeExtractor extractor;
    RecordingSorter sorter;
    TaggingRemapper remapper;
    FakeMapper mapper;
    FakeWhite white;
    PalettePackage package;
    // The fakes never read pixels, so a 2 by 2 image is enough.
    palette_test::TestImage image{2, 2};
};

// Trace: the extracted black and green become white and a green with g of 1, and the sorter sees
// them in that order. After the reversal, package.palette holds the lifted green, then the white.
// xybPalette[0] carries the green entry's weight 0.5.
TEST_F(PalettePipelineTest, RunsEveryStageInOrder) {
    // No extender is given, so the palette keeps the extractor's two entries although 5 were
    // requested.
    const PalettePipeline pipeline(&extractor, &sorter, &remapper, &mapper, &white, nullptr);
    const StageResult result = pipeline.ProcessImage(image.View(), 5, ExtractorParams{}, &package);
    ASSERT_FALSE(result.failed) << result.message;
    EXPECT_STREQ(result.message, "");
    // Set-max ran before the sorter (black became white), the sorter
    // reversed, the remapper ran although the entry point is the default.
    ASSERT_EQ(sorter.seen.size(), 2u);
    EXPECT_EQ(sorter.seen[0].rgb.r, 1.0);
    EXPECT_EQ(sorter.seen[1].rgb.g, 1.0);
    ASSERT_EQ(package.palette.size(), 2u);
    EXPECT_EQ(package.palette[1].rgb.b, 1.0);
    EXPECT_EQ(package.palette[0].role, PaletteRole::Fill);
    ASSERT_EQ(package.xybPalette.size(), 2u);
    EXPECT_EQ(package.xybPalette[0].x, package.palette[0].rgb.r);
    EXPECT_EQ(package.xybPalette[0].weight, 0.5);
    EXPECT_EQ(package.extractorMetric, 0.42);
    EXPECT_EQ(package.white.kelvin, 4000.0);
    EXPECT_EQ(package.white.mired, 250.0);  // replaced from the kelvin
    EXPECT_EQ(package.white.brightness, 0.9);
}

// The cases show that "0" turns set-max off and "1" turns it on even under another entry point.
// With the switch unset or empty, the entry point must be absent or exactly
// extract_palette_and_white; one trailing x already disables the lift.
TEST_F(PalettePipelineTest, SetMaxDecision) {
    struct Case {
        const char* setMax;
        const char* entryPoint;
        bool lifted;
    };
    const Case cases[] = {
        {nullptr, nullptr, true},
        {"", "extract_palette_and_white", true},
        {nullptr, "extract_palette_and_whitex", false},
        {"0", nullptr, false},
        {"1", "other", true},
    };
    const PalettePipeline pipeline(&extractor, &sorter, nullptr, &mapper, &white, nullptr);
    for (const Case& c : cases) {
        // A fresh scope per case puts both variables back before the next case is run.
        palette_test::ScopedTuning tuning;
        tuning.Set("HUE_RECOVERED_PRE_SORT_SETMAX", c.setMax);
        tuning.Set("HUE_RECOVERED_ENTRYPOINT", c.entryPoint);
        ASSERT_FALSE(pipeline.ProcessImage(image.View(), 2, ExtractorParams{}, &package).failed);
        // seen[0] is the extracted black, so its red is 1 only when set-max ran before the sorter.
        EXPECT_EQ(sorter.seen[0].rgb.r, c.lifted ? 1.0 : 0.0)
            << (c.setMax ? c.setMax : "(unset)") << " / " << (c.entryPoint ? c.entryPoint : "(unset)");
        EXPECT_EQ(package.palette[0].role, PaletteRole::None);  // no remapper given
    }
}

// A null among the four required stages always gives the same message, and a failing stage's own
// message is passed through verbatim. The remapper is null in every case, so it is optional.
TEST_F(PalettePipelineTest, FailuresAndMissingStages) {
    struct Case {
        const char* name;
        const IPaletteExtractor* extractor;
        const IPaletteSorter* sorter;
        const IColorSpaceMapper* mapper;
        const IWhiteMapper* white;
        bool nullPackage;
        const char* message;
    };
    FakeExtractor failing;
    failing.fail = true;
    RecordingSorter failingSorter;
    failingSorter.fail = true;
    const Case cases[] = {
        {"null package", &extractor, &sorter, &mapper, &white, true, "out package is null"},
        {"no extractor", nullptr, &sorter, &mapper, &white, false, "pipeline dependency is null"},
        {"no sorter", &extractor, nullptr, &mapper, &white, false, "pipeline dependency is null"},
        {"no mapper", &extractor, &sorter, nullptr, &white, false, "pipeline dependency is null"},
        {"no white", &extractor, &sorter, &mapper, nullptr, false, "pipeline dependency is null"},
        {"extractor fails", &failing, &sorter, &mapper, &white, false, "extract failed"},
        {"sorter fails", &extractor, &failingSorter, &mapper, &white, false, "sort failed"},
    };
    for (const Case& c : cases) {
        const PalettePipeline pipeline(c.extractor, c.sorter, nullptr, c.mapper, c.white, nullptr);
        const StageResult result =
            pipeline.ProcessImage(image.View(), 3, ExtractorParams{}, c.nullPackage ? nullptr : &package);
        EXPECT_TRUE(result.failed) << c.name;
        EXPECT_STREQ(result.message, c.message) << c.name;
    }
}

TEST_F(PalettePipelineTest, MapperFailureKeepsWhatWasBuilt) {
    // Set-max is off, so the 0.5 red reaches FakeMapper unchanged and triggers its failure.
    palette_test::ScopedTuning tuning("HUE_RECOVERED_PRE_SORT_SETMAX", "0");
    extractor.palette = {{{0.1, 0.2, 0.3}, 1.0, PaletteRole::None},
                         {{0.5, 0.2, 0.3}, 1.0, PaletteRole::None},
                         {{0.7, 0.2, 0.3}, 1.0, PaletteRole::None}};
    const PalettePipeline pipeline(&extractor, &sorter, nullptr, &mapper, &white, nullptr);
    package.white = {1, 2, 3};
    // The reversed order is 0.7, 0.5, 0.1: 0.7 is mapped, 0.5 fails, and 0.1 is never reached.
    const StageResult result = pipeline.ProcessImage(image.View(), 3, ExtractorParams{}, &package);
    EXPECT_TRUE(result.failed);
    EXPECT_STREQ(result.message, "mapper failed");
    // Sorted (reversed) palette, the first colour mapped, the white cleared.
    ASSERT_EQ(package.xybPalette.size(), 1u);
    EXPECT_EQ(package.xybPalette[0].x, 0.7);
    EXPECT_EQ(package.white.kelvin, 0.0);
    EXPECT_EQ(package.white.brightness, 0.0);

    // The helper can be called on its own and rejects a null output before mapping anything.
    EXPECT_STREQ(pipeline.BuildWeightedXybPalette(extractor.palette, nullptr).message, "out xyb palette is null");
}

TEST_F(PalettePipelineTest, ExtenderFillsShortPalettesAndAnEmptyPaletteFlowsThrough) {
    const PaddingExtender extender;
    const PalettePipeline extended(&extractor, &sorter, nullptr, &mapper, &white, &extender);
    // The two extracted entries are padded to the requested 4 before white mapping, so the white
    // mapper sees 4.
    ASSERT_FALSE(extended.ProcessImage(image.View(), 4, ExtractorParams{}, &package).failed);
    EXPECT_EQ(package.palette.size(), 4u);
    EXPECT_EQ(white.seenSize, 4u);

    // An empty extraction is no failure: every stage gets an empty palette, and the white mapper
    // is called with none.
    extractor.palette.clear();
    // Kelvin 0 with mired 123 checks that the mired is replaced only when the kelvin is non-zero.
    white.white = {0.0, 123.0, 1.0};
    const PalettePipeline plain(&extractor, &sorter, nullptr, &mapper, &white, nullptr);
    ASSERT_FALSE(plain.ProcessImage(image.View(), 4, ExtractorParams{}, &package).failed);
    EXPECT_TRUE(package.palette.empty());
    EXPECT_TRUE(package.xybPalette.empty());
    EXPECT_EQ(white.seenSize, 0u);
    EXPECT_EQ(package.white.mired, 123.0);  // kelvin 0: the mapper's mired stays
}

}  // namespace
}  // namespace hue_recovered
