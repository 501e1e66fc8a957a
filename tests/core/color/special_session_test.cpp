// Special palette sessions against a stand-in engine: stop tokens, the
// registration record, the conversions and the once-per-token session cache.

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_palette_stop.h"
#include "core/color/native_record.h"
#include "core/color/native_session_path_records.h"
#include "core/color/special_palette_session.h"
#include "core/color/xyy_color_data.h"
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

namespace special_session_test {

namespace {

// What the stand-in engine was sent, and what it answers.
struct SessionEngine {
    // Return codes the engine functions hand back: 0 on the paths expected to succeed; tests set
    // them to 2 to make registration or mapping fail.
    std::int32_t upsertStatus = 0;
    std::int32_t mappingStatus = 0;
    // `upserts` counts registration calls; `mappings` counts the four conversion functions but not
    // the seed solver, so a failing `mappingStatus` never affects seeding.
    int upserts = 0;
    int mappings = 0;

    // Copies of the most recent request each function received. Each call overwrites them, so a
    // test sees only the last one.
    HueRecoveredSpecialSessionDescriptor descriptor{};
    // Tokens are copied into `std::string` because the pointer is only valid during the call.
    // `TearDown` expects every native token to be released by the end of the test.
    std::string upsertToken;
    std::string mappingToken;
    HueRecoveredSpecialSessionPointRequest pointRequest{};
    HueRecoveredSpecialSessionInverseRequest inverseRequest{};
    HueRecoveredPickerDisplayRgbRequest rgbRequest{};
    HueRecoveredPickerXyRequest seedRequest{};
};
// The engine functions are plain function pointers with no context argument, so their state lives
// in this global. `SetUp` resets it before every test.
SessionEngine g_engine;

// Takes the descriptor by value, so the test can read its anchors after the mapper has released
// its own record.
std::int32_t fakeUpsert(const HueRecoveredSpecialSessionDescriptor* descriptor)
{
    ++g_engine.upserts;
    g_engine.descriptor = *descriptor;
    g_engine.upsertToken = descriptor->token;
    return g_engine.upsertStatus;
}

// Answers with one component above 1 and one below 0, so the mapper must clamp: (0.2, 1.0000001,
// -0.1) comes back as `QColor(51, 255, 0)`.
std::int32_t fakePointToRgb(const HueRecoveredSpecialSessionPointRequest* request, HueRecoveredPickerRgbResult* out)
{
    ++g_engine.mappings;
    g_engine.pointRequest = *request;
    g_engine.mappingToken = request->token;
    *out = {0.2, 1.0000001, -0.1};
    return g_engine.mappingStatus;
}

std::int32_t fakePointToXy(const HueRecoveredSpecialSessionPointRequest* request, HueRecoveredPoint* out)
{
    ++g_engine.mappings;
    g_engine.pointRequest = *request;
    g_engine.mappingToken = request->token;
    *out = {0.31, 0.32};
    return g_engine.mappingStatus;
}

// Places an xy at (x − 0.3, y − 0.3), so that tests can tell targets apart.
std::int32_t fakeInverse(const HueRecoveredSpecialSessionInverseRequest* request, HueRecoveredPoint* out)
{
    ++g_engine.mappings;
    g_engine.inverseRequest = *request;
    g_engine.mappingToken = request->token;
    *out = {request->x - 0.3, request->y - 0.3};
    return g_engine.mappingStatus;
}

// Unlike the other conversions, this one gets the token as a separate argument rather than inside
// the request.
std::int32_t fakeRgbToPoint(const char* token, const HueRecoveredPickerDisplayRgbRequest* request,
                            HueRecoveredPoint* out)
{
    ++g_engine.mappings;
    g_engine.rgbRequest = *request;
    g_engine.mappingToken = token;
    *out = {-0.5, 0.25};
    return g_engine.mappingStatus;
}

// Always succeeds and leaves both counters alone, so tests can fail registration or mapping
// without disturbing seed placement.
std::int32_t fakeSeedSolver(const HueRecoveredPickerXyRequest* request, HueRecoveredPoint* out)
{
    g_engine.seedRequest = *request;
    *out = {0.7, -0.1};
    return 0;
}

// Symbol table the mapper resolves by name. A name missing from the map resolves to null, which is
// how `useEngine({})` models an engine with no functions.
std::map<std::string, void*> sessionEngine()
{
    return {
        {"hue_recovered_special_session_upsert", reinterpret_cast<void*>(&fakeUpsert)},
        {"hue_recovered_special_session_display_point_to_rgb", reinterpret_cast<void*>(&fakePointToRgb)},
        {"hue_recovered_special_session_display_point_to_xy", reinterpret_cast<void*>(&fakePointToXy)},
        {"hue_recovered_special_session_xy_to_display_point", reinterpret_cast<void*>(&fakeInverse)},
        {"hue_recovered_special_session_display_rgb_to_point", reinterpret_cast<void*>(&fakeRgbToPoint)},
        {"hue_recovered_picker_xy_to_display_point", reinterpret_cast<void*>(&fakeSeedSolver)},
    };
}

class SpecialSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before the mapper is rebuilt, so counters and captured requests start empty in
        // every test.
        g_engine = SessionEngine{};
        useEngine(sessionEngine());
    }
    void TearDown() override
    {
        // Checked after every test: no native record or token may still be allocated.
        EXPECT_EQ(NativeHeap::liveAllocations(), 0) << "a native record or token outlived its call";
    }

