/*
 * Runs HueCppPickerMapper and CoordinateMapper against the fake functions below. Each mapper gets
 * a lookup callback that returns their addresses and records every name asked for. Every fake
 * function copies its request into the global g_engine and, when g_engine.status is zero, writes
 * the answer the test placed there. A test therefore sets an answer, calls the mapper, then reads
 * what was sent. SetUp resets g_engine, mapper() builds a fresh mapper so its resolution cache
 * starts empty, and TearDown checks that no native record is still allocated.
 */
#include "core/color/coordinate_mapper.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_palette_math.h"
#include "core/color/native_picker_records.h"
#include "core/color/native_record.h"
#include "support/error_of.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::native;
using quorvel::test::errorOf;
using Operation = HueCppPickerMapper::Operation;

namespace {

// NaN is sent both as input the mapper must refuse and as engine output it must clamp or reject;
// error messages print it as nan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A stand-in engine: records what it was sent and answers what the test set.
struct FakeEngine {
    // Returned by every fake function; zero means success, and any other value leaves the output
    // unwritten.
    std::int32_t status = 0;
    HueRecoveredPoint point{0.25, -0.5};
    HueRecoveredPickerRgbResult rgb{0.5, 0.5, 0.5};
    HueRecoveredDiscretePointsResult discrete{};
    // When true, fakeDiscrete overwrites the answer's count with the requested count so the two
    // always match. When false, a test can send the count in discrete as it stands.
    bool fillDiscreteCount = true;

    HueRecoveredPickerXyRequest xyRequest{};
    HueRecoveredPickerDisplayPointRequest pointRequest{};
    HueRecoveredPickerDisplayRgbRequest rgbRequest{};
    HueRecoveredDiscreteColorsRequest discreteRequest{};
    // Counts every fake call, so the input-checking tests can show that the engine was never
    // reached.
    int calls = 0;
};
// The fake functions take only a request and an output pointer, so the state they read and write
// has to be global; SetUp resets it.
FakeEngine g_engine;

std::int32_t fakeXyToPoint(const HueRecoveredPickerXyRequest* request, HueRecoveredPoint* out)
{
    ++g_engine.calls;
    g_engine.xyRequest = *request;
    // The output is written only on success; on failure the mapper gets the status alone, and the
    // tests expect it to raise.
    if (g_engine.status == 0)
        *out = g_engine.point;
    return g_engine.status;
}

std::int32_t fakePointToXy(const HueRecoveredPickerDisplayPointRequest* request, HueRecoveredPoint* out)
{
    ++g_engine.calls;
    g_engine.pointRequest = *request;
    if (g_engine.status == 0)
        *out = g_engine.point;
    return g_engine.status;
}

std::int32_t fakePointToRgb(const HueRecoveredPickerDisplayPointRequest* request, HueRecoveredPickerRgbResult* out)
{
    ++g_engine.calls;
    g_engine.pointRequest = *request;
    if (g_engine.status == 0)
        *out = g_engine.rgb;
    return g_engine.status;
}

std::int32_t fakeRgbToPoint(const HueRecoveredPickerDisplayRgbRequest* request, HueRecoveredPoint* out)
{
    ++g_engine.calls;
    g_engine.rgbRequest = *request;
    if (g_engine.status == 0)
        *out = g_engine.point;
    return g_engine.status;
}

std::int32_t fakeDiscrete(const HueRecoveredDiscreteColorsRequest* request, HueRecoveredDiscretePointsResult* out)
{
    ++g_engine.calls;
    g_engine.discreteRequest = *request;
    if (g_engine.status == 0) {
        *out = g_engine.discrete;
        if (g_engine.fillDiscreteCount)
            out->count = request->count;
    }
    return g_engine.status;
}

// Only its address is used. The upsert operation is resolved in these tests but never called, so
// any non-null pointer under its name is enough.
int g_sessionUpsert;

// Only the plain name of each operation is mapped, so a lookup for any earlier name form misses
// and the mapper must go on to the next one.
const std::map<std::string, void*>& plainEngine()
{
    static const std::map<std::string, void*> functions{
        {"hue_recovered_picker_xy_to_display_point", reinterpret_cast<void*>(&fakeXyToPoint)},
        {"hue_recovered_picker_display_point_to_xy", reinterpret_cast<void*>(&fakePointToXy)},
        {"hue_recovered_picker_display_point_to_rgb", reinterpret_cast<void*>(&fakePointToRgb)},
        {"hue_recovered_picker_display_rgb_to_point", reinterpret_cast<void*>(&fakeRgbToPoint)},
        {"hue_recovered_picker_discrete_colors_to_points", reinterpret_cast<void*>(&fakeDiscrete)},
        {"hue_recovered_special_session_upsert", &g_sessionUpsert},
    };
    return functions;
}

class PickerMapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_engine = FakeEngine{};
    }
    void TearDown() override
    {
        EXPECT_EQ(NativeHeap::liveAllocations(), 0) << "a native record outlived its call";
    }

    // An engine that exports `functions` (default: the plain names above) and
    // records every name it was asked for.
    HueCppPickerMapper& mapper(std::map<std::string, void*> functions = plainEngine())
    {
        // The callback keeps its own copy of functions, so a map built inside a test outlives the
        // call. Replacing m_mapper also drops the previous mapper along with everything it had
        // resolved.
        m_mapper = std::make_unique<HueCppPickerMapper>([this, functions](const char* name) -> void* {
            m_lookups.push_back(name);
            const auto it = functions.find(name);
            // Unknown names return nullptr, which the mapper treats as absent.
            return it == functions.end() ? nullptr : it->second;
        });
        return *m_mapper;
    }

    test::LogCapture m_log;
    std::vector<std::string> m_lookups;
    std::unique_ptr<HueCppPickerMapper> m_mapper;
};

} // namespace

