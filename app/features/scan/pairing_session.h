#pragma once

#include "core/ble/ble_device.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace quorvel {

// Where the pairing of one new light stands, in the order it passes them.
enum class PairingSessionPhase {
    idle,
    preparing,
    physicalConnecting,
    protocolSettingUp,
    pairingCommand,
    authenticating,
    persisting,
    success,
    failure,
    cleanup,
};

// The stage a pairing failed in.
enum class PairingFailureStage { physicalConnection, protocolSetup, pairCommand, authentication, cleanup, unknown };

QString toString(PairingSessionPhase phase);
QString toString(PairingFailureStage stage);
// Every phase but idle, success and failure (clean-up still runs).
bool isActive(PairingSessionPhase phase);

struct PairingResult {
    bool success = false;
    QPointer<BleDevice> device;
    std::optional<PairingFailureStage> failureStage; // absent on success
    std::optional<QString> message;                  // absent on success

    static PairingResult makeSuccess(BleDevice* device) { return {true, device, std::nullopt, std::nullopt}; }
    static PairingResult makeFailure(BleDevice* device, PairingFailureStage stage, QString message)
    {
        return {false, device, stage, std::move(message)};
    }
};

// What a phase change replaces besides the phase; see copyWith.
struct PairingStateChanges {
    std::optional<int> attempt;
    bool clearFailure = false;
    bool clearResult = false;
    std::optional<PairingFailureStage> failureStage;
    std::optional<QString> reason;
    std::optional<PairingResult> result;
};

struct PairingSessionState {
    QPointer<BleDevice> device;
    PairingSessionPhase phase = PairingSessionPhase::idle;
    int attempt = 0; // 0 when not counting
    std::optional<PairingResult> result;
    std::optional<PairingFailureStage> failureStage;
    std::optional<QString> reason;

    static PairingSessionState idle(BleDevice* device) { return {device, PairingSessionPhase::idle, 0, {}, {}, {}}; }

    using Changes = PairingStateChanges;
    // The next state: the phase replaced, the rest replaced when given, the
    // result dropped with clearResult, the stage and reason with clearFailure.
    PairingSessionState copyWith(PairingSessionPhase newPhase, const Changes& changes = {}) const;

    bool isActive() const { return quorvel::isActive(phase); }
};

// Drives one new light through the link, the protocol channel, the pairing
// request and the authentication, publishing every change of phase. A stage
// failure never escapes run(): it becomes a failure result naming the stage
// and the light's own reason, after the light has been disconnected.
class PairingSession : public QObject {
    Q_OBJECT
public:
    using PhaseCallback = std::function<void(const PairingSessionState&)>;

    static constexpr int kPhysicalAttempts = 3;
    // The wait before each link attempt.
    static constexpr std::chrono::milliseconds kPhysicalRetryDelays[kPhysicalAttempts]{
        std::chrono::milliseconds(0), std::chrono::milliseconds(300), std::chrono::milliseconds(1000)};

    PairingSession(BleDevice* device, PhaseCallback onPhaseChanged, QObject* parent = nullptr);

    const PairingSessionState& state() const { return m_state; }
    QCoro::Task<PairingResult> run();

    void setPhase(PairingSessionPhase phase, const PairingSessionState::Changes& changes = {});

    // The light's own failure text (trimmed) when it has one, else the error's.
    static QString _resolveFailureReason(BleDevice* device, const std::exception_ptr& error);
    // Whether a failed link attempt is worth another try.
    static bool isRetryablePhysicalFailure(const QString& reason);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<std::optional<PairingResult>> _runPhysicalConnectionStage();
    QCoro::Task<PairingResult> _buildFailure(PairingFailureStage stage, std::exception_ptr error);
    void _logPhaseTransition(const PairingSessionState& state) const;
    QString deviceLabel() const;

    QPointer<BleDevice> m_device;
    PhaseCallback m_onPhaseChanged;
    PairingSessionState m_state;
};

} // namespace quorvel