    // Rebuilds the mapper over the given symbols, then a runtime constructed from that mapper. The
    // runtime must follow because it is built from the current mapper, and a new one starts with
    // no registered sessions.
    void useEngine(std::map<std::string, void*> functions)
    {
        // The lambda captures the map by value, so lookups keep working after the argument goes
        // out of scope.
        m_mapper = std::make_unique<HueCppPickerMapper>([functions](const char* name) -> void* {
            const auto it = functions.find(name);
            return it == functions.end() ? nullptr : it->second;
        });
        m_runtime = std::make_unique<SpecialPaletteSessionRuntime>(*m_mapper);
    }

    // Returns the captured log lines that begin with `prefix`, in the order they were logged.
    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList lines;
        for (const QString& line : m_log.lines) {
            if (line.startsWith(prefix))
                lines.append(line);
        }
        return lines;
    }

    test::LogCapture m_log;
    std::unique_ptr<HueCppPickerMapper> m_mapper;
    std::unique_ptr<SpecialPaletteSessionRuntime> m_runtime;
};

// Stop `i` sits at (0.1i, -0.05i) with colour (20i, 255 - 20i, 7i); e.g. i = 1 gives (0.1, -0.05)
// and (20, 235, 7). Colour bytes stay in range for up to 13 stops.
QList<HuePaletteStop> stopsOf(int count)
{
    QList<HuePaletteStop> stops;
    for (int i = 0; i < count; ++i)
        stops.append(HuePaletteStop({0.1 * i, -0.05 * i}, QColor(20 * i, 255 - 20 * i, 7 * i)));
    return stops;
}

// The token is built from the same stops the input carries, so equal stop lists give equal inputs.
SpecialPaletteSessionInput inputOf(const QList<HuePaletteStop>& stops)
{
    return {SpecialPaletteSessionInput::buildCacheTokenFromStops(stops), stops};
}

} // namespace

