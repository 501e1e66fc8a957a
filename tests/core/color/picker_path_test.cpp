// The path and frame bridges against a stand-in engine: what they send,
// what they refuse before any call, and how they read the answer back.

#include "core/color/hue_cpp_picker_path_runtime.h"
#include "core/color/native_record.h"
#include "core/color/native_session_path_records.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::native;
using quorvel::test::errorOf;

namespace picker_path_test {

namespace {

// Shared state for the two fake engine functions: the status they return, how often they ran, the
// last request of each kind, and the counts of the lists they answer with. Tests set those counts
// past capacity, or below zero, to see them refused.
struct PathEngine {
    std::int32_t status = 0;
    int calls = 0;
    HueRecoveredPickerPathRequest pathRequest{};
    HueRecoveredPickerFrameRequest frameRequest{};
    // The token text is copied out during the call, since TearDown expects the runtime's native
    // copy to be released once the call returns.
    std::string token;
    // Tells a null token pointer apart from an empty string, which token alone cannot do.
    bool tokenSent = false;
    // The lists the engine answers with.
    int controlCount = 2;
    int gradientCount = 3;
    int curveCount = 5;
    int controlColorCount = -1; // -1: equal to the point count
};
PathEngine g_engine;

// Writes the counts exactly as set, valid or not. It fills every slot up to each capacity from its
// index: control i is (0.1i, -0.1i), gradient i is (0.01i, 0.02i) and curve i is (-0.001i, 0.5).
// Any index the runtime reads can therefore be predicted.
void writePath(HueRecoveredPickerPathResult* out)
{
    out->controlPointCount = g_engine.controlCount;
    out->gradientPointCount = g_engine.gradientCount;
    out->curvePointCount = g_engine.curveCount;
    for (int i = 0; i < kMaxPathControlPoints; ++i)
        out->controlPoints[i] = {0.1 * i, -0.1 * i};
    for (int i = 0; i < kMaxPathGradientPoints; ++i)
        out->gradientPoints[i] = {0.01 * i, 0.02 * i};
    for (int i = 0; i < kMaxPathCurvePoints; ++i)
        out->curvePoints[i] = {-0.001 * i, 0.5};
}

std::int32_t fakePath(const HueRecoveredPickerPathRequest* request, HueRecoveredPickerPathResult* out)
{
    ++g_engine.calls;
    g_engine.pathRequest = *request;
    if (g_engine.status == 0)
        writePath(out);
    return g_engine.status;
}

std::int32_t fakeFrame(const HueRecoveredPickerFrameRequest* request, HueRecoveredPickerFrameResult* out)
{
    ++g_engine.calls;
    g_engine.frameRequest = *request;
    g_engine.tokenSent = request->token != nullptr;
    g_engine.token = request->token ? request->token : "";
    // A failed call returns before writing anything, so the result is never filled on error.
    if (g_engine.status != 0)
        return g_engine.status;
    writePath(&out->path);
    // The control colour count follows the control count unless a test sets it, which lets a test
    // answer with colours that do not match the points.
    out->controlColorCount = g_engine.controlColorCount < 0 ? g_engine.controlCount : g_engine.controlColorCount;
    out->gradientColorCount = g_engine.gradientCount;
    // Control channels 1.0, 0.5 and -0.01 should read back as (255, 128, 0), and control xy i is
    // (0.3, 0.3 + 0.01i).
    for (int i = 0; i < kMaxPathControlPoints; ++i)
        out->controlColors[i] = {{0.1 * i, -0.1 * i}, 1.0, 0.5, -0.01, 0.0, {0.3, 0.3 + 0.01 * i}};
    // Gradient channels i/255, 0 and 1.0000001 read back as (i, 0, 255), and gradient xy i is
    // (0.2, 0.1i).
    for (int i = 0; i < kMaxPathGradientPoints; ++i)
        out->gradientColors[i] = {{0.01 * i, 0.02 * i}, i / 255.0, 0.0, 1.0000001, 0.0, {0.2, 0.1 * i}};
    return 0;
}

class PickerPathTest : public ::testing::Test {
protected:
    void SetUp() override { g_engine = PathEngine{}; }
    void TearDown() override
    {
        EXPECT_EQ(NativeHeap::liveAllocations(), 0) << "a native record or token outlived its call";
    }

    // Returns the given addresses for the path and frame names and nullptr for every other name;
    // each name asked for is recorded.
    NativeSymbolLookup engine(void* path, void* frame)
    {
        return [this, path, frame](const char* name) -> void* {
            m_lookups.push_back(name);
            if (std::string(name) == "hue_recovered_build_picker_path")
                return path;
            if (std::string(name) == "hue_recovered_build_picker_frame")
                return frame;
            return nullptr;
        };
    }
    NativeSymbolLookup fullEngine()
    {
        return engine(reinterpret_cast<void*>(&fakePath), reinterpret_cast<void*>(&fakeFrame));
    }

