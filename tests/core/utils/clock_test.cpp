/*
 * Checks ManualClock, which installs itself as Clock::instance() while it lives and restores the
 * system clock when destroyed. advance() moves the monotonic and wall times and fires due timers
 * in order of their due time, including timers created during that same advance. singleShot calls
 * are dropped with their context object, and delay() resumes a coroutine only when the clock
 * passes its time.
 */
#include "core/utils/manual_clock.h"

#include <QCoroTask>
#include <QObject>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

TEST(ManualClock, InstallsItselfAndRestoresTheSystemClock)
{
    const auto before = Clock::instance().monotonic();
    {
        ManualClock clock;
        EXPECT_EQ(&Clock::instance(), &clock);
        const auto start = Clock::instance().monotonic();
        clock.advance(250ms);
        EXPECT_EQ(Clock::instance().monotonic() - start, 250ms);
        // The wall time starts at 09:00, so 250 ms later it reads 09:00:00.250.
        EXPECT_EQ(clock.now().time(), QTime(9, 0, 0, 250));
    }
    // Once the manual clock is destroyed, the installed instance is no longer a ManualClock.
    EXPECT_EQ(dynamic_cast<ManualClock*>(&Clock::instance()), nullptr);
    EXPECT_GE(Clock::instance().monotonic(), before);
}

TEST(ManualClock, FiresTimersInDueOrderAtTheirOwnTimes)
{
    ManualClock clock;
    QObject owner;
    std::vector<std::pair<QString, std::chrono::milliseconds>> fired;
    const auto start = clock.monotonic();
    auto record = [&](const QString& name) { fired.emplace_back(name, clock.monotonic() - start); };

    Timer* repeating = clock.createTimer(&owner);
    QObject::connect(repeating, &Timer::timeout, &owner, [&] { record("tick"); });
    repeating->start(40ms);
    singleShot(100ms, &owner, [&] { record("once"); });
    // This timer, due at 30 ms, creates one more due at 50 ms, which must fire within the same
    // advance and before the 80 ms tick.
    singleShot(30ms, &owner, [&] {
        record("chained");
        singleShot(20ms, &owner, [&] { record("inner"); });
    });

    // The advance is split into 99 ms and 1 ms so the 100 ms single shot fires exactly on the
    // second step.
    clock.advance(99ms);
    clock.advance(1ms);
    // Stopped at 100 ms, the repeating timer never reaches its 120 ms tick, so the long advance
    // adds nothing.
    repeating->stop();
    clock.advance(1s);

    const std::vector<std::pair<QString, std::chrono::milliseconds>> expected{
        {"chained", 30ms}, {"tick", 40ms}, {"inner", 50ms}, {"tick", 80ms}, {"once", 100ms}};
    EXPECT_EQ(fired, expected);
    // Every timer has fired or been stopped, so none is left active.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(ManualClock, SingleShotIsCancelledWithItsContext)
{
    ManualClock clock;
    bool fired = false;
    {
        QObject context;
        // The context is destroyed before the clock moves, so the pending call is dropped.
        singleShot(10ms, &context, [&] { fired = true; });
    }
    clock.advance(20ms);
    EXPECT_FALSE(fired);
}

TEST(ManualClock, DelayResumesACoroutineWithoutSleeping)
{
    ManualClock clock;
    int stage = 0;
    // The closure must outlive the coroutine, which reads its captures.
    auto body = [&]() -> QCoro::Task<> {
        stage = 1;
        co_await delay(10s);
        stage = 2;
    };
    // The coroutine runs at once up to its co_await, which is why stage is already 1.
    auto task = body();
    EXPECT_EQ(stage, 1);
    clock.advance(9s);
    EXPECT_EQ(stage, 1);
    clock.advance(1s);
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(task.isReady());
}
