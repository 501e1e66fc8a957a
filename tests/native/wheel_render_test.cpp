/*
 * Tests the CPU wheel renderer and its exported C entry points. Requests are built zeroed,
 * optionally given up to eight anchors, and rendered into buffers prefilled with a sentinel byte,
 * so stray writes and writes after a refused call both show. Expected pixels are derived
 * independently: PixelAt gives each pixel's display point and coverage, and the temperature and
 * picker point exports give the colour there, which the render must match after premultiplication
 * and byte rounding. Further tests pin anchor-count clamping, compact stops, the worker-count
 * rule, row banding with exception propagation, and identical bytes for any worker count.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "hue_recovered_picker.h"
#include "hue_recovered_render.h"
#include "hue_recovered_temperature.h"
#include "picker/color_temperature.h"
#include "picker/oklab.h"
#include "picker/standard_visual_palette.h"
#include "render/row_bands.h"
#include "render/wheel_render.h"

namespace hue_recovered {
namespace {

// The fill byte for memory that should stay untouched; any byte still equal to it was never
// written.
constexpr uint8_t kSentinel = 0xA5;

HueRecoveredPickerRenderRequest Request(int32_t mode, int32_t size, int32_t flipY = 0) {
    HueRecoveredPickerRenderRequest request;
    // Zeroes every field, so anchors, counts and flags not set below are 0.
    std::memset(&request, 0, sizeof request);
    request.mode = mode;
    request.size = size;
    request.flipY = flipY;
    return request;
}

// Three anchors in distinct hue families and one close to the first.
void AddAnchors(HueRecoveredPickerRenderRequest* request, uint32_t count = 4) {
    // All eight slots are filled whatever count is, at radius 0.8 and angles 0.7 + 0.8k radians,
    // and count only sets how many the renderer reads. Entries 0 and 3 are both reds, which the
    // compact-stop test relies on.
    const double colours[8][3] = {{1, 0.1, 0.1}, {0.1, 0.8, 0.2}, {0.2, 0.3, 1}, {1, 0.2, 0.15},
                                  {1, 1, 0.1},   {0.6, 0.1, 0.9}, {0.1, 1, 1},   {1, 0.5, 0}};
    for (int k = 0; k < 8; ++k) {
        const double angle = 0.7 + 0.8 * k;
        request->anchorPoints[k] = {0.8 * std::cos(angle), 0.8 * std::sin(angle)};
        request->anchorColors[k] = {colours[k][0], colours[k][1], colours[k][2], 0.0};
    }
    request->anchorCount = count;
}

std::vector<uint8_t> Render(const HueRecoveredPickerRenderRequest& request, int workers) {
    // Prefilled with the sentinel. RenderPickerRgba takes an explicit worker count, unlike the
    // export, and must return 0.
    std::vector<uint8_t> rgba(static_cast<size_t>(request.size) * request.size * 4, kSentinel);
    EXPECT_EQ(RenderPickerRgba(request, rgba.data(), static_cast<int32_t>(rgba.size()), workers), 0);
    return rgba;
}

// Clamps to [0, 1] and rounds to the nearest of 256 levels, e.g. 0.5 gives 128.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The pixel's point in display orientation (y down) and its coverage.
struct Pixel {
    double x, y, alpha;
};
Pixel PixelAt(int size, int column, int row) {
    // c is the centre in pixel indices and r the half-width, so the rim lies at distance 1. alpha
    // is the pixel's distance inside the rim in pixels plus one half. For size 5 the corner is
    // (-0.8, -0.8), distance 1.131, giving alpha 0.17. For size 6 the corner is (-0.833, -0.833),
    // giving about -0.04.
    const double c = (size - 1) * 0.5;
    const double r = size * 0.5;
    const double x = (column - c) / r;
    const double y = (row - c) / r;
    return {x, y, (1.0 - std::hypot(x, y)) * r + 0.5};
}

TEST(WheelRender, RefusesBadArgumentsBeforeWritingAnything) {
    // 64 pixels plus 8 spare bytes; 256 bytes is exactly an 8 x 8 image.
    std::vector<uint8_t> buffer(64 * 4 + 8, kSentinel);
    const auto picker = [&](int32_t mode, int32_t size, int32_t length) {
        const HueRecoveredPickerRenderRequest request = Request(mode, size);
        return hue_recovered_render_picker_rgba(&request, buffer.data(), length);
    };
    const auto temperature = [&](int32_t mode, int32_t size, int32_t length) {
        const HueRecoveredTemperatureRenderRequest request{size, 0};
        return hue_recovered_render_temperature_rgba(&request, buffer.data(), length);
    };
    struct Case {
        int32_t mode, size, length, code;
    };
    // Code 2 is a bad request (a non-positive size). Code 3 is a buffer too short for size * size
    // * 4 bytes, such as 255 for 8 x 8, zero or negative. 46341 squared already exceeds the int32
    // maximum, so even the largest length is refused.
    const Case cases[] = {
        {0, 0, 256, 2},  {1, -5, 256, 2}, {2, 0, 256, 2},        {0, 8, 255, 3},
        {1, 8, 0, 3},    {2, 8, 255, 3},  {0, 8, -1, 3},         {0, 46341, std::numeric_limits<int32_t>::max(), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picker(c.mode, c.size, c.length), c.code) << c.mode << " " << c.size << " " << c.length;
        // Mode 2 is the temperature wheel, so the temperature export is checked with the same size
        // and length on those rows.
        if (c.mode == 2) {
            EXPECT_EQ(temperature(c.mode, c.size, c.length), c.code);
        }
    }
    const HueRecoveredPickerRenderRequest request = Request(0, 8);
    const HueRecoveredTemperatureRenderRequest temperatureRequest{8, 0};
    // Code 1 is a null request or a null buffer.
    EXPECT_EQ(hue_recovered_render_picker_rgba(nullptr, buffer.data(), 256), 1);
    EXPECT_EQ(hue_recovered_render_picker_rgba(&request, nullptr, 256), 1);
    EXPECT_EQ(hue_recovered_render_temperature_rgba(nullptr, buffer.data(), 256), 1);
    EXPECT_EQ(hue_recovered_render_temperature_rgba(&temperatureRequest, nullptr, 256), 1);

    HueRecoveredPickerRenderRequest nanAnchor = Request(1, 8);
    AddAnchors(&nanAnchor);
    // A NaN in any anchor colour channel makes the request invalid, code 2.
    nanAnchor.anchorColors[2].g = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(hue_recovered_render_picker_rgba(&nanAnchor, buffer.data(), 256), 2);

    // After every refused call the buffer is still all sentinel.
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kSentinel; }));
}

TEST(WheelRender, WritesExactlyTheImageAndNoByteBeyondIt) {
    for (int32_t mode : {0, 1, 2}) {
        const HueRecoveredPickerRenderRequest request = Request(mode, 7);
        std::vector<uint8_t> buffer(7 * 7 * 4 + 16, kSentinel);
        // Each mode on a 7 x 7 image leaves the 16 bytes after its 196 untouched.
        ASSERT_EQ(hue_recovered_render_picker_rgba(&request, buffer.data(), static_cast<int32_t>(buffer.size())), 0);
        EXPECT_TRUE(std::all_of(buffer.end() - 16, buffer.end(), [](uint8_t b) { return b == kSentinel; }));
        // Outside pixels are cleared, not left as they were.
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), std::vector<uint8_t>(4, 0));
    }
}

TEST(WheelRender, OnePixelImageIsTheOpaqueCentreColour) {
    // At size 1 the only pixel is the centre with alpha 1 (distance 0, r = 0.5), so it carries the
    // standard palette colour at (0, 0), fully opaque.
    const std::vector<uint8_t> rgba = Render(Request(0, 1), 1);
    const Rgb centre = BuildStandardVisualPaletteRgb(CreateReplay(0, 0), {0.0, 0.0});
    EXPECT_EQ(rgba, (std::vector<uint8_t>{Byte(centre.r), Byte(centre.g), Byte(centre.b), 255}));
}

TEST(WheelRender, CornersAreTransparentFromSizeSixAndPartlyCoveredAtFive) {
    for (int size : {5, 6, 7, 12, 33}) {
        const std::vector<uint8_t> rgba = Render(Request(0, size), 1);
        for (const auto& [column, row] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
            const uint8_t alpha = rgba[(static_cast<size_t>(row) * size + column) * 4 + 3];
            if (size == 5) {
                EXPECT_GT(alpha, 0);
                EXPECT_LT(alpha, 255);
            } else {
                EXPECT_EQ(alpha, 0) << size;
            }
        }
    }
}

// Every pixel of the temperature wheel against the temperature export at the
// pixel's point: coverage, rim pull, premultiplication and orientation.
TEST(WheelRender, TemperatureWheelFollowsTheDiscGeometry) {
    // Odd and even sizes put the centre on a pixel and between pixels respectively.
    for (int size : {9, 10}) {
        for (int flipY : {0, 1}) {
            const HueRecoveredTemperatureRenderRequest request{size, flipY};
            std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
            ASSERT_EQ(hue_recovered_render_temperature_rgba(&request, rgba.data(), static_cast<int32_t>(rgba.size())),
                      0);
            int partial = 0;
            for (int row = 0; row < size; ++row) {
                for (int column = 0; column < size; ++column) {
                    const uint8_t* px = &rgba[(static_cast<size_t>(row) * size + column) * 4];
                    const Pixel pixel = PixelAt(size, column, row);
                    // Pixels with coverage of zero or less are fully transparent black.
                    if (pixel.alpha <= 0.0) {
                        EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0);
                        continue;
                    }
                    // Coverage above 1 is opaque, and anything between 0 and 1 counts as a
                    // soft-edge pixel whose channels are scaled by it.
                    const double alpha = std::min(1.0, pixel.alpha);
                    partial += alpha < 1.0;
                    // The export's -y is the warm end, as is the image's top row
                    // unless flipped.
                    const HueRecoveredPoint point{pixel.x, pixel.y};
                    HueRecoveredPickerRgbResult c;
                    // The export receives the display point and the same flip flag as the render.
                    ASSERT_EQ(hue_recovered_temperature_point_to_rgb(&point, flipY, &c), 0);
                    EXPECT_EQ(px[0], Byte(c.r * alpha)) << column << "," << row;
                    EXPECT_EQ(px[1], Byte(c.g * alpha));
                    EXPECT_EQ(px[2], Byte(c.b * alpha));
                    EXPECT_EQ(px[3], Byte(alpha));
                }
            }
            EXPECT_GT(partial, 0);
        }
    }
    // Warm (red over blue) at the top row unless flipped.
    for (int flipY : {0, 1}) {
        // Mode 2 through the picker entry point draws the temperature wheel too; column 8 of rows
        // 0 and 15 compares red with blue.
        const std::vector<uint8_t> rgba = Render(Request(2, 16, flipY), 1);
        const uint8_t* top = &rgba[(0 * 16 + 8) * 4];
        const uint8_t* bottom = &rgba[(15 * 16 + 8) * 4];
        EXPECT_EQ(top[0] > top[2], flipY == 0);
        EXPECT_EQ(bottom[0] > bottom[2], flipY != 0);
    }
}

// Opaque pixels show what the picker export shows at the pixel's display
// point, so the render and the picker agree on orientation for every palette
// and both flips.
TEST(WheelRender, OpaquePixelsMatchThePickerAtTheirDisplayPoint) {
    struct Case {
        int32_t mode, flipY, anchors;
    };
    // Standard and special palettes, each flipped and unflipped, and the special one also with
    // four anchors.
    const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 4}, {1, 1, 4}};
    constexpr int kSize = 14;
    for (const Case& c : cases) {
        HueRecoveredPickerRenderRequest request = Request(c.mode, kSize, c.flipY);
        if (c.anchors > 0) AddAnchors(&request, static_cast<uint32_t>(c.anchors));
        const std::vector<uint8_t> rgba = Render(request, 2);
        HueRecoveredPickerDisplayPointRequest probe;
        std::memset(&probe, 0, sizeof probe);
        probe.special = c.mode == 1;
        probe.flipY = c.flipY;
        probe.anchorCount = c.anchors;
        // The probe copies the request's whole anchor arrays, so both sides see identical anchors,
        // unused slots included.
        std::memcpy(probe.anchorPoints, request.anchorPoints, sizeof probe.anchorPoints);
        std::memcpy(probe.anchorColors, request.anchorColors, sizeof probe.anchorColors);
        int checked = 0;
        for (int row = 0; row < kSize; ++row) {
            for (int column = 0; column < kSize; ++column) {
                const Pixel pixel = PixelAt(kSize, column, row);
                // Only fully covered pixels are compared, since edge pixels are premultiplied.
                if (pixel.alpha < 1.0) continue;
                probe.x = pixel.x;
                probe.y = pixel.y;
                HueRecoveredPickerRgbResult expected;
                ASSERT_EQ(hue_recovered_picker_display_point_to_rgb(&probe, &expected), 0);
                const uint8_t* px = &rgba[(static_cast<size_t>(row) * kSize + column) * 4];
                EXPECT_EQ(px[0], Byte(expected.r)) << c.mode << "/" << c.flipY << "/" << c.anchors << " at "
                                                   << column << "," << row;
                EXPECT_EQ(px[1], Byte(expected.g));
                EXPECT_EQ(px[2], Byte(expected.b));
                ++checked;
            }
        }
        // More than 98 of the 196 pixels must be opaque and checked.
        EXPECT_GT(checked, kSize * kSize / 2);
    }
}

TEST(WheelRender, AnchorCountAbove8UsesEightAndNegativeMeansNone) {
    HueRecoveredPickerRenderRequest twelve = Request(1, 12);
    // AddAnchors writes only eight slots, and a count of 12 must draw the same bytes as 8.
    AddAnchors(&twelve, 12);
    HueRecoveredPickerRenderRequest eight = twelve;
    eight.anchorCount = 8;
    EXPECT_EQ(Render(twelve, 1), Render(eight, 1));

    HueRecoveredPickerRenderRequest negative = twelve;
    negative.anchorCount = 0xFFFFFFFFu;  // -1 as int32
    HueRecoveredPickerRenderRequest none = twelve;
    none.anchorCount = 0;
    // A count read as -1 draws like no anchors, and no anchors must differ from eight.
    EXPECT_EQ(Render(negative, 1), Render(none, 1));
    EXPECT_NE(Render(none, 1), Render(eight, 1));
}

TEST(WheelRender, CompactStopsAreSortedAndShapeRadially) {
    HueRecoveredPickerRenderRequest request = Request(1, 1);
    AddAnchors(&request, 4);
    const std::vector<AngularLabStop> stops = BuildCompactStops(RenderRequestAnchors(request));
    ASSERT_EQ(stops.size(), 3u);  // the two reds form one family
    EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end(),
                               [](const AngularLabStop& a, const AngularLabStop& b) { return a.angle < b.angle; }));
    for (const AngularLabStop& stop : stops) {
        EXPECT_GE(stop.angle, 0.0);
        EXPECT_LT(stop.angle, 2 * M_PI);
    }
    // With four anchors the colour at the centre is white to 1e-6.
    const Rgb centre = CompactStopRgb(stops, {0.0, 0.0});
    EXPECT_NEAR(centre.r, 1.0, 1e-6);
    EXPECT_NEAR(centre.g, 1.0, 1e-6);
    EXPECT_NEAR(centre.b, 1.0, 1e-6);

    // One family: one hue everywhere, chroma the stop's times the radial
    // factor (near the centre, where no channel is clipped).
    HueRecoveredPickerRenderRequest single = Request(1, 1);
    AddAnchors(&single, 1);
    const std::vector<AngularLabStop> one = BuildCompactStops(RenderRequestAnchors(single));
    ASSERT_EQ(one.size(), 1u);
    // Chroma and hue angle of the single stop in the Oklab a, b plane.
    const double stopChroma = std::hypot(one[0].a, one[0].b);
    const double stopHue = std::atan2(one[0].b, one[0].a);
    // At radius 0.07 the chroma is the stop's times 0.003, and at 0.1 it is the stop's times
    // 0.006, at three angles each. The hue must match to 0.02 rad after the difference is wrapped
    // into [-π, π].
    for (const auto& [radius, factor] : {std::pair{0.07, 0.006 * 0.25 * 2.0}, {0.1, 0.006}}) {
        for (double angle : {0.3, 2.0, 4.4}) {
            const Oklab lab =
                RgbToOklab(CompactStopRgb(one, {radius * std::cos(angle), radius * std::sin(angle)}));
            EXPECT_NEAR(std::hypot(lab.a, lab.b), stopChroma * factor, 2e-5) << radius;
            EXPECT_NEAR(std::remainder(std::atan2(lab.b, lab.a) - stopHue, 2 * M_PI), 0.0, 2e-2) << radius;
        }
    }

    // The render draws exactly these colours at its model points (+y at the
    // top when flipped).
    HueRecoveredPickerRenderRequest compact = Request(1, 10, 1);
    AddAnchors(&compact, 4);
    compact.compactStops = 1;
    const std::vector<uint8_t> rgba = Render(compact, 1);
    // In a size-10 image, centre 4.5 and r 5 give pixel (3, 2) the display point (-0.3, -0.5),
    // inside the disc. Flipped, its model point is (-0.3, 0.5).
    const Pixel pixel = PixelAt(10, 3, 2);
    const Rgb expected = CompactStopRgb(stops, {pixel.x, -pixel.y});
    const uint8_t* px = &rgba[(2 * 10 + 3) * 4];
    EXPECT_EQ(px[0], Byte(expected.r));
    EXPECT_EQ(px[1], Byte(expected.g));
    EXPECT_EQ(px[2], Byte(expected.b));
}

TEST(WheelRender, WorkerCountLeavesOneCoreAndUsesAtMostFour) {
    struct Case {
        unsigned cores;
        int32_t rows;
        int workers;
    };
    // Expected counts are one less than the cores, at least 1 and at most 4, and never more than
    // the rows; a core count of 0 gives 3. For example, 3 cores give 2, and 16 cores with 2 rows
    // give 2.
    const Case cases[] = {{0, 512, 3}, {1, 512, 1}, {2, 512, 1}, {3, 512, 2}, {5, 512, 4},
                          {8, 512, 4}, {16, 512, 4}, {16, 2, 2}, {0, 1, 1},  {16, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(WheelRenderWorkerCount(c.cores, c.rows), c.workers) << c.cores;
}

TEST(WheelRender, RowBandsCoverEveryRowOnceOnTheirOwnThreads) {
    struct Case {
        int32_t rows;
        int workers;
        std::vector<std::pair<int32_t, int32_t>> bands;
    };
    // Bands are ceil(rows / workers) rows long: 10 rows over 4 give 3, 3, 3, 1, and 5 rows over 4
    // give 2, 2, 1 and an empty fourth band.
    const Case cases[] = {
        {10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {5, 4, {{0, 2}, {2, 4}, {4, 5}}},  // the fourth band is empty: no thread
        {7, 1, {{0, 7}}},
    };
    for (const Case& c : cases) {
        std::mutex mutex;
        std::vector<std::pair<int32_t, int32_t>> bands;
        std::set<std::thread::id> threads;
        RunRowBands(c.rows, c.workers, [&](int32_t begin, int32_t end) {
            // The callback runs on several threads, so the records are guarded.
            const std::lock_guard<std::mutex> lock(mutex);
            bands.emplace_back(begin, end);
            threads.insert(std::this_thread::get_id());
        });
        std::sort(bands.begin(), bands.end());
        EXPECT_EQ(bands, c.bands);
        // With more than one worker no band runs on the calling thread; with one worker the only
        // band runs on it.
        EXPECT_EQ(threads.count(std::this_thread::get_id()), c.workers > 1 ? 0u : 1u);
    }
}

TEST(WheelRender, AFailingBandIsReportedAfterAllBandsEnded) {
    std::mutex mutex;
    int finished = 0;
    // 8 rows over 4 workers give four 2-row bands, and the band at row 0 throws at once.
    EXPECT_THROW(RunRowBands(8, 4,
                             [&](int32_t begin, int32_t) {
                                 if (begin == 0) throw std::runtime_error("band failed");
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 const std::lock_guard<std::mutex> lock(mutex);
                                 ++finished;
                             }),
                 std::runtime_error);
    // The three other bands all finished their 20 ms sleep before the exception reached the
    // caller.
    EXPECT_EQ(finished, 3);
}

TEST(WheelRender, TemperatureTableGivesTheWheelGradientExactly) {
    // n runs from -0.001 to 1.001 in steps of 1e-4, a little past both ends. The table must equal
    // the direct gradient exactly, not just closely.
    for (int i = -10; i <= 10010; ++i) {
        const double n = i / 10000.0;
        const Rgb expected = TemperatureDisplay::NormalizedToWheelRgb(n);
        const Rgb actual = TemperatureWheelRgb(n);
        ASSERT_EQ(actual.r, expected.r) << n;
        ASSERT_EQ(actual.g, expected.g) << n;
        ASSERT_EQ(actual.b, expected.b) << n;
    }
}

TEST(WheelRender, OneWorkerAndSeveralWorkersRenderTheSameBytes) {
    // Standard, flipped special and flipped temperature, then special with five anchors, and the
    // same again with compact stops.
    std::vector<HueRecoveredPickerRenderRequest> requests = {Request(0, 37), Request(1, 37, 1), Request(2, 37, 1)};
    HueRecoveredPickerRenderRequest anchors = Request(1, 37);
    AddAnchors(&anchors, 5);
    requests.push_back(anchors);
    anchors.compactStops = 1;
    requests.push_back(anchors);
    for (const HueRecoveredPickerRenderRequest& request : requests) {
        const std::vector<uint8_t> single = Render(request, 1);
        for (int workers : {2, 3, 4}) {
            EXPECT_EQ(Render(request, workers), single) << "mode " << request.mode << ", " << workers << " workers";
        }
    }
    // The exports (as many workers as the platform allows) draw the same.
    const HueRecoveredPickerRenderRequest request = requests.front();
    std::vector<uint8_t> exported(37 * 37 * 4);
    ASSERT_EQ(hue_recovered_render_picker_rgba(&request, exported.data(), static_cast<int32_t>(exported.size())), 0);
    EXPECT_EQ(exported, Render(request, 1));
}

TEST(WheelRender, ExportsAreFoundByName) {
    // A null path gives a handle to the running program, so dlsym looks up the symbols it exports
    // dynamically.
    void* process = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(process, nullptr);
    for (const char* name : {"hue_recovered_render_picker_rgba", "hue_recovered_render_temperature_rgba",
                             "hue_recovered_generate_palette_png_file"}) {
        EXPECT_NE(dlsym(process, name), nullptr) << name;
    }
}

}  // namespace
}  // namespace hue_recovered
