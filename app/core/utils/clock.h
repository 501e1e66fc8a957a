#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

#include <QCoroTask>

namespace quorvel {

// A timer taken from the clock seam. Production timers wrap QTimer; a manual
// clock fires its timers when a test advances it.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool m_singleShot = false;
};

// Every time-out, throttle and schedule reads time and makes timers through
// this seam, so that tests drive time without sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic time: never jumps with the wall clock. Throttles, time-outs
    // and rate limits use only this.
    virtual std::chrono::milliseconds monotonic() const = 0;
    // Local wall time, for timestamps and calendar schedules.
    virtual QDateTime now() const = 0;
    // Wall time as milliseconds since the epoch: cheap enough for hot paths
    // that only format a timestamp later, if ever.
    virtual qint64 wallClockMs() const { return now().toMSecsSinceEpoch(); }
    virtual Timer* createTimer(QObject* parent = nullptr) = 0;

    static Clock& instance();
    // Replaces the process clock; nullptr restores the system clock.
    static void setInstance(Clock* clock);
};

// Calls `callback` once after `delay`, unless `context` is destroyed first.
void singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback);

// Completes after `delay` on the process clock.
QCoro::Task<> delay(std::chrono::milliseconds delay);

} // namespace quorvel
