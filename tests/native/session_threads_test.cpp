/*
 * Checks that the special-session mapping calls give each thread the colours of the session it
 * names, even when many threads switch tokens on every call. Two sessions with different anchor
 * colours are registered first, and this thread computes reference passes before any worker runs.
 * Two workers then repeat those passes while a third upserts other tokens and builds picker frames
 * against both sessions. The test expects each worker's last pass to equal its reference exactly.
 * Stderr is captured so that diagnostics from the calls stay out of the test log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hue_recovered_path.h"
#include "hue_recovered_special_session.h"

namespace {

constexpr const char* kWarm = "special-session:v1:threads-warm";
constexpr const char* kCool = "special-session:v1:threads-cool";

// Places the anchors evenly on the unit circle and gives each one the matching colour with a zero
// fourth component. With count 3, anchor 1 sits at angle 2π/3, about (-0.5, 0.866). The memset
// zeroes every field that is not set here. Because ASSERT_EQ sits in a void helper, a failed
// upsert returns only from this helper, although gtest still records the failure.
void RegisterSession(const char* token, const double colours[][3], int count) {
    HueRecoveredSpecialSessionDescriptor request;
    std::memset(&request, 0, sizeof request);
    request.token = token;
    request.anchorCount = count;
    for (int k = 0; k < count; ++k) {
        const double a = 6.283185307179586 * k / count;
        request.anchorPoints[k] = {std::cos(a), std::sin(a)};
        request.anchorColors[k] = {colours[k][0], colours[k][1], colours[k][2], 0.0};
    }
    ASSERT_EQ(hue_recovered_special_session_upsert(&request), 0);
}

// One pass over a fixed set of points, alternating the session on every
// call, so that each call misses the thread's cached session.
std::vector<double> MapAlternating(int worker) {
    std::vector<double> values;
    // Each pass is deterministic, so any difference between threads can only come from the session
    // that was used.
    for (int i = 0; i < 120; ++i) {
        const double angle = 2.399963229728653 * (i + worker);
        // Cycles the radius through sqrt(0/17) to sqrt(16/17), from the centre out to about 0.97.
        const double radius = std::sqrt((i % 17) / 17.0);
        // Worker 0 starts on the warm token and worker 1 on the cool one, so the two passes map
        // the same points through opposite sessions.
        const char* token = (i + worker) % 2 == 0 ? kWarm : kCool;
        // A fresh copy of the token each call, as the application's bridge does.
        const std::string copy(token);
        HueRecoveredSpecialSessionPointRequest request{copy.c_str(), radius * std::cos(angle), radius * std::sin(angle), 0, 0};
        HueRecoveredPickerRgbResult rgb{};
        HueRecoveredPoint xy{};
        // Status codes go into the vector as well, so a call that fails in only one thread also
        // breaks the equality check.
        values.push_back(hue_recovered_special_session_display_point_to_rgb(&request, &rgb));
        values.push_back(hue_recovered_special_session_display_point_to_xy(&request, &xy));
        values.insert(values.end(), {rgb.r, rgb.g, rgb.b, xy.x, xy.y});
    }
    return values;
}

TEST(SessionThreads, AlternatingThreadsEachGetTheirOwnSessionsColours) {
    const double warm[3][3] = {{1.0, 0.3, 0.1}, {0.9, 0.7, 0.2}, {0.8, 0.2, 0.4}};
    const double cool[4][3] = {{0.1, 0.3, 0.9}, {0.2, 0.8, 0.8}, {0.4, 0.2, 0.9}, {0.1, 0.7, 0.4}};
    testing::internal::CaptureStderr();
    RegisterSession(kWarm, warm, 3);
    RegisterSession(kCool, cool, 4);

    // Expected values from this thread, before any worker runs.
    const std::vector<double> expected0 = MapAlternating(0);
    const std::vector<double> expected1 = MapAlternating(1);
    // Guard: if both passes were equal, a thread that got the wrong session could not be detected.
    ASSERT_NE(expected0, expected1);

    // The threads spin on this flag so that all three start together, after every one of them has
    // been created.
    std::atomic<bool> go{false};
    std::vector<double> got0, got1;
    std::thread a([&] {
        while (!go.load()) std::this_thread::yield();
        // Only the last round's vector is kept and compared, but every round runs alongside the
        // other threads.
        for (int round = 0; round < 4; ++round) got0 = MapAlternating(0);
    });
    std::thread b([&] {
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < 4; ++round) got1 = MapAlternating(1);
    });
    // Registrations of other tokens and frames on the sessions run alongside.
    std::thread c([&] {
        while (!go.load()) std::this_thread::yield();
        for (int k = 0; k < 40; ++k) {
            // Only eight distinct tokens are used over 40 iterations, so each one is upserted five
            // times.
            const std::string token = "special-session:v1:threads-other-" + std::to_string(k % 8);
            const double one[1][3] = {{0.1 * (k % 10), 0.5, 0.3}};
            RegisterSession(token.c_str(), one, 1);
            HueRecoveredPickerFrameRequest frame;
            std::memset(&frame, 0, sizeof frame);
            frame.path.controlCount = 3;
            frame.path.maxPoints = 5;
            frame.path.curveMode = 7;
            frame.path.curveDensity = 1.0;
            frame.path.pickerCount = 3;
            frame.path.pickers[0] = {0.5, 0.1};
            frame.path.pickers[1] = {-0.2, 0.6};
            frame.path.pickers[2] = {-0.3, -0.5};
            frame.special = 1;
            // Even iterations build frames against the warm session and odd ones against the cool
            // session, while the workers use both.
            frame.sessionToken = k % 2 == 0 ? kWarm : kCool;
            HueRecoveredPickerFrameResult result;
            EXPECT_EQ(hue_recovered_build_picker_frame(&frame, &result), 0);
        }
    });
    go = true;
    a.join();
    b.join();
    c.join();
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(got0, expected0);
    EXPECT_EQ(got1, expected1);
}

}  // namespace