// A stop token is x and y rounded to four decimals, then the RGB bytes. 0.5 as a float channel
// becomes 128, -0.00004 keeps its sign as "-0.0000", and 0.99996 rounds up to "1.0000".
TEST(PaletteStopTokens, FormatPointsToFourDecimalsAndColoursAsBytes)
{
    struct Case {
        QPointF point;
        QColor color;
        const char* token;
    };
    const Case cases[] = {
        {{0.25, -0.5}, QColor::fromRgbF(1.0, 0.5, 0.0), "0.2500,-0.5000,255,128,0"},
        {{0.123456, -0.1}, QColor::fromRgbF(0.2, 0.4, 0.6), "0.1235,-0.1000,51,102,153"},
        {{-1.0, 1.0}, QColor(0, 0, 0, 0), "-1.0000,1.0000,0,0,0"}, // alpha is not part of a stop
        {{-0.00004, 0.0}, QColor(1, 2, 3), "-0.0000,0.0000,1,2,3"},
        {{0.99996, 0.00005}, QColor(254, 255, 0), "1.0000,0.0001,254,255,0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HuePaletteStop(c.point, c.color).toCacheToken(), QLatin1String(c.token)) << c.token;

    // A cache key is the "special-session:v1:" prefix followed by the stop tokens joined with '|'.
    // An empty list gives the bare prefix.
    EXPECT_EQ(SpecialPaletteSessionInput::buildCacheTokenFromStops({}), "special-session:v1:");
    EXPECT_EQ(SpecialPaletteSessionInput::buildCacheTokenFromStops(
                  {HuePaletteStop({0.25, -0.5}, QColor(255, 128, 0)), HuePaletteStop({0, 0}, QColor(1, 2, 3))}),
              "special-session:v1:0.2500,-0.5000,255,128,0|0.0000,0.0000,1,2,3");
}

// Nine anchors go in, but the descriptor holds at most eight, so only the first eight are sent.
TEST_F(SpecialSessionTest, RegistrationSendsAtMostEightAnchors)
{
    QList<HueSpecialPaletteAnchor> anchors;
    for (int i = 0; i < 9; ++i)
        anchors.append({{0.1 * i, -0.1 * i}, QColor(i, 2 * i, 3 * i)});

    EXPECT_TRUE(m_mapper->registerSpecialSession("tok-é", anchors));
    ASSERT_EQ(g_engine.upserts, 1);
    const HueRecoveredSpecialSessionDescriptor& d = g_engine.descriptor;
    EXPECT_EQ(d.version, 2);
    // The token is sent as UTF-8: "é" becomes the two bytes C3 A9, while the log line shows it as
    // text.
    EXPECT_EQ(g_engine.upsertToken, "tok-\xc3\xa9");
    EXPECT_EQ(d.anchorCount, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(d.anchorPoints[i].x, 0.1 * i);
        EXPECT_DOUBLE_EQ(d.anchorPoints[i].y, -0.1 * i);
        // Colour bytes are sent as doubles in 0..1, byte / 255.
        EXPECT_DOUBLE_EQ(d.anchorColors[i].r, i / 255.0);
        EXPECT_DOUBLE_EQ(d.anchorColors[i].g, 2 * i / 255.0);
        EXPECT_DOUBLE_EQ(d.anchorColors[i].b, 3 * i / 255.0);
        EXPECT_EQ(d.anchorColors[i].reserved, 0.0);
    }
    // No rim colours, and nothing else set.
    const HueRecoveredSpecialSessionDescriptor zero{};
    // Every byte from `rimCount` to the end of the descriptor must match a value-initialised
    // descriptor. With no rim colours given, that whole tail stays zero.
    const std::size_t rimOffset = offsetof(HueRecoveredSpecialSessionDescriptor, rimCount);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&d) + rimOffset, reinterpret_cast<const char*>(&zero) + rimOffset,
                          sizeof d - rimOffset),
              0);
    EXPECT_EQ(d.padding0, 0);
    EXPECT_EQ(d.padding1, 0);
    const QString prefix = "[HueCppPickerMapper] registerSpecialSession";
    EXPECT_EQ(linesStartingWith(prefix),
              QStringList{"[HueCppPickerMapper] registerSpecialSession token=tok-é rc=0 anchors=8 rim=0"});

    // A non-zero upsert status makes registration return false. The log line still reports the
    // anchor count, with rc set to the engine's code.
    g_engine.upsertStatus = 2;
    m_log.lines.clear();
    EXPECT_FALSE(m_mapper->registerSpecialSession("tok", anchors.first(3)));
    EXPECT_EQ(linesStartingWith(prefix),
              QStringList{"[HueCppPickerMapper] registerSpecialSession token=tok rc=2 anchors=3 rim=0"});
}

// Registration is skipped before the engine is called when the token is empty, the anchor list is
// empty, or the upsert symbol does not resolve (logged as fn=false). The log shows the default
// anchor list has six entries.
TEST_F(SpecialSessionTest, RegistrationWithoutTokenAnchorsOrFunctionIsSkipped)
{
    const QList<HueSpecialPaletteAnchor> anchors = HueSpecialPaletteAnchor::defaultAnchors();
    EXPECT_FALSE(m_mapper->registerSpecialSession("", anchors));
    EXPECT_FALSE(m_mapper->registerSpecialSession("tok", {}));
    useEngine({});
    EXPECT_FALSE(m_mapper->registerSpecialSession("tok", anchors));
    EXPECT_EQ(g_engine.upserts, 0);
    EXPECT_EQ(linesStartingWith("[HueCppPickerMapper] registerSpecialSession"),
              (QStringList{
                  "[HueCppPickerMapper] registerSpecialSession skipped token= fn=true anchors=6 rim=0",
                  "[HueCppPickerMapper] registerSpecialSession skipped token=tok fn=true anchors=0 rim=0",
                  "[HueCppPickerMapper] registerSpecialSession skipped token=tok fn=false anchors=6 rim=0",
              }));
}

