// The smooth gradient (the engine's picker path, stand-in engine here) and
// its perceptual fallback (Oklab, no engine).

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_cpp_picker_path_runtime.h"
#include "core/color/hue_cpp_smooth_gradient.h"
#include "core/color/hue_perceptual_gradient.h"
#include "core/color/native_record.h"
#include "core/color/native_session_path_records.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::native;

namespace gradient_test {

namespace {

// A stand-in wheel: a colour sits at (r − 0.5, g − 0.5); a point shows
// (x + 0.5, y + 0.5, 0.25). The path lays `gradientAnswer` points (or as many
// as asked) evenly between its first and last picker, and fails like the
// engine when its curve would outgrow 256 points.
struct StandInEngine {
    // Records the red channel of each colour handed to fakeRgbToPoint, in call order, so a test
    // can tell which input colours reached the engine.
    std::vector<double> placedReds;
    HueRecoveredPickerPathRequest pathRequest{};
    int pathCalls = 0;
    // −1 means answer with the requested gradientCount; any other value forces that many path
    // points.
    int gradientAnswer = -1;
};
// Global because the engine is reached through plain function pointers that cannot capture state;
// SetUp resets it before each test.
StandInEngine g_engine;

// Colour (r, g, b) maps to point (r − 0.5, g − 0.5) and blue is ignored; pure red, for example,
// lands at (0.5, −0.5).
std::int32_t fakeRgbToPoint(const HueRecoveredPickerDisplayRgbRequest* request, HueRecoveredPoint* out)
{
    g_engine.placedReds.push_back(request->r);
    *out = {request->r - 0.5, request->g - 0.5};
    return 0;
}

// Point (x, y) maps back to (x + 0.5, y + 0.5, 0.25), so every colour read off the path has blue
// 0.25 × 255 ≈ 64.
std::int32_t fakePointToRgb(const HueRecoveredPickerDisplayPointRequest* request, HueRecoveredPickerRgbResult* out)
{
    *out = {request->x + 0.5, request->y + 0.5, 0.25};
    return 0;
}

std::int32_t fakePath(const HueRecoveredPickerPathRequest* request, HueRecoveredPickerPathResult* out)
{
    ++g_engine.pathCalls;
    g_engine.pathRequest = *request;
    // For 14 gradient points the curve needs 13 × 20 + 1 = 261 points, which fails here with code
    // 4, as the fallback test expects.
    if ((request->gradientCount - 1) * 20 + 1 > kMaxPathCurvePoints)
        return 4;
    const int n = g_engine.gradientAnswer < 0 ? request->gradientCount : g_engine.gradientAnswer;
    // Only the first and last pickers are used, so the path is a straight line between them.
    const HueRecoveredPoint a = request->pickers[0];
    const HueRecoveredPoint b = request->pickers[request->pickerCount - 1];
    out->gradientPointCount = n;
    for (int i = 0; i < n; ++i) {
        // With a single point, t is fixed at 0 to avoid dividing by zero.
        const double t = n == 1 ? 0.0 : double(i) / (n - 1);
        out->gradientPoints[i] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    return 0;
}

class GradientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_engine = StandInEngine{};
        // Only these two names resolve; any other name yields null, which the mapper treats as a
        // missing function.
        const std::map<std::string, void*> functions{
            {"hue_recovered_picker_display_rgb_to_point", reinterpret_cast<void*>(&fakeRgbToPoint)},
            {"hue_recovered_picker_display_point_to_rgb", reinterpret_cast<void*>(&fakePointToRgb)},
        };
        m_mapper = std::make_unique<HueCppPickerMapper>([functions](const char* name) -> void* {
            const auto it = functions.find(name);
            return it == functions.end() ? nullptr : it->second;
        });
        m_path = std::make_unique<HueCppPickerPathRuntime>([](const char* name) -> void* {
            return std::string(name) == "hue_recovered_build_picker_path" ? reinterpret_cast<void*>(&fakePath)
                                                                          : nullptr;
        });
    }
    void TearDown() override
    {
        // Every native allocation made during a test must be released by its end.
        EXPECT_EQ(NativeHeap::liveAllocations(), 0);
    }