    std::vector<std::string> m_lookups;
};

// Each picker is distinct, (0.1i − 0.4, 0.3 − 0.05i), so every slot in a request can be checked by
// value.
QList<QPointF> pickers(int count)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append({0.1 * i - 0.4, 0.3 - 0.05 * i});
    return points;
}

// Checks the fields that stay the same in every request here and the two counts that vary. It then
// checks each sent picker in order, and that every slot after them up to kMaxPathPickers is zero.
void expectConfiguration(const HueRecoveredPickerPathRequest& request, int controlCount, int gradientCount,
                         const QList<QPointF>& sent)
{
    EXPECT_EQ(request.controlCount, controlCount);
    EXPECT_EQ(request.gradientCount, gradientCount);
    EXPECT_EQ(request.gradientMode, 0);
    EXPECT_EQ(request.curveKind, 7);
    EXPECT_EQ(request.curveDensity, 1.0);
    EXPECT_EQ(request.autoDensity, 2.027027027027027);
    EXPECT_EQ(request.autoCount, 0);
    ASSERT_EQ(request.pickerCount, sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(request.pickers[i].x, sent[i].x());
        EXPECT_EQ(request.pickers[i].y, sent[i].y());
    }
    for (int i = int(sent.size()); i < kMaxPathPickers; ++i)
        EXPECT_TRUE(request.pickers[i].x == 0.0 && request.pickers[i].y == 0.0) << "picker " << i << " not zero";
}

} // namespace

TEST_F(PickerPathTest, PathSendsItsConfigurationAndCopiesTheEnginesCounts)
{
    HueCppPickerPathRuntime runtime(fullEngine());
    for (int count : {1, 3, 8}) {
        // build(12, pickers, 4) sends gradientCount 12 and controlCount 4, so the first argument
        // is the gradient count and the third the control count. The answer's lists take the
        // engine's counts, 2, 3 and 5, not the requested ones.
        const HueCppPickerPathResult path = runtime.build(12, pickers(count), 4);
        expectConfiguration(g_engine.pathRequest, 4, 12, pickers(count));
        ASSERT_EQ(path.controlPoints.size(), 2);
        ASSERT_EQ(path.gradientPoints.size(), 3);
        ASSERT_EQ(path.curvePoints.size(), 5);
        EXPECT_EQ(path.controlPoints[1], QPointF(0.1, -0.1));
        EXPECT_EQ(path.gradientPoints[2], QPointF(0.02, 0.04));
        EXPECT_EQ(path.curvePoints[4], QPointF(-0.004, 0.5));
    }

    // Full lists and empty lists are read as they are.
    g_engine.controlCount = 8;
    g_engine.gradientCount = 32;
    g_engine.curveCount = 256;
    const HueCppPickerPathResult full = runtime.build(32, pickers(8), 5);
    EXPECT_EQ(full.curvePoints.size(), 256);
    EXPECT_EQ(full.curvePoints.last(), QPointF(-0.255, 0.5));
    // Zero counts give empty lists, not an error.
    g_engine.controlCount = g_engine.gradientCount = g_engine.curveCount = 0;
    EXPECT_TRUE(runtime.build(5, pickers(2), 3).gradientPoints.isEmpty());
}

TEST_F(PickerPathTest, PathRefusesPickerListsBeforeAnyLookup)
{
    HueCppPickerPathRuntime runtime(fullEngine());
    // The list must hold one to eight pickers; both refusals come before the engine is looked up
    // or called.
    EXPECT_EQ(errorOf([&] { runtime.build(5, {}, 3); }), "inputPickers is empty");
    EXPECT_EQ(errorOf([&] { runtime.build(5, pickers(9), 3); }), "inputPickers exceeds native capacity");
    EXPECT_TRUE(m_lookups.empty());
    EXPECT_EQ(g_engine.calls, 0);
}

TEST_F(PickerPathTest, PathFailuresRaise)
{
    HueCppPickerPathRuntime runtime(fullEngine());
    for (std::int32_t status : {2, 3, 4}) {
        g_engine.status = status;
        EXPECT_EQ(errorOf([&] { runtime.build(14, pickers(3), 3); }),
                  "hue_recovered_build_picker_path failed with code " + std::to_string(status));
    }

    // Counts the engine's arrays cannot hold are never read.
    g_engine.status = 0;
    // Each tuple puts one count a step past its capacity, or below zero, and all of them give an
    // error with the same opening text.
    for (auto [control, gradient, curve] : {std::tuple{9, 3, 5}, std::tuple{2, 33, 5}, std::tuple{2, 3, 257},
                                            std::tuple{-1, 3, 5}}) {
        g_engine.controlCount = control;
        g_engine.gradientCount = gradient;
        g_engine.curveCount = curve;
        EXPECT_EQ(errorOf([&] { runtime.build(5, pickers(3), 3); }).rfind("hue_recovered_build_picker_path returned "
                                                                          "point counts beyond its capacity",
                                                                          0),
                  0u);
    }
}