TEST_F(PickerMapperTest, ResolvesEachOperationOnceThroughItsNameForms)
{
    HueCppPickerMapper& m = mapper();
    m.xyToDisplayPoint({0.3, 0.3}, false);
    m.xyToDisplayPoint({0.3, 0.3}, false);
    m.resolve(Operation::specialSessionUpsert);
    m.resolve(Operation::discreteColorsToDisplayPoints);
    m.resolve(Operation::discreteColorsToDisplayPoints);

    // There are six lookups in all. xyToDisplayPoint tries three name forms in order, and its
    // second call adds none. specialSessionUpsert tries two forms. The discrete operation has a
    // single form and is looked up once despite two resolves. Each resolution logs one line naming
    // the symbol it found.
    EXPECT_EQ(m_lookups, (std::vector<std::string>{
                             "hue_recovered_ios_bridge_picker_xy_to_display_point",
                             "hue_recovered_experimental_picker_xy_to_display_point",
                             "hue_recovered_picker_xy_to_display_point",
                             "hue_recovered_ios_bridge_special_session_upsert",
                             "hue_recovered_special_session_upsert",
                             "hue_recovered_picker_discrete_colors_to_points",
                         }));
    EXPECT_EQ(m_log.lines, (QStringList{
                         "[HueCppPickerMapper] xyToDisplayPoint -> symbol=hue_recovered_picker_xy_to_display_point",
                         "[HueCppPickerMapper] specialSessionUpsert -> symbol=hue_recovered_special_session_upsert",
                         "[HueCppPickerMapper] discreteColorsToDisplayPoints -> "
                         "symbol=hue_recovered_picker_discrete_colors_to_points",
                     }));

    // An earlier name form wins when present.
    auto functions = plainEngine();
    // With the earliest form present, the search stops there, and the log names that form instead
    // of the plain one.
    functions["hue_recovered_ios_bridge_picker_display_point_to_xy"] = reinterpret_cast<void*>(&fakePointToXy);
    m_log.lines.clear();
    mapper(functions).displayPointToXy({0, 0});
    EXPECT_EQ(m_log.lines, QStringList{"[HueCppPickerMapper] displayPointToXy -> "
                                 "symbol=hue_recovered_ios_bridge_picker_display_point_to_xy"});
}

