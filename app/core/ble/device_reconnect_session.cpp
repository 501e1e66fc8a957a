/*
 * Reconnects one light through fixed stages: physical link, protocol channel, pairing request,
 * then authentication. Each phase is reported to a listener, and kAttemptLimit bounds the whole
 * attempt. run starts the stages in runAttempt, which records the outcome in a shared Attempt, and
 * waits for that Attempt or the limit. A timeout or error abandons the stages, releases the light
 * and ends in the failure phase.
 */
#include "core/ble/device_reconnect_session.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble/pending_result.h"

namespace quorvel {

// Used both as the light's recorded failure and as the reason on the cleanup and failure phases.
const QString DeviceReconnectSession::kTimeoutReason = QStringLiteral("Reconnect attempt exceeded 15s timeout");

QString toString(DeviceReconnectSessionPhase phase)
{
    switch (phase) {
    case DeviceReconnectSessionPhase::idle: return QStringLiteral("idle");
    case DeviceReconnectSessionPhase::preparing: return QStringLiteral("preparing");
    case DeviceReconnectSessionPhase::physicalConnecting: return QStringLiteral("physicalConnecting");
    case DeviceReconnectSessionPhase::protocolSettingUp: return QStringLiteral("protocolSettingUp");
    case DeviceReconnectSessionPhase::pairingCommand: return QStringLiteral("pairingCommand");
    case DeviceReconnectSessionPhase::authenticating: return QStringLiteral("authenticating");
    case DeviceReconnectSessionPhase::ready: return QStringLiteral("ready");
    case DeviceReconnectSessionPhase::cleanup: return QStringLiteral("cleanup");
    case DeviceReconnectSessionPhase::failure: return QStringLiteral("failure");
    }
    return QString();
}

std::shared_ptr<DeviceReconnectSession> DeviceReconnectSession::create(BleDevice* device, StateListener listener)
{
    // The session is always owned by a shared pointer, which shared_from_this in each coroutine
    // requires.
    return std::shared_ptr<DeviceReconnectSession>(new DeviceReconnectSession(device, std::move(listener)));
}

DeviceReconnectSession::DeviceReconnectSession(BleDevice* device, StateListener listener)
    : m_device(device), m_listener(std::move(listener)), m_state(DeviceReconnectSessionState::idle(device))
{
}

void DeviceReconnectSession::setPhase(DeviceReconnectSessionPhase phase, std::optional<QString> reason,
                                      bool clearReason)
{
    // The listener hears every call in order, even when phases follow each other at once, as
    // preparing and physicalConnecting do.
    m_state = m_state.copyWith(phase, std::move(reason), clearReason);
    if (m_listener)
        m_listener(m_state);
}

void DeviceReconnectSession::ensureActive() const
{
    // Thrown inside the stages, this lands in runAttempt and ends the attempt.
    if (m_abandoned || !m_device)
        throw BluetoothException(QStringLiteral("Reconnect attempt abandoned"));
}

void DeviceReconnectSession::ensureLinked(quint64 losses) const
{
    BleDevice* device = m_device.data();
    // The loss count taken after the physical link must not change. For example, if the captured
    // count is 3 and a drop during pairing makes it 4, the attempt ends.
    if (device && device->linkLosses() == losses && device->linkPhase() != BleLinkPhase::offline)
        return;
    const QString reason = QStringLiteral("Device disconnected during connection");
    // The reason is recorded on the light first, so run reports it in place of the exception's
    // text.
    if (device)
        device->_setLastConnectionFailure(reason);
    throw BluetoothException(reason, device ? device->id() : QString());
}

QCoro::Task<bool> DeviceReconnectSession::run()
{
    // Keeps the session alive for as long as this run needs it.
    const std::shared_ptr<DeviceReconnectSession> self = shared_from_this();
    BleDevice* device = m_device.data();
    if (!device)
        co_return false;
    if (BleDevice::isMockId(device->id()))
        co_return device->completeMockConnection();
    // Any link phase other than offline answers false without starting.
    if (device->linkPhase() != BleLinkPhase::offline)
        co_return false;
    device->prepareReconnectAttempt();

    // The bound starts before the first stage, so that it wins over a
    // stage's own time-out of the same length.
    auto attempt = std::make_shared<Attempt>();
    QCoro::Task<std::optional<bool>> bounded = waitFor(attempt->finished, kAttemptLimit, false);
    // Started without being awaited; the shared Attempt outlives both sides and carries the
    // result.
    runAttempt(attempt);
    const std::optional<bool> finished = co_await bounded;
    // Completing without an error returns the stages' answer. That answer is false after a
    // rejected authentication, which has already set the failure phase and skips the cleanup
    // below.
    if (finished && !attempt->error)
        co_return attempt->authorised;

    // The staged attempt may still be running: from now on it only unwinds.
    m_abandoned = true;
    // The light is read again after the wait; if it is gone, there is nothing to release.
    if (!m_device)
        co_return false;
    // An empty result is handled as the timeout.
    if (!finished) {
        m_device->prepareReconnectTimeoutFailure(kTimeoutReason);
        QCoro::Task<bool> finishing = _finishFailure(kTimeoutReason);
        co_return co_await finishing;
    }
    const std::optional<QString>& recorded = m_device->lastConnectionFailureReason();
    // A reason the stages recorded, such as a dropped link, wins over the exception's own text.
    QCoro::Task<bool> finishing = _finishFailure(recorded ? *recorded : describeError(attempt->error));
    co_return co_await finishing;
}

QCoro::Task<> DeviceReconnectSession::runAttempt(std::shared_ptr<Attempt> attempt)
{
    const std::shared_ptr<DeviceReconnectSession> self = shared_from_this();
    try {
        QCoro::Task<bool> staged = _runAttempt();
        attempt->authorised = co_await staged;
    } catch (...) {
        // Everything is caught, so finished is always completed and run's wait ends as soon as the
        // stages end.
        attempt->error = std::current_exception();
    }
    attempt->finished.complete(true);
}

QCoro::Task<bool> DeviceReconnectSession::_runAttempt()
{
    const std::shared_ptr<DeviceReconnectSession> self = shared_from_this();
    using Phase = DeviceReconnectSessionPhase;

    ensureActive();
    setPhase(Phase::preparing, std::nullopt, true);
    setPhase(Phase::physicalConnecting, std::nullopt, true);
    QCoro::Task<> linking = m_device->establishPhysicalConnection();
    co_await linking;
    ensureActive();
    // From here on the link must stay up: a drop between or during the later
    // steps ends the attempt, whatever those steps report afterwards.
    const quint64 losses = m_device->linkLosses();
    ensureLinked(losses);

    setPhase(Phase::protocolSettingUp, std::nullopt, true);
    QCoro::Task<> channel = m_device->setupProtocolChannel();
    co_await channel;
    ensureActive();
    ensureLinked(losses);

    setPhase(Phase::pairingCommand, std::nullopt, true);
    QCoro::Task<> pairing = m_device->sendPairingRequest();
    co_await pairing;
    ensureActive();
    ensureLinked(losses);

    setPhase(Phase::authenticating, std::nullopt, true);
    QCoro::Task<bool> authenticating = m_device->authenticateConnection();
    const bool authorised = co_await authenticating;
    ensureActive();
    // A rejection ends the stages without an exception or a disconnect, leaving the link as it is.
    if (!authorised) {
        setPhase(Phase::failure, QStringLiteral("Authentication rejected during reconnect"));
        co_return false;
    }
    ensureLinked(losses);

    // Both light calls come before the ready phase, so a listener that sees ready sees them
    // already done.
    m_device->clearNeedsReconnect();
    m_device->schedulePostAuthInitialization();
    setPhase(Phase::ready, std::nullopt, true);
    co_return true;
}

QCoro::Task<bool> DeviceReconnectSession::_finishFailure(QString reason)
{
    const std::shared_ptr<DeviceReconnectSession> self = shared_from_this();
    // The cleanup and failure phases carry the same reason, and the light is released between
    // them.
    setPhase(DeviceReconnectSessionPhase::cleanup, reason);
    if (BleDevice* device = m_device.data()) {
        // Asking for reconnection keeps the light eligible for the next pass.
        QCoro::Task<> releasing = device->disconnectLight(true);
        co_await releasing;
    }
    setPhase(DeviceReconnectSessionPhase::failure, reason);
    co_return false;
}

} // namespace quorvel
