#pragma once

// Time for the capture plug-in: the media clock of the interpolation loop and
// the trace window, the monotonic nanoseconds of the audio levels, the wall
// clock of frame copies, and the repeating timer of the loop. Tests drive a
// manual clock; the plug-in does not reach the App's clock.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirelune {

class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    // When it returns the handler is not running and never runs again
    // (called from the handler itself, only the latter holds).
    virtual void cancel() = 0;
};

class CaptureClock {
public:
    virtual ~CaptureClock() = default;
    virtual double mediaSeconds() const = 0;
    virtual uint64_t monotonicNs() const = 0;
    virtual int64_t wallClockMs() const = 0;
    // The handler runs on a serial thread of the timer's own, first at once,
    // then every period.
    virtual std::unique_ptr<RepeatingTimer> startRepeating(double periodSeconds, double leewaySeconds,
                                                           std::function<void()> handler) = 0;
};

// The steady clock; each timer is one thread waiting for its next deadline.
class SteadyCaptureClock final : public CaptureClock {
public:
    double mediaSeconds() const override;
    uint64_t monotonicNs() const override;
    int64_t wallClockMs() const override;
    std::unique_ptr<RepeatingTimer> startRepeating(double periodSeconds, double leewaySeconds,
                                                   std::function<void()> handler) override;
};

// Time moves only in advance(), which runs every timer deadline passed, in
// order, on the calling thread, with the clock set to each deadline in turn.
class ManualCaptureClock final : public CaptureClock {
public:
    explicit ManualCaptureClock(double startSeconds = 1000.0, int64_t wallClockMs = 1'700'000'000'000);

    double mediaSeconds() const override;
    uint64_t monotonicNs() const override;
    int64_t wallClockMs() const override;
    std::unique_ptr<RepeatingTimer> startRepeating(double periodSeconds, double leewaySeconds,
                                                   std::function<void()> handler) override;

    void advance(double seconds);
    // Sets the media clock without running timers (a clock step).
    void setMediaSeconds(double seconds);
    int activeTimers() const;

private:
    struct Timer;
    class Handle;

    mutable std::recursive_mutex m_mutex;
    double m_now;
    int64_t m_wallStartMs;
    double m_wallStartSeconds;
    std::vector<std::shared_ptr<Timer>> m_timers;
};

}  // namespace mirelune
