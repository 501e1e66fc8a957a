// The bridge against the real colour engine, linked whole into this program
// and found by name in the running process.

#include "core/color/coordinate_mapper.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_temperature_mapper.h"
#include "core/color/native_color_library.h"
#include "core/color/native_picker_records.h"
#include "core/color/native_record.h"
#include "support/log_capture.h"

#include "hue_recovered_picker.h"
#include "hue_recovered_records.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;
using Operation = HueCppPickerMapper::Operation;

// The bridge declares its own copies of the engine's records; they must agree.
#define SAME_LAYOUT(type)                                                                                  \
    static_assert(sizeof(native::type) == sizeof(::type), #type " size");                                  \
    static_assert(alignof(native::type) == alignof(::type), #type " alignment")
// Each SAME_LAYOUT pairs the bridge's native:: record with the engine header's global type of the
// same name. The build stops if their size or alignment differ, because both sides hand these
// records over by pointer and read them with their own layout.
SAME_LAYOUT(HueRecoveredPoint);
SAME_LAYOUT(HueRecoveredPickerRgbResult);
SAME_LAYOUT(HueRecoveredAnchorRgb);
SAME_LAYOUT(HueRecoveredPickerXyRequest);
SAME_LAYOUT(HueRecoveredPickerDisplayPointRequest);
SAME_LAYOUT(HueRecoveredPickerDisplayRgbRequest);
// Equal size and alignment can still hide fields in another order, so one inner field of each
// request record is also checked for the same byte offset on both sides.
static_assert(offsetof(native::HueRecoveredPickerDisplayPointRequest, anchorColors)
              == offsetof(::HueRecoveredPickerDisplayPointRequest, anchorColors));
static_assert(offsetof(native::HueRecoveredPickerXyRequest, seed) == offsetof(::HueRecoveredPickerXyRequest, seed));
static_assert(offsetof(native::HueRecoveredPickerDisplayRgbRequest, special)
              == offsetof(::HueRecoveredPickerDisplayRgbRequest, special));

namespace {

// TearDown expects NativeHeap to report no live allocations, so any record allocated for an engine
// call and still held at the end fails the test.
class NativeBridgeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(NativeHeap::liveAllocations(), 0);
    }

    // Holds the lines the mapper logs while the test runs; tests compare them as a whole list.
    test::LogCapture m_log;
};

} // namespace

TEST_F(NativeBridgeTest, ResolvesFromTheRunningProcessAndLogsOnce)
{
    HueCppPickerMapper mapper; // a fresh one, so that this test sees the first resolutions
    // The same four calls run twice. The expected log holds one line per operation, in order of
    // first use, so the second pass must resolve and log nothing new.
    for (int i = 0; i < 2; ++i) {
        mapper.displayPointToXy({0.2, 0.1});
        mapper.displayPointToDisplayColor({0.2, 0.1}, false);
        mapper.xyToDisplayPoint({0.4, 0.35}, false);
        mapper.displayColorToDisplayPoint(QColor(200, 60, 40));
    }
    // The colour methods log under the names displayPointToRgb and displayRgbToPoint, not under
    // their own method names.
    EXPECT_EQ(m_log.lines, (QStringList{
                         "[HueCppPickerMapper] displayPointToXy -> symbol=hue_recovered_picker_display_point_to_xy",
                         "[HueCppPickerMapper] displayPointToRgb -> symbol=hue_recovered_picker_display_point_to_rgb",
                         "[HueCppPickerMapper] xyToDisplayPoint -> symbol=hue_recovered_picker_xy_to_display_point",
                         "[HueCppPickerMapper] displayRgbToPoint -> symbol=hue_recovered_picker_display_rgb_to_point",
                     }));
}

