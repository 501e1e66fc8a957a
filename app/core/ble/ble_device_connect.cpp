/*
 * Connects a BleDevice to a light in separate stages: establishPhysicalConnection asks the adapter
 * for a link and waits for it to settle, setupProtocolChannel turns on notifications,
 * sendPairingRequest writes one pairing byte, and authenticateConnection sends a challenge whose
 * answer arrives through _handleAuthPacket and replyToAuthAnswer. Each stage captures
 * m_connectEpoch and a QPointer to the device before it awaits. disconnectLight increments that
 * epoch, so a stage resuming after a disconnect or after the device is destroyed ends as
 * superseded instead of touching a newer attempt's state. Failures are recorded through
 * _setLastConnectionFailure and the diagnostics, and transitionToOffline decides whether the
 * device is marked for reconnection.
 */
#include "core/ble/ble_device.h"

#include "core/ble/auth_payloads.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble/with_timeout.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/device_connection/device_connection_coordinator.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QRandomGenerator>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// The request the adapter passes to the central, and how long the link may
// take to settle after it.
constexpr std::chrono::milliseconds kConnectRequestTimeout = 12s;
// Longer than kConnectRequestTimeout, which leaves time after the adapter's request for a state
// report to arrive.
constexpr std::chrono::milliseconds kConnectedStateWait = 15s;
// Releasing the link after a failed attempt; a timeout here is only logged, and the attempt's own
// failure is still the one reported.
constexpr std::chrono::milliseconds kFailureDisconnectWait = 1s;
// Used by disconnectLight; a timeout there is logged and the disconnect carries on.
constexpr std::chrono::milliseconds kDisconnectWait = 2s;
// How long authenticateConnection waits for the verdict after its challenge is written.
constexpr std::chrono::milliseconds kAuthResponseWait = 5s;

const QString kConnectTimeoutReason = QStringLiteral("Connection timeout while waiting for connected state");
// Reported whenever a stage finds the device gone or the epoch changed after an await.
const QString kAttemptSuperseded = QStringLiteral("Connection attempt ended by a disconnect");

// A stage whose attempt was superseded (the light released, or a disconnect
// started over) ends here; its own failure, if it had one, is the one reported.
void endIfSuperseded(bool superseded, const std::exception_ptr& failure, const QString& id)
{
    // When the attempt was not superseded the caller handles its own failure.
    if (!superseded)
        return;
    // The stage's own exception wins over the generic superseded reason.
    if (failure)
        std::rethrow_exception(failure);
    throw BluetoothException(kAttemptSuperseded, id);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString who(const QString& name, const QString& id)
{
    return AppLog::clip(name) + QStringLiteral(" (") + id + QLatin1Char(')');
}

// How the wait for a settled link ended.
struct SettledLink {
    // The default kind is timedOut.
    enum class Kind { connected, disconnected, streamError, streamEnded, cancelled, timedOut };
    Kind kind = Kind::timedOut;
    // Filled only for connected and disconnected reports; error is filled only for streamError.
    AdapterConnectionStateUpdate update;
    std::exception_ptr error;
};

// The light's listeners on its connection stream. Deleting it stops them.
class ConnectionSubscription : public QObject {
public:
    using QObject::QObject;
    // A QPointer, so a stream that was already destroyed is never disconnected.
    QPointer<ConnectionUpdateStream> stream;
    // Shared with the stream handlers and the waiting stage; cancelConnectionSubscription
    // completes it with cancelled, which the waiting stage treats as superseded.
    PendingResult<SettledLink> settled;
};

void onAuthPacket(BleDevice& device, const BlePacket& packet)
{
    // Forwards to the member so it can be registered with BleDeviceNotifications as a plain
    // function.
    device._handleAuthPacket(packet);
}

} // namespace

// ---- failure reasons ----

