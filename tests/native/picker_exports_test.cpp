/*
 * Tests the C exports of the picker and temperature code, both by looking them up by name in the
 * running process and by calling them directly, and compares their answers with the internal
 * models they wrap. Requests start zero-filled and are then given coordinates, a special flag, a
 * flipY flag and optional anchors. Results come back as status codes: 0 for success, 1 for a null
 * pointer, and 2 for non-finite or refused input, with the output left unwritten on failure. The
 * cases cover flip handling, inverse round trips, out-of-gamut chromaticities, anchor and built-in
 * special palettes, and the temperature wheel and light colours.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hue_recovered_picker.h"
#include "hue_recovered_runtime.h"
#include "hue_recovered_temperature.h"
#include "picker/color_math.h"
#include "picker/color_temperature.h"
#include "picker/special_visual_palette.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Outputs are pre-filled with this value, so an output that still holds it shows the failed call
// did not write.
constexpr double kSentinel = -123.25;

// Resolves an export the way the application does: by name in the running
// process.
template <typename Fn>
Fn Lookup(const char* name) {
    // A null path opens the running program itself, so dlsym finds symbols by name there and
    // returns null for a name it cannot find.
    void* process = dlopen(nullptr, RTLD_NOW);
    EXPECT_NE(process, nullptr);
    return reinterpret_cast<Fn>(dlsym(process, name));
}

HueRecoveredPickerDisplayPointRequest PointRequest(double x, double y, int special = 0, int flipY = 0) {
    HueRecoveredPickerDisplayPointRequest request;
    // Zero-filling first clears every field not set below, including anchorCount and all anchor
    // slots.
    std::memset(&request, 0, sizeof request);
    request.x = x;
    request.y = y;
    request.special = special;
    request.flipY = flipY;
    return request;
}

void SetAnchor(HueRecoveredPickerDisplayPointRequest* request, int slot, double x, double y, const Rgb& rgb) {
    // The fourth colour component is always written as 0.0.
    request->anchorPoints[slot] = {x, y};
    request->anchorColors[slot] = {rgb.r, rgb.g, rgb.b, 0.0};
}

TEST(PickerExports, EveryExportIsFoundByName) {
    const char* names[] = {
        "hue_recovered_picker_display_point_to_xy",    "hue_recovered_picker_display_point_to_rgb",
        "hue_recovered_picker_xy_to_display_point",    "hue_recovered_picker_display_rgb_to_point",
        "hue_recovered_runtime_revision",              "hue_recovered_runtime_primary_display_mode",
        "hue_recovered_runtime_standard_display_mode", "hue_recovered_temperature_normalized_to_rgb",
        "hue_recovered_temperature_kelvin_to_rgb",     "hue_recovered_temperature_normalized_to_light_rgb",
        "hue_recovered_temperature_kelvin_to_light_rgb", "hue_recovered_temperature_point_to_rgb",
    };
    // Each name must resolve, which catches an export that is missing from the symbol table.
    for (const char* name : names) EXPECT_NE(Lookup<void*>(name), nullptr) << name;

    // Pinned values for the revision and for both display modes.
    EXPECT_EQ(Lookup<int32_t (*)()>("hue_recovered_runtime_revision")(), 20260403);
    EXPECT_EQ(Lookup<int32_t (*)()>("hue_recovered_runtime_primary_display_mode")(), 0);
    EXPECT_EQ(Lookup<int32_t (*)()>("hue_recovered_runtime_standard_display_mode")(), 0);

    using PointToXy = int32_t (*)(const HueRecoveredPickerDisplayPointRequest*, HueRecoveredPoint*);
    const auto pointToXy = Lookup<PointToXy>("hue_recovered_picker_display_point_to_xy");
    const HueRecoveredPickerDisplayPointRequest centre = PointRequest(0.0, 0.0);
    HueRecoveredPoint xy{};
    // The centre of the standard wheel maps to fixed chromaticity values, checked to 1e-15.
    ASSERT_EQ(pointToXy(&centre, &xy), 0);
    EXPECT_NEAR(xy.x, 0.31272661, 1e-15);
    EXPECT_NEAR(xy.y, 0.32902313, 1e-15);
}

TEST(PickerExports, RefuseNullPointersAndNonFiniteInputWithoutWriting) {
    // Each bad request differs from a valid one in one field: a NaN coordinate, an infinite y on a
    // special request, or a NaN in the second anchor's colour.
    const HueRecoveredPickerDisplayPointRequest point = PointRequest(0.2, 0.1);
    const HueRecoveredPickerDisplayPointRequest nanPoint = PointRequest(kNaN, 0.1);
    const HueRecoveredPickerDisplayPointRequest infSpecial = PointRequest(0.1, INFINITY, 1);
    HueRecoveredPickerDisplayPointRequest nanAnchor = PointRequest(0.1, 0.1, 1);
    nanAnchor.anchorCount = 2;
    SetAnchor(&nanAnchor, 0, 0.5, 0.0, {1, 0, 0});
    SetAnchor(&nanAnchor, 1, 0.0, 0.5, {kNaN, 0, 1});
    const HueRecoveredPickerXyRequest xy{0.3, 0.3, 0, 0};
    const HueRecoveredPickerXyRequest nanXy{kNaN, 0.3, 0, 1};
    const HueRecoveredPickerDisplayRgbRequest rgb{0.5, 0.2, 0.1, 0, 0};
    const HueRecoveredPickerDisplayRgbRequest nanRgb{0.5, INFINITY, 0.1, 0, 0};
    // rgb_to_point refuses a special request with code 2 even when the colour is finite.
    const HueRecoveredPickerDisplayRgbRequest specialRgb{0.5, 0.2, 0.1, 0, 1};
    const HueRecoveredPoint tempPoint{0.0, 0.5};
    const HueRecoveredPoint nanTempPoint{kNaN, 0.5};

    HueRecoveredPoint outPoint{kSentinel, kSentinel};
    HueRecoveredPickerRgbResult outRgb{kSentinel, kSentinel, kSentinel};
    struct Case {
        const char* name;
        int32_t code;
        int32_t expected;
    };
    // Every call runs while the array is being initialised, and all share outPoint and outRgb, so
    // a single stray write shows in the checks after the loop.
    const Case cases[] = {
        {"point_to_xy null request", hue_recovered_picker_display_point_to_xy(nullptr, &outPoint), 1},
        {"point_to_xy null out", hue_recovered_picker_display_point_to_xy(&point, nullptr), 1},
        {"point_to_xy NaN", hue_recovered_picker_display_point_to_xy(&nanPoint, &outPoint), 2},
        {"point_to_xy special inf", hue_recovered_picker_display_point_to_xy(&infSpecial, &outPoint), 2},
        {"point_to_xy NaN anchor", hue_recovered_picker_display_point_to_xy(&nanAnchor, &outPoint), 2},
        {"point_to_rgb null request", hue_recovered_picker_display_point_to_rgb(nullptr, &outRgb), 1},
        {"point_to_rgb null out", hue_recovered_picker_display_point_to_rgb(&point, nullptr), 1},
        {"point_to_rgb NaN", hue_recovered_picker_display_point_to_rgb(&nanPoint, &outRgb), 2},
        {"point_to_rgb NaN anchor", hue_recovered_picker_display_point_to_rgb(&nanAnchor, &outRgb), 2},
        {"xy_to_point null request", hue_recovered_picker_xy_to_display_point(nullptr, &outPoint), 1},
        {"xy_to_point null out", hue_recovered_picker_xy_to_display_point(&xy, nullptr), 1},
        {"xy_to_point NaN", hue_recovered_picker_xy_to_display_point(&nanXy, &outPoint), 2},
        {"rgb_to_point null request", hue_recovered_picker_display_rgb_to_point(nullptr, &outPoint), 1},
        {"rgb_to_point null out", hue_recovered_picker_display_rgb_to_point(&rgb, nullptr), 1},
        {"rgb_to_point special", hue_recovered_picker_display_rgb_to_point(&specialRgb, &outPoint), 2},
        {"rgb_to_point inf", hue_recovered_picker_display_rgb_to_point(&nanRgb, &outPoint), 2},
        {"temperature n null", hue_recovered_temperature_normalized_to_rgb(0.5, nullptr), 1},
        {"temperature n NaN", hue_recovered_temperature_normalized_to_rgb(kNaN, &outRgb), 2},
        {"temperature K null", hue_recovered_temperature_kelvin_to_rgb(3000, nullptr), 1},
        {"temperature K NaN", hue_recovered_temperature_kelvin_to_rgb(kNaN, &outRgb), 2},
        {"light n null", hue_recovered_temperature_normalized_to_light_rgb(0.5, nullptr), 1},
        {"light n NaN", hue_recovered_temperature_normalized_to_light_rgb(kNaN, &outRgb), 2},
        {"light K null", hue_recovered_temperature_kelvin_to_light_rgb(3000, nullptr), 1},
        {"light K NaN", hue_recovered_temperature_kelvin_to_light_rgb(kNaN, &outRgb), 2},
        {"point null point", hue_recovered_temperature_point_to_rgb(nullptr, 0, &outRgb), 1},
        {"point null out", hue_recovered_temperature_point_to_rgb(&tempPoint, 0, nullptr), 1},
        {"point NaN", hue_recovered_temperature_point_to_rgb(&nanTempPoint, 0, &outRgb), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.name;
    EXPECT_EQ(outPoint.x, kSentinel);
    EXPECT_EQ(outPoint.y, kSentinel);
    EXPECT_EQ(outRgb.r, kSentinel);
    EXPECT_EQ(outRgb.b, kSentinel);
}

TEST(PickerExports, StandardWheelIgnoresFlipAndNegatesY) {
    // A standard model built from CreateReplay(0, 0) serves as the reference.
    const PickerReplay replay = CreateReplay(0, 0);
    const StandardVisualPaletteModel model(&replay);
    // (1.5, 1.5) lies outside the unit disc and must still succeed.
    for (const auto& [x, y] : {std::pair{0.3, 0.4}, {-0.6, 0.2}, {0.0, -0.9}, {1.5, 1.5}}) {
        HueRecoveredPoint xy0{}, xy1{};
        HueRecoveredPickerRgbResult rgb0{}, rgb1{};
        const HueRecoveredPickerDisplayPointRequest plain = PointRequest(x, y, 0, 0);
        const HueRecoveredPickerDisplayPointRequest flipped = PointRequest(x, y, 0, 1);
        ASSERT_EQ(hue_recovered_picker_display_point_to_xy(&plain, &xy0), 0);
        ASSERT_EQ(hue_recovered_picker_display_point_to_xy(&flipped, &xy1), 0);
        ASSERT_EQ(hue_recovered_picker_display_point_to_rgb(&plain, &rgb0), 0);
        ASSERT_EQ(hue_recovered_picker_display_point_to_rgb(&flipped, &rgb1), 0);
        EXPECT_EQ(xy0.x, xy1.x);
        EXPECT_EQ(xy0.y, xy1.y);
        EXPECT_EQ(rgb0.r, rgb1.r);
        EXPECT_EQ(rgb0.g, rgb1.g);
        EXPECT_EQ(rgb0.b, rgb1.b);

        // For the standard wheel, the export equals the model evaluated at (x, -y), whether or not
        // flipY is set.
        const Xy modelXy = model.PointToXy({x, -y});
        const Rgb modelRgb = model.PointToDisplayRgb({x, -y});
        EXPECT_EQ(xy0.x, modelXy.x);
        EXPECT_EQ(xy0.y, modelXy.y);
        EXPECT_EQ(rgb0.r, modelRgb.r);
        EXPECT_EQ(rgb0.g, modelRgb.g);
    }
}

TEST(PickerExports, DisplayPointRoundTripsThroughBothInverseForms) {
    // A 17 by 17 grid in steps of 1/9, keeping only points within radius 0.9.
    for (int i = -8; i <= 8; ++i) {
        for (int j = -8; j <= 8; ++j) {
            const double x = i / 9.0, y = j / 9.0;
            if (std::hypot(x, y) > 0.9) continue;
            const HueRecoveredPickerDisplayPointRequest request = PointRequest(x, y);
            HueRecoveredPoint xy{};
            ASSERT_EQ(hue_recovered_picker_display_point_to_xy(&request, &xy), 0);

            // The exact inverse answers in display orientation whatever flipY says.
            for (int flip : {0, 1}) {
                const HueRecoveredPickerXyRequest inverse{xy.x, xy.y, flip, 0};
                HueRecoveredPoint p{};
                ASSERT_EQ(hue_recovered_picker_xy_to_display_point(&inverse, &p), 0);
                EXPECT_NEAR(p.x, x, 0.03) << x << "," << y;
                EXPECT_NEAR(p.y, y, 0.03) << x << "," << y;
            }
            // The seed solver answers in model orientation unless flipY is set;
            // it optimises the chromaticity, so its point may wander a little
            // further where the wheel's colours crowd together.
            const HueRecoveredPickerXyRequest seedModel{xy.x, xy.y, 0, 1};
            const HueRecoveredPickerXyRequest seedDisplay{xy.x, xy.y, 1, 1};
            HueRecoveredPoint model{}, display{};
            ASSERT_EQ(hue_recovered_picker_xy_to_display_point(&seedModel, &model), 0);
            ASSERT_EQ(hue_recovered_picker_xy_to_display_point(&seedDisplay, &display), 0);
            // Display orientation is model orientation with y negated.
            EXPECT_EQ(display.x, model.x);
            EXPECT_EQ(display.y, -model.y);
            EXPECT_NEAR(model.x, x, 0.1) << x << "," << y;
            EXPECT_NEAR(model.y, -y, 0.1) << x << "," << y;
            const HueRecoveredPickerDisplayPointRequest seedBack = PointRequest(display.x, display.y);
            HueRecoveredPoint seedXy{};
            hue_recovered_picker_display_point_to_xy(&seedBack, &seedXy);
            // Even where the seed point drifts by up to 0.1, mapping it forward must land within
            // 0.015 of the original chromaticity.
            EXPECT_LT(std::hypot(seedXy.x - xy.x, seedXy.y - xy.y), 0.015) << x << "," << y;

            HueRecoveredPickerRgbResult rgb{};
            ASSERT_EQ(hue_recovered_picker_display_point_to_rgb(&request, &rgb), 0);
            // The colour inverse must reproduce the colour to 1e-9 after a trip through a point;
            // the point itself is not compared.
            const HueRecoveredPickerDisplayRgbRequest byColour{rgb.r, rgb.g, rgb.b, 0, 0};
            HueRecoveredPoint fromColour{};
            ASSERT_EQ(hue_recovered_picker_display_rgb_to_point(&byColour, &fromColour), 0);
            const HueRecoveredPickerDisplayPointRequest again = PointRequest(fromColour.x, fromColour.y);
            HueRecoveredPickerRgbResult rgbAgain{};
            hue_recovered_picker_display_point_to_rgb(&again, &rgbAgain);
            EXPECT_NEAR(rgbAgain.r, rgb.r, 1e-9);
            EXPECT_NEAR(rgbAgain.g, rgb.g, 1e-9);
            EXPECT_NEAR(rgbAgain.b, rgb.b, 1e-9);
        }
    }
}

TEST(PickerExports, InverseAnswersChromaticitiesOutsideTheGamut) {
    // (0.8, 0.2), (0.05, 0.95) and (0, 0) are outside the display gamut. Both solvers must still
    // succeed and stay within the unit disc.
    for (const auto& [x, y] : {std::pair{0.8, 0.2}, {0.05, 0.95}, {0.0, 0.0}}) {
        for (int seed : {0, 1}) {
            const HueRecoveredPickerXyRequest request{x, y, 0, seed};
            HueRecoveredPoint p{kSentinel, kSentinel};
            ASSERT_EQ(hue_recovered_picker_xy_to_display_point(&request, &p), 0) << x << "," << y;
            EXPECT_LE(std::hypot(p.x, p.y), 1.0 + 1e-12);
        }
    }
}

TEST(PickerExports, SpecialRequestsChooseTheirPalette) {
    const Rgb colours[] = {{1, 0, 0}, {1, 0.6, 0}, {0.2, 1, 0.1}, {0, 0.8, 1}, {0, 0, 1},
                           {0.6, 0, 1}, {1, 0, 0.5}, {1, 1, 0}};
    // A special request at (0.3, 0.45) with flipY set and eight anchors at 45-degree steps on the
    // unit circle. The anchors list mirrors them for the reference call.
    HueRecoveredPickerDisplayPointRequest eight = PointRequest(0.3, 0.45, 1, 1);
    eight.anchorCount = 8;
    std::vector<VisualPaletteAnchor> anchors;
    for (int k = 0; k < 8; ++k) {
        const double angle = k / 8.0 * kTwoPi;
        SetAnchor(&eight, k, std::cos(angle), std::sin(angle), colours[k]);
        anchors.push_back({{std::cos(angle), std::sin(angle)}, colours[k]});
    }
    HueRecoveredPickerDisplayPointRequest twelve = eight;
    // Count 12 only adds the slots that PointRequest left zero, and the colour must not change.
    twelve.anchorCount = 12;

    HueRecoveredPickerRgbResult a{}, b{};
    ASSERT_EQ(hue_recovered_picker_display_point_to_rgb(&eight, &a), 0);
    ASSERT_EQ(hue_recovered_picker_display_point_to_rgb(&twelve, &b), 0);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    // flipY negates y for anchor palettes.
    const Rgb expected = BuildSpecialVisualPaletteRgbFromAnchors(anchors, {0.3, -0.45});
    EXPECT_EQ(a.r, expected.r);
    EXPECT_EQ(a.g, expected.g);
    EXPECT_EQ(a.b, expected.b);

    // Its chromaticity is the sRGB D65 chromaticity of that colour.
    HueRecoveredPoint xy{};
    ASSERT_EQ(hue_recovered_picker_display_point_to_xy(&eight, &xy), 0);
    // The xy export must equal DisplayRgbToCieXy of that colour exactly, with no tolerance.
    const Xy d65 = DisplayRgbToCieXy(expected);
    EXPECT_EQ(xy.x, d65.x);
    EXPECT_EQ(xy.y, d65.y);

    // No anchors (zero or negative count) selects the built-in special palette.
    for (int count : {0, -3}) {
        for (int flip : {0, 1}) {
            HueRecoveredPickerDisplayPointRequest builtIn = PointRequest(0.3, 0.45, 1, flip);
            builtIn.anchorCount = count;
            SetAnchor(&builtIn, 0, 1.0, 0.0, {1, 0, 0});  // present but not counted
            HueRecoveredPickerRgbResult out{};
            ASSERT_EQ(hue_recovered_picker_display_point_to_rgb(&builtIn, &out), 0);
            // The built-in palette takes flip through CreateReplay(flip, 1) and takes the point
            // without negation, unlike the anchor path.
            const Rgb want = BuildSpecialVisualPaletteRgb(CreateReplay(flip, 1), {0.3, 0.45});
            EXPECT_EQ(out.r, want.r);
            EXPECT_EQ(out.g, want.g);
            EXPECT_EQ(out.b, want.b);
        }
    }
    // Black has no chromaticity of its own: the sRGB white stands in.
    const Xy black = DisplayRgbToCieXy({0, 0, 0});
    EXPECT_EQ(black.x, 0.3127);
    EXPECT_EQ(black.y, 0.329);
}

TEST(TemperatureExports, WheelAndLightColours) {
    HueRecoveredPickerRgbResult out{};
    // The warm end (n 0) and the cool end (n 1) are pinned to exact channel values.
    ASSERT_EQ(hue_recovered_temperature_normalized_to_rgb(0.0, &out), 0);
    EXPECT_EQ(out.r, 1.0);
    EXPECT_EQ(out.g, 0.3137254901960784);
    EXPECT_EQ(out.b, 0.0);
    ASSERT_EQ(hue_recovered_temperature_normalized_to_rgb(1.0, &out), 0);
    EXPECT_EQ(out.r, 0.5490196078431373);
    EXPECT_EQ(out.g, 0.7647058823529411);
    EXPECT_EQ(out.b, 1.0);

    const auto expectWheel = [](const HueRecoveredPickerRgbResult& got, double n, const char* what) {
        const Rgb want = TemperatureDisplay::NormalizedToWheelRgb(n);
        EXPECT_EQ(got.r, want.r) << what;
        EXPECT_EQ(got.g, want.g) << what;
        EXPECT_EQ(got.b, want.b) << what;
    };
    ASSERT_EQ(hue_recovered_temperature_kelvin_to_rgb(2000.0, &out), 0);
    // Kelvin input goes through KelvinToNormalized and then through the wheel colour.
    expectWheel(out, TemperatureDisplay::KelvinToNormalized(2000.0), "2000 K");
    ASSERT_EQ(hue_recovered_temperature_kelvin_to_rgb(INFINITY, &out), 0);
    expectWheel(out, 1.0, "infinite kelvin clamps to the cool end");

    struct PointCase {
        double x, y;
        int flip;
        double n;
    };
    // The point maps to n = (y + 1) / 2, with y clamped to [-1, 1] and negated when flip is set; x
    // is ignored. So y 0.6 gives 0.8, flipped it gives 0.2, y 3 clamps to 1.0, and (5, 0) gives
    // 0.5.
    const PointCase points[] = {{5.0, 0.0, 0, 0.5}, {0.0, 3.0, 0, 1.0}, {0.0, 0.6, 1, 0.2},
                                {0.0, -1.0, 0, 0.0}, {0.7, 0.0, 1, 0.5}, {0.0, 0.6, 0, 0.8}};
    for (const PointCase& c : points) {
        const HueRecoveredPoint p{c.x, c.y};
        ASSERT_EQ(hue_recovered_temperature_point_to_rgb(&p, c.flip, &out), 0);
        expectWheel(out, c.n, "temperature point");
    }

    ASSERT_EQ(hue_recovered_temperature_kelvin_to_light_rgb(4000.0, &out), 0);
    // The light exports match the internal light functions called with a second argument of 1.0.
    const Rgb light4000 = TemperatureDisplay::KelvinToLightRgb(4000.0, 1.0);
    EXPECT_EQ(out.r, light4000.r);
    EXPECT_EQ(out.b, light4000.b);
    ASSERT_EQ(hue_recovered_temperature_normalized_to_light_rgb(0.25, &out), 0);
    const Rgb lightN = TemperatureDisplay::NormalizedToLightRgb(0.25, 1.0);
    EXPECT_EQ(out.r, lightN.r);
    EXPECT_EQ(out.g, lightN.g);
}

}  // namespace
}  // namespace hue_recovered