TEST_F(PickerMapperTest, MissingFunctionIsRememberedAndLoggedOnce)
{
    HueCppPickerMapper& m = mapper({});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.resolve(Operation::displayRgbToPoint), nullptr);
    // The three forms are tried only on the first resolve; the two later calls return nullptr from
    // the remembered miss.
    EXPECT_EQ(m_lookups.size(), 3u); // three name forms, tried once
    ASSERT_EQ(m_log.lines.size(), 1);
    EXPECT_TRUE(m_log.lines[0].startsWith("[HueCppPickerMapper] displayRgbToPoint lookup failed, falling back to"));

    // A lookup that throws counts as missing.
    m_log.lines.clear();
    // The lookup's exception is caught inside resolve, and the operation is remembered as missing.
    // The failure is logged once across two calls.
    HueCppPickerMapper throwing([](const char*) -> void* { throw std::runtime_error("no library"); });
    EXPECT_EQ(throwing.resolve(Operation::displayPointToXy), nullptr);
    EXPECT_EQ(throwing.resolve(Operation::displayPointToXy), nullptr);
    EXPECT_EQ(m_log.lines.size(), 1);
}

TEST_F(PickerMapperTest, StandardWheelHasNoFallback)
{
    HueCppPickerMapper& m = mapper({});
    const std::string prefix = "Standard palette native mapper is unavailable for ";
    // Each standard-wheel call throws when nothing resolves. The message begins with the prefix,
    // the method name and a full stop; rfind at position 0 checks only that start.
    const std::pair<std::string, std::function<void()>> calls[] = {
        {"xyToDisplayPoint", [&] { m.xyToDisplayPoint({0.3, 0.3}, false); }},
        {"displayPointToXy", [&] { m.displayPointToXy({0, 0}); }},
        {"displayPointToDisplayColor", [&] { m.displayPointToDisplayColor({0, 0}, false); }},
        {"displayColorToDisplayPoint", [&] { m.displayColorToDisplayPoint(Qt::red); }},
        {"discreteColorsToDisplayPoints",
         [&] { m.discreteColorsToDisplayPoints(std::vector<QPointF>{{0.3, 0.3}}, {}, 0.1); }},
    };
    for (const auto& [name, call] : calls) {
        const std::string error = errorOf(call);
        EXPECT_EQ(error.rfind(prefix + name + ".", 0), 0u) << error;
    }
    // The built-in special palette falls back to the application's own mapping.
    const QPointF point(0.3, -0.4);
    // Only displayPointToDisplayColor with special set falls back, and its answer must equal
    // HuePaletteMath's exactly.
    EXPECT_EQ(m.displayPointToDisplayColor(point, true), HuePaletteMath::displayColorFromNormalized(point));
}

TEST_F(PickerMapperTest, FillsRequestsAsTheEngineExpects)
{
    HueCppPickerMapper& m = mapper();

    // The answer is g_engine's default point (0.25, -0.5). The second argument only sets seed, 1
    // for true and 0 for false, and flipY is sent as 0 either way.
    EXPECT_EQ(m.xyToDisplayPoint({0.31, 0.32}, true), QPointF(0.25, -0.5));
    EXPECT_EQ(g_engine.xyRequest.x, 0.31);
    EXPECT_EQ(g_engine.xyRequest.y, 0.32);
    EXPECT_EQ(g_engine.xyRequest.flipY, 0);
    EXPECT_EQ(g_engine.xyRequest.seed, 1);
    m.xyToDisplayPoint({0.31, 0.32}, false);
    EXPECT_EQ(g_engine.xyRequest.seed, 0);

    // A value-initialised request, used to compare the unsent tail of pointRequest against.
    const HueRecoveredPickerDisplayPointRequest zero{};
    m.displayPointToXy({0.1, 0.2});
    EXPECT_EQ(g_engine.pointRequest.x, 0.1);
    EXPECT_EQ(g_engine.pointRequest.y, 0.2);
    EXPECT_EQ(g_engine.pointRequest.special, 0);
    m.displayPointToDisplayColor({-0.1, 0.7}, true);
    EXPECT_EQ(g_engine.pointRequest.x, -0.1);
    EXPECT_EQ(g_engine.pointRequest.special, 1);
    EXPECT_EQ(g_engine.pointRequest.flipY, 0);
    EXPECT_EQ(g_engine.pointRequest.anchorCount, 0);
    // Everything from the anchor count onward is zero: no anchors are sent.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&g_engine.pointRequest) + 24,
                          reinterpret_cast<const char*>(&zero) + 24, sizeof zero - 24),
              0);

    // Channels are sent as fractions of 255: 255 gives 1.0, 0 gives 0.0 and 51 gives 0.2. Blue is
    // compared with DOUBLE_EQ, since 51/255 need not be exactly 0.2. The alpha of 10 goes into no
    // checked field.
    m.displayColorToDisplayPoint(QColor(255, 0, 51, 10));
    EXPECT_EQ(g_engine.rgbRequest.r, 1.0);
    EXPECT_EQ(g_engine.rgbRequest.g, 0.0);
    EXPECT_DOUBLE_EQ(g_engine.rgbRequest.b, 0.2);
    EXPECT_EQ(g_engine.rgbRequest.flipY, 0);
    EXPECT_EQ(g_engine.rgbRequest.special, 0);
}

