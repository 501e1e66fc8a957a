/*
 * Checks ThrottleManager's per-key throttling against a ManualClock the test advances by hand. The
 * tests expect the first value of a burst to go out at once, the latest value to go out when the
 * window ends, and nothing to go out in between. The fixture registers "brightness" with a 100 ms
 * window and records each delivered value with its time since the fixture was built, so every
 * expectation is a plain value@offset pair.
 */
#include "core/ble/throttle_manager.h"
#include "core/utils/manual_clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class ThrottleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        throttle.registerKey("brightness", 100ms, [this](const std::any& value) {
            // An offset of 0ms means the value went out inside the setValue call that opened the
            // window.
            sent.push_back({std::any_cast<double>(value), clock.monotonic() - start});
        });
    }

    struct Sent {
        double value;
        std::chrono::milliseconds at;
        friend bool operator==(const Sent&, const Sent&) = default;
        // Lets gtest print a mismatch as value@offset, for example 0.3@100ms.
        friend void PrintTo(const Sent& s, std::ostream* os) { *os << s.value << "@" << s.at.count() << "ms"; }
    };

    // The clock moves before the value arrives, so a window end can fire inside advance() before
    // this value is seen.
    void feed(double value, std::chrono::milliseconds after = 0ms)
    {
        clock.advance(after);
        throttle.setValue("brightness", value);
    }

    ManualClock clock;
    // Initialised from clock, so clock must stay declared before it, because members are built in
    // declaration order.
    std::chrono::milliseconds start = clock.monotonic();
    ThrottleManager throttle;
    std::vector<Sent> sent;
};

} // namespace

TEST_F(ThrottleTest, FirstValueAtOnceLatestAtTheWindowsEndNeverTheMiddle)
{
    feed(0.1);
    feed(0.2, 10ms);
    feed(0.3, 20ms);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Sent{0.1, 0ms}));

    // The values came at 0, 10 and 30 ms, so advancing 69 ms reaches 99 ms, one short of the
    // window's end.
    clock.advance(69ms);
    EXPECT_EQ(sent.size(), 1u) << "nothing before the window ends";
    clock.advance(1ms);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (Sent{0.3, 100ms}));

    // No value has arrived since the trailing send, so no new window opens.
    clock.advance(500ms);
    EXPECT_EQ(sent.size(), 2u) << "the window is not restarted";
}

TEST_F(ThrottleTest, ASingleValueIsSentOnce)
{
    feed(0.4);
    clock.advance(300ms);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Sent{0.4, 0ms}));
    EXPECT_FALSE(throttle.hasPendingValue("brightness"));
    EXPECT_EQ(std::any_cast<double>(throttle.latestValue("brightness")), 0.4);
}

TEST_F(ThrottleTest, AStreamIsSentAtMostTwicePerWindowEndingWithTheLatest)
{
    // A value every 10 ms from 0 to 250 ms.
    for (int i = 0; i <= 25; ++i)
        feed(i, i == 0 ? 0ms : 10ms);
    // The last value arrives at 250 ms. Advancing to 450 ms lets the window that closes at 300 ms
    // fire and shows that nothing follows it.
    clock.advance(200ms);
    const std::vector<Sent> expected{
        {0, 0ms},    // opens the first window
        {9, 100ms},  // the latest when it ends
        {10, 100ms}, // the next arrival opens a new window at once
        {19, 200ms},
        {20, 200ms},
        {25, 300ms},
    };
    EXPECT_EQ(sent, expected);
}

TEST_F(ThrottleTest, KeysAreIndependentAndUnknownKeysAreDropped)
{
    std::vector<int> kelvins;
    throttle.registerKey("temperature", 100ms, [&](const std::any& value) { kelvins.push_back(std::any_cast<int>(value)); });
    feed(0.5);
    throttle.setValue("temperature", 3000);
    throttle.setValue("nobody", 1.0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(kelvins, std::vector<int>{3000});
    EXPECT_FALSE(throttle.isRegistered("nobody"));
}

TEST_F(ThrottleTest, ReRegisteringReplacesTheCallback)
{
    feed(0.1);
    feed(0.2, 10ms);
    std::vector<double> replaced;
    throttle.registerKey("brightness", 100ms, [&](const std::any& value) { replaced.push_back(std::any_cast<double>(value)); });
    // The replaced item's pending 0.2 reaches neither callback. After 200 ms the new item starts a
    // fresh window, so 0.9 goes out at once.
    clock.advance(200ms);
    throttle.setValue("brightness", 0.9);
    EXPECT_EQ(sent.size(), 1u) << "the old item's pending value goes with it";
    EXPECT_EQ(replaced, std::vector<double>{0.9});
}
