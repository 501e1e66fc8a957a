/*
 * Names central statuses and keeps the end-of-life rules every CentralStream shares: cancel runs
 * the release once and then deletes the stream, while end emits ended at most once and deletes the
 * stream only when no cancel has taken over that job.
 */
#include "core/ble_adapter/ble_central.h"

#include <QPointer>

namespace quorvel {

QString toString(BleCentralStatus status)
{
    switch (status) {
    case BleCentralStatus::unknown: return QStringLiteral("unknown");
    case BleCentralStatus::unsupported: return QStringLiteral("unsupported");
    case BleCentralStatus::unauthorized: return QStringLiteral("unauthorized");
    case BleCentralStatus::poweredOff: return QStringLiteral("poweredOff");
    case BleCentralStatus::locationServicesDisabled: return QStringLiteral("locationServicesDisabled");
    case BleCentralStatus::ready: return QStringLiteral("ready");
    }
    return QString::number(int(status));
}

QCoro::Task<bool> CentralStream::cancel()
{
    // A second cancel returns true at once without waiting for the first release.
    if (m_cancelled)
        co_return true;
    m_cancelled = true;
    if (m_ended)
        co_return true; // already released by the central, and on its way out
    // The stream may be deleted while the release is awaited, so the QPointer is checked before
    // deleteLater; moving the release out ensures it runs only once.
    QPointer<CentralStream> self(this);
    const Release release = std::move(m_release);
    bool confirmed = true;
    if (release)
        confirmed = co_await release();
    if (self)
        self->deleteLater();
    co_return confirmed;
}

void CentralStream::end()
{
    if (m_ended)
        return;
    // Openness is read before m_ended is set, so a cancelled stream never emits ended.
    const bool wasOpen = isOpen();
    m_ended = true;
    if (wasOpen)
        Q_EMIT ended();
    // After a cancel, cancel itself deletes the stream once its release finishes.
    if (!m_cancelled)
        deleteLater();
}

void CentralStream::fail(const CentralFailure& failure)
{
    if (isOpen())
        Q_EMIT failed(failure);
}

} // namespace quorvel

#include "moc_ble_central.cpp"