// Each conversion passes its token and input through to the engine and turns the engine's answer
// into the return value.
TEST_F(SpecialSessionTest, ConversionsSendTheTokenAndReadTheAnswer)
{
    EXPECT_EQ(m_mapper->specialSessionDisplayPointToColor("s1", {0.25, -0.75}), QColor(51, 255, 0));
    EXPECT_EQ(g_engine.mappingToken, "s1");
    EXPECT_EQ(g_engine.pointRequest.x, 0.25);
    EXPECT_EQ(g_engine.pointRequest.y, -0.75);
    EXPECT_EQ(g_engine.pointRequest.flipY, 0);

    EXPECT_EQ(m_mapper->specialSessionDisplayPointToXy("s2", {0.5, 0.5}), QPointF(0.31, 0.32));
    EXPECT_EQ(g_engine.mappingToken, "s2");

    // The inverse function subtracts 0.3 from each coordinate, so (0.4, 0.5) comes back as (0.1,
    // 0.2). The check uses a tolerance because that subtraction is inexact in floating point.
    const std::optional<QPointF> point = m_mapper->specialSessionXyToDisplayPoint("s3", {0.4, 0.5});
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x(), 0.1, 1e-12);
    EXPECT_NEAR(point->y(), 0.2, 1e-12);
    const HueRecoveredSpecialSessionInverseRequest& inverse = g_engine.inverseRequest;
    EXPECT_EQ(g_engine.mappingToken, "s3");
    EXPECT_EQ(inverse.flipY, 0);
    EXPECT_EQ(inverse.reserved[0], 0.0);
    EXPECT_EQ(inverse.reserved[1], 0.0);
    EXPECT_EQ(inverse.reserved[2], 0.0);
    EXPECT_EQ(inverse.reservedInt[0], 14);
    EXPECT_EQ(inverse.reservedInt[1], 220);

    // Byte 255 becomes 1.0 and byte 51 becomes 0.2, and the request is marked special with
    // `special = 1`.
    EXPECT_EQ(m_mapper->specialSessionDisplayRgbToPoint("s4", QColor(255, 0, 51)), QPointF(-0.5, 0.25));
    EXPECT_EQ(g_engine.mappingToken, "s4");
    EXPECT_EQ(g_engine.rgbRequest.r, 1.0);
    EXPECT_DOUBLE_EQ(g_engine.rgbRequest.b, 0.2);
    EXPECT_EQ(g_engine.rgbRequest.flipY, 0);
    EXPECT_EQ(g_engine.rgbRequest.special, 1);
}

TEST_F(SpecialSessionTest, ConversionsAnswerNothingWhenTheEngineCannot)
{
    // True only when all four conversions return empty results. `&&` stops at the first non-empty
    // one, so the mapping count below also depends on every earlier call being empty.
    auto allNothing = [this](const QString& token) {
        return !m_mapper->specialSessionDisplayPointToColor(token, {0, 0})
            && !m_mapper->specialSessionDisplayPointToXy(token, {0, 0})
            && !m_mapper->specialSessionXyToDisplayPoint(token, {0.3, 0.3})
            && !m_mapper->specialSessionDisplayRgbToPoint(token, Qt::red);
    };
    // With an empty token, none of the four conversions reaches the engine, so `mappings` stays 0.
    EXPECT_TRUE(allNothing("")); // no token: the engine is not asked
    EXPECT_EQ(g_engine.mappings, 0);

    g_engine.mappingStatus = 2; // an unregistered token
    EXPECT_TRUE(allNothing("unknown"));
    // With a failing status, each of the four conversions asks the engine exactly once and then
    // reports nothing.
    EXPECT_EQ(g_engine.mappings, 4);

    // No symbols at all: the lookups fail and every conversion still reports nothing.
    useEngine({});
    EXPECT_TRUE(allNothing("tok"));
}

