/*
 * Tests the analysis side of screen colour extraction: the black-bar detector that finds the
 * content rectangle of a BGRA frame and reports an upper median over its last 200 frames, the
 * zones placed inside that rectangle, the linear sample grid, the Tukey trimean of sampled pixels,
 * and the C entry points that analyse a whole frame or presampled pixels. Frames come from
 * TestFrame, painted with gradients whose channels never come near black unless a test paints
 * bars. The C entry points keep a detector per mode between calls, so the fixture resets both
 * modes. Sentinel bytes show whether a failing call wrote any area.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "hue_recovered_screen.h"
#include "screen/frame_analysis.h"
#include "screen/screen_render.h"
#include "screen_frames.h"

namespace hue_recovered::video {
namespace {

using screen_test::AllBytesAre;
using screen_test::Bgr;
using screen_test::TestFrame;

// Only B, G and R are set; TestFrame leaves alpha at 0xFF, so every black test here is decided by
// the three colour channels alone.
constexpr Bgr kBlack{0, 0, 0};

// EXPECT_FLOAT_EQ allows a few units in the last place, so fractions such as 30/360 computed in
// float on either side still match; the label names the case in each failure.
void ExpectRoi(const NormalizedRoi& actual, const NormalizedRoi& expected, const std::string& label) {
    EXPECT_FLOAT_EQ(actual.left, expected.left) << label;
    EXPECT_FLOAT_EQ(actual.top, expected.top) << label;
    EXPECT_FLOAT_EQ(actual.right, expected.right) << label;
    EXPECT_FLOAT_EQ(actual.bottom, expected.bottom) << label;
}

// The gradient keeps every channel at 40 or above (blue fixed at 120), so no row or column of
// content can pass for black.
TestFrame ContentFrame(uint32_t width = 640, uint32_t height = 360) {
    TestFrame frame(width, height);
    frame.Gradient(0, 0, width, height);
    return frame;
}

// With rows = 45 on 360, the content spans rows 45 to 314, which normalises to top 0.125 and
// bottom 0.875.
TestFrame Letterboxed(uint32_t rows) {
    TestFrame frame = ContentFrame();
    frame.Fill(0, 0, 640, rows, kBlack);
    frame.Fill(0, 360 - rows, 640, 360, kBlack);
    return frame;
}

// One single-frame case: paint draws bars over a gradient frame of the given width, and expected
// is the rectangle a fresh detector must report for it.
struct BarCase {
    const char* name;
    uint32_t width;
    std::function<void(TestFrame&)> paint;
    NormalizedRoi expected;
};

TEST(BlackBarDetector, FindsTheContentRectangleOfOneFrame) {
    const BarCase cases[] = {
        {"letterbox", 640,
         [](TestFrame& f) {
             // 45 of 360 rows is 0.125, and the bottom bar starts at 315 = 360 - 45.
             f.Fill(0, 0, 640, 45, kBlack);
             f.Fill(0, 315, 640, 360, kBlack);
         },
         {0.0f, 0.125f, 1.0f, 0.875f}},
        {"pillarbox", 640,
         [](TestFrame& f) {
             f.Fill(0, 0, 80, 360, kBlack);
             f.Fill(560, 0, 640, 360, kBlack);
         },
         {0.125f, 0.0f, 0.875f, 1.0f}},
        {"all black is the full frame", 640, [](TestFrame& f) { f.Fill(0, 0, 640, 360, kBlack); },
         {0.0f, 0.0f, 1.0f, 1.0f}},
        {"a bar on one side counts", 640, [](TestFrame& f) { f.Fill(0, 0, 640, 30, kBlack); },
         {0.0f, 30.0f / 360.0f, 1.0f, 1.0f}},
        {"a bar is counted up to 23 %", 640, [](TestFrame& f) { f.Fill(0, 0, 640, 120, kBlack); },
         {0.0f, 82.0f / 360.0f, 1.0f, 1.0f}},
        {"bars at the cap on both sides are no bars", 640,
         [](TestFrame& f) {
             // The 120-row case above is reported as 82 rows, about 23 % of 360; here both bars
             // are 100 rows, and the whole frame is expected rather than two capped bars.
             f.Fill(0, 0, 640, 100, kBlack);
             f.Fill(0, 260, 640, 360, kBlack);
         },
         {0.0f, 0.0f, 1.0f, 1.0f}},
        {"channels at 9 are black", 640,
         [](TestFrame& f) {
             // Channel values up to 9 still count as black, including mixed ones such as {9, 0,
             // 9}.
             f.Fill(0, 0, 640, 45, Bgr{9, 9, 9});
             f.Fill(0, 315, 640, 360, Bgr{9, 0, 9});
         },
         {0.0f, 0.125f, 1.0f, 0.875f}},
        {"one channel at 10 stops the row count", 640,
         [](TestFrame& f) {
             f.Fill(0, 0, 640, 45, kBlack);
             f.Fill(0, 315, 640, 360, kBlack);
             // A single pixel with red at 10 in row 20 ends the top bar there, giving top 20/360,
             // while the clean bottom bar still yields 0.875.
             f.Set(301, 20, Bgr{0, 0, 10});
         },
         {0.0f, 20.0f / 360.0f, 1.0f, 0.875f}},
        {"one channel at 10 stops the column count", 640,
         [](TestFrame& f) {
             f.Fill(0, 0, 80, 360, kBlack);
             f.Fill(560, 0, 640, 360, kBlack);
             // The pixel at column 30 makes left 30/640; the one at column 603 makes right
             // 604/640, because right is one past the last non-black column.
             f.Set(30, 359, Bgr{0, 10, 0});
             f.Set(603, 0, Bgr{10, 0, 0});
         },
         {30.0f / 640.0f, 0.0f, 604.0f / 640.0f, 1.0f}},
        {"odd widths and odd bars", 641,
         [](TestFrame& f) {
             // 81 black columns on the left and 77 (641 - 564) on the right; the edges stay exact
             // pixel fractions of the odd width.
             f.Fill(0, 0, 81, 360, kBlack);
             f.Fill(564, 0, 641, 360, kBlack);
         },
         {81.0f / 641.0f, 0.0f, 564.0f / 641.0f, 1.0f}},
    };
    // A fresh detector per case holds one frame of history, so its median is just this frame's
    // rectangle.
    for (const BarCase& c : cases) {
        TestFrame frame = ContentFrame(c.width);
        c.paint(frame);
        BlackBarDetector detector;
        ExpectRoi(detector.Observe(frame.data(), frame.width(), frame.height(), frame.stride()), c.expected, c.name);
    }
}

TEST(BlackBarDetector, ReturnsTheUpperMedianOfItsLast200Frames) {
    const TestFrame boxed = Letterboxed(45);
    const TestFrame open = ContentFrame();
    BlackBarDetector detector;
    auto observe = [&](const TestFrame& f) { return detector.Observe(f.data(), f.width(), f.height(), f.stride()); };

    // Tops are 0.125 for boxed frames and 0 for open ones; once sorted, the value at index n / 2
    // is reported, so at n = 7 with four open frames index 3 is 0.
    for (int i = 0; i < 3; ++i) observe(boxed);
    observe(open);
    EXPECT_FLOAT_EQ(observe(open).top, 0.125f) << "5 frames, 3 boxed: median index 2";
    EXPECT_FLOAT_EQ(observe(open).top, 0.125f) << "6 frames, 3 boxed: index 3 is the upper median";
    EXPECT_FLOAT_EQ(observe(open).top, 0.0f) << "7 frames, 3 boxed";

    // Window of 200: after 200 boxed and 100 open frames the history holds
    // 100 of each; one more open frame tips the median.
    detector.Reset();
    for (int i = 0; i < 200; ++i) observe(boxed);
    for (int i = 0; i < 99; ++i) observe(open);
    // This 300th frame leaves 100 boxed and 100 open frames in the window; sorted, index 100 is
    // the first boxed value, 0.125.
    EXPECT_FLOAT_EQ(observe(open).top, 0.125f);
    // The history stops growing at 200, dropping the oldest frame.
    EXPECT_EQ(detector.HistorySize(), 200u);
    // Now 101 open and 99 boxed frames remain, so index 100 is an open frame's 0.
    EXPECT_FLOAT_EQ(observe(open).top, 0.0f);
}

TEST(BlackBarDetector, ASizeChangeEmptiesTheHistory) {
    const TestFrame boxed = Letterboxed(45);
    BlackBarDetector detector;
    for (int i = 0; i < 5; ++i) detector.Observe(boxed.data(), boxed.width(), boxed.height(), boxed.stride());
    // A frame of different dimensions discards the five letterboxed 640 x 360 frames; otherwise
    // their median would still report bars for this unbarred 320 x 180 frame.
    const TestFrame smaller = ContentFrame(320, 180);
    ExpectRoi(detector.Observe(smaller.data(), 320, 180, smaller.stride()), {0.0f, 0.0f, 1.0f, 1.0f}, "new size");
    // Only the new frame remains.
    EXPECT_EQ(detector.HistorySize(), 1u);
}

TEST(BlackBarDetector, RefusesAnInvalidFrameWithoutRecordingIt) {
    const TestFrame frame = ContentFrame();
    BlackBarDetector detector;
    // Null pixels, zero width, zero height and a stride one byte short of 640 BGRA pixels each
    // throw invalid_argument.
    EXPECT_THROW(detector.Observe(nullptr, 640, 360, frame.stride()), std::invalid_argument);
    EXPECT_THROW(detector.Observe(frame.data(), 0, 360, frame.stride()), std::invalid_argument);
    EXPECT_THROW(detector.Observe(frame.data(), 640, 0, frame.stride()), std::invalid_argument);
    EXPECT_THROW(detector.Observe(frame.data(), 640, 360, 640 * 4 - 1), std::invalid_argument);
    // None of the rejected frames reached the history.
    EXPECT_EQ(detector.HistorySize(), 0u);
}

TEST(ScreenRegions, LetterboxedZonesAreMappedIntoTheContent) {
    const TestFrame frame = Letterboxed(45);
    BlackBarDetector detector;
    // Letterboxed by 45 rows, the detected content is rows 45 to 314.
    const NormalizedRoi content = detector.Observe(frame.data(), 640, 360, frame.stride());
    // Zones are placed inside the content rectangle, so zone 9 starts at the content top and zone
    // 4 ends at its bottom.
    const RoiAnalyses zones = AnalyzeOfficialVideo32Bgra(frame.data(), 640, 360, frame.stride(), content);
    EXPECT_FLOAT_EQ(zones[9].frameRoi.top, 0.125f);
    // 54 rows is a fifth of the 270 content rows.
    EXPECT_NEAR(zones[9].heightPx, 54.0, 1.0);
    EXPECT_FLOAT_EQ(zones[4].frameRoi.bottom, 0.875f);
    // Zone 8 is 192 x 72 pixels: 23 samples.
    const RoiAnalyses open = AnalyzeOfficialVideo32Bgra(frame.data(), 640, 360, frame.stride(), {0, 0, 1, 1});
    // The target follows the area rule of the grid test: 192 * 72 * 500 / 294912 = 23.4, truncated
    // to 23.
    EXPECT_EQ(open[8].sampleTarget, 23u);
    EXPECT_EQ(open[8].heightPx, 72u);
    // The trimean may use fewer samples than the target but never more; the test only asks for
    // more than 15.
    EXPECT_LE(open[8].trimean.sampleCount, 23u);
    EXPECT_GT(open[8].trimean.sampleCount, 15u);
}

TEST(ScreenRegions, RefuseAContentRectangleOutOfRange) {
    const TestFrame frame = ContentFrame();
    // Negative left, right past 1, zero width, and bottom above top.
    const NormalizedRoi bad[] = {{-0.1f, 0, 1, 1}, {0, 0, 1.1f, 1}, {0.5f, 0, 0.5f, 1}, {0, 0.6f, 1, 0.4f}};
    for (const NormalizedRoi& c : bad) {
        // Out-of-range rectangles are refused by throwing runtime_error, not clamped.
        EXPECT_THROW(AnalyzeOfficialGame32Bgra(frame.data(), 640, 360, frame.stride(), c), std::runtime_error);
    }
}

TEST(SampleGrid, WalksDownEachColumnFromTheTopLeft) {
    struct Case {
        uint32_t w, h, n;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    };
    // Coordinates are listed column by column, x fixed and y running down; a zero count or zero
    // width yields none, 10 x 10 with 4 samples steps 5 each way, and 4 x 2 with 2 gives two
    // columns two pixels apart on row 0.
    const Case cases[] = {
        {10, 10, 0, {}},
        {0, 10, 4, {}},
        {10, 10, 4, {{0, 0}, {0, 5}, {5, 0}, {5, 5}}},
        {4, 2, 2, {{0, 0}, {2, 0}}},
        // The columns run out before the count is reached.
        {1, 1, 3, {{0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<SampleCoordinate> grid = GenerateLinearSampleCoordinates(c.w, c.h, c.n);
        // ASSERT stops the case before indexing expected past its end when the sizes differ.
        ASSERT_EQ(grid.size(), c.expected.size()) << c.w << "x" << c.h << " n " << c.n;
        for (size_t i = 0; i < grid.size(); ++i) {
            EXPECT_EQ(grid[i].x, c.expected[i].first);
            EXPECT_EQ(grid[i].y, c.expected[i].second);
        }
    }
    // A full 640 x 360 region: 390 samples, all inside, each column top-down.
    const std::vector<SampleCoordinate> grid = GenerateLinearSampleCoordinates(640, 360, 640 * 360 * 500 / 294912);
    EXPECT_EQ(grid.size(), 390u);
    for (const SampleCoordinate& s : grid) EXPECT_TRUE(s.x < 640 && s.y < 360);
}

// Packs colours as B, G, R, alpha bytes, the 32-bit BGRA layout the trimean reads.
std::vector<uint8_t> Samples(const std::vector<Bgr>& pixels) {
    std::vector<uint8_t> bytes;
    for (const Bgr& p : pixels) bytes.insert(bytes.end(), {p.b, p.g, p.r, 0xFF});
    return bytes;
}

TEST(TukeyTrimean, TakesQuartilesAtRanksFromTheHistograms) {
    struct Case {
        const char* name;
        std::vector<Bgr> samples;
        double r, g, b;
    };
    // Each channel is (Q1 + 2 * median + Q3) / 4 over 255, with the quartiles taken at fixed ranks
    // of the sorted values; one sample of red 255 and green 60 gives r 1.0 and g 60/255.
    const Case cases[] = {
        {"one sample", {{30, 60, 255}}, 1.0, 60 / 255.0, 30 / 255.0},
        // Ranks 2, 3, 4 of four: (20 + 2 * 30 + 40) / 1020.
        {"four", {{0, 0, 40}, {0, 0, 10}, {0, 0, 30}, {0, 0, 20}}, 120 / 1020.0, 0.0, 0.0},
        // Ranks 2, 3, 4 of five: 0, 0, 255.
        {"five", {{255, 0, 0}, {0, 0, 0}, {255, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0.0, 0.0, 0.25},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Samples(c.samples);
        const TukeyTrimeanResult t = ComputeTukeyTrimean32Bgra(bytes.data(), c.samples.size());
        EXPECT_DOUBLE_EQ(t.r, c.r) << c.name;
        EXPECT_DOUBLE_EQ(t.g, c.g) << c.name;
        EXPECT_DOUBLE_EQ(t.b, c.b) << c.name;
        EXPECT_EQ(t.sampleCount, c.samples.size()) << c.name;
    }
    // A null pointer yields an empty result with count 0, even when three samples are requested.
    const TukeyTrimeanResult empty = ComputeTukeyTrimean32Bgra(nullptr, 3);
    EXPECT_EQ(empty.sampleCount, 0u);
    EXPECT_EQ(empty.r, 0.0);
}

class ScreenAnalysis : public ::testing::Test {
protected:
    // Both mode states are cleared because the video and game detectors keep frame history between
    // calls, which would shift the content rectangle seen by the next test.
    void SetUp() override {
        ResetScreenModeForTesting(false);
        ResetScreenModeForTesting(true);
    }

    static void FillSentinel(HueRecoveredVideoArea* areas, size_t count) {
        // Every byte becomes 0x5A; a call that wrote any area breaks the pattern checked with
        // AllBytesAre.
        std::memset(areas, 0x5A, count * sizeof(HueRecoveredVideoArea));
    }
};

TEST_F(ScreenAnalysis, BarsAreLeftOutOfEveryZone) {
    for (bool game : {false, true}) {
        TestFrame frame(640, 360);
        // Only rows 45 to 314 get colour and the rest stay black; every zone must report the pure
        // content colour, which any sampled bar row would darken.
        frame.Fill(0, 45, 640, 315, Bgr{50, 100, 200});
        // Fourteen areas are required; thirteen is refused with code 1 further down.
        HueRecoveredVideoArea areas[14];
        const HueRecoveredVideoFrame view = frame.View();
        ASSERT_EQ(game ? hue_recovered_analyse_game_bgra(&view, areas, 14) : hue_recovered_analyse_video_bgra(&view, areas, 14),
                  0);
        for (int i = 0; i < 14; ++i) {
            // Outputs are red-first while Bgr is blue-first, so red 200 becomes r = 200/255.
            EXPECT_DOUBLE_EQ(areas[i].r, 200 / 255.0) << "zone " << i << " game " << game;
            EXPECT_DOUBLE_EQ(areas[i].g, 100 / 255.0) << "zone " << i;
            EXPECT_DOUBLE_EQ(areas[i].b, 50 / 255.0) << "zone " << i;
            EXPECT_GT(areas[i].sampleCount, 0u);
        }
    }
}

TEST_F(ScreenAnalysis, AZoneWithoutSamplesIsBlackAndTheCallSucceeds) {
    // At a tenth of 640 x 360, zone 8 shrinks to about 19 x 7 pixels, and the area rule in the
    // grid test gives it no samples.
    TestFrame frame(64, 36);
    frame.Fill(0, 0, 64, 36, Bgr{255, 255, 255});
    const HueRecoveredVideoFrame view = frame.View();
    HueRecoveredVideoArea areas[14];
    FillSentinel(areas, 14);
    ASSERT_EQ(hue_recovered_analyse_video_bgra(&view, areas, 14), 0);
    EXPECT_EQ(areas[8].sampleCount, 0u);
    // A zone without samples is written as black rather than left with the sentinel, and the call
    // still returns 0.
    EXPECT_EQ(areas[8].r, 0.0);
    // Zone 0 still gets one sample of the white fill.
    EXPECT_EQ(areas[0].sampleCount, 1u);
    EXPECT_EQ(areas[0].r, 1.0);
}

TEST_F(ScreenAnalysis, ResultCodesLeaveTheAreasAndTheHistoryAlone) {
    TestFrame frame = ContentFrame();
    // oneByte lets the oversize case pass a non-null pointer with a single byte behind it.
    const uint8_t oneByte = 0;
    struct Case {
        const char* name;
        std::function<void(HueRecoveredVideoFrame&)> change;
        int areaCount;
        int32_t code;
        size_t history;  // frames the video detector holds afterwards
    };
    // Code 1 marks invalid arguments (null pixels, zero or top-bit sizes, non-positive stride,
    // fewer than 14 areas); code 2 marks a stride shorter than a row, an oversize frame or a frame
    // too small for a zone.
    const Case cases[] = {
        {"null pixels", [](HueRecoveredVideoFrame& f) { f.bgra = nullptr; }, 14, 1, 0},
        {"width 0", [](HueRecoveredVideoFrame& f) { f.width = 0; }, 14, 1, 0},
        {"width negative as int32", [](HueRecoveredVideoFrame& f) { f.width = 0x80000000u; }, 14, 1, 0},
        {"height negative as int32", [](HueRecoveredVideoFrame& f) { f.height = 0xFFFFFFFFu; }, 14, 1, 0},
        {"stride 0", [](HueRecoveredVideoFrame& f) { f.stride = 0; }, 14, 1, 0},
        {"stride negative", [](HueRecoveredVideoFrame& f) { f.stride = -2560; }, 14, 1, 0},
        {"13 areas", [](HueRecoveredVideoFrame&) {}, 13, 1, 0},
        {"stride shorter than a row", [](HueRecoveredVideoFrame& f) { f.stride = 640 * 4 - 4; }, 14, 2, 0},
        // Refused before a byte is read or anything allocated.
        {"over 2^28 pixels",
         [&](HueRecoveredVideoFrame& f) {
             f.bgra = &oneByte;
             // 16385 * 16385 = 268,468,225, just over 2^28 = 268,435,456.
             f.width = 16385;
             f.height = 16385;
             f.stride = 16385 * 4;
         },
         14, 2, 0},
        // Too small for a zone: the frame was already recorded.
        {"4 x 4", [](HueRecoveredVideoFrame& f) { f.width = f.height = 4; }, 14, 2, 1},
    };
    for (const Case& c : cases) {
        // Resetting before each case makes the history count only this case's call.
        ResetScreenModeForTesting(false);
        HueRecoveredVideoFrame view = frame.View();
        c.change(view);
        HueRecoveredVideoArea areas[14];
        FillSentinel(areas, 14);
        EXPECT_EQ(hue_recovered_analyse_video_bgra(&view, areas, c.areaCount), c.code) << c.name;
        EXPECT_TRUE(AllBytesAre(areas, sizeof areas, 0x5A)) << c.name;
        // History 0 shows the frame was refused before the detector saw it; the 4 x 4 frame was
        // recorded first and refused afterwards.
        EXPECT_EQ(ModeBlackBarDetector(false).HistorySize(), c.history) << c.name;
    }
    HueRecoveredVideoArea areas[14];
    const HueRecoveredVideoFrame view = frame.View();
    // A null frame or a null area array returns 1.
    EXPECT_EQ(hue_recovered_analyse_video_bgra(nullptr, areas, 14), 1);
    EXPECT_EQ(hue_recovered_analyse_game_bgra(&view, nullptr, 14), 1);
}

TEST_F(ScreenAnalysis, SamplesGiveOneTrimeanPerZoneInOrder) {
    // Samples are concatenated in zone order, and counts says how many belong to each zone: 3 for
    // zone 0, 0 for zone 1 and 1 for zones 2 to 13, 15 pixels in all.
    std::vector<Bgr> pixels = {{0, 0, 255}, {0, 0, 255}, {0, 0, 255}};  // zone 0: red
    for (int i = 2; i < 14; ++i) pixels.push_back({static_cast<uint8_t>(i * 10), 0, 0});
    const std::vector<uint8_t> bytes = Samples(pixels);
    // {3, 0} sets the first two entries and value-initialises the other twelve to 0 before the
    // loop fills them.
    int32_t counts[14] = {3, 0};
    for (int i = 2; i < 14; ++i) counts[i] = 1;
    HueRecoveredVideoArea areas[14];
    ASSERT_EQ(hue_recovered_analyse_video_samples_bgra(bytes.data(), counts, 14, areas, 14), 0);
    EXPECT_EQ(areas[0].r, 1.0);
    EXPECT_EQ(areas[0].sampleCount, 3u);
    // Zone 1 has no samples and is written black with count 0.
    EXPECT_EQ(areas[1].r, 0.0);
    EXPECT_EQ(areas[1].sampleCount, 0u);
    for (int i = 2; i < 14; ++i) EXPECT_DOUBLE_EQ(areas[i].b, i * 10 / 255.0) << "zone " << i;
}

TEST_F(ScreenAnalysis, SamplesRefuseBadCountsBeforeWritingAnyArea) {
    const std::vector<uint8_t> bytes(64 * 4, 0x40);
    // The -1 at zone 5 must be refused before zones 0 to 4 are written.
    int32_t counts[14] = {1, 1, 1, 1, 1, -1, 1, 1, 1, 1, 1, 1, 1, 1};
    HueRecoveredVideoArea areas[14];
    FillSentinel(areas, 14);
    EXPECT_EQ(hue_recovered_analyse_video_samples_bgra(bytes.data(), counts, 14, areas, 14), 1);
    EXPECT_TRUE(AllBytesAre(areas, sizeof areas, 0x5A));

    counts[5] = 1;
    // Mismatched lengths, either 13 counts or 13 areas, and null pixels, counts or areas are all
    // refused with 1.
    EXPECT_EQ(hue_recovered_analyse_video_samples_bgra(bytes.data(), counts, 13, areas, 14), 1);
    EXPECT_EQ(hue_recovered_analyse_video_samples_bgra(bytes.data(), counts, 14, areas, 13), 1);
    EXPECT_EQ(hue_recovered_analyse_video_samples_bgra(nullptr, counts, 14, areas, 14), 1);
    EXPECT_EQ(hue_recovered_analyse_video_samples_bgra(bytes.data(), nullptr, 14, areas, 14), 1);
    EXPECT_EQ(hue_recovered_analyse_video_samples_bgra(bytes.data(), counts, 14, nullptr, 14), 1);
    EXPECT_TRUE(AllBytesAre(areas, sizeof areas, 0x5A));
}

}  // namespace
}  // namespace hue_recovered::video
