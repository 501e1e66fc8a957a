/*
 * Checks the standard visual palette model, which maps points on the unit wheel to chromaticities
 * and display colours and back. A fixture builds one model over a default replay and reads the
 * shared static assets. One test builds its own replay with no mapper to exercise the sector-table
 * fallback. The tests pin the calibrated inverse sector table and the runtime descriptor's curves
 * and rings. They then measure two round trips, point to xy to point and colour to point to
 * colour, and how the seed solver treats out-of-gamut, NaN and null inputs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "picker/color_math.h"
#include "picker/oklab.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {
namespace {

class StandardModel : public ::testing::Test {
protected:
    // Declared before m_model, so it is constructed first and the model can be given its address.
    PickerReplay m_replay = CreateReplay(0, 0);
    StandardVisualPaletteModel m_model{&m_replay};
    // GetAssets returns a pointer to one static asset set, bound here by reference and shared by
    // every fixture instance.
    const StandardVisualPaletteAssets& m_assets = *StandardVisualPaletteModel::GetAssets();
};

TEST_F(StandardModel, CentreIsTheWarpWhiteAndOutsidePointsUseTheRim) {
    const Xy centre = m_model.PointToXy({0.0, 0.0});
    EXPECT_NEAR(centre.x, 0.31272661, 1e-15);
    EXPECT_NEAR(centre.y, 0.32902313, 1e-15);

    // Each pair is a point beyond the unit circle and the rim point in the same direction, e.g.
    // (-4, 4) has unit direction (-sqrt(0.5), sqrt(0.5)). Both must give the same xy, so radius is
    // clamped to 1.
    const std::pair<Point2d, Point2d> outsideAndRim[] = {
        {{2.0, 0.0}, {1.0, 0.0}}, {{0.0, -3.0}, {0.0, -1.0}}, {{-4.0, 4.0}, {-std::sqrt(0.5), std::sqrt(0.5)}}};
    for (const auto& [outside, rim] : outsideAndRim) {
        const Xy a = m_model.PointToXy(outside);
        const Xy b = m_model.PointToXy(rim);
        EXPECT_NEAR(a.x, b.x, 1e-15);
        EXPECT_NEAR(a.y, b.y, 1e-15);
    }
}

TEST_F(StandardModel, FallsBackToTheSectorTableWithoutAMapper) {
    // A null mapper forces the model onto its sector-table path.
    const PickerReplay noMapper(&StandardColorWheel(), nullptr, PickerPresentationGeometry::kFlipped,
                                PickerDisplayMode::kMapped);
    const StandardVisualPaletteModel model(&noMapper);
    const Xy centre = model.PointToXy({0.0, 0.0});
    EXPECT_NEAR(centre.x, 0.3127, 1e-13);
    EXPECT_NEAR(centre.y, 0.329, 1e-13);
    // On the rim the fallback reaches the hue chromaticity of the point's angle.
    const double u = 0.3;
    const Xy rim = model.PointToXy({std::cos(u * kTwoPi), std::sin(u * kTwoPi)});
    // u is in turns, and the hue read for the rim is half a turn further on, wrapped into [0, 1).
    // So u = 0.3 reads the hue map at 0.8.
    const Xy hue = StandardHueChromaticity(HueMapGetY(m_assets, Wrap01(u + 0.5)));
    EXPECT_NEAR(rim.x, hue.x, 1e-12);
    EXPECT_NEAR(rim.y, hue.y, 1e-12);
    Point2d p;
    // Without a mapper there is no inverse from xy to a point.
    EXPECT_FALSE(model.XyToPoint({0.3, 0.3}, &p));
}

TEST_F(StandardModel, SectorTableKeepsTheCalibratedRows) {
    // The rows measured on the calibrated wheel, to six decimals.
    const std::array<double, 33> row0 = {
        0,        0.000592, 0.001969, 0.003978, 0.006553, 0.009654, 0.013253, 0.017327, 0.021860,
        0.026407, 0.031784, 0.037586, 0.043805, 0.050435, 0.057470, 0.064904, 0.072732, 0.080952,
        0.089558, 0.098548, 0.107918, 0.117666, 0.164380, 0.240312, 0.320659, 0.418581, 0.524659,
        0.634740, 0.742817, 0.841116, 0.920936, 0.974554, 1};
    const std::array<double, 33> row5 = {
        0,        0.000199, 0.000696, 0.001449, 0.002440, 0.003658, 0.005096, 0.006750, 0.008616,
        0.010512, 0.012782, 0.015262, 0.017954, 0.020857, 0.023976, 0.027311, 0.030866, 0.034644,
        0.038650, 0.042889, 0.047363, 0.052080, 0.075562, 0.116930, 0.165418, 0.232099, 0.315750,
        0.418562, 0.540747, 0.677831, 0.815838, 0.930935, 1};
    const std::array<double, 33> row12 = {
        0,        0.001460, 0.004019, 0.007275, 0.011093, 0.015398, 0.020142, 0.025289, 0.030814,
        0.036194, 0.042392, 0.048921, 0.055770, 0.062931, 0.070396, 0.078158, 0.086214, 0.094559,
        0.103188, 0.112098, 0.121287, 0.130753, 0.175072, 0.244660, 0.316430, 0.402669, 0.495853,
        0.593805, 0.693273, 0.790030, 0.877972, 0.949342, 1};
    // Rows are sector indices, and each row holds 33 entries at offset s * 33 in the flat table.
    // The 5e-7 tolerance is the rounding slack of six decimals.
    const std::pair<int, const std::array<double, 33>*> given[] = {{0, &row0}, {5, &row5}, {12, &row12}};
    const InverseSectorTable& table = m_assets.inverseSectorT;
    for (const auto& [s, row] : given) {
        for (int j = 0; j < 33; ++j) EXPECT_NEAR(table[s * 33 + j], (*row)[j], 5e-7) << s << "," << j;
    }
    // For all 18 sectors the first entry is zero to rounding, the last is exactly 1 and the
    // entries strictly increase, so each row can be inverted.
    for (int s = 0; s < 18; ++s) {
        EXPECT_LE(std::fabs(table[s * 33]), 1.4e-14) << s;
        EXPECT_EQ(table[s * 33 + 32], 1.0) << s;
        for (int j = 1; j < 33; ++j) EXPECT_GT(table[s * 33 + j], table[s * 33 + j - 1]) << s << "," << j;
    }
}

TEST_F(StandardModel, SectorizedTRunsFromZeroToOneAtEveryAngle) {
    for (int k = 0; k < 360; ++k) {
        const double t = k / 360.0;
        // t steps through a full turn in degrees. Radius 0 gives 0, radius 1 gives exactly 1, and
        // radius 3 is clamped to the same 1.
        EXPECT_LE(std::fabs(SectorizedT(m_assets, t, 0.0)), 1.4e-14) << t;
        EXPECT_EQ(SectorizedT(m_assets, t, 1.0), 1.0) << t;
        EXPECT_EQ(SectorizedT(m_assets, t, 3.0), 1.0) << t;
    }
    // Inside a sector the value blends towards the next sector's row.
    const double r = m_assets.inverseRadiusSamples[25];
    const double start = m_assets.inverseSectorT[0 * 33 + 25];
    const double next = m_assets.inverseSectorT[1 * 33 + 25];
    // Halfway through sector 0 (t = 0.5 / 18), at the radius of sample 25, the result is the mean
    // of entry 25 in rows 0 and 1: a linear blend across the sector's angle.
    EXPECT_NEAR(SectorizedT(m_assets, 0.5 / 18.0, r), 0.5 * (start + next), 1e-12);
}

TEST_F(StandardModel, RuntimeDescriptorCurvesAndRings) {
    const StandardRuntimeDescriptor& d = *StandardVisualPaletteModel::GetRuntimeDescriptor();
    EXPECT_EQ(d.headerTurn, 0.375);
    EXPECT_EQ(d.anchorAngles[1], 0.20833333333333334);
    EXPECT_NEAR(d.radialChroma[32], 0.3, 1e-15);  // v = 0.5 is a chroma-curve point
    // The radial arrays have 65 entries, 0 to 64. Both run from 0 at index 0 to 1 at index 64,
    // while curve1 starts at 1 and falls to 0.12 at the rim.
    EXPECT_EQ(d.radialChroma[0], 0.0);
    EXPECT_EQ(d.radialChroma[64], 1.0);
    EXPECT_EQ(d.radialWeight[64], 1.0);
    EXPECT_EQ(d.radialWeight[0], 0.0);
    EXPECT_EQ(d.curve1[0], 1.0);
    EXPECT_NEAR(d.curve1[64], 0.12, 1e-15);
    EXPECT_NEAR(d.curve2[64], 0.08, 1e-15);

    // Ring 0 has no smoothing: exactly one probe per entry.
    for (int i : {0, 17, 100}) {
        // The ring has 144 entries per turn, so entry i sits at angle i / 144 * 2π on the unit
        // circle.
        const double theta = i / 144.0 * kTwoPi;
        const Oklab probe =
            RgbToOklab(BuildStandardMapperProbeRgb(m_assets, {std::cos(theta), std::sin(theta)}));
        EXPECT_EQ(d.ring0[i].L, probe.L);
        EXPECT_EQ(d.ring0[i].a, probe.a);
        EXPECT_EQ(d.ring0[i].b, probe.b);
        // Ring 1 is smoothed: same lightness range, different values.
        EXPECT_NE(d.ring1[i].a, probe.a);
    }
    // With a zero second argument the smoothed sample reduces to the single probe at that angle,
    // here 1 radian.
    const Oklab single = SampleSmoothedStandardRingLab(m_assets, 1.0, 0.0);
    const Oklab probe = RgbToOklab(BuildStandardMapperProbeRgb(m_assets, {std::cos(1.0), std::sin(1.0)}));
    EXPECT_EQ(single.a, probe.a);
}

TEST_F(StandardModel, PointXyPointRoundTripsAcrossTheWheel) {
    double worstPoint = 0.0, worstXy = 0.0, worstSeedXy = 0.0;
    // A 41 x 41 grid with step 0.05 that skips points beyond radius 0.95.
    for (int i = -20; i <= 20; ++i) {
        for (int j = -20; j <= 20; ++j) {
            const Point2d p{i / 20.0, j / 20.0};
            if (std::hypot(p.x, p.y) > 0.95) continue;
            const Xy xy = m_model.PointToXy(p);
            Point2d direct, seed;
            // Both inverses must succeed for every kept point. The seed answer is judged by how
            // close its forward xy comes to the target, not by its point.
            ASSERT_TRUE(m_model.XyToPoint(xy, &direct));
            ASSERT_TRUE(m_model.XyToSeedPoint(xy, &seed));
            worstPoint = std::max(worstPoint, std::hypot(direct.x - p.x, direct.y - p.y));
            const Xy back = m_model.PointToXy(direct);
            worstXy = std::max(worstXy, std::hypot(back.x - xy.x, back.y - xy.y));
            const Xy seedBack = m_model.PointToXy(seed);
            const double seedErr = std::hypot(seedBack.x - xy.x, seedBack.y - xy.y);
            // The seed solver keeps the direct answer unless it finds a closer one.
            EXPECT_LE(seedErr, std::hypot(back.x - xy.x, back.y - xy.y) + 1e-15);
            worstSeedXy = std::max(worstSeedXy, seedErr);
        }
    }
    // The inverse mapper reads the saturation exponent after the hue shift,
    // so the inverse is close, not exact.
    EXPECT_LT(worstPoint, 0.03);
    EXPECT_LT(worstXy, 0.015);
    EXPECT_LT(worstSeedXy, 0.015);
}

TEST_F(StandardModel, ColourPointColourRoundTripsExactly) {
    for (int i = -10; i <= 10; ++i) {
        for (int j = -10; j <= 10; ++j) {
            // The grid covers the whole closed disc at step 0.1. The point found from the colour
            // may differ from p, but it must draw the same colour to 1e-9.
            const Point2d p{i / 10.0, j / 10.0};
            if (std::hypot(p.x, p.y) > 1.0) continue;
            const Rgb rgb = m_model.PointToDisplayRgb(p);
            Point2d back;
            ASSERT_TRUE(m_model.DisplayRgbToPoint(rgb, &back));
            const Rgb again = m_model.PointToDisplayRgb(back);
            EXPECT_NEAR(again.r, rgb.r, 1e-9);
            EXPECT_NEAR(again.g, rgb.g, 1e-9);
            EXPECT_NEAR(again.b, rgb.b, 1e-9);
        }
    }
}

TEST_F(StandardModel, SeedSolverAnswersOutOfGamutChromaticities) {
    for (const Xy& xy : {Xy{0.8, 0.2}, Xy{0.05, 0.9}, Xy{0.0, 0.0}, Xy{0.9, 0.9}}) {
        // Seeded at (9, 9) so a written result is visible. Any chromaticity, even (0, 0), must map
        // to a point inside the unit disc.
        Point2d p{9.0, 9.0};
        ASSERT_TRUE(m_model.XyToSeedPoint(xy, &p)) << xy.x << "," << xy.y;
        EXPECT_LE(std::hypot(p.x, p.y), 1.0 + 1e-12);
    }
    Point2d untouched{9.0, 9.0};
    // A NaN coordinate fails and leaves the output untouched, and a null output pointer fails for
    // both solvers.
    EXPECT_FALSE(m_model.XyToSeedPoint({std::nan(""), 0.3}, &untouched));
    EXPECT_EQ(untouched.x, 9.0);
    EXPECT_FALSE(m_model.XyToSeedPoint({0.3, 0.3}, nullptr));
    EXPECT_FALSE(m_model.DisplayRgbToPoint({1, 0, 0}, nullptr));
}

}  // namespace
}  // namespace hue_recovered