TEST_F(PickerPathTest, MissingPathFunctionIsLookedUpAgainButFrameIsNot)
{
    // A path runtime whose lookup found nothing looks the name up again on every build and throws
    // each time. The frame runtime remembers the miss after one lookup and answers nullopt.
    HueCppPickerPathRuntime path(engine(nullptr, nullptr));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errorOf([&] { path.build(5, pickers(2), 3); }),
                  "Failed to look up native function hue_recovered_build_picker_path");
    }
    EXPECT_EQ(m_lookups.size(), 2u);

    m_lookups.clear();
    HueCppPickerFrameRuntime frame(engine(nullptr, nullptr));
    EXPECT_FALSE(frame.build(pickers(2), std::nullopt, false));
    EXPECT_FALSE(frame.build(pickers(2), std::nullopt, false));
    EXPECT_EQ(m_lookups, std::vector<std::string>{"hue_recovered_build_picker_frame"});
}

TEST_F(PickerPathTest, FrameSendsThreeControlAndFiveGradientPoints)
{
    HueCppPickerFrameRuntime runtime(fullEngine());
    // This frame request asks for three control and five gradient points, carries special as 1 and
    // flipY as 0, and passes the token text through.
    const std::optional<HueCppPickerFrameResult> frame = runtime.build(pickers(3), QString("special-session:v1:x"), true);
    ASSERT_TRUE(frame);
    expectConfiguration(g_engine.frameRequest.path, 3, 5, pickers(3));
    EXPECT_EQ(g_engine.frameRequest.special, 1);
    EXPECT_EQ(g_engine.frameRequest.flipY, 0);
    EXPECT_EQ(g_engine.token, "special-session:v1:x");

    // The result's lists follow the engine's counts: three gradient points and colours, and two
    // control colours.
    ASSERT_EQ(frame->path.gradientPoints.size(), 3);
    ASSERT_EQ(frame->controlColors.size(), 2);
    ASSERT_EQ(frame->gradientColors.size(), 3);
    const HueCppPickerFrameColor& control = frame->controlColors[1];
    EXPECT_EQ(control.point, QPointF(0.1, -0.1));
    EXPECT_EQ(control.color, QColor(255, 128, 0)); // channels rounded and clamped
    EXPECT_EQ(control.xy, QPointF(0.3, 0.31));
    EXPECT_EQ(frame->gradientColors[2].color, QColor(2, 0, 255));
    EXPECT_EQ(frame->gradientColors[2].xy, QPointF(0.2, 0.2));

    // Without special the token stays home.
    ASSERT_TRUE(runtime.build(pickers(1), QString("special-session:v1:x"), false));
    // With special false, the token pointer is sent as null even though a token was given.
    EXPECT_EQ(g_engine.frameRequest.special, 0);
    EXPECT_FALSE(g_engine.tokenSent);
}

TEST_F(PickerPathTest, FrameAnswersNothingOnAnyFailure)
{
    HueCppPickerFrameRuntime runtime(fullEngine());
    struct Refused {
        const char* what;
        QList<QPointF> pickers;
        std::optional<QString> token;
        bool special;
    };
    // These are refused before any lookup: an empty or nine-long picker list, and special without
    // a non-empty token.
    const Refused refused[] = {
        {"no pickers", {}, std::nullopt, false},
        {"nine pickers", pickers(9), std::nullopt, false},
        {"special without a token", pickers(3), std::nullopt, true},
        {"special with an empty token", pickers(3), QString(""), true},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(runtime.build(r.pickers, r.token, r.special)) << r.what;
    EXPECT_TRUE(m_lookups.empty()) << "refused before the engine was looked up";

    // Engine statuses: an unregistered token (5) and the path's codes.
    for (std::int32_t status : {2, 3, 4, 5}) {
        // Every non-zero status, 5 included, ends in nullopt rather than an exception.
        g_engine.status = status;
        EXPECT_FALSE(runtime.build(pickers(3), QString("tok"), true)) << status;
    }

    // Answers the arrays cannot hold, or colours that do not match the points.
    g_engine.status = 0;
    // A gradient count of 33 exceeds capacity; it answers nullopt.
    g_engine.gradientCount = 33;
    EXPECT_FALSE(runtime.build(pickers(3), std::nullopt, false));
    g_engine.gradientCount = 5;
    // One control colour against two control points is a mismatch and also answers nullopt.
    g_engine.controlColorCount = 1;
    EXPECT_FALSE(runtime.build(pickers(3), std::nullopt, false));
    g_engine.controlColorCount = -1;
    // Restoring the matching colour count succeeds, so the refusal just before came from the
    // mismatch alone.
    EXPECT_TRUE(runtime.build(pickers(3), std::nullopt, false));
}

} // namespace picker_path_test
