/*
 * Tests the colour-space mappers that convert between RGB and a chromaticity-plus-brightness form,
 * and the helpers they are built on. Those helpers are the default RGB/XYZ matrices, the polygon
 * warp tables, the hue and saturation curves, the angle-wrap switch read from the environment, and
 * the even-odd polygon test. Several tests compare doubles with exact equality, so any change to
 * the arithmetic order in the mappers can break them. The AngleWrapEnvironment fixture saves and
 * restores one environment variable, so tests that set it leave the process as they found it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "picker/color_math.h"
#include "picker/color_space_mapper.h"

namespace hue_recovered {
namespace {

// Black carries no chromaticity of its own, so the mapper must fall back to the white point;
// EXPECT_EQ demands the very same doubles as these literals, not just close ones.
TEST(Warp2021Mapper, BlackIsTheUnwarpedWhitePoint) {
    Xyb out;
    ASSERT_FALSE(Warp2021Mapper().RgbToXyb({0.0, 0.0, 0.0}, &out).failed);
    EXPECT_EQ(out.x, 0.31272661);
    EXPECT_EQ(out.y, 0.32902313);
    EXPECT_EQ(out.brightness, 0.0);
}

TEST(Warp2021Mapper, MatrixFromPrimariesMatchesTheCalibration) {
    const double expected[3][3] = {{0.60205138, 0.16373367, 0.18468494},
                                   {0.26842002, 0.67419746, 0.05738253},
                                   {0.00017413, 0.1252081, 0.96344779}};
    // Both matrices are returned by reference, and the loop checks the entries of m against the
    // table to 5e-9 and that m times inv is the identity to 1e-12.
    const Mat3& m = DefaultRgbToXyzMatrix();
    const Mat3& inv = DefaultXyzToRgbMatrix();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(m.m[r][c], expected[r][c], 5e-9) << r << "," << c;
            double product = 0.0;
            // Entry (r, c) of the product is row r of m dotted with column c of inv.
            for (int k = 0; k < 3; ++k) product += m.m[r][k] * inv.m[k][c];
            EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-12);
        }
    }
}

TEST(Warp2021Mapper, BrightnessSetsTheLargestChannelExactly) {
    // The first four cases are expected to map without trouble; (0.18, 0.1) lies far toward
    // blue-violet and still has to hit the requested brightness exactly.
    const Xyb cases[] = {{0.4, 0.4, 0.5}, {0.3, 0.3, 0.5}, {0.2, 0.6, 0.5}, {0.6, 0.32, 0.25}, {0.18, 0.1, 0.5}};
    for (const Xyb& xyb : cases) {
        Rgb rgb;
        ASSERT_FALSE(Warp2021Mapper().XybToRgb(xyb, &rgb).failed);
        EXPECT_EQ(std::max({rgb.r, rgb.g, rgb.b}), xyb.brightness) << xyb.x << "," << xyb.y;
    }
    // Full brightness lands within rounding of 1 (the sRGB encoding of 1.0).
    Rgb full;
    Warp2021Mapper().XybToRgb({0.18, 0.1, 1.0}, &full);
    EXPECT_NEAR(std::max({full.r, full.g, full.b}), 1.0, 1e-15);
}

TEST(Warp2021Mapper, OutOfGamutChromaticityMovesToTheNearestEdgePoint) {
    const Warp2021Mapper mapper;
    // (0.8, 0.2) lies beyond the red corner; (0.5, 0.6) above the red-green edge.
    const Xy red{0.6915, 0.3083};
    const Xy green{0.17, 0.7};
    const Xy above{0.5, 0.6};
    // This projects `above` onto the red-green line: t = dot(above - red, e) / |e|^2 with e =
    // green - red; here t is about 0.503, so the foot (about 0.429, 0.506) lies between the two
    // corners.
    const double ex = green.x - red.x, ey = green.y - red.y;
    const double t = ((above.x - red.x) * ex + (above.y - red.y) * ey) / (ex * ex + ey * ey);
    const Xy onEdge{red.x + t * ex, red.y + t * ey};

    // (0.8, 0.2) is expected to clamp to the red corner itself rather than to a point inside an
    // edge.
    const std::pair<Xy, Xy> cases[] = {{{0.8, 0.2}, red}, {above, onEdge}};
    for (const auto& [outside, projected] : cases) {
        Rgb a, b;
        mapper.XybToRgb({outside.x, outside.y, 1.0}, &a);
        mapper.XybToRgb({projected.x, projected.y, 1.0}, &b);
        EXPECT_NEAR(a.r, b.r, 1e-12);
        EXPECT_NEAR(a.g, b.g, 1e-12);
        EXPECT_NEAR(a.b, b.b, 1e-12);
    }
}

TEST(ColorLibCsmMapper, GivesExactlyTheWarp2021Results) {
    const Warp2021Mapper plain;
    const ColorLibCsmMapper csm;
    for (int i = 0; i <= 6; ++i) {
        for (int j = 0; j <= 6; ++j) {
            // This walks a 7 x 7 grid; blue is (i * j mod 7) / 6, so for example i = 3, j = 4
            // gives 12 mod 7 = 5 and a blue of 5/6, which spreads blue over the whole range.
            const Rgb rgb{i / 6.0, j / 6.0, (i * j % 7) / 6.0};
            Xyb a, b;
            plain.RgbToXyb(rgb, &a);
            csm.RgbToXyb(rgb, &b);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.brightness, b.brightness);
            Rgb ra, rb;
            // The reverse direction reuses the forward chromaticity at a fixed brightness of 0.7,
            // so both mappers see identical inputs.
            plain.XybToRgb({a.x, a.y, 0.7}, &ra);
            csm.XybToRgb({a.x, a.y, 0.7}, &rb);
            EXPECT_EQ(ra.r, rb.r);
            EXPECT_EQ(ra.g, rb.g);
            EXPECT_EQ(ra.b, rb.b);
        }
    }
}

TEST(WarpTables, OutsideTheSourcePolygonOnlyTheLegacySectorsExtrapolate) {
    // Beyond the red corner, inside the legacy sector between its vertices 6 and 0.
    const Xy p{0.72, 0.28};
    const WarpData& w2021 = DefaultWarp2021();
    // Warp2021 must leave a point outside its source polygon bit-for-bit unchanged.
    const Xy unchanged = Warp2021(p, w2021.white, w2021.src, w2021.dst);
    EXPECT_EQ(unchanged.x, p.x);
    EXPECT_EQ(unchanged.y, p.y);

    const WarpData& legacy = DefaultWarp();
    const Xy moved = LegacySectorWarp(p, legacy.white, legacy.src, legacy.dst);
    EXPECT_GT(std::hypot(moved.x - p.x, moved.y - p.y), 1e-3);
    // The sector map is affine, so the inverse sector warp brings it back.
    const Xy back = LegacySectorWarp(moved, legacy.white, legacy.dst, legacy.src);
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
}

TEST(WarpTables, Warp2021MapsPolygonVerticesOntoTheirTargets) {
    const WarpData& w = DefaultWarp2021();
    // The 2021 table has 11 vertex pairs, and each source vertex must land on its target to 1e-12.
    ASSERT_EQ(w.src.size(), 11u);
    for (size_t i = 0; i < w.src.size(); ++i) {
        const Xy out = Warp2021({w.src[i].x, w.src[i].y}, w.white, w.src, w.dst);
        EXPECT_NEAR(out.x, w.dst[i].x, 1e-12) << i;
        EXPECT_NEAR(out.y, w.dst[i].y, 1e-12) << i;
    }
}

TEST(HueCurves, ForwardCurveWrapsAcrossOneTurn) {
    const WarpData& w = DefaultWarp2021();
    // Between the 300 degree row and the 0 degree row, whose offsets are both 0.
    EXPECT_NEAR(RadialPiecewiseY(w.forwardHue, 0.99, AngleWrapMode::kFloor), 0.99, 1e-12);
    // This is an exact comparison, so the curve evaluation at 100 degrees may not pick up
    // rounding.
    EXPECT_EQ(RadialPiecewiseY(w.forwardHue, 100.0 / 360.0, AngleWrapMode::kFloor), 96.0 / 360.0);
    // 270 degrees lies halfway between 260 (-11) and 280 (-9).
    EXPECT_NEAR(RadialPiecewiseY(w.forwardHue, 0.75, AngleWrapMode::kFloor), 260.0 / 360.0, 1e-12);
    // The inverse curve undoes the forward one: 260 degrees goes back to 0.75 of a turn.
    EXPECT_NEAR(RadialPiecewiseY(w.inverseHue, 260.0 / 360.0, AngleWrapMode::kFloor), 0.75, 1e-12);
    // An empty curve yields 0.0 rather than echoing the input angle.
    EXPECT_EQ(RadialPiecewiseY({}, 0.3, AngleWrapMode::kFloor), 0.0);
}

TEST(HueCurves, TruncationWrapDiffersForNegativeAngles) {
    const WarpData& w = DefaultWarp2021();
    // Floor brings -0.25 to 0.75 (260 degrees out); truncation keeps it at -0.25,
    // which lands on the segment from the last point back to the first.
    EXPECT_NEAR(RadialPiecewiseY(w.forwardHue, -0.25, AngleWrapMode::kFloor), 260.0 / 360.0, 1e-12);
    EXPECT_NEAR(RadialPiecewiseY(w.forwardHue, -0.25, AngleWrapMode::kTrunc), 0.75, 1e-12);
}

TEST(HueCurves, SaturationExponentIsAPlainLookup) {
    const WarpData& w = DefaultWarp2021();
    // Below zero and just under one both give 0.93, while 1/3 gives exactly 0.87.
    EXPECT_EQ(SaturationExponentAt(w.saturationExp, -0.1), 0.93);
    EXPECT_EQ(SaturationExponentAt(w.saturationExp, 1.0 / 3.0), 0.87);
    EXPECT_NEAR(SaturationExponentAt(w.saturationExp, 0.5), 0.87, 1e-12);  // halfway 0.93 -> 0.81
    EXPECT_EQ(SaturationExponentAt(w.saturationExp, 0.9999), 0.93);
}

// Saves the switch variable before each test and restores it afterwards, so setenv calls in one
// test cannot leak into later ones.
class AngleWrapEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(kName);
        // m_had tells "unset" apart from "set to empty", and TearDown needs that to choose between
        // setenv and unsetenv.
        m_had = old != nullptr;
        // The value is copied because the pointer returned by getenv may be overwritten by later
        // setenv calls.
        if (m_had) m_old = old;
    }
    void TearDown() override {
        if (m_had) {
            setenv(kName, m_old.c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }
    static constexpr const char* kName = "HUE_RECOVERED_USE_TRUNC_ANGLE_WRAP";
    bool m_had = false;
    std::string m_old;
};

// The value changes inside the loop with nothing rebuilt, so CurrentAngleWrapMode must re-read the
// environment each time it is called.
TEST_F(AngleWrapEnvironment, SwitchIsReadOnEveryUse) {
    const std::pair<const char*, AngleWrapMode> cases[] = {
        {"1", AngleWrapMode::kTrunc},  {"true", AngleWrapMode::kTrunc}, {"yes", AngleWrapMode::kTrunc},
        {"", AngleWrapMode::kFloor},   {"0", AngleWrapMode::kFloor},    {"0x1", AngleWrapMode::kFloor},
    };
    for (const auto& [value, mode] : cases) {
        setenv(kName, value, 1);
        EXPECT_EQ(CurrentAngleWrapMode(), mode) << "'" << value << "'";
    }
    unsetenv(kName);
    EXPECT_EQ(CurrentAngleWrapMode(), AngleWrapMode::kFloor);
}

TEST_F(AngleWrapEnvironment, MapperResultsStayConsistentUnderTruncation) {
    // Mapper hues are always in [0, 1), so both wraps agree up to rounding.
    const Rgb colours[] = {{1.0, 0.2, 0.1}, {0.1, 0.9, 0.4}, {0.3, 0.2, 1.0}, {1.0, 0.0, 0.6}};
    for (const Rgb& rgb : colours) {
        // The variable is cleared each pass because the previous iteration left it at "1".
        unsetenv(kName);
        Xyb floorXyb;
        Warp2021Mapper().RgbToXyb(rgb, &floorXyb);
        setenv(kName, "1", 1);
        Xyb truncXyb;
        Warp2021Mapper().RgbToXyb(rgb, &truncXyb);
        EXPECT_NEAR(floorXyb.x, truncXyb.x, 1e-12);
        EXPECT_NEAR(floorXyb.y, truncXyb.y, 1e-12);
    }
}

TEST(WarpMapper, LegacyChromaticityRoundTrips) {
    const WarpMapper mapper;
    // Half brightness keeps every channel below 1, so nothing is clipped.
    const Xy cases[] = {{0.3127, 0.329}, {0.45, 0.4}, {0.3, 0.5}, {0.35, 0.3}, {0.25, 0.25}};
    for (const Xy& xy : cases) {
        Rgb rgb;
        ASSERT_FALSE(mapper.XybToRgb({xy.x, xy.y, 0.5}, &rgb).failed);
        Xyb back;
        ASSERT_FALSE(mapper.RgbToXyb(rgb, &back).failed);
        // The two legacy matrices are inverses to about eight digits.
        EXPECT_NEAR(back.x, xy.x, 1e-7) << xy.x << "," << xy.y;
        EXPECT_NEAR(back.y, xy.y, 1e-7) << xy.x << "," << xy.y;
    }
    Xyb black;
    mapper.RgbToXyb({0.0, 0.0, 0.0}, &black);
    // Only brightness is checked for black; its chromaticity is not pinned here.
    EXPECT_EQ(black.brightness, 0.0);
}

// A stub mapper whose two conversions always fail, used to check that RgbToXy passes the failure
// through without writing to its output.
class FailingMapper : public IColorSpaceMapper {
public:
    MapperStatus RgbToXyb(const Rgb&, Xyb*) const override { return MapperStatus::Fail("probe failure"); }
    MapperStatus XybToRgb(const Xyb&, Rgb*) const override { return MapperStatus::Fail("probe failure"); }
};

TEST(ColorSpaceMappers, NullOutputsFailWithTheirMessages) {
    const Warp2021Mapper w2021;
    const WarpMapper legacy;
    // The two mapper families word their null-output messages differently, so each case pairs a
    // status with its own expected text.
    const std::pair<MapperStatus, std::string> cases[] = {
        {w2021.RgbToXyb({}, nullptr), "out xyb is null"},
        {w2021.XybToRgb({}, nullptr), "out rgb is null"},
        {legacy.RgbToXyb({}, nullptr), "xyb output is null"},
        {legacy.XybToRgb({}, nullptr), "rgb output is null"},
        {w2021.RgbToXy({}, nullptr), "out xy is null"},
        {w2021.XyToRgb({}, 1.0, nullptr), "out rgb is null"},
        {ColorLibCsmMapper().RgbToXyb({}, nullptr), "out xyb is null"},
    };
    for (const auto& [status, message] : cases) {
        EXPECT_TRUE(status.failed);
        // The message is wrapped in std::string so the strings are compared by content rather than
        // by pointer.
        EXPECT_EQ(std::string(status.message), message);
    }

    Xy untouched{7.0, 7.0};
    const MapperStatus passed = FailingMapper().RgbToXy({1.0, 0.0, 0.0}, &untouched);
    EXPECT_TRUE(passed.failed);
    EXPECT_EQ(std::string(passed.message), "probe failure");
    // The output must keep its sentinel value when the inner conversion fails.
    EXPECT_EQ(untouched.x, 7.0);
}

TEST(PointInsidePolygon, EvenOddTestIgnoresHorizontalEdges) {
    // A 2 x 2 square with a vertex in the middle of each side; its bottom and
    // top are horizontal edges.
    const std::array<Xy, 8> square = {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}};
    const std::pair<Xy, bool> cases[] = {
        {{1.0, 1.0}, true},   {{0.5, 1.5}, true},  {{3.0, 1.0}, false}, {{-1.0, 1.0}, false},
        {{1.0, -0.5}, false}, {{1.0, 2.5}, false},
        {{1.0, 0.0}, true},    // on the bottom edge: only the right side crosses
        {{-1.0, 0.0}, false},  // left of it: both sides cross
    };
    for (const auto& [p, inside] : cases) {
        // A point on the bottom edge counts as inside because the horizontal edges are skipped and
        // only the right side is crossed.
        EXPECT_EQ(PointInsidePolygon(square, p), inside) << p.x << "," << p.y;
    }
}

}  // namespace
}  // namespace hue_recovered
