/*
 * These tests cover the picker path pipeline in order: the point interpolators, the curve builder,
 * the gradient builder, the C-level path export that packs control points, gradient and curve into
 * fixed arrays, and the frame export that adds a colour record to each control and gradient point.
 * Rim places points on the colour wheel. WheelRequest and FrameRequest build export requests from
 * a zeroed struct. Export tests fill the result with a byte pattern before each call, so that
 * every return code can be checked against the fields it writes and the fields it leaves alone.
 * The frame tests register a special session through the upsert call before asking for frames that
 * name its token.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hue_recovered_path.h"
#include "hue_recovered_special_session.h"
#include "path/curve_builder.h"
#include "path/gradient_path.h"
#include "picker/color_math.h"
#include "picker/picker_replay.h"
#include "picker/standard_visual_palette.h"
#include "session/special_session.h"

namespace hue_recovered {
namespace {

// Returns the point a fraction of a full turn counter-clockwise from the positive x axis, scaled
// by radius. For example, turns 0.25 at radius 1 gives (0, 1) up to rounding, and turns 0.5 at
// radius 0.9 gives (-0.9, 0).
Point2d Rim(double turns, double radius = 1.0) {
    return {radius * std::cos(kTwoPi * turns), radius * std::sin(kTwoPi * turns)};
}

// Compares x and y separately so that a failure shows which coordinate is off. Callers pass a
// tolerance of 0 where the values must be bit-identical.
void ExpectPointNear(const Point2d& a, const Point2d& b, double tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

// The colour wheel's configuration: 3 control points, 5 gradient points,
// natural spline at density 1.
HueRecoveredPickerPathRequest WheelRequest(const std::vector<Point2d>& pickers) {
    HueRecoveredPickerPathRequest request;
    // Zeroing first leaves every field the helper does not set, such as the adaptive settings and
    // the unused picker slots, at zero rather than indeterminate.
    std::memset(&request, 0, sizeof request);
    request.controlCount = 3;
    request.maxPoints = 5;
    request.distribution = 0;
    request.curveMode = 7;
    request.curveDensity = 1.0;
    request.pickerCount = static_cast<int32_t>(pickers.size());
    // The copy stops at 8 entries while pickerCount keeps the full vector size. Tests that need a
    // bad count set pickerCount themselves, as the nine-pickers case does.
    for (size_t i = 0; i < pickers.size() && i < 8; ++i) request.pickers[i] = {pickers[i].x, pickers[i].y};
    return request;
}

// Three pickers at different hues (0.05, 0.4 and 0.7 turns) and different radii, so every segment
// has both a hue change and a radius change.
const std::vector<Point2d> kThreePickers = {Rim(0.05, 0.8), Rim(0.4, 0.9), Rim(0.7, 0.6)};

// ---- interpolation and curves -------------------------------------------

TEST(PolarHybrid, BlendsArcAndChordByTheRadiusRatio) {
    struct Case {
        const char* name;
        Point2d a, b;
        double t;
        Point2d expected;
    };
    // cos 45°: the midpoint of the unit arc from hue 0 to hue 0.25 is (c45, c45).
    const double c45 = std::cos(kPi / 4);
    // The third case runs from 0.9 to 0.1 turns. Taking the short way crosses hue 0, so the
    // midpoint is (1, 0) and not the far side of the wheel.
    const Case cases[] = {
        {"equal radii follow the arc", Rim(0.0), Rim(0.25), 0.5, {c45, c45}},
        {"the centre blends along the chord", {0, 0}, {1, 0}, 0.5, {0.5, 0}},
        {"the short way across hue 0", Rim(0.9), Rim(0.1), 0.5, {1, 0}},
        {"ends are the inputs", Rim(0.3, 0.4), Rim(0.6, 0.9), 0.0, Rim(0.3, 0.4)},
    };
    // The trailing {} passes a value-initialised fourth argument.
    for (const Case& c : cases) ExpectPointNear(InterpolatePolarHybrid(c.a, c.b, c.t, {}), c.expected, 1e-12, c.name);

    // Opposite-hue fade: 0.48 apart keeps 0.4 of the arc; 0.5 apart is the chord.
    const Point2d a = Rim(0.0);
    // The points are 0.48 turns apart. The expected fade is 0.6 of the chord plus 0.4 of the arc.
    // At exactly 0.5 turns apart the next check expects the plain chord midpoint, which is the
    // centre.
    const Point2d b = Rim(0.48);
    const Point2d chord{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const Point2d arc = InterpolatePolar(a, b, 0.5);
    ExpectPointNear(InterpolateHybridOppositeFade(a, b, 0.5), {0.6 * chord.x + 0.4 * arc.x, 0.6 * chord.y + 0.4 * arc.y},
                    1e-12, "fade at 0.48");
    ExpectPointNear(InterpolateHybridOppositeFade(Rim(0.0), Rim(0.5), 0.5), {0, 0}, 1e-12, "opposite");
    // Pure polar interpolation halfway between hue 0 and hue 0.48 lands on hue 0.24 at radius 1.
    ExpectPointNear(arc, Rim(0.24), 1e-12, "polar interpolator");
}

TEST(CurveBuilder, PointCountsPerModeAndInputSize) {
    struct Case {
        int mode;
        size_t inputs;
        double density;
        size_t expected;
    };
    // With density 1 each segment gets 20 steps, so 3 inputs give 2 × 20 + 1 = 41 points. Modes 5
    // and 6 hand back 4 inputs unchanged, and so do modes 0, 8 and -1. Mode 7 hands back 2 inputs
    // unchanged, while mode 2 gives 21. At density 0.5 mode 7 gives 3 × 10 + 1 = 31. A density of
    // zero or below still gives one step per segment.
    const Case cases[] = {
        {1, 3, 1.0, 41}, {2, 3, 1.0, 41}, {3, 3, 1.0, 41}, {4, 3, 1.0, 41}, {7, 3, 1.0, 41},
        {5, 3, 1.0, 41}, {6, 3, 1.0, 41}, {5, 4, 1.0, 4},  {6, 4, 1.0, 4},  {0, 4, 1.0, 4},
        {8, 4, 1.0, 4},  {-1, 4, 1.0, 4}, {7, 2, 1.0, 2},  {2, 2, 1.0, 21}, {2, 1, 1.0, 1},
        {7, 4, 0.5, 31},  // trunc(11) = 11 samples, 10 per segment
        {2, 3, 0.0, 3},   // at least 2 samples per segment
        {4, 3, -5.0, 3},
    };
    const CurveBuilder builder;
    for (const Case& c : cases) {
        std::vector<Point2d> points;
        // Hues 0.17 turns apart and radii growing by 0.15, so that no two inputs coincide.
        for (size_t i = 0; i < c.inputs; ++i) points.push_back(Rim(0.17 * i, 0.3 + 0.15 * i));
        GradientPathConfig config;
        config.curveMode = c.mode;
        config.curveDensity = c.density;
        // A stray point is placed in out first. The size check then shows that BuildCurve replaces
        // the content rather than appending to it.
        std::vector<Point2d> out = {{9, 9}};
        ASSERT_FALSE(builder.BuildCurve(points, config, &out).failed);
        EXPECT_EQ(out.size(), c.expected) << "mode " << c.mode << " inputs " << c.inputs;
        // The first point must equal the input exactly. The last is only checked within 1e-12,
        // because it is computed rather than copied.
        EXPECT_EQ(out.front().x, points.front().x) << "mode " << c.mode;
        EXPECT_NEAR(out.back().y, points.back().y, 1e-12) << "mode " << c.mode;
    }
    // A null output is reported as a failure with a message rather than dereferenced.
    const MapperStatus status = builder.BuildCurve({}, {}, nullptr);
    EXPECT_TRUE(status.failed);
    EXPECT_STREQ(status.message, "curve_points is null");
}

TEST(CurveBuilder, BezierAndSplineShapes) {
    // These are the control points of a quadratic Bézier, sampled at 41 points, so index 20 is t =
    // 0.5 and index 10 is t = 0.25.
    const std::vector<Point2d> three = {{0, 0}, {0.5, 1}, {1, 0}};
    const std::vector<Point2d> bezier = BuildBezierCurve(three, 1.0);
    ASSERT_EQ(bezier.size(), 41u);
    // At t = 0.5 the weights are 0.25, 0.5 and 0.25, giving (0.5, 0.5). At t = 0.25 they are
    // 0.5625, 0.375 and 0.0625, giving x = 0.1875 + 0.0625 = 0.25 and y = 0.375.
    ExpectPointNear(bezier[20], {0.5, 0.5}, 1e-12, "quadratic midpoint");
    ExpectPointNear(bezier[10], {0.25, 0.375}, 1e-12, "quadratic quarter");

    // Natural spline second derivatives: t = 0..3, values 0, 1, 0, 1 solve
    // 4 M1 + M2 = -12 and M1 + 4 M2 = 12.
    const std::vector<double> m = SolveNaturalSecondDerivatives({0, 1, 2, 3}, {0, 1, 0, 1});
    // Solving the pair gives M1 = -4 and M2 = 4: -16 + 4 = -12 and -4 + 16 = 12. The natural ends
    // hold M0 and M3 at 0.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_DOUBLE_EQ(m[0], 0.0);
    EXPECT_DOUBLE_EQ(m[1], -4.0);
    EXPECT_DOUBLE_EQ(m[2], 4.0);
    EXPECT_DOUBLE_EQ(m[3], 0.0);
    // Two knots have no interior equation, so every second derivative is 0.
    EXPECT_EQ(SolveNaturalSecondDerivatives({0, 1}, {3, 4}), std::vector<double>(2, 0.0));

    // Points along one ray from the centre stay on it (the extra end knots
    // blend along the same hue).
    const std::vector<Point2d> ray = BuildNaturalSplineCurve({{0.1, 0}, {0.3, 0}, {0.6, 0}, {0.9, 0}}, 1.0);
    // Four points give 3 × 20 + 1 = 61 samples. Every y must stay 0 because all inputs lie on the
    // positive x axis.
    ASSERT_EQ(ray.size(), 61u);
    for (const Point2d& p : ray) EXPECT_NEAR(p.y, 0.0, 1e-12);
    // Index 30 is halfway through the middle segment (0.3 to 0.6). The spline is not linear in x,
    // so only an approximate 0.45 is required.
    EXPECT_NEAR(ray[30].x, 0.45, 0.05);
    // Coinciding points give the input back.
    EXPECT_EQ(BuildNaturalSplineCurve({{0.2, 0.2}, {0.2, 0.2}, {0.2, 0.2}}, 1.0).size(), 3u);
}

// ---- gradient builder -----------------------------------------------------

TEST(GradientPath, ControlPointsAndInsertions) {
    struct Case {
        const char* name;
        int controlCount;
        int maxPoints;
        int distribution;
        std::vector<Point2d> pickers;
        std::vector<int> controlIndices;  // pickers kept as control points
        std::vector<int> controlSlots;    // where the control points sit in the gradient
        size_t gradientCount;
    };
    // five spaces hues every 0.2 turns at one radius. four mixes radii, which changes which
    // pickers are kept as control points.
    const std::vector<Point2d> five = {Rim(0.0, 0.9), Rim(0.2, 0.9), Rim(0.4, 0.9), Rim(0.6, 0.9), Rim(0.8, 0.9)};
    const std::vector<Point2d> four = {Rim(0.0, 0.9), Rim(0.2, 0.5), Rim(0.4, 0.9), Rim(0.6, 0.7)};
    // With 3 controls and 8 points the 5 insertions split 3 and 2, so the controls sit at slots 0,
    // 4 and 7. With 5 controls and 8 points, 3 insertions go to segments 0, 2 and 1, giving slots
    // 0, 2, 4, 6 and 7. Control counts of 1 and 6 both behave as 3. A maxPoints below the control
    // count leaves the gradient equal to the controls.
    const Case cases[] = {
        {"wheel config: a shaped midpoint in each gap", 3, 5, 0, kThreePickers, {0, 1, 2}, {0, 2, 4}, 5},
        {"five pickers keep 0, 2 and 4", 3, 5, 0, five, {0, 2, 4}, {0, 2, 4}, 5},
        {"four pickers keep 0, 1 and 3", 3, 5, 0, four, {0, 1, 3}, {0, 2, 4}, 5},
        {"even: remainder to the first segment", 3, 8, 0, kThreePickers, {0, 1, 2}, {0, 4, 7}, 8},
        {"even: remainder to segments 0, 2, 1", 5, 8, 0, five, {0, 1, 2, 3, 4}, {0, 2, 4, 6, 7}, 8},
        {"control count 1 means 3", 1, 3, 0, kThreePickers, {0, 1, 2}, {0, 1, 2}, 3},
        {"control count 6 means 3", 6, 3, 0, five, {0, 2, 4}, {0, 1, 2}, 3},
        {"maxPoints below the controls", 5, 2, 0, five, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 5},
    };
    const PickerPathRuntime runtime;
    for (const Case& c : cases) {
        GradientPathConfig config;
        config.controlCount = c.controlCount;
        config.maxPoints = c.maxPoints;
        config.distribution = c.distribution;
        // Curve mode 0 makes the curve a copy of the gradient, which the size check at the end of
        // the loop relies on.
        config.curveMode = 0;
        PickerPathResult result;
        ASSERT_FALSE(runtime.BuildFromPickers(c.pickers, config, &result).failed) << c.name;
        ASSERT_EQ(result.pickers.size(), c.controlIndices.size()) << c.name;
        ASSERT_EQ(result.gradient.size(), c.gradientCount) << c.name;
        for (size_t i = 0; i < c.controlIndices.size(); ++i) {
            const Point2d& picker = c.pickers[static_cast<size_t>(c.controlIndices[i])];
            EXPECT_EQ(result.pickers[i].x, picker.x) << c.name << " control " << i;
            // The kept picker is checked by its x in the control list and by its y at its slot in
            // the gradient, so both lists are exercised.
            EXPECT_EQ(result.gradient[static_cast<size_t>(c.controlSlots[i])].y, picker.y) << c.name << " slot " << i;
        }
        EXPECT_EQ(result.curve.size(), result.gradient.size()) << c.name;  // curve mode 0 copies
    }
}

TEST(GradientPath, SingleInsertionsAreShapedMidpointsAndSeveralFollowTheBlend) {
    GradientPathConfig config;
    config.controlCount = 3;
    config.maxPoints = 8;
    const GradientPathBuilder builder;
    std::vector<Point2d> gradient;
    ASSERT_FALSE(builder.BuildGradient(kThreePickers, config, &gradient).failed);
    ASSERT_EQ(gradient.size(), 8u);
    // With 8 points the first gap takes 3 insertions. They must equal the hybrid blend at 1/4, 2/4
    // and 3/4 exactly, since the tolerance is 0.
    for (int q = 1; q <= 3; ++q) {
        ExpectPointNear(gradient[static_cast<size_t>(q)], InterpolateHybrid(kThreePickers[0], kThreePickers[1], q / 4.0),
                        0.0, "three insertions");
    }
    // With 5 points each gap takes a single insertion, and that insertion is the shaped midpoint
    // rather than the blend.
    config.maxPoints = 5;
    ASSERT_FALSE(builder.BuildGradient(kThreePickers, config, &gradient).failed);
    ExpectPointNear(gradient[1], ShapedMidpoint(kThreePickers[0], kThreePickers[1]), 0.0, "one insertion");

    // Two saturated colours of clearly different hue: the midpoint sits on
    // the middle hue and further out than the plain blend, just inside the
    // mean radius; equal radii keep the arc; a white end keeps the chord.
    const Point2d a = Rim(0.0, 0.95);
    // The expected hue is 0.15 turns, the mean of 0 and 0.3. The upper bound 0.775 is the mean of
    // radii 0.95 and 0.6, and the shaped point must also sit at least 0.05 further out than the
    // plain blend.
    const Point2d b = Rim(0.3, 0.6);
    const Point2d shaped = ShapedMidpoint(a, b);
    const Point2d plain = InterpolateHybrid(a, b, 0.5);
    EXPECT_NEAR(std::atan2(shaped.y, shaped.x), kTwoPi * 0.15, 1e-12);
    EXPECT_GT(std::hypot(shaped.x, shaped.y), std::hypot(plain.x, plain.y) + 0.05);
    EXPECT_LT(std::hypot(shaped.x, shaped.y), 0.775);
    ExpectPointNear(ShapedMidpoint(Rim(0.0, 0.9), Rim(0.3, 0.9)), Rim(0.15, 0.9), 1e-12, "equal radii");
    // One end at the centre gives the plain chord midpoint.
    ExpectPointNear(ShapedMidpoint({0, 0}, {0.8, 0}), {0.4, 0}, 1e-12, "from the centre");
}

TEST(GradientPath, LongestFirstEqualArcAndAdaptiveCounts) {
    struct Case {
        const char* name;
        int distribution;
        bool adaptive;
        double spacing;
        int maxPoints;
        std::vector<Point2d> controls;
        size_t gradientCount;
    };
    // line spans length 1 in two segments of 0.5. same puts all three controls at one place.
    const std::vector<Point2d> line = {{-0.5, 0}, {0, 0}, {0.5, 0}};
    const std::vector<Point2d> same = {{0.3, 0.2}, {0.3, 0.2}, {0.3, 0.2}};
    // Distribution 2 yields exactly maxPoints, collapses coincident controls to one point, and
    // never drops below the 3 controls. In adaptive mode a spacing of 10 yields 13 points both by
    // total length and by longest segment. maxPoints caps that at 8, other distributions take
    // maxPoints directly, and a spacing of zero or NaN falls to the minimum of 3.
    const Case cases[] = {
        {"equal arc: T points", 2, false, 0, 8, line, 8},
        {"equal arc: one place gives one point", 2, false, 0, 8, same, 1},
        {"equal arc: T not above the controls", 2, false, 0, 2, line, 3},
        {"adaptive, by total length", 2, true, 10.0, 20, line, 13},
        {"adaptive, capped by maxPoints", 1, true, 10.0, 8, line, 8},
        {"adaptive, by longest segment", 0, true, 10.0, 20, line, 13},
        {"adaptive, other distribution takes maxPoints", 7, true, 10.0, 6, line, 6},
        {"adaptive, at least 3", 2, true, 0.0, 20, line, 3},
        {"adaptive, spacing not a number", 2, true, NAN, 20, line, 3},
    };
    const GradientPathBuilder builder;
    for (const Case& c : cases) {
        GradientPathConfig config;
        config.controlCount = 3;
        config.maxPoints = c.maxPoints;
        config.distribution = c.distribution;
        config.adaptive = c.adaptive;
        config.adaptiveSpacing = c.spacing;
        std::vector<Point2d> gradient;
        ASSERT_FALSE(builder.BuildGradient(c.controls, config, &gradient).failed) << c.name;
        EXPECT_EQ(gradient.size(), c.gradientCount) << c.name;
    }

    // Longest first: segments of length 1 and 0.25 take the 3 extra points
    // into the first one (current lengths 1, 0.5, 0.33 all beat 0.25).
    GradientPathConfig config;
    // The segments have lengths 1 and 0.25. Splitting the first leaves pieces of 0.5, then 0.33,
    // then 0.25 on the last pick, and each earlier piece still beats the second segment. All 3
    // insertions go to the first segment, which puts the controls 0.5 and 0.75 at indices 4 and 5.
    config.controlCount = 3;
    config.maxPoints = 6;
    config.distribution = 1;
    std::vector<Point2d> gradient;
    const std::vector<Point2d> uneven = {{-0.5, 0}, {0.5, 0}, {0.75, 0}};
    ASSERT_FALSE(builder.BuildGradient(uneven, config, &gradient).failed);
    ASSERT_EQ(gradient.size(), 6u);
    EXPECT_EQ(gradient[4].x, 0.5);
    EXPECT_EQ(gradient[5].x, 0.75);

    // Equal arc length along a line: evenly spaced.
    config.distribution = 2;
    // Five points over a straight length of 1 are spaced 0.25 apart, from -0.5 to 0.5.
    config.maxPoints = 5;
    ASSERT_FALSE(builder.BuildGradient(line, config, &gradient).failed);
    for (size_t k = 0; k < 5; ++k) ExpectPointNear(gradient[k], {-0.5 + 0.25 * k, 0}, 1e-12, "equal arc");

    EXPECT_STREQ(builder.BuildGradient({}, config, &gradient).message, "pickers is empty");
    EXPECT_STREQ(builder.BuildGradient(line, config, nullptr).message, "gradient_points is null");
    const PickerPathRuntime runtime;
    // The runtime reports a null output before it reports empty pickers.
    EXPECT_STREQ(runtime.BuildFromPickers({}, config, nullptr).message, "out is null");
    PickerPathResult result;
    EXPECT_STREQ(runtime.BuildFromPickers({}, config, &result).message, "input_pickers is empty");
}

// ---- path export ------------------------------------------------------------

TEST(PickerPathExport, WheelConfigurationAndListLayout) {
    const HueRecoveredPickerPathRequest request = WheelRequest(kThreePickers);
    HueRecoveredPickerPathResult result;
    // Filling with 0xAB shows which bytes the export writes.
    std::memset(&result, 0xAB, sizeof result);
    ASSERT_EQ(hue_recovered_build_picker_path(&request, &result), 0);
    EXPECT_EQ(result.pickerCount, 3);
    EXPECT_EQ(result.gradientCount, 5);
    // The natural spline (mode 7) over 5 gradient points gives 4 × 20 + 1 = 81 curve points.
    EXPECT_EQ(result.curveCount, 81);
    EXPECT_EQ(result.padding, static_cast<int32_t>(0xABABABAB));  // never written
    for (int i = 0; i < 3; ++i) EXPECT_EQ(result.pickers[i].x, kThreePickers[static_cast<size_t>(i)].x);
    // Entries past each count come back zeroed, up to curve[255], while padding keeps the fill.
    EXPECT_EQ(result.pickers[3].x, 0.0);
    EXPECT_EQ(result.gradient[5].y, 0.0);
    EXPECT_EQ(result.curve[81].x, 0.0);
    EXPECT_EQ(result.curve[255].y, 0.0);
    EXPECT_EQ(result.curve[0].x, kThreePickers[0].x);
    EXPECT_NEAR(result.curve[80].y, kThreePickers[2].y, 1e-12);

    // One picker: three identical control points, a repeated gradient, and a
    // curve that copies it because the path has no length.
    HueRecoveredPickerPathRequest one = WheelRequest({Rim(0.3, 0.5)});
    // A control count of 1 is raised to 3, so the single picker is repeated as all three controls.
    one.controlCount = 1;
    ASSERT_EQ(hue_recovered_build_picker_path(&one, &result), 0);
    EXPECT_EQ(result.pickerCount, 3);
    EXPECT_EQ(result.gradientCount, 5);
    // The gradient has no length, so the curve copies its 5 points.
    EXPECT_EQ(result.curveCount, 5);
    for (int i = 0; i < 5; ++i) ExpectPointNear({result.gradient[i].x, result.gradient[i].y}, Rim(0.3, 0.5), 1e-12, "repeat");
}

// Finite pickers so far out that their distances overflow: the spline falls
// back to the pickers themselves instead of reading past its knots, and a
// path whose points overflow is refused before any colour is looked up.
TEST(PickerPathExport, OverflowingPickerDistancesKeepTheSplineInsideItsKnots) {
    // Each coordinate is finite, but distances between these points overflow a double.
    const std::vector<Point2d> pickers = {{1e-279, -3.98e275}, {-4.02e48, 0.0}, {0.0, 0.0}};
    for (int32_t mode : {7, 4, 1}) {
        HueRecoveredPickerPathRequest request = WheelRequest(pickers);
        request.curveMode = mode;
        HueRecoveredPickerPathResult result{};
        const int32_t code = hue_recovered_build_picker_path(&request, &result);
        // For each mode either success or code 3 is accepted. On success the curve must stay
        // within capacity and hold only finite points.
        EXPECT_TRUE(code == 0 || code == 3) << "mode " << mode << " code " << code;
        if (code == 0) {
            ASSERT_GE(result.curveCount, 1) << "mode " << mode;
            ASSERT_LE(result.curveCount, HUE_RECOVERED_PATH_MAX_CURVE) << "mode " << mode;
            for (int32_t i = 0; i < result.curveCount; ++i) {
                EXPECT_TRUE(std::isfinite(result.curve[i].x) && std::isfinite(result.curve[i].y))
                    << "mode " << mode << " point " << i;
            }
        }
    }

    // Three anchors, each coloured with one pure channel, registered under a token that the frame
    // below names.
    HueRecoveredSpecialSessionDescriptor session{};
    session.version = 2;
    session.token = "overflow-session";
    session.anchorCount = 3;
    for (int i = 0; i < 3; ++i) {
        session.anchorPoints[i] = {0.5 * (i - 1), 0.3 * (1 - i)};
        session.anchorColors[i] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0, 0.0};
    }
    ASSERT_EQ(hue_recovered_special_session_upsert(&session), 0);
    HueRecoveredPickerFrameRequest frame{};
    // 2^1023 doubles to infinity on the way.
    frame.path = WheelRequest({{0.4, 0.0}, {9.536130540372286e270, -std::ldexp(1.0, 1023)}, {5.41108926664e-312, 5.80233224e-316}});
    frame.path.controlCount = 3;
    frame.path.maxPoints = 13;
    frame.path.distribution = 2;
    frame.path.curveMode = 4;
    // A tiny density and adaptive mode combine with the overflowing pickers to reach the path's
    // overflow refusal.
    frame.path.curveDensity = 1.8e-304;
    frame.path.adaptiveSpacing = 4.0;
    frame.path.adaptive = 1;
    frame.special = 1;
    frame.flipY = 1;
    frame.sessionToken = "overflow-session";
    HueRecoveredPickerPathResult pathResult{};
    EXPECT_EQ(hue_recovered_build_picker_path(&frame.path, &pathResult), 3);
    auto result = std::make_unique<HueRecoveredPickerFrameResult>();
    // The result is filled with 0x6D. Code 3 must leave pickerColorCount with that fill, so no
    // colour was produced.
    std::memset(result.get(), 0x6D, sizeof *result);
    EXPECT_EQ(hue_recovered_build_picker_frame(&frame, result.get()), 3);
    EXPECT_EQ(result->pickerColorCount, 0x6D6D6D6D) << "nothing written";
}

TEST(PickerPathExport, InputCodesLeaveTheResultUntouchedAndCapacityKeepsTheListsWritten) {
    struct Case {
        const char* name;
        int32_t pickerCount;
        int32_t maxPoints;
        double density;
        double x0;
        int32_t code;
        int32_t curveCount;     // on success
        int32_t gradientCount;  // written before a curve past its capacity
    };
    // 13 gradient points give 12 × 20 + 1 = 241 curve points and fit. 14 points need 261 and
    // return 4 with the gradient written. 33 points and INT_MAX return 4 before the gradient is
    // written. A huge density overflows only the curve. Bad counts, a NaN picker and an infinite
    // density return 2.
    const Case cases[] = {
        {"13 gradient points: 241 curve points", 3, 13, 1.0, 0.5, 0, 241, 13},
        {"14 gradient points: 261 curve points", 3, 14, 1.0, 0.5, 4, 0, 14},
        {"33 gradient points", 3, 33, 0.0, 0.5, 4, 0, 0},
        {"huge maxPoints", 3, INT_MAX, 1.0, 0.5, 4, 0, 0},
        {"huge density", 3, 5, 1e300, 0.5, 4, 0, 5},
        {"no pickers", 0, 5, 1.0, 0.5, 2, 0},
        {"nine pickers", 9, 5, 1.0, 0.5, 2, 0},
        {"negative picker count", -1, 5, 1.0, 0.5, 2, 0},
        {"picker not finite", 3, 5, 1.0, NAN, 2, 0},
        {"density not finite", 3, 5, INFINITY, 0.5, 2, 0},
    };
    for (const Case& c : cases) {
        HueRecoveredPickerPathRequest request = WheelRequest(kThreePickers);
        request.pickerCount = c.pickerCount;
        request.maxPoints = c.maxPoints;
        request.curveDensity = c.density;
        // Only the first picker's x changes between cases, so a NaN here exercises the
        // finite-input check.
        request.pickers[0].x = c.x0;
        HueRecoveredPickerPathResult result;
        std::memset(&result, 0x5C, sizeof result);
        EXPECT_EQ(hue_recovered_build_picker_path(&request, &result), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(result.curveCount, c.curveCount) << c.name;
            continue;
        }
        if (c.code == 4) {
            // The lists before the one past its capacity stay written, with
            // their unused entries cleared; the rest is as the caller left it.
            PickerPathResult path;
            GradientPathConfig config;
            config.controlCount = request.controlCount;
            // Capping maxPoints at 33 and density at 1 keeps the reference build small for the
            // INT_MAX and 1e300 cases. Only its control points and gradient prefix are compared.
            config.maxPoints = std::min(request.maxPoints, 33);
            config.distribution = request.distribution;
            config.curveMode = request.curveMode;
            config.curveDensity = std::min(request.curveDensity, 1.0);
            config.adaptiveSpacing = request.adaptiveSpacing;
            std::vector<Point2d> asked;
            for (int32_t i = 0; i < request.pickerCount; ++i) asked.push_back({request.pickers[i].x, request.pickers[i].y});
            ASSERT_FALSE(PickerPathRuntime().BuildFromPickers(asked, config, &path).failed) << c.name;
            ASSERT_EQ(result.pickerCount, 3) << c.name;
            for (int i = 0; i < 3; ++i)
                ExpectPointNear({result.pickers[i].x, result.pickers[i].y}, path.pickers[size_t(i)], 0, c.name);
            EXPECT_EQ(result.pickers[3].x, 0.0) << c.name;
            EXPECT_EQ(result.pickers[HUE_RECOVERED_PATH_MAX_CONTROL - 1].y, 0.0) << c.name;
            if (c.gradientCount > 0) {
                ASSERT_EQ(result.gradientCount, c.gradientCount) << c.name;
                for (int i = 0; i < c.gradientCount; ++i)
                    ExpectPointNear({result.gradient[i].x, result.gradient[i].y}, path.gradient[size_t(i)], 0, c.name);
                EXPECT_EQ(result.gradient[HUE_RECOVERED_PATH_MAX_GRADIENT - 1].x, 0.0) << c.name;
            }
            // True when every byte in the range still holds the 0x5C fill.
            const auto untouched = [](const void* from, size_t size) {
                const unsigned char* b = static_cast<const unsigned char*>(from);
                return std::all_of(b, b + size, [](unsigned char v) { return v == 0x5C; });
            };
            if (c.gradientCount == 0) {
                EXPECT_TRUE(untouched(&result.gradientCount, sizeof result.gradientCount)) << c.name;
                EXPECT_TRUE(untouched(result.gradient, sizeof result.gradient)) << c.name;
            }
            EXPECT_TRUE(untouched(&result.curveCount, sizeof result.curveCount)) << c.name;
            EXPECT_TRUE(untouched(result.curve, sizeof result.curve)) << c.name << ": the curve is not written";
            EXPECT_TRUE(untouched(&result.padding, sizeof result.padding)) << c.name;
            continue;
        }
        // For code 2, no byte of the result may differ from the fill.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&result);
        size_t touched = 0;
        for (size_t i = 0; i < sizeof result; ++i) touched += bytes[i] != 0x5C;
        EXPECT_EQ(touched, 0u) << c.name;
    }
    const HueRecoveredPickerPathRequest request = WheelRequest(kThreePickers);
    HueRecoveredPickerPathResult result;
    // A null request or a null result each return 1.
    EXPECT_EQ(hue_recovered_build_picker_path(nullptr, &result), 1);
    EXPECT_EQ(hue_recovered_build_picker_path(&request, nullptr), 1);
}

// ---- frame export -----------------------------------------------------------

HueRecoveredPickerFrameRequest FrameRequest(int special, int flipY, const char* token) {
    HueRecoveredPickerFrameRequest request;
    // The request is zeroed before the path and flags are set, so the reserved fields start at
    // zero.
    std::memset(&request, 0, sizeof request);
    request.path = WheelRequest(kThreePickers);
    request.special = special;
    request.flipY = flipY;
    request.sessionToken = token;
    return request;
}

// Checks that each colour record carries the bit-identical point from the matching path list, that
// the counts agree, and that the picker records' reserved field is 0.
void ExpectRecordsMatchLists(const HueRecoveredPickerFrameResult& result) {
    ASSERT_EQ(result.pickerColorCount, result.path.pickerCount);
    ASSERT_EQ(result.gradientColorCount, result.path.gradientCount);
    for (int i = 0; i < result.pickerColorCount; ++i) {
        EXPECT_EQ(std::memcmp(&result.pickerColors[i].point, &result.path.pickers[i], sizeof(HueRecoveredPoint)), 0);
        EXPECT_EQ(result.pickerColors[i].reserved, 0.0);
    }
    for (int i = 0; i < result.gradientColorCount; ++i) {
        EXPECT_EQ(std::memcmp(&result.gradientColors[i].point, &result.path.gradient[i], sizeof(HueRecoveredPoint)), 0);
    }
}

TEST(PickerFrameExport, StandardWheelColours) {
    for (int flipY : {0, 1}) {
        const HueRecoveredPickerFrameRequest request = FrameRequest(0, flipY, nullptr);
        HueRecoveredPickerFrameResult result;
        std::memset(&result, 0x11, sizeof result);
        ASSERT_EQ(hue_recovered_build_picker_frame(&request, &result), 0);
        EXPECT_EQ(result.pickerColorCount, 3);
        EXPECT_EQ(result.gradientColorCount, 5);
        EXPECT_EQ(result.path.curveCount, 81);
        ExpectRecordsMatchLists(result);
        // The expected colours come from a replay built with the same flipY. The lookup point has
        // y negated for both flip values.
        const PickerReplay replay = CreateReplay(flipY, 0);
        const StandardVisualPaletteModel model(&replay);
        for (int i = 0; i < 3; ++i) {
            const Point2d q{kThreePickers[static_cast<size_t>(i)].x, -kThreePickers[static_cast<size_t>(i)].y};
            const Rgb rgb = model.PointToDisplayRgb(q);
            const Xy xy = model.PointToXy(q);
            EXPECT_EQ(result.pickerColors[i].r, rgb.r);
            EXPECT_EQ(result.pickerColors[i].b, rgb.b);
            EXPECT_EQ(result.pickerColors[i].x, xy.x);
            EXPECT_EQ(result.pickerColors[i].y, xy.y);
        }
        // Unused entries keep what the caller put there.
        unsigned char fill[sizeof(HueRecoveredPickerFrameColor)];
        std::memset(fill, 0x11, sizeof fill);
        EXPECT_EQ(std::memcmp(&result.pickerColors[3], fill, sizeof fill), 0);
        EXPECT_EQ(std::memcmp(&result.gradientColors[5], fill, sizeof fill), 0);
        EXPECT_EQ(std::memcmp(&result.path.curve[81], fill, sizeof(HueRecoveredPoint)), 0);
    }
}

TEST(PickerFrameExport, SessionColoursAndUnknownTokens) {
    const char* token = "special-session:v1:frame";
    HueRecoveredSpecialSessionDescriptor session;
    std::memset(&session, 0, sizeof session);
    session.token = token;
    session.anchorCount = 3;
    const double colours[3][3] = {{1, 0.2, 0.1}, {0.1, 0.8, 0.3}, {0.3, 0.2, 0.9}};
    for (int k = 0; k < 3; ++k) {
        // The anchors sit on the unit circle at 0, 2 and 4 radians, each with its own colour.
        session.anchorPoints[k] = {std::cos(k * 2.0), std::sin(k * 2.0)};
        session.anchorColors[k] = {colours[k][0], colours[k][1], colours[k][2], 0};
    }
    // stderr is captured around the upsert and discarded, so whatever it prints stays out of the
    // test output.
    testing::internal::CaptureStderr();
    ASSERT_EQ(hue_recovered_special_session_upsert(&session), 0);
    testing::internal::GetCapturedStderr();
    SpecialSessionDescriptor d;
    // The stored descriptor is resolved so that the expected colours can be computed the same way.
    ASSERT_TRUE(ResolveSpecialSessionDescriptor(token, &d));

    for (int flipY : {0, 1}) {
        const HueRecoveredPickerFrameRequest request = FrameRequest(1, flipY, token);
        HueRecoveredPickerFrameResult result;
        std::memset(&result, 0, sizeof result);
        ASSERT_EQ(hue_recovered_build_picker_frame(&request, &result), 0);
        ExpectRecordsMatchLists(result);
        for (int i = 0; i < result.gradientColorCount; ++i) {
            const HueRecoveredPoint& p = result.path.gradient[i];
            // The y coordinate is negated only when flipY is set, unlike the standard palette
            // above.
            const Rgb rgb = BuildDescriptorSpecialRgb(d, {p.x, flipY ? -p.y : p.y});
            const Xy xy = DisplayRgbToCieXy(rgb);
            EXPECT_EQ(result.gradientColors[i].g, rgb.g) << flipY;
            EXPECT_EQ(result.gradientColors[i].x, xy.x) << flipY;
        }
    }

    struct Case {
        const char* name;
        HueRecoveredPickerFrameRequest request;
        int32_t code;
    };
    HueRecoveredPickerFrameRequest overflow = FrameRequest(1, 0, "special-session:v1:never");
    // 40 gradient points exceed capacity, and the token is also unregistered. Code 4 shows that
    // the capacity check runs before the token lookup.
    overflow.path.maxPoints = 40;
    const Case cases[] = {
        {"unregistered token", FrameRequest(1, 0, "special-session:v1:never"), 5},
        {"null token", FrameRequest(1, 0, nullptr), 5},
        {"empty token", FrameRequest(1, 0, ""), 5},
        {"capacity comes first", overflow, 4},
    };
    // Both codes leave the point lists that fit written (as the path export
    // writes them, unused entries as the caller left them) and no colour.
    const auto untouched = [](const void* from, size_t size) {
        const unsigned char* b = static_cast<const unsigned char*>(from);
        return std::all_of(b, b + size, [](unsigned char v) { return v == 0x3E; });
    };
    for (const Case& c : cases) {
        HueRecoveredPickerFrameResult result;
        std::memset(&result, 0x3E, sizeof result);
        EXPECT_EQ(hue_recovered_build_picker_frame(&c.request, &result), c.code) << c.name;
        HueRecoveredPickerPathResult path{};
        // The same path request alone succeeds for token failures and returns 4 for the capacity
        // case, so the point lists can be compared against it.
        EXPECT_EQ(hue_recovered_build_picker_path(&c.request.path, &path), c.code == 5 ? 0 : 4) << c.name;
        ASSERT_EQ(result.path.pickerCount, path.pickerCount) << c.name;
        EXPECT_EQ(std::memcmp(result.path.pickers, path.pickers, sizeof(HueRecoveredPoint) * size_t(path.pickerCount)), 0)
            << c.name;
        EXPECT_TRUE(untouched(&result.path.pickers[path.pickerCount],
                              sizeof(HueRecoveredPoint) * size_t(HUE_RECOVERED_PATH_MAX_CONTROL - path.pickerCount)))
            << c.name;
        // On code 5 the gradient and curve match the path export. On code 4 they keep the fill.
        if (c.code == 5) {
            ASSERT_EQ(result.path.gradientCount, path.gradientCount) << c.name;
            ASSERT_EQ(result.path.curveCount, path.curveCount) << c.name;
            EXPECT_EQ(std::memcmp(result.path.gradient, path.gradient,
                                  sizeof(HueRecoveredPoint) * size_t(path.gradientCount)), 0) << c.name;
            EXPECT_EQ(std::memcmp(result.path.curve, path.curve, sizeof(HueRecoveredPoint) * size_t(path.curveCount)), 0)
                << c.name;
        } else {
            EXPECT_TRUE(untouched(&result.path.gradientCount, sizeof result.path.gradientCount)) << c.name;
            EXPECT_TRUE(untouched(result.path.gradient, sizeof result.path.gradient)) << c.name;
            EXPECT_TRUE(untouched(result.path.curve, sizeof result.path.curve)) << c.name;
        }
        // No colour count or colour record is written for either code.
        EXPECT_TRUE(untouched(&result.pickerColorCount, sizeof result.pickerColorCount)) << c.name;
        EXPECT_TRUE(untouched(&result.gradientColorCount, sizeof result.gradientColorCount)) << c.name;
        EXPECT_TRUE(untouched(result.pickerColors, sizeof result.pickerColors)) << c.name;
        EXPECT_TRUE(untouched(result.gradientColors, sizeof result.gradientColors)) << c.name;
    }
    // A token is not read for standard frames.
    const HueRecoveredPickerFrameRequest standard = FrameRequest(0, 0, "special-session:v1:never");
    HueRecoveredPickerFrameResult result;
    EXPECT_EQ(hue_recovered_build_picker_frame(&standard, &result), 0);
    // A null request or a null result returns 1.
    EXPECT_EQ(hue_recovered_build_picker_frame(nullptr, &result), 1);
    EXPECT_EQ(hue_recovered_build_picker_frame(&standard, nullptr), 1);
}

}  // namespace
}  // namespace hue_recovered
