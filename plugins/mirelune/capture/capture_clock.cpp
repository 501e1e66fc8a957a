/*
 * Supplies time and repeating timers to the capture plug-in in two forms. The steady clock reads
 * std::chrono clocks and gives each timer its own thread, which runs the handler at once and then
 * every period until cancelled. The manual clock keeps one time value under a recursive mutex and
 * runs its timers only inside advance(), on the caller's thread, earliest deadline first. Timer
 * handles share each timer's state with the manual clock through shared pointers, and cancelling
 * removes the timer from the clock's list, so the clock must outlive its handles.
 */
#include "capture/capture_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mirelune {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Periods below one millisecond are raised to one. The thread starts in the constructor body,
// after every member, the thread object aside, is constructed.
class ThreadTimer final : public RepeatingTimer {
public:
    ThreadTimer(double periodSeconds, std::function<void()> handler)
        : m_period(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(std::max(periodSeconds, 0.001)))),
          m_handler(std::move(handler))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~ThreadTimer() override { cancel(); }

    // The flag is set under the lock and the waiting thread woken; joining then waits for a
    // running handler to finish. From the handler itself the thread cannot join itself, so it is
    // detached and ends once the handler returns and the loop sees the flag.
    void cancel() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_wake.notify_all();
        if (!m_thread.joinable())
            return;
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

private:
    void run()
    {
        // The first deadline is now, so the handler runs at once.
        SteadyTime next = std::chrono::steady_clock::now();
        std::unique_lock lock(m_mutex);
        while (!m_cancelled) {
            // True only when cancelled; false means the deadline passed.
            if (m_wake.wait_until(lock, next, [this] { return m_cancelled; }))
                break;
            // Unlocked while the handler runs, so cancel() can set the flag without waiting for
            // the handler.
            lock.unlock();
            m_handler();
            lock.lock();
            // Example: with a 0.1 s period and a handler that takes 0.25 s, the next deadline
            // (start + 0.1) has passed, so it becomes now and the handler runs once right away
            // rather than three times.
            next += m_period;
            // A late tick is not caught up with a burst.
            const SteadyTime now = std::chrono::steady_clock::now();
            if (next < now)
                next = now;
        }
    }

    const std::chrono::steady_clock::duration m_period;
    std::function<void()> m_handler;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};

}  // namespace

double SteadyCaptureClock::mediaSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t SteadyCaptureClock::monotonicNs() const
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

int64_t SteadyCaptureClock::wallClockMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The leeway is ignored.
std::unique_ptr<RepeatingTimer> SteadyCaptureClock::startRepeating(double periodSeconds, double,
                                                                   std::function<void()> handler)
{
    return std::make_unique<ThreadTimer>(periodSeconds, std::move(handler));
}

struct ManualCaptureClock::Timer {
    double period = 0;
    double next = 0;
    bool cancelled = false;
    std::function<void()> handler;
};

class ManualCaptureClock::Handle final : public RepeatingTimer {
public:
    Handle(ManualCaptureClock& clock, std::shared_ptr<Timer> timer) : m_clock(clock), m_timer(std::move(timer)) {}
    ~Handle() override { cancel(); }
    // Removal from the clock's list makes advance() skip it and activeTimers() stop counting it;
    // erasing an absent timer does nothing, so the destructor's second cancel is harmless.
    void cancel() override
    {
        std::lock_guard lock(m_clock.m_mutex);
        m_timer->cancelled = true;
        std::erase(m_clock.m_timers, m_timer);
    }

private:
    ManualCaptureClock& m_clock;
    std::shared_ptr<Timer> m_timer;
};

// The wall clock follows media time from these anchors: with the defaults, after advance(1.5) it
// reads 1'700'000'001'500 ms.
ManualCaptureClock::ManualCaptureClock(double startSeconds, int64_t wallClockMs)
    : m_now(startSeconds), m_wallStartMs(wallClockMs), m_wallStartSeconds(startSeconds)
{
}

double ManualCaptureClock::mediaSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

uint64_t ManualCaptureClock::monotonicNs() const
{
    std::lock_guard lock(m_mutex);
    // Media seconds rounded to nanoseconds: 1000.0 s gives 1'000'000'000'000.
    return static_cast<uint64_t>(std::llround(m_now * 1e9));
}

int64_t ManualCaptureClock::wallClockMs() const
{
    std::lock_guard lock(m_mutex);
    return m_wallStartMs + static_cast<int64_t>(std::llround((m_now - m_wallStartSeconds) * 1000.0));
}

std::unique_ptr<RepeatingTimer> ManualCaptureClock::startRepeating(double periodSeconds, double,
                                                                   std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    auto timer = std::make_shared<Timer>();
    // A floor of one microsecond keeps a zero period from running forever within one advance().
    timer->period = std::max(periodSeconds, 1e-6);
    // The first deadline is the current time, so the next advance(), even of zero, runs the
    // handler at once.
    timer->next = m_now;
    timer->handler = std::move(handler);
    m_timers.push_back(timer);
    return std::make_unique<Handle>(*this, timer);
}

// Negative steps count as zero. Each pass picks the earliest live deadline within the target (plus
// 1e-9 for accumulated rounding), ties going to the earlier timer in the list. Example: one timer
// of 0.1 s started at 1000 and advance(0.25) run at 1000, 1000.1 and 1000.2, then stop at 1000.25.
void ManualCaptureClock::advance(double seconds)
{
    // Held while handlers run, so that a cancel from another thread waits
    // for a running handler, as with the real timer.
    std::lock_guard lock(m_mutex);
    const double target = m_now + std::max(seconds, 0.0);
    for (;;) {
        std::shared_ptr<Timer> due;
        for (const auto& timer : m_timers) {
            if (!timer->cancelled && timer->next <= target + 1e-9 && (!due || timer->next < due->next))
                due = timer;
        }
        if (!due)
            break;
        // Time never moves backwards here, even for a deadline left behind by setMediaSeconds.
        m_now = std::max(m_now, due->next);
        due->next += due->period;
        // Copied so that a handler cancelling its own timer does not destroy the function while it
        // runs; the recursive mutex lets handlers read the clock and start or cancel timers.
        const auto handler = due->handler;
        handler();
    }
    m_now = target;
}

// A step backwards pulls every later deadline back to the new time; a step forwards leaves
// deadlines behind, so the next advance() runs each missed one in turn.
void ManualCaptureClock::setMediaSeconds(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_now = seconds;
    for (const auto& timer : m_timers)
        timer->next = std::min(timer->next, seconds);
}

int ManualCaptureClock::activeTimers() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_timers.size());
}

}  // namespace mirelune
