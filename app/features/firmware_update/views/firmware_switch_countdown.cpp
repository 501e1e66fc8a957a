/*
 * Counts the firmware-switch dialog's seconds with a one-second timer from the process clock,
 * raising elapsed once per tick and emitting finished when elapsed reaches the total.
 */
#include "features/firmware_update/views/firmware_switch_countdown.h"

#include "core/utils/clock.h"

#include <chrono>

namespace quorvel {

FirmwareSwitchCountdown::FirmwareSwitchCountdown(QObject* parent) : QObject(parent) {}

FirmwareSwitchCountdown::~FirmwareSwitchCountdown()
{
    stop();
}

void FirmwareSwitchCountdown::start()
{
    // A second start while running does nothing; elapsed is never reset.
    if (m_timer)
        return;
    m_timer = Clock::instance().createTimer(this);
    connect(m_timer, &Timer::timeout, this, [this] {
        ++m_elapsed;
        Q_EMIT elapsedChanged();
        if (m_elapsed < kTotalSeconds)
            return;
        stop();
        Q_EMIT finished();
    });
    m_timer->start(std::chrono::seconds(1));
}

void FirmwareSwitchCountdown::stop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
}

} // namespace quorvel

#include "moc_firmware_switch_countdown.cpp"
