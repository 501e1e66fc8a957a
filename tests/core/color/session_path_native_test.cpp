// Sessions, paths, frames, gradients and the scene inverse against the real
// colour engine linked into this program.

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_cpp_picker_path_runtime.h"
#include "core/color/hue_cpp_smooth_gradient.h"
#include "core/color/hue_standard_scene_inverse.h"
#include "core/color/native_record.h"
#include "core/color/native_session_path_records.h"
#include "core/color/special_palette_session.h"
#include "support/log_capture.h"

#include "hue_recovered_path.h"
#include "hue_recovered_special_session.h"

#include <gtest/gtest.h>

using namespace quorvel;

// The bridge declares its own copies of the engine's records; they must agree.
#define SAME_LAYOUT(type)                                                                                  \
    static_assert(sizeof(native::type) == sizeof(::type), #type " size");                                  \
    static_assert(alignof(native::type) == alignof(::type), #type " alignment")
// Each check compares the size and alignment of the bridge's copy in namespace native with the
// engine's own declaration, so a mismatch fails the build instead of misreading memory.
SAME_LAYOUT(HueRecoveredSpecialSessionDescriptor);
SAME_LAYOUT(HueRecoveredSpecialSessionPointRequest);
SAME_LAYOUT(HueRecoveredSpecialSessionInverseRequest);
SAME_LAYOUT(HueRecoveredPickerPathRequest);
SAME_LAYOUT(HueRecoveredPickerPathResult);
SAME_LAYOUT(HueRecoveredPickerFrameRequest);
SAME_LAYOUT(HueRecoveredPickerFrameColor);
SAME_LAYOUT(HueRecoveredPickerFrameResult);
// Offsets are compared as well for chosen fields, including renamed ones such as curvePoints
// against curve and token against sessionToken.
static_assert(offsetof(native::HueRecoveredPickerPathRequest, pickerCount)
              == offsetof(::HueRecoveredPickerPathRequest, pickerCount));
static_assert(offsetof(native::HueRecoveredPickerPathResult, curvePoints)
              == offsetof(::HueRecoveredPickerPathResult, curve));
static_assert(offsetof(native::HueRecoveredPickerFrameRequest, token)
              == offsetof(::HueRecoveredPickerFrameRequest, sessionToken));
static_assert(offsetof(native::HueRecoveredPickerFrameResult, gradientColors)
              == offsetof(::HueRecoveredPickerFrameResult, gradientColors));
static_assert(offsetof(native::HueRecoveredSpecialSessionDescriptor, rimColors)
              == offsetof(::HueRecoveredSpecialSessionDescriptor, rimColors));

namespace {

class SessionPathNativeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Every test must release all native allocations by the time it ends.
        EXPECT_EQ(NativeHeap::liveAllocations(), 0);
    }

    // Captures log lines for the test's lifetime so tests can count tagged messages.
    test::LogCapture m_log;
};

// Builds the stops from the default anchors; tests pass the same list to the token builder and the
// input, so equal inputs carry equal tokens.
QList<HuePaletteStop> defaultStops()
{
    QList<HuePaletteStop> stops;
    for (const HueSpecialPaletteAnchor& anchor : HueSpecialPaletteAnchor::defaultAnchors())
        stops.append(HuePaletteStop(anchor.point, anchor.color));
    return stops;
}

// Uses the solver's own squared RGB distance, so the thresholds here share the scale of the
// solver's scores.
double rgbDistanceSq(const QColor& a, const QColor& b)
{
    return HueDisplayInverseRefiner::rgbDistanceSq(a, b);
}

} // namespace

TEST_F(SessionPathNativeTest, SessionIsRegisteredOnceAndMapsThroughItsWheel)
{
    HueCppPickerMapper mapper;
    SpecialPaletteSessionRuntime runtime(mapper);
    const SpecialPaletteSessionInput input{SpecialPaletteSessionInput::buildCacheTokenFromStops(defaultStops()),
                                           defaultStops()};
    const auto session = runtime.sessionFor(input);
    // The second lookup with an equal input returns the same session, and the log shows only one
    // registration.
    EXPECT_EQ(runtime.sessionFor(input), session);
    EXPECT_EQ(m_log.lines.filter("registerSpecialSession token=").size(), 1);

    // A colour of the session's wheel is found again on that wheel; an xy is
    // placed on the disc.
    for (const QPointF p : {QPointF(0.3, 0.2), QPointF(-0.5, 0.5), QPointF(0.69, 0.4)}) {
        const QColor shown = session->pointToDisplayColor(p);
        // The colour-to-point-to-colour round trip is checked to within a squared distance of
        // 0.02, not exactly.
        EXPECT_LT(rgbDistanceSq(session->pointToDisplayColor(session->rgbToPoint(shown)), shown), 0.02);
        const QPointF placed = session->xyToPoint(session->pointToXy(p));
        // A point placed from an xy must lie in the unit disc, with 1e-9 of slack.
        EXPECT_LE(std::hypot(placed.x(), placed.y()), 1.0 + 1e-9);
    }

    // An unknown token has no wheel.
    EXPECT_FALSE(mapper.specialSessionDisplayPointToColor("special-session:v1:never", {0, 0}));
    EXPECT_FALSE(mapper.specialSessionXyToDisplayPoint("special-session:v1:never", {0.3, 0.3}));
}