    QList<QColor> smooth(const QList<QColor>& colors, int count)
    {
        return HueCppSmoothGradient::build(colors, count, *m_mapper, *m_path);
    }

    // Collects log lines so the fallback test can check what was reported.
    test::LogCapture m_log;
    std::unique_ptr<HueCppPickerMapper> m_mapper;
    std::unique_ptr<HueCppPickerPathRuntime> m_path;
};

// Colour i has red 10i + 20, so each input can be recognised in placedReds by its red value alone.
QList<QColor> reds(int count)
{
    QList<QColor> colors;
    for (int i = 0; i < count; ++i)
        colors.append(QColor(10 * i + 20, 200 - 10 * i, 90));
    return colors;
}

// Compares exact 16-bit channels including alpha; the four-iterator std::equal also requires equal
// lengths.
bool sameColors(const QList<QColor>& a, const QList<QColor>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QColor& x, const QColor& y) { return x.rgba64() == y.rgba64(); });
}

} // namespace

TEST_F(GradientTest, TrivialListsNeedNoEngine)
{
    const QColor a(12, 34, 56);
    struct Case {
        const char* what;
        QList<QColor> colors;
        int count;
        QList<QColor> expected;
    };
    // An empty list stays empty, and one colour or identical colours are repeated. A count below 2
    // is treated as 2. Both builders must agree, and neither may touch the engine.
    const Case cases[] = {
        {"empty", {}, 5, {}},
        {"one colour", {a}, 5, QList<QColor>(5, a)},
        {"count 0 counts as 2", {a}, 0, QList<QColor>(2, a)},
        {"count 1 counts as 2", {a, a}, 1, QList<QColor>(2, a)},
        {"all the same 32-bit value", {a, QColor(12, 34, 56), a}, 4, QList<QColor>(4, a)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameColors(smooth(c.colors, c.count), c.expected)) << c.what;
        EXPECT_TRUE(sameColors(HuePerceptualGradient::build(c.colors, c.count), c.expected)) << c.what;
    }
    EXPECT_EQ(g_engine.pathCalls, 0);
    EXPECT_TRUE(g_engine.placedReds.empty());
}

