/*
 * Tests for the colour-reversal code, in three groups: the constant tables of the 2021 warp, the
 * colour conversions, and the white-point estimate. The helpers Pairs, Points and Frac turn
 * WarpPoint tables into plain (x, y) pairs so whole tables can be compared with EXPECT_EQ and
 * printed on failure. Most checks use exact equality on table constants and small tolerances on
 * computed colours. No test relies on state left by another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "picker/picker_replay.h"
#include "reverse/color_conversions.h"
#include "reverse/white_point.h"

namespace hue_reverse {
namespace reverse_color_test {

// Copies each point's x and y into a pair, keeping the table's order, so two tables compare
// element by element.
std::vector<std::pair<double, double>> Pairs(const std::vector<WarpPoint>& points) {
    std::vector<std::pair<double, double>> pairs;
    for (const WarpPoint& p : points) pairs.emplace_back(p.x, p.y);
    return pairs;
}

// Builds a WarpPoint table from brace-listed pairs in the order given, for writing expected tables
// inline.
std::vector<WarpPoint> Points(std::initializer_list<std::pair<double, double>> values) {
    std::vector<WarpPoint> points;
    for (const auto& [x, y] : values) points.push_back({x, y});
    return points;
}

// Fractional part taken against floor, so negative inputs still land in [0, 1): Frac(-0.25) is
// 0.75 and Frac(1.0) is 0.
double Frac(double t) { return t - std::floor(t); }

// White point the 2021 warp must carry; the tests below also use it as the fan centre and as the
// point black maps to.
constexpr Point kWhite{0.31272661, 0.32902313};

// Every constant is compared exactly, so any change to a table, even in the last digit, fails
// here.
TEST(ReverseWarpTables, HoldTheConstantsOfThe2021Warp) {
    const Warp2021& warp = DefaultWarp2021();
    EXPECT_EQ(warp.white.x, kWhite.x);
    EXPECT_EQ(warp.white.y, kWhite.y);
    EXPECT_EQ(std::vector<double>({warp.red.x, warp.red.y, warp.green.x, warp.green.y, warp.blue.x, warp.blue.y}),
              std::vector<double>({0.6915, 0.3083, 0.17, 0.7, 0.1532, 0.0476}));
    EXPECT_EQ(Pairs(warp.src), Pairs(Points({{0.6915, 0.3083}, {0.64387881, 0.3440684}, {0.41759812, 0.51402841},
                                {0.30899319, 0.59560185}, {0.17, 0.7}, {0.16899424, 0.66094284},
                                {0.16066119, 0.33734281}, {0.15660822, 0.17995261}, {0.1532, 0.0476},
                                {0.18634218, 0.06365084}, {0.37893806, 0.15692549}})));
    EXPECT_EQ(Pairs(warp.dst), Pairs(Points({{0.6915, 0.3083}, {0.62027494, 0.36179733}, {0.4495957, 0.48999494},
                                {0.35549521, 0.56067407}, {0.24811497, 0.64132764}, {0.17, 0.7},
                                {0.15951943, 0.29300457}, {0.1548178, 0.11042464}, {0.1532, 0.0476},
                                {0.18500051, 0.06300107}, {0.27050179, 0.10440954}})));
    // Each row is a hue in degrees and its shift. The forward table maps hue to hue plus shift;
    // the inverse swaps the two. For {100, -4}, forward holds (100/360, 96/360) and inverse holds
    // (96/360, 100/360).
    const double shifts[16][2] = {{0, 0},    {80, 0},   {100, -4}, {120, -11}, {130, -8.5}, {140, -5},
                                  {160, -2}, {180, 0},  {200, -1}, {210, -6},  {220, -9},   {240, -11},
                                  {250, -10}, {260, -11}, {280, -9}, {300, 0}};
    std::vector<WarpPoint> forward;
    std::vector<WarpPoint> inverse;
    for (const auto& row : shifts) {
        forward.push_back({Frac(row[0] / 360), Frac((row[0] + row[1]) / 360)});
        inverse.push_back({Frac((row[0] + row[1]) / 360), Frac(row[0] / 360)});
    }
    const auto byX = [](const WarpPoint& a, const WarpPoint& b) { return a.x < b.x; };
    // Both tables are expected in ascending x; stable_sort keeps rows with equal x in input order.
    std::stable_sort(forward.begin(), forward.end(), byX);
    std::stable_sort(inverse.begin(), inverse.end(), byX);
    EXPECT_EQ(Pairs(warp.forwardHue), Pairs(forward));
    EXPECT_EQ(Pairs(warp.inverseHue), Pairs(inverse));
    std::vector<WarpPoint> saturation;
    // Exponents are keyed by hue in turns; the last row sits at 359 degrees, not 360, so no row
    // duplicates the 0-degree key.
    for (const auto& [degrees, exponent] : {std::pair{0.0, 0.93}, {20.0, 0.81}, {40.0, 0.81}, {60.0, 0.87},
                                            {120.0, 0.87}, {130.0, 0.91}, {140.0, 1.0}, {160.0, 0.93},
                                            {200.0, 0.81}, {220.0, 0.7}, {240.0, 0.75}, {260.0, 0.81},
                                            {280.0, 0.87}, {320.0, 0.87}, {359.0, 0.93}}) {
        saturation.push_back({degrees / 360, exponent});
    }
    EXPECT_EQ(Pairs(warp.saturationExp), Pairs(saturation));

    // The RGB-to-XYZ matrix is derived, not listed, so each entry is checked to 1e-8, and the
    // streamed r and c name the failing entry.
    const double expected[3][3] = {{0.60205138, 0.16373367, 0.18468494},
                                   {0.26842002, 0.67419746, 0.05738253},
                                   {0.00017413, 0.12520810, 0.96344779}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(hue_recovered::DefaultRgbToXyzMatrix().m[r][c], expected[r][c], 1e-8) << r << c;
        }
    }
}

TEST(ReverseWarpTables, HoldRobertsonsLinesAndTheWhiteTargetRows) {
    const RobertsonTable& lines = hue_recovered::RobertsonIsotemperatureLines();
    const RobertsonTable& blend = hue_recovered::RobertsonBlendLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Mired steps by 10 up to row 10, then by 25: row 18 is 100 + 25 * 8 = 300 and row 30 is
        // 600.
        EXPECT_EQ(lines[i].mired, i <= 10 ? 10.0 * i : 100.0 + 25.0 * (i - 10)) << i;
        EXPECT_EQ(blend[i].mired, lines[i].mired);
        EXPECT_EQ(blend[i].u, lines[i].u);
        EXPECT_EQ(blend[i].v, lines[i].v);
        // The blend table copies mired, u and v from the isotemperature lines but fixes every
        // slope at -0.5.
        EXPECT_EQ(blend[i].t, -0.5);
    }
    const auto row = [](const hue_recovered::RobertsonRow& r) { return std::vector<double>{r.mired, r.u, r.v, r.t}; };
    EXPECT_EQ(row(lines[0]), (std::vector<double>{0, 0.18006, 0.26352, -0.24341}));
    EXPECT_EQ(row(lines[10]), (std::vector<double>{100, 0.19032, 0.29326, -0.47888}));
    EXPECT_EQ(row(lines[18]), (std::vector<double>{300, 0.2401, 0.34308, -2.0637}));
    EXPECT_EQ(row(lines[30]), (std::vector<double>{600, 0.33724, 0.36051, -116.45}));

    // Seven rows, each a point w followed by points a and b; row 0's w is (0.3127, 0.329).
    const double target[7][6] = {
        {0.3127, 0.329, 0.036195, 0.3399, 0.25, 0.0},
        {0.3216915187594558, 0.33779835859277285, 0.01387, 0.750186, 0.575, 0.0},
        {0.3390297960766767, 0.351739612036929, 0.301604, 0.692308, 0.73469, 0.26531},
        {0.36208854183813444, 0.37086977868404647, 0.444062, 0.554714, 0.691504, 0.308342},
        {0.4053418612244898, 0.39085160823717474, 0.464986, 0.53393, 0.680079, 0.319747},
        {0.43657898148148144, 0.4041745241092054, 0.492405, 0.506615, 0.665764, 0.334011},
        {0.45969329615225535, 0.4103653534462065, 0.512486, 0.486591, 0.648233, 0.351395}};
    for (int k = 0; k < 7; ++k) {
        const auto& r = hue_recovered::SpecialRows()[k];
        EXPECT_EQ(std::vector<double>({r.w.x, r.w.y, r.a.x, r.a.y, r.b.x, r.b.y}),
                  std::vector<double>(target[k], target[k] + 6))
            << k;
    }
}

TEST(ReverseConversions, SetRgbMaxExactRescalesInLinearLight) {
    struct Case {
        Rgb in;
        double level;
        Rgb out;
    };
    // A zero colour becomes white at level 1 with its weight kept. A level of 0 or below gives
    // black. A channel above 1 or below 0 ends up at 1 or 0.
    const Case cases[] = {
        {{0, 0, 0, 0.7}, 1.0, {1, 1, 1, 0.7}},
        {{0.3, 0.6, 0.9, 0}, 0.0, {0, 0, 0, 0}},
        {{0.3, 0.6, 0.9, 0}, -1.0, {0, 0, 0, 0}},
        {{1.5, -0.2, 0.0, 0}, 1.0, {1, 0, 0, 0}},
        // A largest channel far below 1e-12 in linear light still scales:
        // only a true zero is black.
        {{1e-12, 0, 0, 0}, 1.0, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgb out = SetRgbMaxExact(c.in, c.level);
        // Only r is compared with a tolerance, since the rescale can round it; g, b and weight
        // must come back exactly.
        EXPECT_NEAR(out.r, c.out.r, 1e-15) << c.in.r << "," << c.in.g << "," << c.in.b << " @" << c.level;
        EXPECT_EQ(out.g, c.out.g);
        EXPECT_EQ(out.b, c.out.b);
        EXPECT_EQ(out.weight, c.out.weight);
    }
    const Rgb orange = SetRgbMaxExact({0.5, 0.25, 0.0, 0.0}, 1.0);
    EXPECT_EQ(orange.r, 1.0);
    EXPECT_EQ(orange.b, 0.0);
    // Green's ratio to red is kept after sRGB decoding, not in encoded values, which shows the
    // scaling happens in linear light.
    EXPECT_NEAR(DecodeSrgb(orange.g), DecodeSrgb(0.25) / DecodeSrgb(0.5), 1e-15);
}

TEST(ReverseConversions, HsvSectorsAndTheirWrap) {
    struct Case {
        double h;
        Rgb rgb;
    };
    // Hue is in turns; each sixth lands on a primary or secondary, and h = 1.0 gives red, as h = 0
    // does.
    const Case cases[] = {{0.0, {1, 0, 0}},     {1.0 / 6, {1, 1, 0}}, {2.0 / 6, {0, 1, 0}}, {0.5, {0, 1, 1}},
                          {4.0 / 6, {0, 0, 1}}, {5.0 / 6, {1, 0, 1}}, {1.0, {1, 0, 0}},     {1.25, {1, 0, 0.5}}};
    for (const Case& c : cases) {
        const Rgb out = HsvToRgb({c.h, 1.0, 1.0});
        EXPECT_NEAR(out.r, c.rgb.r, 1e-12) << c.h;
        EXPECT_NEAR(out.g, c.rgb.g, 1e-12) << c.h;
        EXPECT_NEAR(out.b, c.rgb.b, 1e-12) << c.h;
    }
    const Rgb zero = HsvToRgb({0.0, 0.4, 0.8});
    const Rgb one = HsvToRgb({1.0, 0.4, 0.8});
    EXPECT_EQ(std::vector<double>({zero.r, zero.g, zero.b}), std::vector<double>({one.r, one.g, one.b}));
    const Rgb grey = HsvToRgb({0.3, 0.0, 0.6});
    EXPECT_EQ(std::vector<double>({grey.r, grey.g, grey.b}), std::vector<double>({0.6, 0.6, 0.6}));
    // Max is g = 0.8 and min is r = 0.2, so delta is 0.6. Hue is (2 + (0.5 - 0.2) / 0.6) / 6 =
    // 2.5/6, s is 0.6 / 0.8 = 0.75, and v is the max itself.
    const Hsv back = RgbToHsv({0.2, 0.8, 0.5, 0.0});
    EXPECT_NEAR(back.h, 0.5 / 6 + 2.0 / 6, 1e-12);
    EXPECT_NEAR(back.s, 0.75, 1e-12);
    EXPECT_EQ(back.v, 0.8);
}

TEST(ReverseConversions, HueTablesInterpolateAndWrap) {
    const Warp2021& warp = DefaultWarp2021();
    // 0.9 lies past the last row (300 degrees) and wraps to the 0-degree row.
    EXPECT_NEAR(RadialPiecewiseY(warp.forwardHue, 0.9), 0.9, 1e-12);
    // 108 degrees lies 0.4 of the way from the 100-degree row (to 96) to the 120-degree row (to
    // 109): 96 + 0.4 * 13 = 101.2 degrees.
    EXPECT_NEAR(RadialPiecewiseY(warp.forwardHue, 108.0 / 360), (96.0 + 0.4 * 13.0) / 360, 1e-12);
    // An input exactly on a row returns that row's y, with no interpolation error.
    EXPECT_EQ(RadialPiecewiseY(warp.forwardHue, 120.0 / 360), Frac(109.0 / 360));
    // An input a whole turn above 101.2 degrees wraps back and inverts to 108 degrees, undoing the
    // forward case above.
    EXPECT_NEAR(RadialPiecewiseY(warp.inverseHue, 1.0 + 101.2 / 360), 108.0 / 360, 1e-12);
    // An empty table yields 0 rather than failing.
    EXPECT_EQ(RadialPiecewiseY({}, 0.3), 0.0);
    // A table crossing 0 in y wraps its interpolation too.
    EXPECT_NEAR(RadialPiecewiseY(Points({{0.1, 0.95}, {0.3, 0.05}}), 0.2), 0.0, 1e-12);

    // The saturation lookup also yields 0 for an empty table, and a single row is constant
    // everywhere.
    EXPECT_EQ(hue_reverse::SaturationExponentAt({}, 0.5), 0.0);
    EXPECT_EQ(hue_reverse::SaturationExponentAt(Points({{0.2, 0.6}}), 0.9), 0.6);
    // 10 degrees is halfway between 0.93 at 0 degrees and 0.81 at 20 degrees, giving 0.87.
    EXPECT_NEAR(hue_reverse::SaturationExponentAt(warp.saturationExp, 10.0 / 360), 0.87, 1e-12);
    // Past the 359-degree row the lookup wraps to the 0-degree row; both hold 0.93, so the result
    // is exact.
    EXPECT_EQ(hue_reverse::SaturationExponentAt(warp.saturationExp, 0.9999), 0.93);
    // With two rows at x = 0.4, the first one's value, 0.6, is returned.
    EXPECT_EQ(hue_reverse::SaturationExponentAt(Points({{0.0, 0.5}, {0.4, 0.6}, {0.4, 0.9}, {1.0, 1.0}}), 0.4), 0.6);
}

TEST(ReverseConversions, FanMappingMovesCornersAndKeepsTheCentre) {
    const Warp2021& warp = DefaultWarp2021();
    // Each source corner must land on its destination corner, so src and dst are expected to be
    // the same length and pair index by index.
    for (size_t i = 0; i < warp.src.size(); ++i) {
        const Point mapped = FanMap({warp.src[i].x, warp.src[i].y}, kWhite, warp.src, warp.dst);
        EXPECT_NEAR(mapped.x, warp.dst[i].x, 1e-12) << i;
        EXPECT_NEAR(mapped.y, warp.dst[i].y, 1e-12) << i;
    }
    const Point centre = FanMap(kWhite, kWhite, warp.src, warp.dst);
    EXPECT_NEAR(centre.x, kWhite.x, 1e-15);
    EXPECT_NEAR(centre.y, kWhite.y, 1e-15);
    // A point outside every fan sector is returned unchanged, bit for bit.
    const Point outside = FanMap({0.9, 0.9}, kWhite, warp.src, warp.dst);
    EXPECT_EQ(outside.x, 0.9);
    EXPECT_EQ(outside.y, 0.9);
}

TEST(ReverseConversions, BlackAndGreysMapToTheWhitePoint) {
    // Colours with no positive channel go exactly to the white point in both the 2021 and legacy
    // conversions.
    for (const Rgb& black : {Rgb{0, 0, 0}, Rgb{-0.5, -1, 0}, Rgb{-2, -2, -2}}) {
        for (const Point p : {ConvertRgbToWarpXy2021(black), ConvertRgbToWarpXyLegacy(black)}) {
            EXPECT_EQ(p.x, kWhite.x);
            EXPECT_EQ(p.y, kWhite.y);
        }
    }
    // Greys at any level, including above 1, land within 1e-9 of white, so brightness does not
    // shift chromaticity.
    for (double level : {0.001, 0.2, 0.5, 1.0, 3.0}) {
        const Point p = ConvertRgbToWarpXy2021({level, level, level});
        EXPECT_NEAR(p.x, kWhite.x, 1e-9) << level;
        EXPECT_NEAR(p.y, kWhite.y, 1e-9) << level;
    }
}

TEST(ReverseConversions, TheInverseSnapsOutsidePointsToTheNearestEdge) {
    const Warp2021& warp = DefaultWarp2021();
    const Point red{warp.red.x, warp.red.y};
    const Point green{warp.green.x, warp.green.y};
    const Point blue{warp.blue.x, warp.blue.y};
    const auto same = [](const Rgb& a, const Rgb& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    };
    // Beyond the red corner: the corner itself.
    EXPECT_TRUE(same(ConvertWarpXyToRgb2021({0.8, 0.28}, 1.0), ConvertWarpXyToRgb2021(red, 1.0)));
    // Just outside the middle of green-blue: the foot on that edge.
    const Point foot{(green.x + blue.x) / 2, (green.y + blue.y) / 2};
    const double ex = blue.x - green.x;
    const double ey = blue.y - green.y;
    const double length = std::hypot(ex, ey);
    // Steps 0.01 along the edge normal (ey, -ex); for this green-to-blue direction that points
    // away from red, out of the triangle.
    const Point out{foot.x + 0.01 * ey / length, foot.y - 0.01 * ex / length};
    EXPECT_FALSE(IsInsideHueWarpTriangle(out));
    const Rgb snapped = ConvertWarpXyToRgb2021(out, 0.8);
    const Rgb onEdge = ConvertWarpXyToRgb2021(foot, 0.8);
    EXPECT_NEAR(snapped.r, onEdge.r, 1e-9);
    EXPECT_NEAR(snapped.g, onEdge.g, 1e-9);
    EXPECT_NEAR(snapped.b, onEdge.b, 1e-9);
    // A colour from a snapped point comes back with weight 0.
    EXPECT_EQ(snapped.weight, 0.0);

    EXPECT_TRUE(IsInsideHueWarpTriangle(red));
    EXPECT_TRUE(IsInsideHueWarpTriangle(kWhite));
    // Points just outside an edge, within a small tolerance, still count as inside; 1e-3 outside
    // does not.
    EXPECT_TRUE(IsInsideHueWarpTriangle({blue.x, blue.y - 1e-8}));  // within the tolerance
    EXPECT_FALSE(IsInsideHueWarpTriangle({blue.x, blue.y - 1e-3}));
}

// Equal distances to two edges go to the earlier edge in the order a->b,
// b->c, c->a. Outside a convex triangle the nearest point is unique, so the
// tie shows on a point inside it.
TEST(ReverseConversions, EdgeSnappingTiesGoToTheEarlierEdge) {
    const Point a{0, 0}, b{2, 0}, c{0, 2};
    struct Case {
        Point p;
        Point expected;
    };
    // For (0.5, 0.5) the distances are 0.5 to a->b and c->a and about 0.707 to b->c.
    const Case cases[] = {
        {{0.5, 0.5}, {0.5, 0.0}},    // a->b and c->a tie: a->b
        {{1.0, 0.25}, {1.0, 0.0}},   // a->b alone is nearest
        {{0.25, 1.0}, {0.0, 1.0}},   // c->a alone is nearest
        {{-1.0, -1.0}, {0.0, 0.0}},  // beyond the corner a: the corner, from a->b
        {{3.0, 3.0}, {1.0, 1.0}},    // outside b->c: the foot of the perpendicular
        {{3.0, -1.0}, {2.0, 0.0}},   // beyond b: a->b and b->c meet there
    };
    for (const Case& k : cases) {
        const Point q = NearestOnTriangleEdges(k.p, a, b, c);
        EXPECT_EQ(q.x, k.expected.x) << k.p.x << "," << k.p.y;
        EXPECT_EQ(q.y, k.expected.y) << k.p.x << "," << k.p.y;
    }
    // (0.3, 0.3) is as far from the edge on the x axis as from the one on
    // the y axis: the order of the corners decides.
    struct Order {
        Point first, second, third;
        Point expected;
    };
    const Order orders[] = {
        {a, b, c, {0.3, 0.0}},  // a->b before c->a
        {a, c, b, {0.0, 0.3}},  // a->c before b->a
        {b, c, a, {0.0, 0.3}},  // c->a before a->b
        {c, a, b, {0.0, 0.3}},  // c->a before a->b
    };
    for (const Order& o : orders) {
        const Point q = NearestOnTriangleEdges({0.3, 0.3}, o.first, o.second, o.third);
        // EXPECT_DOUBLE_EQ allows for the foot being computed from the corners in a different
        // order, which can change the last bits.
        EXPECT_DOUBLE_EQ(q.x, o.expected.x);
        EXPECT_DOUBLE_EQ(q.y, o.expected.y);
    }
}

// The inverse scales a colour whose channels exceed 1 at luminance 1 before
// encoding it; clipped, an orange came back as (1, 0.74, 0.32).
TEST(ReverseConversions, ForwardAndInverseMeetForColoursInsideTheGamut) {
    // Each colour goes through the forward conversion and back at level 1, and must match its own
    // rescale to max 1 within 0.03 per channel.
    for (const Rgb& colour : {Rgb{1, 0.5, 0.2}, Rgb{0.2, 0.9, 0.4}, Rgb{0.3, 0.4, 1.0}, Rgb{0.9, 0.9, 0.8}}) {
        const Point xy = ConvertRgbToXybHue2021(colour);
        const Rgb back = ConvertXybToRgbHue2021(xy, 1.0);
        const Rgb full = SetRgbMaxExact(colour, 1.0);
        EXPECT_NEAR(back.r, full.r, 0.03) << colour.r << "," << colour.g << "," << colour.b;
        EXPECT_NEAR(back.g, full.g, 0.03);
        EXPECT_NEAR(back.b, full.b, 0.03);
    }
}

TEST(ReverseWhitePoint, TemperaturesOfPoints) {
    // Points outside the range the lines cover give 0 K rather than an extrapolated temperature.
    EXPECT_EQ(TemperatureOfXy({-0.1, 0.3}), 0.0);
    EXPECT_EQ(TemperatureOfXy({0.6, 0.5}), 0.0);
    // Below the first isotemperature line: mired 0.
    EXPECT_EQ(TemperatureOfXy({0.2, 0.1}), 100000.0);
    // The usual xy values of D65 and CIE illuminant A must come back near their standard
    // temperatures, 6504 K and 2856 K.
    EXPECT_NEAR(TemperatureOfXy({0.3127, 0.329}), 6504.0, 5.0);
    EXPECT_NEAR(TemperatureOfXy({0.4476, 0.4074}), 2856.0, 5.0);
    // Beyond the last line: the last mired, 600.
    EXPECT_NEAR(TemperatureOfXy({0.64, 0.33}), 1e6 / 600.0, 1e-9);
}

TEST(ReverseWhitePoint, ProjectionPullsXTowardsTheWhiteLine) {
    // Cool side of cross line 0: both bracketing lines are line 0.
    const Point cool = ProjectOntoWhiteTarget({0.2, 0.2});
    // The x coordinate is pulled to within 0.02 of the white line's x, here 0.3127 from row 0,
    // while y never changes.
    EXPECT_NEAR(cool.x, 0.3127 - 0.02, 1e-12);
    EXPECT_EQ(cool.y, 0.2);
    // On the line, or within 0.02 of it, nothing moves.
    for (const Point p : {Point{0.36208854183813444, 0.37086977868404647}, Point{0.41, 0.39}}) {
        const Point q = ProjectOntoWhiteTarget(p);
        EXPECT_EQ(q.x, p.x);
        EXPECT_EQ(q.y, p.y);
    }
    // Far from the white line, x moves but by less than 0.2, and y stays.
    const Point green = ProjectOntoWhiteTarget({0.3, 0.6});
    EXPECT_EQ(green.y, 0.6);
    EXPECT_LT(std::fabs(green.x - 0.3), 0.2);
}

TEST(ReverseWhitePoint, PaletteAveragesInMiredWithItsWeights) {
    // An empty palette, or one whose weights are all 0 or below, falls back to 4000 K, which is
    // 250 mired, at brightness 1.
    for (const std::vector<Rgb>& none : {std::vector<Rgb>{}, std::vector<Rgb>{{1, 0.5, 0.2, 0}, {0.2, 0.3, 1, -1}}}) {
        const WhitePoint white = ComputeWhitePoint(none);
        EXPECT_EQ(white.whiteKelvin, 4000.0);
        EXPECT_EQ(white.whiteMired, 250.0);
        EXPECT_EQ(white.brightness, 1.0);
    }
    const Rgb warm{1.0, 0.4, 0.0, 1.0};
    const Rgb cool{0.0, 0.0, 1.0, 1.0};
    const auto kelvin = [](const Rgb& c) {
        return TemperatureOfXy(ProjectOntoWhiteTarget(ConvertRgbToWarpXy2021(c)));
    };
    // These asserts put warm below 2200 K and cool above 6500 K. The mean that follows uses
    // exactly 2200 and 6500, so each colour's temperature is clamped to that range before
    // averaging.
    ASSERT_LT(kelvin(warm), 2200.0);
    ASSERT_GT(kelvin(cool), 6500.0);
    const WhitePoint both = ComputeWhitePoint({warm, cool});
    // Averaging is in mired: (454.55 + 153.85) / 2 = 304.20 mired, which is 1e6 / 304.20, about
    // 3287.36 K.
    EXPECT_NEAR(both.whiteMired, (1e6 / 2200 + 1e6 / 6500) / 2, 1e-9);
    EXPECT_NEAR(both.whiteKelvin, 3287.36, 0.01);
    EXPECT_EQ(both.brightness, 1.0);

    // Weighted: three parts warm to one part cool; a channel above 1 counts
    // as it is; weights of 0 or below take no part.
    const WhitePoint weighted = ComputeWhitePoint(
        {{1.2, 0.4, 0.0, 3.0}, {0.0, 0.0, 0.4, 1.0}, {0.0, 1.0, 0.0, 0.0}, {1.0, 1.0, 1.0, -2.0}});
    EXPECT_NEAR(weighted.whiteMired, (3 * 1e6 / 2200 + 1e6 / 6500) / 4, 1e-9);
    // Brightness is the weight-averaged largest channel, with 1.2 kept unclipped: (3 * 1.2 + 1 *
    // 0.4) / 4 = 1.0.
    EXPECT_NEAR(weighted.brightness, (3 * 1.2 + 0.4) / 4, 1e-12);
}

}  // namespace reverse_color_test
}  // namespace hue_reverse