QString BleDevice::_resolveConnectionFailureReason(const std::exception_ptr& error, const QString& preferred)
{
    // A non-blank preferred text always wins, trimmed; example: "  Connection failed " gives
    // "Connection failed" whatever the error was.
    if (!preferred.trimmed().isEmpty())
        return preferred.trimmed();
    try {
        // Rethrown only to test its type: adapter errors give their message, anything else goes
        // through describeError.
        std::rethrow_exception(error);
    } catch (const AdapterException& adapterError) {
        return adapterError.message();
    } catch (...) {
    }
    return describeError(error);
}

QString BleDevice::_resolveDisconnectedDuringConnectionReason(const AdapterConnectionStateUpdate& update)
{
    // The adapter's reason when it gave a non-blank one, otherwise a fixed text.
    if (update.failure && !update.failure->trimmed().isEmpty())
        return update.failure->trimmed();
    return QStringLiteral("Device disconnected during connection");
}

// ---- physical link ----

void BleDevice::cancelConnectionSubscription()
{
    // The stored object is always a ConnectionSubscription created in establishPhysicalConnection.
    // The member is cleared first, so nothing that runs from here on finds the old subscription.
    auto* subscription = static_cast<ConnectionSubscription*>(m_connectionSubscription.data());
    m_connectionSubscription = nullptr;
    if (!subscription)
        return;
    subscription->settled.complete(SettledLink{SettledLink::Kind::cancelled, {}, {}});
    // The stream's signals are cut, so no handler of this subscription runs again.
    if (subscription->stream)
        QObject::disconnect(subscription->stream, nullptr, subscription, nullptr);
    // It may be the context of the handler running right now.
    subscription->deleteLater();
}

