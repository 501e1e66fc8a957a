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

QCoro::Task<> CentralStream::cancel()
{
    if (m_cancelled)
        co_return;
    m_cancelled = true;
    if (m_ended)
        co_return; // already released by the central, and on its way out
    QPointer<CentralStream> self(this);
    const Release release = std::move(m_release);
    if (release)
        co_await release();
    if (self)
        self->deleteLater();
}

void CentralStream::end()
{
    if (m_ended)
        return;
    const bool wasOpen = isOpen();
    m_ended = true;
    if (wasOpen)
        Q_EMIT ended();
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
