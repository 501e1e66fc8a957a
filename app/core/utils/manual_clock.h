#pragma once

#include "core/utils/clock.h"

#include <vector>

namespace quorvel {

// A clock that stands still until advanced. Installs itself as the process
// clock for its lifetime; timers fire in due order as time is advanced.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::chrono::milliseconds monotonic() const override { return m_monotonic; }
    QDateTime now() const override { return m_wallStart.addMSecs(m_monotonic.count()); }
    // Without a time-zone lookup per call, as the system clock's.
    qint64 wallClockMs() const override { return m_wallStartMs + m_monotonic.count(); }
    Timer* createTimer(QObject* parent) override;

    // Moves time forward, firing every timer that falls due on the way, each
    // at its own due time, and delivering posted events after each firing.
    void advance(std::chrono::milliseconds by);
    // Timers currently running.
    int activeTimerCount() const;

private:
    class ManualTimer;
    friend class ManualTimer;

    std::chrono::milliseconds m_monotonic{1'000'000};
    QDateTime m_wallStart;
    qint64 m_wallStartMs = 0;
    std::vector<ManualTimer*> m_timers;
    quint64 m_sequence = 0;
};

} // namespace quorvel