TEST_F(PickerMapperTest, EngineChannelsBecomeOpaqueEightBitColours)
{
    HueCppPickerMapper& m = mapper();
    // Each channel is clamped to 0..1, scaled by 255 and rounded: 1.0000001 gives 255, -0.2 gives
    // 0, and 0.5 scales to 127.5 and rounds to 128. Alpha is 255.
    g_engine.rgb = {1.0000001, -0.2, 0.5};
    const QColor color = m.displayPointToDisplayColor({0, 0}, false);
    EXPECT_EQ(color, QColor(255, 0, 128, 255));
    // NaN becomes 0, 0.2 gives 51, and 1.7 is clamped to 255.
    g_engine.rgb = {kNaN, 0.2, 1.7};
    EXPECT_EQ(m.displayPointToDisplayColor({0, 0}, false), QColor(0, 51, 255));
}

TEST_F(PickerMapperTest, NonZeroStatusBecomesTheFunctionsError)
{
    HueCppPickerMapper& m = mapper();
    const std::pair<std::string, std::function<void()>> calls[] = {
        {"hue_recovered_picker_xy_to_display_point", [&] { m.xyToDisplayPoint({0.3, 0.3}, false); }},
        {"hue_recovered_picker_display_point_to_xy", [&] { m.displayPointToXy({0, 0}); }},
        {"hue_recovered_picker_display_point_to_rgb", [&] { m.displayPointToDisplayColor({0, 0}, true); }},
        {"hue_recovered_picker_display_rgb_to_point", [&] { m.displayColorToDisplayPoint(Qt::red); }},
        {"hue_recovered_picker_discrete_colors_to_points",
         [&] { m.discreteColorsToDisplayPoints(std::vector<QPointF>{{0.3, 0.3}}, {}, 0.1); }},
    };
    // Each message names the called function's own symbol and the exact status. The colour call
    // sets special, so a resolved special palette raises like the others rather than falling back.
    // The discrete call uses one valid xy so that it passes the input checks.
    for (std::int32_t status : {1, 2, 3, 17}) {
        g_engine.status = status;
        for (const auto& [function, call] : calls)
            EXPECT_EQ(errorOf(call), function + " failed with code " + std::to_string(status));
    }
}

