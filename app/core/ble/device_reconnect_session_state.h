#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace quorvel {

class BleDevice;

// Where one automatic reconnection of a light stands.
enum class DeviceReconnectSessionPhase {
    idle,
    preparing,
    physicalConnecting,
    protocolSettingUp,
    pairingCommand,
    authenticating,
    ready,
    cleanup,
    failure,
};

QString toString(DeviceReconnectSessionPhase phase);

struct DeviceReconnectSessionState {
    BleDevice* device = nullptr;
    DeviceReconnectSessionPhase phase = DeviceReconnectSessionPhase::idle;
    std::optional<QString> failureReason;

    static DeviceReconnectSessionState idle(BleDevice* device) { return {device, DeviceReconnectSessionPhase::idle, {}}; }

    // A new state with the phase; the reason is replaced when given and
    // dropped when `clearReason` is set.
    DeviceReconnectSessionState copyWith(DeviceReconnectSessionPhase newPhase,
                                         std::optional<QString> reason = std::nullopt, bool clearReason = false) const
    {
        DeviceReconnectSessionState next = *this;
        next.phase = newPhase;
        if (clearReason)
            next.failureReason.reset();
        else if (reason)
            next.failureReason = std::move(reason);
        return next;
    }

    friend bool operator==(const DeviceReconnectSessionState&, const DeviceReconnectSessionState&) = default;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::DeviceReconnectSessionState)