TEST_F(SpecialSessionTest, EqualStopsRegisterOnce)
{
    const auto first = m_runtime->sessionFor(inputOf(stopsOf(3)));
    const auto again = m_runtime->sessionFor(inputOf(stopsOf(3)));
    // The same session object is returned for an equal token, and the engine is asked to register
    // only once.
    EXPECT_EQ(first, again);
    EXPECT_EQ(g_engine.upserts, 1);
    EXPECT_EQ(first->token(), inputOf(stopsOf(3)).token());

    // One colour byte changed: a new key and a new registration.
    QList<HuePaletteStop> changed = stopsOf(3);
    changed[1] = HuePaletteStop(changed[1].point(), QColor(21, 235, 7));
    const auto other = m_runtime->sessionFor(inputOf(changed));
    EXPECT_NE(other, first);
    EXPECT_EQ(g_engine.upserts, 2);
    EXPECT_EQ(g_engine.upsertToken, inputOf(changed).token().toStdString());
}

// The session keeps all nine stops as anchors even though the descriptor sent to the engine holds
// only eight.
TEST_F(SpecialSessionTest, SessionKeepsEveryStopAndLogsItsPalette)
{
    const auto session = m_runtime->sessionFor(inputOf(stopsOf(9)));
    EXPECT_EQ(dynamic_cast<const LegacySpecialPaletteSession&>(*session).anchors().size(), 9);
    EXPECT_EQ(g_engine.descriptor.anchorCount, 8);

    m_log.lines.clear();
    const QList<HuePaletteStop> stops{HuePaletteStop({0.0, -1.0}, QColor(255, 128, 0)),
                                      HuePaletteStop({0.5, 0.5}, QColor(10, 11, 12))};
    m_runtime->sessionFor(inputOf(stops));
    // The palette line lists each stop's index, its angle in degrees from atan2(y, x) mapped into
    // 0..360, and its hex colour. For example (0, -1) gives -90, logged as 270.0, and (0.5, 0.5)
    // gives 45.0.
    EXPECT_EQ(linesStartingWith("[SPC_RT_DIAG]"),
              (QStringList{"[SPC_RT_DIAG] build token=" + inputOf(stops).token() + " anchors=2 registered=true",
                           "[SPC_RT_DIAG] palette #0@270.0=FF8000 #1@45.0=0A0B0C"}));
}

// A failed registration throws and is not cached, so each later request for the same token tries
// to register again.
TEST_F(SpecialSessionTest, FailedRegistrationRaisesAndIsRetried)
{
    g_engine.upsertStatus = 2;
    const SpecialPaletteSessionInput input = inputOf(stopsOf(2));
    EXPECT_EQ(errorOf([&] { m_runtime->sessionFor(input); }),
              "Failed to register native special session for token=" + input.token().toStdString());
    EXPECT_EQ(errorOf([&] { m_runtime->sessionFor(input); }),
              "Failed to register native special session for token=" + input.token().toStdString());
    EXPECT_EQ(g_engine.upserts, 2);

    g_engine.upsertStatus = 0;
    EXPECT_NO_THROW(m_runtime->sessionFor(input));
    EXPECT_EQ(g_engine.upserts, 3);
    // The first build line was logged by the failed attempt, so a build line is written before the
    // error is raised.
    EXPECT_TRUE(linesStartingWith("[SPC_RT_DIAG] build").first().endsWith("registered=false"));
}

TEST_F(SpecialSessionTest, SessionConversionsRaiseWhenTheEngineHasNoAnswer)
{
    const auto session = m_runtime->sessionFor(inputOf(stopsOf(2)));
    // On success `xyToPoint` returns the engine's answer, here offset by -0.3 on each axis.
    EXPECT_EQ(session->xyToPoint({0.5, 0.4}), QPointF(0.5 - 0.3, 0.4 - 0.3));
    g_engine.mappingStatus = 2;
    const std::string suffix = " for token=" + session->token().toStdString();
    // Each direction has its own name in the message, followed by the session's token.
    const std::pair<std::string, std::function<void()>> calls[] = {
        {"point->rgb", [&] { session->pointToDisplayColor({0, 0}); }},
        {"point->xy", [&] { session->pointToXy({0, 0}); }},
        {"xy->point", [&] { session->xyToPoint({0.3, 0.3}); }},
        {"rgb->point", [&] { session->rgbToPoint(Qt::blue); }},
    };
    for (const auto& [direction, call] : calls)
        EXPECT_EQ(errorOf(call), "Missing native special session " + direction + suffix);
}

