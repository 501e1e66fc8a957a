/*
 * Tests OklabColor and OklchColor against reference Oklab values and round trips through QColor.
 * It also covers clipping and opacity in toColor, blending with clamped t, resampling of colour
 * lists with cosine easing, short-way hue blending and exponential smoothing. Colours are compared
 * channel by channel as doubles through DisplayColor, with tolerances counted in QColor's channel
 * steps. Each test builds its own values, so no state passes between tests.
 */
#include "core/color/display_color.h"
#include "core/color/oklab_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quorvel;

namespace {

constexpr double kChannel = 1.0 / 65535.0; // QColor keeps 16 bits per channel

// Compares the four channels as doubles in 0..1 rather than testing QColor equality, so the
// default tolerance of one and a half steps absorbs rounding in a round trip.
void expectColorNear(const QColor& got, const QColor& want, double tolerance = 1.5 * kChannel)
{
    EXPECT_NEAR(DisplayColor::red(got), DisplayColor::red(want), tolerance);
    EXPECT_NEAR(DisplayColor::green(got), DisplayColor::green(want), tolerance);
    EXPECT_NEAR(DisplayColor::blue(got), DisplayColor::blue(want), tolerance);
    EXPECT_NEAR(DisplayColor::alpha(got), DisplayColor::alpha(want), tolerance);
}

// Turns degrees into radians, the unit the hue is compared in below.
double degrees(double d)
{
    return d * std::numbers::pi / 180.0;
}

} // namespace

TEST(OklabColor, KnownValuesAndRoundTrips)
{
    struct Case {
        QColor color;
        double l, a, b;
    };
    // Reference values are checked to 1e-5; white sits at l 1 and black at l 0, both with a and b
    // at 0.
    const Case cases[] = {
        {QColor(255, 255, 255), 1.0, 0.0, 0.0},
        {QColor(0, 0, 0), 0.0, 0.0, 0.0},
        {QColor(255, 0, 0), 0.627955, 0.224863, 0.125846},
        {QColor(0, 0, 255), 0.452014, -0.032457, -0.311528},
    };
    for (const Case& c : cases) {
        const OklabColor lab = OklabColor::fromColor(c.color);
        EXPECT_NEAR(lab.l(), c.l, 1e-5) << c.color.name().toStdString();
        EXPECT_NEAR(lab.a(), c.a, 1e-5) << c.color.name().toStdString();
        EXPECT_NEAR(lab.b(), c.b, 1e-5) << c.color.name().toStdString();
    }

    // One colour has channels off the 8-bit grid; each colour must come back unchanged, within the
    // default tolerance, through both Oklab and Oklch.
    const QColor inGamut[] = {QColor(255, 0, 0), QColor(12, 200, 99), QColor(229, 238, 239),
                              DisplayColor::fromRgbF(0.123456, 0.654321, 0.999), QColor(0, 0, 0)};
    for (const QColor& color : inGamut) {
        expectColorNear(OklabColor::fromColor(color).toColor(), color);
        expectColorNear(OklchColor::fromColor(color).toColor(), color);
    }
}

TEST(OklabColor, ToColorClipsAndTakesOpacity)
{
    // Far outside the display gamut: every channel is clipped into 0..1.
    const QColor clipped = OklabColor(0.7, 0.5, -0.5).toColor(0.25);
    EXPECT_GE(clipped.redF(), 0.0);
    EXPECT_LE(clipped.blueF(), 1.0);
    EXPECT_NEAR(DisplayColor::alpha(clipped), 0.25, kChannel);
    // Opacity is clamped as well: 3.0 gives alpha 255 and -1.0 gives 0.
    EXPECT_EQ(OklabColor(0.5, 0, 0).toColor(3.0).alpha(), 255);
    EXPECT_EQ(OklabColor(0.5, 0, 0).toColor(-1.0).alpha(), 0);
}

TEST(OklabColor, LerpColorBlendsAlphaAndClampsT)
{
    const QColor a = QColor(255, 0, 0, 255);
    const QColor b = QColor(0, 0, 255, 0);
    // t outside 0..1 is clamped: -1 gives a, and 2 gives b with b's zero alpha.
    expectColorNear(OklabColor::lerpColor(a, b, -1.0), a);
    expectColorNear(OklabColor::lerpColor(a, b, 2.0), QColor(0, 0, 255, 0));
    // Alpha blends linearly: a quarter of the way from 1 to 0 gives 0.75.
    EXPECT_NEAR(DisplayColor::alpha(OklabColor::lerpColor(a, b, 0.25)), 0.75, kChannel);
}

