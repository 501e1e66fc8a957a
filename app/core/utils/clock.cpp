/*
 * Supplies the process clock: a system implementation over steady_clock, QDateTime and QTimer,
 * replaceable through an atomic pointer so that tests can install their own. singleShot and delay
 * take their timers from whichever clock is current when they are called, so a replacement must be
 * installed before anything is scheduled.
 */
#include "core/utils/clock.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace quorvel {
namespace {

class SystemTimer final : public Timer {
public:
    explicit SystemTimer(QObject* parent) : Timer(parent)
    {
        // PreciseTimer keeps intervals to the millisecond instead of letting Qt coarsen them.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }
    void start(std::chrono::milliseconds interval) override
    {
        // The single-shot flag is applied on each start, so setSingleShot called after
        // construction still takes effect.
        m_timer.setSingleShot(m_singleShot);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    // A child, so that it moves with its owner to another thread.
    QTimer m_timer{this};
};

class SystemClock final : public Clock {
public:
    std::chrono::milliseconds monotonic() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 wallClockMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    Timer* createTimer(QObject* parent) override { return new SystemTimer(parent); }
};

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};

} // namespace

Clock& Clock::instance()
{
    // The acquire load pairs with the release store in setInstance, so a clock built before it was
    // installed is seen whole.
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_systemClock;
}

void Clock::setInstance(Clock* clock)
{
    g_clock.store(clock, std::memory_order_release);
}

void singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback)
{
    Timer* timer = Clock::instance().createTimer(context);
    timer->setSingleShot(true);
    // The timer is the connection's context, so destroying it, also through the destruction of
    // context as its parent, drops the callback; deletion is scheduled before the callback runs,
    // whatever the callback does.
    QObject::connect(timer, &Timer::timeout, timer, [timer, callback = std::move(callback)]() {
        timer->deleteLater();
        callback();
    });
    timer->start(delay);
}

QCoro::Task<> delay(std::chrono::milliseconds delay)
{
    // Owned by the coroutine frame, so the timer is destroyed when the delay completes or when the
    // task is destroyed.
    std::unique_ptr<Timer> timer(Clock::instance().createTimer(nullptr));
    timer->setSingleShot(true);
    timer->start(delay);
    co_await qCoro(timer.get(), &Timer::timeout);
}

} // namespace quorvel

#include "moc_clock.cpp"