TEST_F(GradientTest, SmoothGradientReadsThePathBackOffTheWheel)
{
    const QList<QColor> colors{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const QList<QColor> gradient = smooth(colors, 5);
    EXPECT_EQ(g_engine.pathRequest.gradientCount, 5);
    EXPECT_EQ(g_engine.pathRequest.controlCount, 3);
    EXPECT_EQ(g_engine.pathRequest.pickerCount, 3);
    // The stand-in path runs from red's point (0.5, −0.5) to blue's (−0.5, −0.5).
    ASSERT_EQ(gradient.size(), 5);
    // Red sits at (0.5, −0.5) and blue at (−0.5, −0.5); the path midpoint (0, −0.5) reads back as
    // (0.5, 0, 0.25), which is (128, 0, 64).
    EXPECT_EQ(gradient.first(), QColor(255, 0, 64));
    EXPECT_EQ(gradient[2], QColor(128, 0, 64));
    EXPECT_EQ(gradient.last(), QColor(0, 0, 64));

    // Counts and picker numbers are brought into the engine's ranges.
    smooth(reds(8), 40);
    EXPECT_EQ(g_engine.pathRequest.gradientCount, 32);
    EXPECT_EQ(g_engine.pathRequest.controlCount, 5);
}

TEST_F(GradientTest, LongListsReachTheEngineAsEightSpreadColours)
{
    const QList<QColor> colors = reds(10);
    smooth(colors, 5);
    std::vector<double> expected;
    // For example, i = 2 gives 18 / 7 ≈ 2.57, which rounds to 3; inputs 2 and 7 are never placed.
    for (int index : {0, 1, 3, 4, 5, 6, 8, 9}) // round(i × 9 / 7)
        expected.push_back(colors[index].redF());
    ASSERT_EQ(g_engine.placedReds.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(g_engine.placedReds[i], expected[i], 1e-6) << i;
    EXPECT_EQ(g_engine.pathRequest.pickerCount, 8);
}

TEST_F(GradientTest, FewerPathPointsAreStretchedToTheCount)
{
    // The engine returns three points, so normalizeCount must stretch them to the five asked for.
    g_engine.gradientAnswer = 3;
    const QList<QColor> gradient = smooth({QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)}, 5);
    // Path colours c0 (255, 0, 64), c1 (128, 0, 64), c2 (0, 0, 64); between them their midpoints.
    const QList<QColor> path{QColor(255, 0, 64), QColor(128, 0, 64), QColor(0, 0, 64)};
    ASSERT_EQ(gradient.size(), 5);
    EXPECT_EQ(gradient[0], path[0]);
    EXPECT_EQ(gradient[2], path[1]);
    EXPECT_EQ(gradient[4], path[2]);
    EXPECT_NEAR(gradient[1].redF(), (255 + 128) / 2.0 / 255.0, 1e-4);
    // gradient[3] lies halfway between (128, 0, 64) and (0, 0, 64), so red and blue are both 64.
    EXPECT_NEAR(gradient[3].redF(), 64 / 255.0, 1e-4);
    EXPECT_NEAR(gradient[3].blueF(), 64 / 255.0, 1e-4);

    const QList<QColor> two{QColor(0, 0, 0), QColor(255, 255, 255, 0)};
    // Interpolation includes alpha: halfway from opaque black to transparent white gives green 0.5
    // and alpha 0.5.
    const QList<QColor> stretched = HueCppSmoothGradient::normalizeCount(two, 3);
    EXPECT_NEAR(stretched[1].greenF(), 0.5, 1e-4);
    EXPECT_NEAR(stretched[1].alphaF(), 0.5, 1e-4);
}

TEST_F(GradientTest, PerceptualGradientAnswersWhenTheEngineCannot)
{
    const QList<QColor> colors{QColor(255, 0, 0), QColor(255, 200, 0), QColor(0, 120, 255)};

    // No engine at all: exactly the perceptual gradient, and one line saying why.
    HueCppPickerMapper noEngine([](const char*) -> void* { return nullptr; });
    HueCppPickerPathRuntime noPath([](const char*) -> void* { return nullptr; });
    EXPECT_TRUE(sameColors(HueCppSmoothGradient::build(colors, 5, noEngine, noPath),
                           HuePerceptualGradient::build(colors, 5)));
    const QStringList fallbackLines = m_log.lines.filter("[HueCppSmoothGradient]");
    ASSERT_EQ(fallbackLines.size(), 1);
    EXPECT_TRUE(fallbackLines[0].startsWith("[HueCppSmoothGradient] Native FFI gradient fallback: Standard palette "
                                            "native mapper is unavailable for displayColorToDisplayPoint"));

    // Fourteen gradient points outgrow the engine's curve.
    m_log.lines.clear();
    EXPECT_TRUE(sameColors(smooth(colors, 14), HuePerceptualGradient::build(colors, 14)));
    EXPECT_EQ(m_log.lines.filter("[HueCppSmoothGradient]"),
              QStringList{"[HueCppSmoothGradient] Native FFI gradient fallback: hue_recovered_build_picker_path "
                          "failed with code 4"});

    // A path without gradient points.
    g_engine.gradientAnswer = 0;
    EXPECT_TRUE(sameColors(smooth(colors, 5), HuePerceptualGradient::build(colors, 5)));
}

TEST(PerceptualGradient, IgnoresTransparentColours)
{
    const QColor clear(255, 0, 0, 0);
    // Colours with alpha 0 are discarded; if none remain the result is empty, and a single
    // remaining colour is repeated.
    EXPECT_TRUE(HuePerceptualGradient::build({clear, QColor(0, 0, 255, 0)}, 5).isEmpty());
    const QColor blue(0, 0, 255);
    EXPECT_EQ(HuePerceptualGradient::build({clear, blue, clear}, 3), QList<QColor>(3, blue));
}

TEST(PerceptualGradient, NearColoursMergeIntoOneAnchor)
{
    struct Case {
        const char* what;
        QList<QColor> colors;
        QColor shown;
    };
    // These differ by one red step, so the two merge into one anchor whose weight is the count of
    // inputs, 3.
    const QColor a(200, 100, 50);
    const QColor b(201, 100, 50);
    const Case cases[] = {
        // The merged mean lies nearer the more frequent colour.
        {"frequent wins by distance", {b, a, a}, a},
        {"frequent wins by distance, other order", {a, b, b}, b},
    };
    for (const Case& c : cases) {
        const QList<HuePerceptualGradient::Anchor> anchors = HuePerceptualGradient::buildAnchors(c.colors);
        ASSERT_EQ(anchors.size(), 1) << c.what;
        EXPECT_EQ(anchors[0].weight, double(c.colors.size())) << c.what;
        // The anchor is drawn as whichever input lies nearer the weighted mean, so the colour that
        // occurs twice wins.
        EXPECT_EQ(HuePerceptualGradient::build(c.colors, 4), QList<QColor>(4, c.shown)) << c.what;
    }
}

TEST(PerceptualGradient, ReturnsInputColoursInAnchorOrder)
{
    const QList<QColor> rgb{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const QList<HuePerceptualGradient::Anchor> anchors = HuePerceptualGradient::buildAnchors(rgb);
    ASSERT_EQ(anchors.size(), 3);
    // The perceptual gradient produces only anchor representatives, never blends, and their anchor
    // index never decreases along the list.
    const QList<QColor> gradient = HuePerceptualGradient::build(rgb, 5);
    ASSERT_EQ(gradient.size(), 5);
    EXPECT_EQ(gradient.first(), anchors.first().representative);
    EXPECT_EQ(gradient.last(), anchors.last().representative);
    int previous = 0;
    for (const QColor& color : gradient) {
        const auto it = std::find_if(anchors.begin(), anchors.end(),
                                     [&](const auto& anchor) { return anchor.representative == color; });
        ASSERT_NE(it, anchors.end()) << "not an input colour";
        const int index = int(it - anchors.begin());
        EXPECT_GE(index, previous) << "the anchor order went back";
        previous = index;
    }
}

TEST(PerceptualGradient, KeepsAtMostEightAnchors)
{
    // Ten saturated hues a tenth of a turn apart: ten anchors after the merge
    // walk, of which the closest neighbours are merged twice.
    QList<QColor> colors;
    // Hues 36° apart give ten anchors, so merges are needed to come down to eight.
    for (int i = 0; i < 10; ++i)
        colors.append(QColor::fromHsv(36 * i, 255, 255).toRgb());
    const QList<HuePerceptualGradient::Anchor> anchors = HuePerceptualGradient::buildAnchors(colors);
    ASSERT_EQ(anchors.size(), 8);
    double totalWeight = 0.0;
    for (const auto& anchor : anchors) {
        totalWeight += anchor.weight;
        EXPECT_TRUE(colors.contains(anchor.representative));
    }
    // Merging keeps every input's weight, so the weights still sum to the ten inputs.
    EXPECT_EQ(totalWeight, 10.0);

    const QList<QColor> gradient = HuePerceptualGradient::build(colors, 12);
    EXPECT_EQ(gradient.size(), 12);
    // With twelve entries from eight anchors, every entry is still one of the input colours.
    for (const QColor& color : gradient)
        EXPECT_TRUE(colors.contains(color));
}

} // namespace gradient_test