TEST(OklabColor, Resample)
{
    const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);
    const QColor fallback(35, 141, 255);

    // With three samples the middle one is the plain Oklab midpoint, since easing at one half
    // still gives one half.
    const QList<QColor> three = OklabColor::resample({red, blue}, 3);
    ASSERT_EQ(three.size(), 3);
    expectColorNear(three[0], red);
    expectColorNear(three[1], OklabColor::fromColor(red).lerp(OklabColor::fromColor(blue), 0.5).toColor());
    expectColorNear(three[2], blue);

    // Cosine easing inside a segment: a quarter of the way is eased to (1 − cos(π/4)) / 2.
    const QList<QColor> five = OklabColor::resample({red, blue, green}, 5);
    ASSERT_EQ(five.size(), 5);
    // five[1] lies a quarter of the way along the whole list, halfway into the red-to-blue
    // segment; cos(π/2) is 0, so the expected blend factor is 0.5.
    const double eased = (1.0 - std::cos(0.5 * std::numbers::pi)) / 2.0;
    expectColorNear(five[1], OklabColor::fromColor(red).lerp(OklabColor::fromColor(blue), eased).toColor());
    expectColorNear(five[2], blue);
    expectColorNear(five[4], green);

    // Input alpha is dropped.
    EXPECT_EQ(OklabColor::resample({QColor(255, 0, 0, 10), blue}, 2)[0].alpha(), 255);

    struct Case {
        QList<QColor> input;
        int count;
        QList<QColor> expected;
    };
    // An empty input gives the fallback colour count times, or nothing for count 0. A single
    // colour is repeated, and count 1 gives the first colour. Count 0 with colours still gives the
    // first colour alone.
    const Case cases[] = {
        {{}, 3, {fallback, fallback, fallback}},
        {{}, 0, {}},
        {{green}, 2, {green, green}},
        {{red, blue}, 1, {red}},
        {{red, blue, green}, 0, {red}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OklabColor::resample(c.input, c.count), c.expected) << c.input.size() << " -> " << c.count;
}

TEST(OklchColor, HueBlendsTheShortWayAndIgnoresGreys)
{
    // 350° and 10° meet at 0°, not at 180°.
    const OklchColor a(0.6, 0.1, degrees(350)), b(0.6, 0.1, degrees(10));
    // The midpoint comes out as 0 rather than 2π, and the quarter points from either end both land
    // on 355°.
    EXPECT_NEAR(a.lerp(b, 0.5).h(), 0.0, 1e-12);
    EXPECT_NEAR(a.lerp(b, 0.25).h(), degrees(355), 1e-12);
    EXPECT_NEAR(b.lerp(a, 0.75).h(), degrees(355), 1e-12);
    EXPECT_NEAR(a.lerp(b, 7.0).h(), degrees(10), 1e-12); // t clamped

    const OklchColor grey = OklchColor::fromColor(QColor(128, 128, 128));
    const OklchColor red = OklchColor::fromColor(QColor(255, 0, 0));
    // Grey has almost no chroma, so its hue is not blended: at every t the result takes red's hue
    // exactly, while chroma still moves linearly.
    ASSERT_LT(grey.c(), 0.005);
    for (double t : {0.0, 0.3, 0.7, 1.0}) {
        EXPECT_DOUBLE_EQ(grey.lerp(red, t).h(), red.h()) << t;
        EXPECT_DOUBLE_EQ(red.lerp(grey, t).h(), red.h()) << t;
        EXPECT_NEAR(grey.lerp(red, t).c(), grey.c() + (red.c() - grey.c()) * t, 1e-12);
    }
    const OklchColor blue = OklchColor::fromColor(QColor(0, 0, 255));
    EXPECT_GE(blue.h(), 0.0);
    EXPECT_LT(blue.h(), 2 * std::numbers::pi);
}

TEST(OklchColor, SmoothColorApproachesExponentially)
{
    const QColor current(10, 120, 200, 128);
    const QColor target(250, 40, 20, 255);
    // An argument of 0 leaves the current colour and 100 reaches the target, both within two
    // channel steps.
    expectColorNear(OklchColor::smoothColor(current, target, 0.0), current, 2 * kChannel);
    expectColorNear(OklchColor::smoothColor(current, target, 100.0), target, 2 * kChannel);
    // At 0.1 the colour must match lerpColor at 1 − e^−1, about 0.632, and alpha must cover that
    // same fraction of the way from 128/255 towards 1.
    const double t = 1.0 - std::exp(-1.0);
    expectColorNear(OklchColor::smoothColor(current, target, 0.1), OklchColor::lerpColor(current, target, t));
    EXPECT_NEAR(DisplayColor::alpha(OklchColor::smoothColor(current, target, 0.1)),
                DisplayColor::alpha(current) + (1.0 - DisplayColor::alpha(current)) * t, kChannel);
}