TEST_F(PickerMapperTest, DiscreteInputIsCheckedBeforeTheEngine)
{
    HueCppPickerMapper& m = mapper();
    const std::vector<QPointF> one{{0.3, 0.3}};
    struct Case {
        std::vector<QPointF> xys;
        double minDistance;
        std::string error;
    };
    // The messages give the accepted ranges: one to five colours, and a minDistance that is finite
    // and within (0, 1.92]. 0 and 1.9200001 fall just outside. A non-finite coordinate anywhere in
    // the list is reported as the whole pair.
    const Case cases[] = {
        {{}, 0.1, "Invalid argument (cieXys.length): Discrete picker supports between 1 and 5 colors.: 0"},
        {std::vector<QPointF>(6, {0.3, 0.3}), 0.1,
         "Invalid argument (cieXys.length): Discrete picker supports between 1 and 5 colors.: 6"},
        {one, 0.0, "Invalid argument (minDistance): Must be finite and within (0, 1.92].: 0"},
        {one, -0.5, "Invalid argument (minDistance): Must be finite and within (0, 1.92].: -0.5"},
        {one, 1.9200001, "Invalid argument (minDistance): Must be finite and within (0, 1.92].: 1.9200001"},
        {one, kNaN, "Invalid argument (minDistance): Must be finite and within (0, 1.92].: nan"},
        {one, std::numeric_limits<double>::infinity(),
         "Invalid argument (minDistance): Must be finite and within (0, 1.92].: inf"},
        {{{0.3, 0.3}, {kNaN, 0.3}}, 0.1,
         "Invalid argument (cieXys): Every CIE xy coordinate must be finite.: (nan, 0.3)"},
        {{{0.3, std::numeric_limits<double>::infinity()}}, 0.1,
         "Invalid argument (cieXys): Every CIE xy coordinate must be finite.: (0.3, inf)"},
    };
    for (const Case& c : cases) {
        try {
            m.discreteColorsToDisplayPoints(c.xys, {}, c.minDistance);
            ADD_FAILURE() << c.error;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
    // Input is checked before any name is looked up, so a refused call neither resolves nor calls
    // the engine.
    EXPECT_TRUE(m_lookups.empty()) << "the engine was resolved before the input was checked";
    EXPECT_EQ(g_engine.calls, 0);

    // 1.92 itself is accepted, reaches the engine and returns one point, because fakeDiscrete
    // copies the requested count.
    EXPECT_EQ(m.discreteColorsToDisplayPoints(one, {}, 1.92).size(), 1);
}

TEST_F(PickerMapperTest, DiscreteRequestCarriesOptionalColours)
{
    HueCppPickerMapper& m = mapper();
    // Four xys come with three colours. The fourth xy has no entry and the second is nullopt; both
    // are sent with hasColor 0 and zero channels. A fully transparent blue still counts as a
    // colour and is sent with b 1, its alpha dropped.
    const std::vector<QPointF> xys{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.35}, {0.2, 0.6}};
    // Shorter than the xy list, with a hole.
    const std::vector<std::optional<QColor>> colors{QColor(255, 0, 0), std::nullopt, QColor(0, 0, 255, 0)};
    g_engine.discrete.points[0] = {0.1, -0.1};
    // This point is accepted although it lies about 1.41 from the centre, so results are checked
    // coordinate by coordinate. DiscreteResultIsChecked refuses 1.00001, so the allowed overshoot
    // lies between 1e-6 and 1e-5.
    g_engine.discrete.points[1] = {-1.000001, 1.000001}; // at the tolerance: accepted
    g_engine.discrete.points[2] = {0.0, 0.5};
    g_engine.discrete.points[3] = {0.9, 0.0};

    const QList<QPointF> points = m.discreteColorsToDisplayPoints(xys, colors, 0.14);
    EXPECT_EQ(points, (QList<QPointF>{{0.1, -0.1}, {-1.000001, 1.000001}, {0.0, 0.5}, {0.9, 0.0}}));

    const HueRecoveredDiscreteColorsRequest& request = g_engine.discreteRequest;
    EXPECT_EQ(request.count, 4);
    EXPECT_EQ(request.minDistance, 0.14);
    EXPECT_EQ(request.flipY, 0);
    struct Item {
        double x, y, r, g, b;
        int hasColor;
    };
    const Item expected[] = {
        {0.1, 0.2, 1, 0, 0, 1}, {0.3, 0.4, 0, 0, 0, 0}, {0.5, 0.35, 0, 0, 1, 1}, {0.2, 0.6, 0, 0, 0, 0},
    };
    for (int i = 0; i < 4; ++i) {
        const HueRecoveredDiscreteColorItem& item = request.items[i];
        EXPECT_EQ(item.x, expected[i].x) << i;
        EXPECT_EQ(item.y, expected[i].y) << i;
        EXPECT_EQ(item.r, expected[i].r) << i;
        EXPECT_EQ(item.g, expected[i].g) << i;
        EXPECT_EQ(item.b, expected[i].b) << i;
        EXPECT_EQ(item.hasColor, expected[i].hasColor) << i;
    }
    // Only count items are filled, so the fifth slot stays all zero.
    const HueRecoveredDiscreteColorItem unused{};
    EXPECT_EQ(std::memcmp(&request.items[4], &unused, sizeof unused), 0);
}

TEST_F(PickerMapperTest, DiscreteResultIsChecked)
{
    HueCppPickerMapper& m = mapper();
    const std::vector<QPointF> two{{0.3, 0.3}, {0.3, 0.3}};

    // With fillDiscreteCount off, the engine's count of 1 against 2 requested is an error that
    // names both numbers.
    g_engine.fillDiscreteCount = false;
    g_engine.discrete.count = 1;
    EXPECT_EQ(errorOf([&] { m.discreteColorsToDisplayPoints(two, {}, 0.1); }),
              "hue_recovered_picker_discrete_colors_to_points returned an invalid point count: 1 (requested 2).");

    g_engine.fillDiscreteCount = true;
    // Each bad point goes at index 1 while index 0 stays the zero point, so the message must name
    // index 1. Refused are a coordinate past 1 by 1e-5, one at -1.5, and NaN.
    const std::pair<HueRecoveredPoint, std::string> bad[] = {
        {{1.00001, 0.0}, "(1.00001, 0)"},
        {{0.0, -1.5}, "(0, -1.5)"},
        {{kNaN, 0.0}, "(nan, 0)"},
    };
    for (const auto& [point, text] : bad) {
        g_engine.discrete.points[1] = point;
        EXPECT_EQ(errorOf([&] { m.discreteColorsToDisplayPoints(two, {}, 0.1); }),
                  "hue_recovered_picker_discrete_colors_to_points returned an invalid normalized point at index 1: "
                      + text + ".");
    }
}

TEST(CoordinateMapper, WidgetAndUnitDisc)
{
    // The cases fit widget = offset + (normalized + 1) × 300 / 2 on each axis, with offsets 20 and
    // 57.32. For example, (0.5, -0.25) gives 20 + 1.5 × 150 = 245 and 57.32 + 0.75 × 150 = 169.82.
    // The inverse must return within 1e-12.
    const CoordinateMapper mapper(300.0, 20.0, 57.32);
    struct Case {
        QPointF normalized, widget;
    };
    const Case cases[] = {
        {{0, 0}, {170, 207.32}},
        {{-1, -1}, {20, 57.32}},
        {{1, 1}, {320, 357.32}},
        {{0.5, -0.25}, {245, 169.82}},
        {{2, 0}, {470, 207.32}}, // no clamping to the disc
    };
    for (const Case& c : cases) {
        const QPointF widget = mapper.normalizedToWidget(c.normalized);
        EXPECT_NEAR(widget.x(), c.widget.x(), 1e-9);
        EXPECT_NEAR(widget.y(), c.widget.y(), 1e-9);
        const QPointF back = mapper.widgetToNormalized(c.widget);
        EXPECT_NEAR(back.x(), c.normalized.x(), 1e-12);
        EXPECT_NEAR(back.y(), c.normalized.y(), 1e-12);
    }
}

TEST_F(PickerMapperTest, CoordinateMapperAsksTheExactInverse)
{
    HueCppPickerMapper& m = mapper();
    // Given the picker mapper, xyToNormalized returns the engine's xyToDisplayPoint answer exactly
    // and sends seed 0. An engine failure comes through with the same message.
    const CoordinateMapper coordinates(100.0, 0.0, 0.0, &m);
    g_engine.point = {0.125, 0.375};
    EXPECT_EQ(coordinates.xyToNormalized(0.4, 0.35), QPointF(0.125, 0.375));
    EXPECT_EQ(g_engine.xyRequest.seed, 0);
    EXPECT_EQ(g_engine.xyRequest.x, 0.4);

    g_engine.status = 2;
    EXPECT_EQ(errorOf([&] { coordinates.xyToNormalized(0.4, 0.35); }),
              "hue_recovered_picker_xy_to_display_point failed with code 2");
}