// `fromSeedStopsAndTargetXy` places each target xy on a session made from the seed stops and gives
// it the colour of the seed at the same index.
TEST_F(SpecialSessionTest, TargetsArePlacedOnTheSeedPalettesWheel)
{
    // Empty on either side: the bare key, and the engine is not asked.
    for (const auto& [seeds, targets] : {std::pair{stopsOf(0), QList<QPointF>{{0.3, 0.3}}},
                                         std::pair{stopsOf(2), QList<QPointF>{}}}) {
        const SpecialPaletteSessionInput input =
            SpecialPaletteSessionInput::fromSeedStopsAndTargetXy(seeds, targets, *m_runtime);
        EXPECT_EQ(input.token(), "special-session:v1:");
        EXPECT_TRUE(input.stops().isEmpty());
    }
    EXPECT_EQ(g_engine.upserts + g_engine.mappings, 0);

    // Three seeds, two targets: two stops at the targets' places, seed colours.
    const QList<HuePaletteStop> seeds = stopsOf(3);
    const SpecialPaletteSessionInput placed =
        SpecialPaletteSessionInput::fromSeedStopsAndTargetXy(seeds, {{0.5, 0.4}, {0.3, 0.6}}, *m_runtime);
    ASSERT_EQ(placed.stops().size(), 2);
    // The seed session is registered from only as many seeds as there are targets: three seeds and
    // two targets give the first two.
    EXPECT_EQ(g_engine.upsertToken, inputOf(seeds.first(2)).token().toStdString()); // the seed session
    // Targets (0.5, 0.4) and (0.3, 0.6) land at (0.2, 0.1) and (0.0, 0.3) after the inverse's -0.3
    // shift.
    EXPECT_NEAR(placed.stops()[0].point().x(), 0.2, 1e-12);
    EXPECT_NEAR(placed.stops()[1].point().y(), 0.3, 1e-12);
    EXPECT_EQ(placed.stops()[1].color(), seeds[1].color());
    EXPECT_EQ(placed.token(), inputOf(placed.stops()).token());

    // When the seed palette cannot be registered or mapped, the seeds stand.
    for (const auto& failing : {&SessionEngine::upsertStatus, &SessionEngine::mappingStatus}) {
        g_engine = SessionEngine{};
        g_engine.*failing = 2;
        // A new runtime, so the seed session registered above is not reused and registration is
        // actually attempted against the failing engine.
        SpecialPaletteSessionRuntime fresh(*m_mapper);
        const SpecialPaletteSessionInput kept =
            SpecialPaletteSessionInput::fromSeedStopsAndTargetXy(seeds, {{0.5, 0.4}, {0.3, 0.6}}, fresh);
        EXPECT_EQ(kept.token(), inputOf(seeds.first(2)).token());
    }
}

TEST_F(SpecialSessionTest, SceneColoursSeedTheirStoredPositions)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    QList<XyyColorData> colors;
    for (int i = 0; i < 6; ++i)
        colors.append(XyyColorData(0.3 + 0.01 * i, 0.35, 0xff102030 + i, 0.1 * i, 0.2));
    colors[2] = XyyColorData(0.45, 0.41, 0xff00ff00, kNaN, 0.2);

    const SpecialPaletteSessionInput input = SpecialPaletteSessionInput::fromXyyColors(colors, *m_mapper, *m_runtime);
    // The seed palette was registered from the first five colours, the third
    // placed by the engine's seed solver.
    EXPECT_EQ(g_engine.descriptor.anchorCount, 5);
    EXPECT_EQ(g_engine.seedRequest.x, 0.45);
    EXPECT_EQ(g_engine.seedRequest.seed, 1);
    EXPECT_EQ(g_engine.descriptor.anchorPoints[2].x, 0.7);
    EXPECT_EQ(g_engine.descriptor.anchorPoints[3].x, 0.1 * 3);
    // Each stop is its colour's xy placed on that palette, with its colour.
    ASSERT_EQ(input.stops().size(), 5);
    for (int i = 0; i < 5; ++i) {
        // Each stop is the colour's xy passed through the inverse, so its x is the colour's x
        // minus 0.3.
        EXPECT_NEAR(input.stops()[i].point().x(), colors[i].x() - 0.3, 1e-12) << i;
        EXPECT_EQ(input.stops()[i].color(), colors[i].rgbColor()) << i;
    }
}

} // namespace special_session_test
