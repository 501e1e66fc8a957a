#include "core/color/gamut_constrainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

TEST(GamutConstrainer, InsideTestHasNoTolerance)
{
    const GamutConstrainer gamut;
    struct Case {
        QPointF p;
        bool inside;
    };
    const Case cases[] = {
        {{0.3127, 0.329}, true},
        {{0.6915, 0.3038}, true},  // red corner
        {{0.1532, 0.0475}, true},  // blue corner
        {{0.17, 0.7}, false},      // green corner: s + t lands just above 1
        {{0.7006, 0.2993}, false}, // sRGB red lies outside
        {{0.8, 0.2}, false},
        {{0.0, 0.0}, false},
        {{std::numeric_limits<double>::quiet_NaN(), 0.3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gamut.isInGamut(c.p), c.inside) << c.p.x() << ", " << c.p.y();
}

TEST(GamutConstrainer, PullsOutsidePointsToTheNearestEdge)
{
    const GamutConstrainer gamut;
    struct Case {
        QPointF p, expected;
    };
    const Case cases[] = {
        // Inside: returned unchanged, bit for bit.
        {{0.3127, 0.329}, {0.3127, 0.329}},
        {{0.4, 0.35}, {0.4, 0.35}},
        // Beyond the red corner: both adjacent edges give the corner; red-green wins.
        {{0.8, 0.2}, {0.6915, 0.3038}},
        // Green corner projects onto itself.
        {{0.17, 0.7}, {0.17, 0.7}},
        // Beyond the blue corner.
        {{0.15, 0.0}, {0.1532, 0.0475}},
        // Left of the green-blue edge: perpendicular foot on it.
        {{0.1, 0.4}, {0.16223460584511978, 0.3983976377345624}},
        // Below the blue-red edge.
        {{0.4, 0.1}, {0.3747677050541588, 0.15299471076608007}},
    };
    for (const Case& c : cases) {
        const QPointF got = gamut.constrain(c.p);
        EXPECT_NEAR(got.x(), c.expected.x(), 1e-7) << c.p.x() << ", " << c.p.y();
        EXPECT_NEAR(got.y(), c.expected.y(), 1e-7) << c.p.x() << ", " << c.p.y();
    }
    const QPointF inside{0.3127, 0.329};
    EXPECT_EQ(gamut.constrain(inside).x(), inside.x());
    EXPECT_EQ(gamut.constrain(inside).y(), inside.y());
}