TEST_F(SessionPathNativeTest, PathHasTheEnginesCountsAndLimits)
{
    HueCppPickerPathRuntime& runtime = HueCppPickerPathRuntime::instance();
    const QList<QPointF> three{{-0.6, 0.2}, {0.1, -0.5}, {0.7, 0.3}};
    const HueCppPickerPathResult path = runtime.build(5, three, 3);
    EXPECT_EQ(path.controlPoints, three);
    EXPECT_EQ(path.gradientPoints.size(), 5);
    // These counts come from the engine: 5 gradient points over three controls give 81 curve
    // points.
    EXPECT_EQ(path.curvePoints.size(), 81);

    // A single control point still yields gradient points.
    const HueCppPickerPathResult one = runtime.build(5, {{0.2, 0.2}}, 3);
    EXPECT_FALSE(one.gradientPoints.isEmpty());

    // 13 gradient points build, while 14 make the engine fail with code 4, which the runtime
    // rethrows as runtime_error carrying that message.
    for (int gradientCount : {13, 14}) {
        try {
            const HueCppPickerPathResult built = runtime.build(gradientCount, three, 3);
            EXPECT_EQ(gradientCount, 13);
            EXPECT_EQ(built.curvePoints.size(), 241);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(gradientCount, 14);
            EXPECT_STREQ(error.what(), "hue_recovered_build_picker_path failed with code 4");
        }
    }
}

TEST_F(SessionPathNativeTest, FrameColoursAreTheWheels)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    HueCppPickerFrameRuntime& runtime = HueCppPickerFrameRuntime::instance();
    const QList<QPointF> pickers{{-0.6, 0.2}, {0.1, -0.5}, {0.7, 0.3}};

    // With no token and false, the frame is built on the standard wheel.
    const std::optional<HueCppPickerFrameResult> standard = runtime.build(pickers, std::nullopt, false);
    ASSERT_TRUE(standard);
    ASSERT_EQ(standard->gradientColors.size(), 5);
    EXPECT_EQ(standard->controlColors.size(), standard->path.controlPoints.size());
    for (const HueCppPickerFrameColor& c : standard->gradientColors)
        EXPECT_EQ(c.color, mapper.displayPointToDisplayColor(c.point, false));

    SpecialPaletteSessionRuntime sessions(mapper);
    const SpecialPaletteSessionInput input{SpecialPaletteSessionInput::buildCacheTokenFromStops(defaultStops()),
                                           defaultStops()};
    const auto session = sessions.sessionFor(input);
    // With the session's token and true, colours come from that session's wheel instead.
    const std::optional<HueCppPickerFrameResult> special = runtime.build(pickers, input.token(), true);
    ASSERT_TRUE(special);
    for (const HueCppPickerFrameColor& c : special->gradientColors)
        EXPECT_EQ(c.color, session->pointToDisplayColor(c.point));

    // An unregistered token asked for a special frame gives no frame at all.
    EXPECT_FALSE(runtime.build(pickers, QString("special-session:v1:never"), true));
}

TEST_F(SessionPathNativeTest, SmoothGradientUsesTheEngine)
{
    const QList<QColor> colors{QColor(255, 40, 40), QColor(40, 200, 90), QColor(60, 80, 255)};
    const QList<QColor> gradient = HueCppSmoothGradient::build(colors, 5);
    EXPECT_EQ(gradient.size(), 5);
    // The five-point gradient must log nothing under this tag.
    EXPECT_TRUE(m_log.lines.filter("[HueCppSmoothGradient]").isEmpty()) << m_log.lines.join('\n').toStdString();
    // Fourteen points outgrow the engine's curve: the perceptual gradient answers.
    EXPECT_EQ(HueCppSmoothGradient::build(colors, 14).size(), 14);
    // The fallback logs exactly one tagged line.
    EXPECT_EQ(m_log.lines.filter("[HueCppSmoothGradient]").size(), 1);
}

TEST_F(SessionPathNativeTest, SceneInverseFindsTheColoursPlace)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    // The environment routes the solver's seeds and samples through the real mapper.
    const HueStandardSceneInverseEnvironment environment = HueStandardSceneInverseEnvironment::forPickerMapper(mapper);
    const HueStandardSceneInverseLocalRuntime runtime;
    for (const QPointF at : {QPointF(0.4, -0.3), QPointF(-0.7, 0.2), QPointF(0.05, 0.1)}) {
        const QColor color = mapper.displayPointToDisplayColor(at, false);
        const QPointF xy = mapper.displayPointToXy(at);
        // Each request uses the mapper's own xy and colour at a known point, so the solver should
        // land near that point.
        const HueStandardSceneInverseResultModel result = runtime.resolve(environment, {xy, color, {}});
        // The polar guess weighs in, so the match is close rather than exact.
        EXPECT_LT(result.best.rgbSq, 0.02) << at.x() << ", " << at.y();
        EXPECT_LT(result.best.xySq, 0.002) << at.x() << ", " << at.y();
        // The reported bubble colour is exactly what the mapper shows at the chosen point.
        EXPECT_EQ(result.best.bubbleRgb, mapper.displayPointToDisplayColor(result.best.point, false));
        EXPECT_GE(result.trace.candidates.size(), 10);
        // The best candidate must be the lowest-scoring one in the trace.
        for (const auto& candidate : result.trace.candidates)
            EXPECT_GE(candidate.score, result.best.score);
    }
}
