// The colour bridge the debug page shows: the sRGB transfer function, xy with
// luminance and the blend over black, as tables of known values.
#include "core/mirelune/hue_color_engine_bridge.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(HueColorEngineBridge, TransferFunctionTakesTheLinearBranchUpToItsEdgeAndClamps)
{
    struct Case {
        double in;
        double out;
        double tolerance;
    };
    const Case cases[] = {
        {0.0, 0.0, 0},
        // The branches meet within 3e-9 at the edge, which belongs to the linear one.
        {0.04045, 0.04045 / 12.92, 1e-12},
        {0.0405, 0.0031347, 1e-7},
        {0.5, 0.2140411, 1e-7},
        {1.0, 1.0, 1e-12},
        {-0.3, 0.0, 0},
        {1.7, 1.0, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(HueColorEngineBridge::sRGBToLinear(c.in), c.out, c.tolerance);
    }
}

// White must land on the sRGB white point with Y = 1. Each primary must land on its own
// chromaticity, with Y equal to its luminance weight. Black must give 0, 0, 0 even though X + Y +
// Z is zero.
TEST(HueColorEngineBridge, ColoursBecomeXyWithLuminance)
{
    struct Case {
        const char* name;
        QColor color;
        double x, y, Y;
    };
    const Case cases[] = {
        {"black", QColor(0, 0, 0), 0, 0, 0},
        {"transparent black", QColor(0, 0, 0, 0), 0, 0, 0},
        {"white", QColor(255, 255, 255), 0.3127, 0.3290, 1.0},
        {"white, alpha ignored", QColor(255, 255, 255, 10), 0.3127, 0.3290, 1.0},
        {"red", QColor(255, 0, 0), 0.6400, 0.3300, 0.2126},
        {"green", QColor(0, 255, 0), 0.3000, 0.6000, 0.7152},
        {"blue", QColor(0, 0, 255), 0.1500, 0.0600, 0.0722},
        // Channels are quantised to 8 bits first: 0.5 becomes 128/255.
        {"mid grey from floats", QColor::fromRgbF(0.5f, 0.5f, 0.5f), 0.3127, 0.3290, 0.2158605},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorCIE cie = HueColorEngineBridge::rgbToCIE(c.color);
        EXPECT_NEAR(cie.x, c.x, 2e-4);
        EXPECT_NEAR(cie.y, c.y, 2e-4);
        EXPECT_NEAR(cie.Y, c.Y, 1e-4);
    }
}

// Each channel is multiplied by alpha and rounded, and the result is always fully opaque.
TEST(HueColorEngineBridge, BlendOverBlackRoundsEachChannelAndIsOpaque)
{
    struct Case {
        const char* name;
        QColor in;
        QColor out;
    };
    const Case cases[] = {
        {"alpha 0", QColor(200, 100, 50, 0), QColor(0, 0, 0)},
        {"alpha 1", QColor(200, 100, 50, 255), QColor(200, 100, 50)},
        {"half red", QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f), QColor(128, 0, 0)},
        {"alpha 64", QColor(255, 128, 3, 64), QColor(64, 32, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor blended = HueColorEngineBridge::blendAlphaOver(c.in);
        EXPECT_EQ(blended.rgba(), c.out.rgba());
    }
}

}  // namespace
