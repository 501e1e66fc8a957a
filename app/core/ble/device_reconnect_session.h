#pragma once

#include "core/ble/device_reconnect_session_state.h"
#include "core/ble/pending_result.h"

#include <QPointer>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace quorvel {

class BleDevice;

// One automatic reconnection of a known light: link, protocol channel,
// pairing request and authentication, bounded by 15 s, then the
// post-authentication set-up. A failed or timed-out attempt is cancelled,
// disconnected with reconnection requested, and reported as false.
class DeviceReconnectSession : public std::enable_shared_from_this<DeviceReconnectSession> {
public:
    using StateListener = std::function<void(const DeviceReconnectSessionState&)>;

    static constexpr std::chrono::milliseconds kAttemptLimit{15'000};
    static const QString kTimeoutReason;

    // Sessions are shared: a stage still finishing after a time-out keeps
    // its session alive.
    static std::shared_ptr<DeviceReconnectSession> create(BleDevice* device, StateListener listener);

    // True when the light is authorised; never throws for a failed stage.
    QCoro::Task<bool> run();
    const DeviceReconnectSessionState& state() const { return m_state; }

private:
    DeviceReconnectSession(BleDevice* device, StateListener listener);

    struct Attempt {
        PendingResult<bool> finished;
        bool authorised = false;
        std::exception_ptr error;
    };
    QCoro::Task<> runAttempt(std::shared_ptr<Attempt> attempt);
    QCoro::Task<bool> _runAttempt();
    QCoro::Task<bool> _finishFailure(QString reason);
    void setPhase(DeviceReconnectSessionPhase phase, std::optional<QString> reason = std::nullopt,
                  bool clearReason = false);
    // Throws once the attempt was abandoned: nothing after a time-out may act.
    void ensureActive() const;
    // Throws when the light went offline since `losses` was read.
    void ensureLinked(quint64 losses) const;

    QPointer<BleDevice> m_device;
    StateListener m_listener;
    DeviceReconnectSessionState m_state;
    bool m_abandoned = false;
};

} // namespace quorvel
