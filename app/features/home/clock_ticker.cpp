/*
 * Wraps a timer from the shared Clock as a QML-style ticker with interval, repeat and running
 * properties. Each setter updates the underlying Timer immediately, and the timer's timeout drives
 * triggered.
 */
#include "features/home/clock_ticker.h"

#include "core/utils/clock.h"

namespace quorvel {

ClockTicker::ClockTicker(QObject* parent) : QObject(parent), m_timer(Clock::instance().createTimer(this))
{
    connect(m_timer, &Timer::timeout, this, &ClockTicker::onTimeout);
}

ClockTicker::~ClockTicker() = default;

void ClockTicker::setInterval(int interval)
{
    if (interval == m_interval)
        return;
    // A negative interval is stored as 0. Changing the interval while running restarts the
    // countdown from the full new interval.
    m_interval = std::max(0, interval);
    if (m_running)
        m_timer->start(std::chrono::milliseconds(m_interval));
    Q_EMIT intervalChanged();
}

void ClockTicker::setRepeat(bool repeat)
{
    if (repeat == m_repeat)
        return;
    m_repeat = repeat;
    // Only the single-shot flag changes; a running timer is not restarted.
    m_timer->setSingleShot(!repeat);
    Q_EMIT repeatChanged();
}

void ClockTicker::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        m_timer->setSingleShot(!m_repeat);
        m_timer->start(std::chrono::milliseconds(m_interval));
    } else {
        m_timer->stop();
    }
    Q_EMIT runningChanged();
}

// This resets the countdown even when the ticker is already running. runningChanged is emitted
// only if it was stopped.
void ClockTicker::restart()
{
    m_timer->setSingleShot(!m_repeat);
    m_timer->start(std::chrono::milliseconds(m_interval));
    if (!m_running) {
        m_running = true;
        Q_EMIT runningChanged();
    }
}

// A single-shot ticker reports itself stopped before triggered is emitted, so a handler sees
// running as false and can call restart.
void ClockTicker::onTimeout()
{
    if (!m_repeat && m_running) {
        m_running = false;
        Q_EMIT runningChanged();
    }
    Q_EMIT triggered();
}

} // namespace quorvel

#include "moc_clock_ticker.cpp"
