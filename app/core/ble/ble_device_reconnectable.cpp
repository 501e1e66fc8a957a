/*
 * Keeps the device's auto-reconnect flag and reconnect-session state, and runs a connection
 * attempt through a DeviceReconnectSession. A device is marked as needing reconnection only while
 * auto-reconnect is enabled, no firmware update is running and the link phase is offline;
 * disabling auto-reconnect clears the mark.
 */
#include "core/ble/ble_device.h"

#include "core/ble/device_reconnect_session.h"
#include "core/device_connection/device_connection_coordinator.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

QString who(const BleDevice& device)
{
    return AppLog::clip(device.name()) + QStringLiteral(" (") + device.id() + QLatin1Char(')');
}

} // namespace

bool BleDevice::isAutoReconnectEnabled() const
{
    return m_autoReconnectEnabled && !isFirmwareUpdating();
}

void BleDevice::setNeedsReconnect()
{
    // An already set flag is left alone and logs nothing.
    if (!isAutoReconnectEnabled() || m_linkPhase != BleLinkPhase::offline || m_needsReconnect)
        return;
    storeNeedsReconnect(true);
    AppLog::print(QStringLiteral("[Reconnectable] 标记需要重连: ") + who(*this));
}

void BleDevice::clearNeedsReconnect()
{
    if (!m_needsReconnect)
        return;
    storeNeedsReconnect(false);
    AppLog::print(QStringLiteral("[Reconnectable] 清除重连标记: ") + who(*this));
}

void BleDevice::setAutoReconnectEnabled(bool enabled)
{
    m_autoReconnectEnabled = enabled;
    if (!enabled) {
        // Cleared even while a firmware update runs or the link is up.
        storeNeedsReconnect(false);
        AppLog::print(QStringLiteral("[Reconnectable] 已禁用自动重连并清除重连标记: ") + who(*this));
        return;
    }
    if (!isFirmwareUpdating() && m_linkPhase == BleLinkPhase::offline)
        setNeedsReconnect();
}

void BleDevice::setReconnectSessionState(const DeviceReconnectSessionState& state)
{
    // Emits only on a real change, so repeated identical session updates do not notify again.
    if (m_reconnectSessionState == state)
        return;
    m_reconnectSessionState = state;
    Q_EMIT reconnectSessionStateChanged();
}

void BleDevice::prepareReconnectAttempt()
{
    // Each attempt starts with empty diagnostics and no protocol-ready time, so the diagnostics
    // describe this attempt only.
    m_connectionDiagnostics.clear();
    m_protocolReadyAt.reset();
    _appendConnectionDiagnostic(QStringLiteral("reconnectSession start"));
    _clearLastConnectionFailure();
}

void BleDevice::prepareReconnectTimeoutFailure(const QString& reason)
{
    _appendConnectionDiagnostic(reason);
    _setLastConnectionFailure(reason);
    DeviceConnectionCoordinator::instance().markFailure(this);
}

QCoro::Task<bool> BleDevice::_connectDeviceImpl()
{
    QPointer<BleDevice> self(this);
    const std::shared_ptr<DeviceReconnectSession> session =
        DeviceReconnectSession::create(this, [self](const DeviceReconnectSessionState& state) {
            if (self)
                self->setReconnectSessionState(state);
        });
    // Nothing of this object is touched after the wait: it may be gone.
    QCoro::Task<bool> running = session->run();
    const bool authorised = co_await running;
    co_return authorised;
}

} // namespace quorvel
