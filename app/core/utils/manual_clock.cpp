/*
 * ManualClock keeps a monotonic time that moves only when advance() is called, and hands out
 * ManualTimer objects that it tracks in m_timers. Each timer adds itself to that list when built
 * and removes itself when destroyed. start() records a due time and a sequence number. advance()
 * repeatedly fires the active timer with the earliest due time, breaking ties by start order, and
 * delivers posted events after each firing. The clock's destructor detaches every timer it still
 * lists.
 */
#include "core/utils/manual_clock.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorvel {

class ManualClock::ManualTimer final : public Timer {
public:
    ManualTimer(ManualClock* clock, QObject* parent) : Timer(parent), m_clock(clock)
    {
        m_clock->m_timers.push_back(this);
    }
    ~ManualTimer() override
    {
        if (m_clock) {
            auto& timers = m_clock->m_timers;
            timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
        }
    }
    void start(std::chrono::milliseconds interval) override
    {
        // A negative interval is clamped to zero, so start(-5ms) makes the timer due at the
        // current time.
        m_interval = std::max(interval, std::chrono::milliseconds(0));
        m_due = m_clock ? m_clock->m_monotonic + m_interval : m_interval;
        // The sequence number orders timers that share a due time by when they were last started.
        m_order = m_clock ? ++m_clock->m_sequence : 0;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    void detach() { m_clock = nullptr; m_active = false; }

    ManualClock* m_clock;
    std::chrono::milliseconds m_interval{0};
    std::chrono::milliseconds m_due{0};
    quint64 m_order = 0;
    bool m_active = false;
};

ManualClock::ManualClock(QDateTime start) : m_wallStart(std::move(start))
{
    // m_monotonic starts at 1'000'000 ms, so the wall start is moved back by that amount. Example:
    // a start of 09:00:00 gives m_wallStart 08:43:20, and now() returns 09:00:00 before any
    // advance.
    m_wallStart = m_wallStart.addMSecs(-m_monotonic.count());
    m_wallStartMs = m_wallStart.toMSecsSinceEpoch();
    Clock::setInstance(this);
}

ManualClock::~ManualClock()
{
    // Detached timers no longer touch m_timers, either in their destructor or when started after
    // the clock is gone.
    for (ManualTimer* timer : m_timers)
        timer->detach();
    // The clock uninstalls itself only if it is still the installed instance.
    if (&Clock::instance() == this)
        Clock::setInstance(nullptr);
}

Timer* ManualClock::createTimer(QObject* parent)
{
    return new ManualTimer(this, parent);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const auto target = m_monotonic + by;
    QCoreApplication::sendPostedEvents();
    // The list is scanned again after each firing, because a timeout handler may start, stop,
    // create or destroy timers.
    for (;;) {
        ManualTimer* next = nullptr;
        for (ManualTimer* timer : m_timers) {
            if (!timer->m_active || timer->m_due > target)
                continue;
            // Example: two timers both due at 1'000'100 with orders 3 and 5; the one with order 3
            // fires first.
            if (!next || timer->m_due < next->m_due
                || (timer->m_due == next->m_due && timer->m_order < next->m_order))
                next = timer;
        }
        if (!next)
            break;
        // max keeps time from moving backwards.
        m_monotonic = std::max(m_monotonic, next->m_due);
        // A single-shot timer is deactivated before it is emitted, so its handler can start it
        // again.
        if (next->isSingleShot()) {
            next->m_active = false;
        } else {
            // A zero interval repeating timer would never let time move on.
            next->m_due += std::max(next->m_interval, std::chrono::milliseconds(1));
            // Example: a repeating zero-interval timer due at T fires at T, T+1 … T+10 (11 times)
            // during advance(10ms) from T.
            next->m_order = ++m_sequence;
        }
        Q_EMIT next->timeout();
        QCoreApplication::sendPostedEvents();
    }
    // Example: from T, advance(250ms) with a 100ms repeating timer fires at T+100 and T+200, then
    // ends at T+250 with the next firing due at T+300.
    m_monotonic = target;
    QCoreApplication::sendPostedEvents();
}

int ManualClock::activeTimerCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const ManualTimer* timer) { return timer->m_active; }));
}

} // namespace quorvel