TEST_F(NativeBridgeTest, StandardWheelRoundTrips)
{
    // This uses the shared instance, whose symbols an earlier test may already have resolved, so
    // only the answers are checked here.
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    const QPointF points[] = {{0.0, 0.0}, {0.5, 0.0}, {-0.3, 0.4}, {0.2, -0.6}, {0.7, 0.5}, {-0.8, -0.1}};
    for (const QPointF& point : points) {
        const QPointF xy = mapper.displayPointToXy(point);
        // Every point on the wheel, the centre included, is expected to map to a CIE xy with
        // positive y.
        EXPECT_GT(xy.y(), 0.0);
        const QPointF back = mapper.xyToDisplayPoint(xy, false);
        EXPECT_NEAR(back.x(), point.x(), 0.02) << point.x() << ", " << point.y();
        EXPECT_NEAR(back.y(), point.y(), 0.02) << point.x() << ", " << point.y();

        // The colour round trip is allowed 0.05 against 0.02 for xy, because the colour travels as
        // an opaque 8-bit QColor.
        const QColor color = mapper.displayPointToDisplayColor(point, false);
        EXPECT_EQ(color.alpha(), 255);
        const QPointF fromColor = mapper.displayColorToDisplayPoint(color);
        EXPECT_NEAR(fromColor.x(), point.x(), 0.05) << point.x() << ", " << point.y();
        EXPECT_NEAR(fromColor.y(), point.y(), 0.05) << point.x() << ", " << point.y();
    }
    // The wheel's rim is saturated, its centre is not.
    const QColor rim = mapper.displayPointToDisplayColor({1.0, 0.0}, false);
    const QColor centre = mapper.displayPointToDisplayColor({0.0, 0.0}, false);
    EXPECT_GT(rim.hsvSaturationF(), centre.hsvSaturationF());

    // This CoordinateMapper gets no picker mapper argument. Its own xyToNormalized must land
    // within 0.02 of the point the engine mapped to that xy.
    const CoordinateMapper coordinates(300.0, 20.0, 57.32);
    const QPointF xy = mapper.displayPointToXy({0.3, 0.3});
    const QPointF normalized = coordinates.xyToNormalized(xy.x(), xy.y());
    EXPECT_NEAR(normalized.x(), 0.3, 0.02);
    EXPECT_NEAR(normalized.y(), 0.3, 0.02);
}

TEST_F(NativeBridgeTest, SpecialPaletteComesFromTheEngine)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    // With special set, the colour comes from the engine's special palette. It is opaque and
    // differs between opposite rim points.
    const QColor special = mapper.displayPointToDisplayColor({0.9, 0.0}, true);
    EXPECT_EQ(special.alpha(), 255);
    EXPECT_NE(mapper.displayPointToDisplayColor({-0.9, 0.0}, true), special);
}

TEST_F(NativeBridgeTest, EngineStatusReachesTheCaller)
{
    // Not a number has no place on the wheel: the engine finds no point.
    try {
        // If nothing is thrown, the test fails and reports where the point was placed. A thrown
        // runtime_error must name the symbol and the engine's status 2.
        const QPointF p = HueCppPickerMapper::instance().xyToDisplayPoint({std::nan(""), 0.3}, false);
        ADD_FAILURE() << "the engine placed a NaN colour at " << p.x() << ", " << p.y();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "hue_recovered_picker_xy_to_display_point failed with code 2");
    }
}

TEST_F(NativeBridgeTest, DiscreteColoursKeepTheirDistance)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    // The test asks the opened library whether the discrete function exists and checks the branch
    // that fits, so it runs against engines with or without it.
    if (!lookupNativeSymbol(HueFfiLibrary::open(), "hue_recovered_picker_discrete_colors_to_points")) {
        // An engine without the function: the bridge says so instead of guessing.
        EXPECT_THROW(mapper.discreteColorsToDisplayPoints(std::vector<QPointF>{{0.4, 0.35}}, {}, 0.14),
                     std::runtime_error);
        return;
    }
    // The first two xys are equal and carry no colour, so the engine must push their points at
    // least minDistance 0.14 apart, less 1e-3 of slack. The third xy carries a colour.
    const std::vector<QPointF> xys{{0.4, 0.35}, {0.4, 0.35}, {0.2, 0.6}};
    const std::vector<std::optional<QColor>> colors{std::nullopt, std::nullopt, QColor(40, 220, 60)};
    const QList<QPointF> points = mapper.discreteColorsToDisplayPoints(xys, colors, 0.14);
    ASSERT_EQ(points.size(), 3);
    EXPECT_GE(std::hypot(points[0].x() - points[1].x(), points[0].y() - points[1].y()), 0.14 - 1e-3);
    // No resulting point may lie more than 0.96 from the centre.
    for (const QPointF& p : points)
        EXPECT_LE(std::hypot(p.x(), p.y()), 0.96 + 1e-9);
}

TEST_F(NativeBridgeTest, TemperatureWheelColours)
{
    const QColor warm = HueTemperatureMapper::temperatureToDisplayColor(2000);
    const QColor cool = HueTemperatureMapper::temperatureToDisplayColor(6500);
    EXPECT_EQ(warm.alpha(), 255);
    // 2000 must lean further from blue towards red than 6500 does.
    EXPECT_GT(warm.red() - warm.blue(), cool.red() - cool.blue());

    // The temperature wheel runs from warm at the top to cool at the bottom of
    // the screen or the other way round; either way its two ends differ and the
    // point is sent unflipped.
    const QColor top = HueTemperatureMapper::pointToDisplayColor({0.0, -0.8});
    const QColor bottom = HueTemperatureMapper::pointToDisplayColor({0.0, 0.8});
    EXPECT_NE(top, bottom);
    EXPECT_EQ(HueTemperatureMapper::pointToDisplayColor({0.5, -0.8}), top); // inside the disc x plays no part
}
