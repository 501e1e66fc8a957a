// The isometric projection and the calibration sweeps.
#include "features/entertainment_space/models/isometric_projection.h"
#include "features/entertainment_space/models/spatial_calibration_calculator.h"

#include <gtest/gtest.h>

using namespace quorvel;

// projectNormalized is pinned at five points to 1e-12. The values fit u = 0.5 + 0.25·(x + y)
// exactly and v ≈ 0.5 + 0.125·(x − y) − 0.25·z. For example, {1, 1, −1} gives u = 0.5 + 0.5 = 1
// and v ≈ 0.5 + 0 + 0.25 = 0.75.
TEST(IsometricProjection, WorkedPointsAndDragRoundTrips)
{
    struct Case {
        Vector3D point;
        double u, v;
    };
    // The origin's v sits a little below 0.5, so v carries a small constant offset besides the
    // slopes above; that is why the expected values are not round.
    for (const Case& c : {Case{{0, 0, 0}, 0.5, 0.4999977116704806}, Case{{1, 0, 0}, 0.75, 0.6249302059496569},
                          Case{{0, 1, 0}, 0.75, 0.37506521739130444}, Case{{-1, -1, 0.5}, 0, 0.3749313501144166},
                          Case{{1, 1, -1}, 1, 0.7501304347826088}}) {
        const IsometricPoint p = IsometricProjection::projectNormalized(c.point);
        EXPECT_NEAR(p.u, c.u, 1e-12);
        EXPECT_NEAR(p.v, c.v, 1e-12);
    }
    // A drag unprojected and projected again moves the point by the drag.
    struct Drag {
        double dx, dy, width, height;
    };
    // The drags run on canvases of different sizes, and the third is purely vertical on a square
    // canvas. Since project must reproduce the raw pixel drag, its result is in canvas pixels
    // scaled by width and height, not in the normalized range.
    for (const Drag& d : {Drag{12, -7, 420, 300}, Drag{-40.5, 33.25, 380, 260}, Drag{0, 90, 100, 100}}) {
        const Vector3D from{0.1, -0.2, 0.3};
        const IsometricPoint before = IsometricProjection::project(from, d.width, d.height);
        const IsometricPoint after = IsometricProjection::project(
            from + IsometricProjection::unprojectPlanarDelta(d.dx, d.dy, d.width, d.height), d.width, d.height);
        EXPECT_NEAR(after.u - before.u, d.dx, 1e-9);
        EXPECT_NEAR(after.v - before.v, d.dy, 1e-9);
        // A planar drag never changes height; only unprojectHeightDelta does, and that one needs
        // just dy and the height.
        EXPECT_EQ(IsometricProjection::unprojectPlanarDelta(d.dx, d.dy, d.width, d.height).z, 0);
        // Height: a drag up raises the light by what projects back onto the drag.
        const double dz = IsometricProjection::unprojectHeightDelta(d.dy, d.height);
        // Only v is compared, because a change in z moves the point vertically on screen.
        EXPECT_NEAR(IsometricProjection::project(from + Vector3D{0, 0, dz}, d.width, d.height).v - before.v, d.dy, 1e-9);
    }
    // An empty canvas gives no movement, never an infinite one.
    for (const Drag& d : {Drag{5, 5, 0, 100}, Drag{5, 5, 100, 0}, Drag{5, 5, -1, -1}}) {
        EXPECT_EQ(IsometricProjection::unprojectPlanarDelta(d.dx, d.dy, d.width, d.height), (Vector3D{}));
        if (d.height <= 0) {
            EXPECT_EQ(IsometricProjection::unprojectHeightDelta(d.dy, d.height), 0);
        }
    }
}

TEST(SpatialCalibration, SweepsAtTheirEndsAndBetween)
{
    using namespace SpatialCalibrationCalculator;
    struct Case {
        double at;
        quint32 horizontal;
        quint32 vertical;
    };
    // The sweeps clamp: positions at or beyond ±0.4 return the end colours, so −1 and −0.4 agree,
    // as do 0.4 and 1. The vertical sweep is still at its end colour at −0.32, where the
    // horizontal one has already moved.
    const Case cases[] = {
        {-1.0, 0xFFEB636F, 0xFFFF7A00},
        {-0.4, 0xFFEB636F, 0xFFFF7A00},
        {-0.32, 0xFFD46677, 0xFFFF7A00},
        {0.0, 0xFF7A7098, 0xFFE91E63},
        {0.32, 0xFF1F7AB8, 0xFF7B1FA2},
        {0.4, 0xFF087DC0, 0xFF7B1FA2},
        {1.0, 0xFF087DC0, 0xFF7B1FA2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampleHorizontalColor(c.at), c.horizontal) << c.at;
        EXPECT_EQ(sampleVerticalColor(c.at), c.vertical) << c.at;
    }
    // All four channels, alpha included, are interpolated. 0 to 0xFF at t = 0.5 is 127.5, which
    // comes out as 0x80.
    EXPECT_EQ(lerpArgb(0x00000000, 0xFFFFFFFF, 0.5), 0x80808080u);

    // One colour per channel along the tab's axis; a light with one channel
    // takes its default channels.
    IsometricLightNode::Fields f;
    f.device = {QStringLiteral("L1"), {}, 0, 0};
    f.kind = LightDeviceKind::lightstrip;
    f.channelLocations = IsometricLightNode(f).generateDefaultChannels();
    const IsometricLightNode strip(f);
    // Tab 0 samples the horizontal sweep at each default channel's x (−0.4, 0, 0.4), giving the
    // sweep's start, middle and end. Tab 1 samples the vertical sweep at z = 0 for all three.
    EXPECT_EQ(calculatePointColors(strip, 0), (std::vector<quint32>{0xFFEB636F, 0xFF7A7098, 0xFF087DC0}));
    EXPECT_EQ(calculatePointColors(strip, 1), (std::vector<quint32>(3, 0xFFE91E63)));
    f.channelLocations.clear();
    f.kind = LightDeviceKind::floorLamp;
    // With no stored channels the lamp's default channels stand along z at −0.4, 0 and 0.4, so the
    // vertical sweep's end, middle and end colours come back.
    EXPECT_EQ(calculatePointColors(IsometricLightNode(f), 1), (std::vector<quint32>{0xFFFF7A00, 0xFFE91E63, 0xFF7B1FA2}));
}