QCoro::Task<> BleDevice::establishPhysicalConnection()
{
    QPointer<BleDevice> self(this);
    const QString id = m_id;
    const quint64 epoch = m_connectEpoch;
    AppLog::print(QStringLiteral("[BleDevice]🔗 开始物理连接... ") + id);
    _appendConnectionDiagnostic(QStringLiteral("physicalConnection start"));
    // Set before any await, so a disconnected report that arrives while connecting is treated as a
    // failed attempt.
    _updateState(BleDeviceState::connecting);

    std::exception_ptr failure;
    try {
        // The adapter is created once and then kept for every later attempt.
        if (!m_adapter) {
            BleAdapter* adapter = nullptr;
            try {
                QCoro::Task<BleAdapter*> creating = BleAdapterFactory::instance().createAdapter();
                adapter = co_await creating;
            } catch (...) {
                AppLog::print(QStringLiteral("[BleDevice] Failed to initialize BLE adapter: ")
                    + describeError(std::current_exception()));
                throw;
            }
            // The device was destroyed while the adapter was being created; nothing may be stored
            // on it.
            if (!self)
                throw BluetoothException(kAttemptSuperseded, id);
            m_adapter = adapter;
            AppLog::print(QStringLiteral("[BleDevice] BLE adapter initialized for device: ") + id);
        }
        // A disconnect during adapter creation ended this attempt.
        if (epoch != m_connectEpoch)
            throw BluetoothException(kAttemptSuperseded, id);

        // Any earlier subscription is cancelled before a new one is made, so only one set of
        // handlers is live.
        cancelConnectionSubscription();
        // Parented to the device, so it goes away with the device as well.
        auto* subscription = new ConnectionSubscription(this);
        ConnectionUpdateStream* stream = m_adapter->connectToDevice(id, kConnectRequestTimeout);
        subscription->stream = stream;
        const PendingResult<SettledLink> settled = subscription->settled;
        // The wait is told first; it resumes after the handler has run.
        connect(stream, &ConnectionUpdateStream::update, subscription,
                [this, settled](const AdapterConnectionStateUpdate& update) {
                    // Only connected and disconnected settle the wait; connecting and
                    // disconnecting pass through to the handler alone.
                    if (update.connectionState == AdapterConnectionState::connected)
                        settled.complete({SettledLink::Kind::connected, update, {}});
                    else if (update.connectionState == AdapterConnectionState::disconnected)
                        settled.complete({SettledLink::Kind::disconnected, update, {}});
                    // Runs for every report, including those after the wait has settled, so later
                    // drops still reach the device.
                    _handleAdapterConnectionUpdate(update);
                });
        connect(stream, &ConnectionUpdateStream::error, subscription, [this, settled](const AdapterException& error) {
            settled.complete({SettledLink::Kind::streamError, {}, std::make_exception_ptr(error)});
            _handleAdapterConnectionError(error);
        });
        connect(stream, &ConnectionUpdateStream::ended, subscription,
                [settled] { settled.complete({SettledLink::Kind::streamEnded, {}, {}}); });
        m_connectionSubscription = subscription;

        // An empty result means the 15 s wait ran out without the stream settling.
        QCoro::Task<std::optional<SettledLink>> waiting = waitFor(settled, kConnectedStateWait, SettledLink{});
        const std::optional<SettledLink> outcome = co_await waiting;
        // Rechecked after the wait, since a disconnect or the device's destruction may have
        // happened during it.
        if (!self || epoch != m_connectEpoch)
            throw BluetoothException(kAttemptSuperseded, id);
        if (!outcome) {
            AppLog::print(QStringLiteral("[BleDevice] ") + kConnectTimeoutReason + QStringLiteral(" for ") + id);
            _appendConnectionDiagnostic(kConnectTimeoutReason);
            _setLastConnectionFailure(kConnectTimeoutReason);
            throw BluetoothException(kConnectTimeoutReason);
        }
        switch (outcome->kind) {
        case SettledLink::Kind::connected:
            // The handler has already run for this report; a connected report that left the state
            // elsewhere fails the attempt.
            if (m_state != BleDeviceState::connected) {
                const QString reason = QStringLiteral("Physical connection completed but device state is not connected");
                _appendConnectionDiagnostic(reason);
                _setLastConnectionFailure(reason);
                throw BluetoothException(reason);
            }
            break;
        case SettledLink::Kind::disconnected:
        // streamEnded carries an empty update, so its reason is always "Device disconnected during
        // connection".
        case SettledLink::Kind::streamEnded: {
            const QString reason = _resolveDisconnectedDuringConnectionReason(outcome->update);
            _setLastConnectionFailure(reason);
            throw BluetoothException(reason);
        }
        case SettledLink::Kind::streamError:
            // Recorded as "Connection failed" by the stream's error handler.
            std::rethrow_exception(outcome->error);
        // cancelled comes from cancelConnectionSubscription, which disconnectLight calls; timedOut
        // never comes from a handler.
        case SettledLink::Kind::cancelled:
        case SettledLink::Kind::timedOut:
            throw BluetoothException(kAttemptSuperseded, id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A disconnect that ended this attempt has released the link itself; a
    // clean-up here could tear down a newer attempt's link.
    if (!self || epoch != m_connectEpoch)
        std::rethrow_exception(failure);

    const QString error = describeError(failure);
    _appendConnectionDiagnostic(QStringLiteral("physicalConnection failed error=") + error);
    AppLog::print(QStringLiteral("[BleDevice] 连接失败: ") + error);
    // Stops the handlers before the link is released, so the release's own reports are not handled
    // as this attempt's.
    cancelConnectionSubscription();
    // The release is bounded to 1 s; its errors are only logged and the original failure is
    // rethrown below.
    if (BleAdapter* adapter = m_adapter.data()) {
        try {
            QCoro::Task<> releasing = withTimeout(adapter->disconnectDevice(id), kFailureDisconnectWait,
                                                  QStringLiteral("Disconnect timeout"));
            co_await releasing;
        } catch (const BleTimeoutException&) {
            AppLog::print(QStringLiteral("[BleDevice] Disconnect timeout after connection failure: ") + id);
        } catch (...) {
            AppLog::print(QStringLiteral("[BleDevice] Disconnect error: ") + describeError(std::current_exception()));
        }
    }
    // Checked again because a disconnect could have started during the release await.
    if (self && epoch == m_connectEpoch)
        transitionToOffline(true);
    std::rethrow_exception(failure);
}

void BleDevice::_handleAdapterConnectionUpdate(const AdapterConnectionStateUpdate& update)
{
    const QString failure = update.failure.value_or(QString());
    const QString stateName = quorvel::toString(update.connectionState);
    _appendConnectionDiagnostic(QStringLiteral("connectionUpdate state=") + stateName + QStringLiteral(" reason=")
                                + failure);
    AppLog::print(QStringLiteral("[BleDevice] Adapter connection state: ") + stateName + QStringLiteral(" for ") + m_id);

    switch (update.connectionState) {
    case AdapterConnectionState::connected:
        // A repeated report must not undo pairing or authentication.
        if (m_linkPhase == BleLinkPhase::connected)
            return;
        AppLog::print(QStringLiteral("[BleDevice] Device connected via adapter: ") + m_id);
        _clearLastConnectionFailure();
        _appendConnectionDiagnostic(QStringLiteral("physicalConnection connected"));
        // Clearing the last failure before the state change means observers never see connected
        // together with an old failure.
        _updateState(BleDeviceState::connected);
        return;
    case AdapterConnectionState::disconnected:
        AppLog::print(QStringLiteral("[BleDevice] Device disconnected via adapter: ") + m_id + QStringLiteral(", reason: ")
            + failure);
        switch (m_state) {
        // A drop while still connecting is a failed attempt, recorded with the adapter's reason
        // when it gave one, and the light is marked for reconnection.
        case BleDeviceState::connecting:
            _setLastConnectionFailure(_resolveDisconnectedDuringConnectionReason(update));
            transitionToOffline(true);
            return;
        // Later phases go offline through markAsOffline, which also asks for reconnection.
        case BleDeviceState::connected:
        case BleDeviceState::pairing:
        case BleDeviceState::authoring:
        case BleDeviceState::authored:
            AppLog::print(QStringLiteral("[BleDevice] Device disconnected, current state: ") + enumName(m_state));
            markAsOffline();
            return;
        // Already offline: a repeated report changes nothing.
        case BleDeviceState::offline:
            return;
        }
        return;
    // Intermediate states change nothing here.
    case AdapterConnectionState::connecting:
    case AdapterConnectionState::disconnecting:
        return;
    }
}

void BleDevice::_handleAdapterConnectionError(const AdapterException& error)
{
    _appendConnectionDiagnostic(QStringLiteral("connectionStream error=") + error.toString());
    AppLog::print(QStringLiteral("[BleDevice] Connection stream error: ") + error.toString());
    // The preferred text is never blank, so the recorded reason is always "Connection failed"; the
    // adapter's detail goes only to the diagnostics and the log.
    _setLastConnectionFailure(
        _resolveConnectionFailureReason(std::make_exception_ptr(error), QStringLiteral("Connection failed")));
    transitionToOffline(true);
}

// ---- protocol channel ----

QCoro::Task<> BleDevice::setupProtocolChannel()
{
    // Registers the auth handler on every setup, before notifications start, so an answer can
    // never arrive without it.
    BleDeviceNotifications::setHandler(CommandType::auth, &onAuthPacket);
    QPointer<BleDevice> self(this);
    const QString id = m_id;
    const quint64 epoch = m_connectEpoch;
    std::exception_ptr failure;
    try {
        QCoro::Task<> setup = BleDeviceNotifications::_setupNotifications(this);
        co_await setup;
    } catch (...) {
        failure = std::current_exception();
    }
    // A superseded setup ends here, before any failure is recorded on the device.
    endIfSuperseded(!self || epoch != m_connectEpoch, failure, id);
    if (failure) {
        // As with connection errors, the fixed text always wins, so the recorded reason is
        // "Notification setup failed".
        _setLastConnectionFailure(_resolveConnectionFailureReason(failure, QStringLiteral("Notification setup failed")));
        std::rethrow_exception(failure);
    }
    // Stamped only on success; transitionToOffline clears it.
    m_protocolReadyAt = Clock::instance().now();
    _appendConnectionDiagnostic(QStringLiteral("protocolChannel ready at ")
                                + m_protocolReadyAt->toString(Qt::ISODateWithMs));
}

// ---- pairing ----

QCoro::Task<> BleDevice::sendPairingRequest()
{
    QPointer<BleDevice> self(this);
    const QString id = m_id;
    const quint64 epoch = m_connectEpoch;
    AppLog::print(QStringLiteral("🤝 开始配对..."));
    _appendConnectionDiagnostic(QStringLiteral("pairRequest start payload=01"));
    // State changes before the write, so pages see pairing while it is in flight.
    _updateState(BleDeviceState::pairing);

    std::exception_ptr failure;
    try {
        // One raw byte, not a frame; the completed write is the answer.
        QCoro::Task<> write = _sendCommand(QByteArray(1, '\x01'));
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    endIfSuperseded(!self || epoch != m_connectEpoch, failure, id);
    if (!failure) {
        _clearLastConnectionFailure();
        _appendConnectionDiagnostic(QStringLiteral("pairRequest write success attempt=1"));
        AppLog::print(QStringLiteral("✅ 配对成功（通过写入确认）"));
        co_return;
    }

    const QString error = describeError(failure);
    _appendConnectionDiagnostic(QStringLiteral("pairRequest write failed attempt=1 error=") + error);
    const QLatin1String insufficient("encryption is insufficient");
    // Insufficient encryption is detected in the described error, or, for adapter errors, in their
    // cause as well.
    bool encryption = error.toLower().contains(insufficient);
    QString detail = error;
    try {
        std::rethrow_exception(failure);
    } catch (const AdapterException& adapterError) {
        detail = adapterError.message();
        encryption = encryption || adapterError.cause().value_or(QString()).toLower().contains(insufficient);
    } catch (...) {
    }
    // Example: an adapter error whose cause mentions insufficient encryption gives "Pairing write
    // failed: encryption is insufficient", whatever its message says.
    const QString reason = encryption ? QStringLiteral("Pairing write failed: encryption is insufficient")
                                      : QStringLiteral("Pairing write failed: ") + detail;
    _setLastConnectionFailure(reason);
    AppLog::print(QStringLiteral("‼️ 配对失败: ") + reason);
    throw BluetoothException(reason, id);
}

// ---- authentication ----

QCoro::Task<bool> BleDevice::authenticateConnection()
{
    QPointer<BleDevice> self(this);
    const QString id = m_id;
    const quint64 epoch = m_connectEpoch;
    // Captured to tell afterwards whether the link was lost while the verdict was awaited.
    const quint64 losses = m_linkLosses;
    AppLog::print(QStringLiteral("[BleDevice] 🔐 开始鉴权..."));
    _appendConnectionDiagnostic(QStringLiteral("authentication start"));
    _updateState(BleDeviceState::authoring);

    // Without a transform the attempt fails before anything is sent.
    if (!LightAuthTransform::fromSettings()) {
        const QString reason = LightAuthTransform::problem();
        _appendConnectionDiagnostic(reason);
        _setLastConnectionFailure(reason);
        throw AuthException(QStringLiteral("鉴权失败"), id);
    }

    // A fresh seed from the system's cryptographic source for every attempt,
    // so that an answer recorded earlier is worth nothing.
    m_appSeed = QRandomGenerator::system()->bounded(4294967295u);
    // Stored on the device so that _handleAuthPacket can complete this attempt's wait.
    const PendingResult<bool> verdict;
    m_authCompleter = verdict;
    const std::vector<int> challenge = AuthPayloads::challenge(m_appSeed);
    // Masked form only; the seed itself is never logged.
    const QString hidden = loggablePayload(CommandType::auth, challenge);
    AppLog::print(QStringLiteral("[BleDevice] appSeed = ") + hidden);
    _appendConnectionDiagnostic(QStringLiteral("authentication challenge seed=") + hidden);

    std::optional<bool> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<> write = _sendPacket(BlePacket(CommandType::auth, challenge));
        co_await write;
        // The wait ends with an empty result on timeout.
        QCoro::Task<std::optional<bool>> waiting = waitFor(verdict, kAuthResponseWait, false);
        answer = co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared only if it is still this attempt's completer, so a newer attempt's wait is kept.
    if (self && m_authCompleter && *m_authCompleter == verdict)
        m_authCompleter.reset();
    if (failure)
        std::rethrow_exception(failure);
    // The device was destroyed during the exchange.
    if (!self)
        throw BluetoothException(kAttemptSuperseded, id);

    // Each ending is recorded for what it was: no answer, a link that went
    // away, or a light that said no.
    if (!answer) {
        AppLog::print(QStringLiteral("[BleDevice] 鉴权等待回包超时: ") + who(AppLog::clip(m_name), id));
        _appendConnectionDiagnostic(QStringLiteral("authentication response timeout"));
        _setLastConnectionFailure(QStringLiteral("Authentication response timeout"));
        throw AuthException(QStringLiteral("鉴权失败"), id);
    }
    if (m_linkLosses != losses || (*answer && m_state != BleDeviceState::authored)) {
        // The link dropped while the answer was awaited (going offline ends
        // the wait), or after the light said yes and before this step
        // resumed: the verdict is about a link that no longer exists.
        const QString reason = QStringLiteral("Device disconnected during authentication");
        AppLog::print(QStringLiteral("[BleDevice] Disconnected during authentication: ") + who(AppLog::clip(m_name), id));
        _appendConnectionDiagnostic(QStringLiteral("authentication ended by a disconnect"));
        _setLastConnectionFailure(reason);
        throw BluetoothException(reason, id);
    }
    // A yes from an attempt whose epoch has since changed falls through to the rejected path
    // below.
    if (*answer && epoch == m_connectEpoch) {
        _clearLastConnectionFailure();
        _appendConnectionDiagnostic(QStringLiteral("authentication success"));
        AppLog::print(QStringLiteral("✅ 鉴权成功"));
        co_return true;
    }
    _appendConnectionDiagnostic(QStringLiteral("authentication rejected"));
    _setLastConnectionFailure(QStringLiteral("Authentication rejected by device"));
    throw AuthException(QStringLiteral("鉴权失败"), id);
}

void BleDevice::_handleAuthPacket(const BlePacket& packet)
{
    // Payloads that do not parse as an answer are dropped without a log line or diagnostic.
    const std::optional<AuthPayloads::Answer> answer = AuthPayloads::parseAnswer(packet.payload());
    if (!answer)
        return;
    // Seeds and answers never reach a log line.
    const QString hidden = loggablePayload(CommandType::auth, packet.payload());
    AppLog::print(QStringLiteral("packet.value = ") + hidden);
    _appendConnectionDiagnostic(QStringLiteral("authPacket received payload=") + hidden);
    if (!isAuthenticationPending()) {
        // Only an answer to our own challenge of this attempt counts.
        AppLog::print(QStringLiteral("[BleDevice] 未在鉴权中，忽略鉴权回包: ") + who(AppLog::clip(m_name), m_id));
        _appendConnectionDiagnostic(QStringLiteral("authPacket ignored: no authentication pending"));
        return;
    }
    const PendingResult<bool> verdict = *m_authCompleter;
    const std::optional<LightAuthTransform> transform = LightAuthTransform::fromSettings();
    // The light must show that it knows the transform by returning it applied to this attempt's
    // seed; the reply is the transform applied to the light's own seed.
    if (transform && answer->claimedValue == transform->apply(m_appSeed)) {
        AppLog::print(QStringLiteral("密钥验证成功，允许访问"));
        // Not awaited: the packet handler returns while the reply is still being written.
        replyToAuthAnswer(verdict, transform->apply(answer->lightSeed));
        return;
    }
    AppLog::print(QStringLiteral("密钥验证失败，拒绝访问"));
    _appendConnectionDiagnostic(QStringLiteral("authPacket validation failed"));
    _setLastConnectionFailure(QStringLiteral("Authentication challenge validation failed"));
    // authenticateConnection wakes with false and fails as rejected.
    verdict.complete(false);
}

QCoro::Task<> BleDevice::replyToAuthAnswer(PendingResult<bool> verdict, quint32 reply)
{
    QPointer<BleDevice> self(this);
    const quint64 epoch = m_connectEpoch;
    const std::vector<int> payload = AuthPayloads::reply(reply);
    AppLog::print(QStringLiteral("[BleDevice] auth reply = ") + loggablePayload(CommandType::auth, payload));
    std::exception_ptr failure;
    try {
        QCoro::Task<> write = _sendPacket(BlePacket(CommandType::auth, payload));
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The wait may have ended, or the link gone, while the reply was written:
    // then this answer authorises nothing.
    if (verdict.isCompleted() || epoch != m_connectEpoch) {
        _appendConnectionDiagnostic(QStringLiteral("authPacket reply finished after the authentication ended"));
        co_return;
    }
    if (failure) {
        _appendConnectionDiagnostic(QStringLiteral("authPacket reply failed error=") + describeError(failure));
        _setLastConnectionFailure(QStringLiteral("Authentication reply write failed"));
        verdict.complete(false);
        co_return;
    }
    _clearLastConnectionFailure();
    _appendConnectionDiagnostic(QStringLiteral("authPacket validated"));
    // Set before the verdict completes, so authenticateConnection finds authored when it resumes
    // unless the link dropped in between.
    _updateState(BleDeviceState::authored);
    verdict.complete(true);
    AppLog::print(QStringLiteral("校验成功"));
}

// ---- going offline ----

void BleDevice::transitionToOffline(bool shouldReconnect)
{
    // Whatever the reason, the protocol channel is no longer ready.
    m_protocolReadyAt.reset();
    if (shouldReconnect && isAutoReconnectEnabled()) {
        // Logged only the first time, so repeated drops do not repeat the line.
        if (!m_needsReconnect) {
            storeNeedsReconnect(true);
            AppLog::print(QStringLiteral("[BleDevice] 设备离线，标记需要重连: ") + who(AppLog::clip(m_name), m_id));
        }
    } else {
        // A shutdown that should not reconnect, or auto-reconnect being off, also clears any
        // earlier reconnect mark.
        clearNeedsReconnect();
    }
    // The state changes only after the reconnect flag is settled, so observers of offline see the
    // final flag.
    _updateState(BleDeviceState::offline);
    AppLog::print(QStringLiteral("[BleDevice] transitionToOffline %1 shouldReconnect=%2 isAutoReconnectEnabled=%3")
            .arg(who(AppLog::clip(m_name), m_id), flag(shouldReconnect), flag(isAutoReconnectEnabled())));
}

void BleDevice::markAsOffline()
{
    // Every drop seen after connecting asks for reconnection.
    transitionToOffline(true);
}

QCoro::Task<> BleDevice::disconnectLight(bool shouldReconnect)
{
    QPointer<BleDevice> self(this);
    const QString id = m_id;
    // Whatever attempt is in flight ends here.
    ++m_connectEpoch;
    AppLog::print(QStringLiteral("[BleDevice] disconnect"));
    // The coordinator is told before any teardown work begins.
    DeviceConnectionCoordinator::instance().markDisconnecting(this);
    try {
        cancelConnectionSubscription();
        BleDeviceNotifications::cancelNotificationSubscription(this);
        // The power flag is cleared locally without writing to the light.
        setPowerOnOff(false);
        // Bounded to 2 s; a timeout is logged here and other errors fall to the outer catch, so
        // the disconnect always finishes.
        if (BleAdapter* adapter = m_adapter.data()) {
            try {
                QCoro::Task<> releasing =
                    withTimeout(adapter->disconnectDevice(id), kDisconnectWait, QStringLiteral("Disconnect timeout"));
                co_await releasing;
            } catch (const BleTimeoutException&) {
                AppLog::print(QStringLiteral("[BleDevice] Adapter disconnect timeout for ") + id);
            }
        }
    } catch (...) {
        AppLog::print(QStringLiteral("[BleDevice] disconnect 异常: ") + describeError(std::current_exception()));
    }
    // The device was destroyed while the link was being released.
    if (!self)
        co_return;
    // Runs even when the release failed or timed out, so the device always ends offline.
    clearCache();
    transitionToOffline(shouldReconnect);
}

} // namespace quorvel
