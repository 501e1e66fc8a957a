/*
 * Checks the launch tracker's log lines and records against a manual clock whose start time and
 * advances fix every expected timestamp and duration. Each mark logs its step time since the
 * previous mark and its total since the start. A mark made before any start opens the launch
 * itself. The first first-frame mark logs once more as a multi-line metrics summary, and a repeat
 * of it is neither logged nor recorded.
 */
#include "core/services/app_launch_tracker.h"
#include "core/utils/manual_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class LaunchTrackerTest : public ::testing::Test {
protected:
    // The start line's timestamp, 2025-03-01T08:15:02.117, comes from this value with its
    // milliseconds kept.
    ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(8, 15, 2, 117))};
    LaunchTracker tracker;
    test::LogCapture logs;
};

} // namespace

TEST_F(LaunchTrackerTest, MarksStepAndTotalTimes)
{
    tracker.markStart();
    tracker.markStart(); // a second start changes nothing
    clock.advance(12ms);
    tracker.mark("flutter_binding_initialized");
    clock.advance(30ms);
    tracker.mark("log_utils_initialized", "");
    clock.advance(8ms);
    tracker.markBleReconnectTriggered(3);

    // One start line plus three marks; the repeated start added no line, and totals add up as 12,
    // 12+30=42, 42+8=50.
    ASSERT_EQ(logs.lines.size(), 4);
    EXPECT_EQ(logs.lines[0], "[AppLaunch] 🚀 Launch started at 2025-03-01T08:15:02.117");
    EXPECT_EQ(logs.lines[1], "[AppLaunch] ⏱️ [+12ms, total 12ms] flutter_binding_initialized");
    EXPECT_EQ(logs.lines[2], "[AppLaunch] ⏱️ [+30ms, total 42ms] log_utils_initialized");
    EXPECT_EQ(logs.lines[3], "[AppLaunch] ⏱️ [+8ms, total 50ms] ble_reconnect_triggered (3 paired devices)");
}

TEST_F(LaunchTrackerTest, MarkWithoutStartStartsTheLaunch)
{
    // With no start, the first mark logs the start line first, so its step and total are both 0ms.
    tracker.mark("first");
    ASSERT_EQ(logs.lines.size(), 2);
    EXPECT_TRUE(logs.lines[0].startsWith("[AppLaunch] 🚀 Launch started at "));
    EXPECT_EQ(logs.lines[1], "[AppLaunch] ⏱️ [+0ms, total 0ms] first");
}

TEST_F(LaunchTrackerTest, SummaryOnceAtTheFirstFrame)
{
    tracker.markStart();
    clock.advance(5ms);
    tracker.mark("before_run_app");
    clock.advance(1234ms);
    tracker.markFirstFrameRendered();
    tracker.markFirstFrameRendered();
    tracker.mark("post_first_frame_services_start");

    // Index 3 follows the start line, before_run_app and the first_frame_rendered line, so the
    // summary is one logged entry that holds newlines.
    const QString summary = logs.lines.at(3);
    const QStringList expected{
        "",
        "[AppLaunch] ==================== APP LAUNCH METRICS ====================",
        "[AppLaunch] 01. before_run_app                   | step:    5ms | total:    5ms",
        "[AppLaunch] 02. first_frame_rendered             | step: 1234ms | total: 1239ms -> TTFF complete",
        "[AppLaunch] --------------------------------------------------------",
        "[AppLaunch] 🏁 TIME TO FIRST FRAME (TTFF): 1239ms",
        "[AppLaunch] ==========================================================",
        "",
    };
    EXPECT_EQ(summary.split('\n'), expected);
    EXPECT_EQ(logs.lines[2], "[AppLaunch] ⏱️ [+1234ms, total 1239ms] first_frame_rendered (TTFF complete)");
    // The second markFirstFrameRendered adds nothing, while the mark after it still logs and
    // records: three records are before_run_app, first_frame_rendered and
    // post_first_frame_services_start.
    ASSERT_EQ(logs.lines.size(), 5) << "one summary only; later marks still logged";
    EXPECT_EQ(tracker.records().size(), 3);
}
