/*
 * Runs the pairing of one light as a coroutine. run first makes up to three link attempts with
 * growing waits, then opens the protocol channel, sends the pairing request and authenticates, in
 * fixed order. Every step goes through setPhase, which derives the next state with copyWith and
 * hands it to the callback, the stateChanged signal and the log. The light is held through a
 * QPointer and read afresh after each suspension, so if it is deleted mid-run the run ends with a
 * failure result. Stage failures go through _buildFailure, which disconnects a light that still
 * exists and publishes the failure phase.
 */
#include "features/scan/pairing_session.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <stdexcept>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[PairingSession] ") + line);
}

// Rethrows the stored exception only to catch it by type. A std::exception is described by
// describeError, anything else gets a fixed text, and a null pointer gives an empty QString.
QString errorText(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

constexpr const char* kDeviceGone = "The light was closed while it was paired";

// Each wrapper puts one BleDevice call into the plain function-pointer shape that the stage table
// in run needs, so the three stages can share one loop.
QCoro::Task<> openProtocolChannel(BleDevice& device)
{
    auto opening = device.setupProtocolChannel();
    co_await opening;
}

QCoro::Task<> requestPairing(BleDevice& device)
{
    auto requesting = device.sendPairingRequest();
    co_await requesting;
}

QCoro::Task<> authenticate(BleDevice& device)
{
    auto authenticating = device.authenticateConnection();
    co_await authenticating;
}

} // namespace

QString toString(PairingSessionPhase phase)
{
    switch (phase) {
    case PairingSessionPhase::idle: return QStringLiteral("idle");
    case PairingSessionPhase::preparing: return QStringLiteral("preparing");
    case PairingSessionPhase::physicalConnecting: return QStringLiteral("physicalConnecting");
    case PairingSessionPhase::protocolSettingUp: return QStringLiteral("protocolSettingUp");
    case PairingSessionPhase::pairingCommand: return QStringLiteral("pairingCommand");
    case PairingSessionPhase::authenticating: return QStringLiteral("authenticating");
    case PairingSessionPhase::persisting: return QStringLiteral("persisting");
    case PairingSessionPhase::success: return QStringLiteral("success");
    case PairingSessionPhase::failure: return QStringLiteral("failure");
    case PairingSessionPhase::cleanup: return QStringLiteral("cleanup");
    }
    // Reached only for a value outside the enumerators, such as an integer cast to the enum; its
    // number is printed instead.
    return QString::number(int(phase));
}

QString toString(PairingFailureStage stage)
{
    switch (stage) {
    case PairingFailureStage::physicalConnection: return QStringLiteral("physicalConnection");
    case PairingFailureStage::protocolSetup: return QStringLiteral("protocolSetup");
    case PairingFailureStage::pairCommand: return QStringLiteral("pairCommand");
    case PairingFailureStage::authentication: return QStringLiteral("authentication");
    case PairingFailureStage::cleanup: return QStringLiteral("cleanup");
    case PairingFailureStage::unknown: return QStringLiteral("unknown");
    }
    return QString::number(int(stage));
}

bool isActive(PairingSessionPhase phase)
{
    return phase != PairingSessionPhase::idle && phase != PairingSessionPhase::success
        && phase != PairingSessionPhase::failure;
}

// Starts from a full copy, so any field the changes leave unset keeps its old value. A clear flag
// wins over a value given in the same change: clearResult together with a result still leaves the
// result empty.
PairingSessionState PairingSessionState::copyWith(PairingSessionPhase newPhase, const Changes& changes) const
{
    PairingSessionState next = *this;
    next.phase = newPhase;
    if (changes.attempt)
        next.attempt = *changes.attempt;
    if (changes.clearResult)
        next.result.reset();
    else if (changes.result)
        next.result = changes.result;
    // Stage and reason are dropped together, so a phase entered with clearFailure shows no failure
    // left over from an earlier phase.
    if (changes.clearFailure) {
        next.failureStage.reset();
        next.reason.reset();
    } else {
        if (changes.failureStage)
            next.failureStage = changes.failureStage;
        if (changes.reason)
            next.reason = changes.reason;
    }
    return next;
}

// ---- PairingSession ----

PairingSession::PairingSession(BleDevice* device, PhaseCallback onPhaseChanged, QObject* parent)
    : QObject(parent), m_device(device), m_onPhaseChanged(std::move(onPhaseChanged)),
      m_state(PairingSessionState::idle(device))
{
}

QString PairingSession::deviceLabel() const
{
    return m_device ? m_device->name() + QStringLiteral(" (") + m_device->id() + QLatin1Char(')') : QStringLiteral("?");
}

void PairingSession::setPhase(PairingSessionPhase phase, const PairingSessionState::Changes& changes)
{
    // The state is replaced before anyone is told, so the callback, the signal's listeners and the
    // log line all read the new state. The callback runs before the signal.
    m_state = m_state.copyWith(phase, changes);
    if (m_onPhaseChanged)
        m_onPhaseChanged(m_state);
    Q_EMIT stateChanged();
    _logPhaseTransition(m_state);
}

void PairingSession::_logPhaseTransition(const PairingSessionState& state) const
{
    QString line = QStringLiteral("phase=") + toString(state.phase) + QStringLiteral(", device=") + deviceLabel()
                 + QStringLiteral(", attempt=") + QString::number(state.attempt);
    if (state.failureStage)
        line += QStringLiteral(", failureStage=") + toString(*state.failureStage);
    if (state.reason && !state.reason->isEmpty())
        line += QStringLiteral(", reason=") + *state.reason;
    log(line);
}

// The light's own recorded reason wins when it is non-empty after trimming. A reason made only of
// whitespace falls through to the exception's text.
QString PairingSession::_resolveFailureReason(BleDevice* device, const std::exception_ptr& error)
{
    if (device && device->lastConnectionFailureReason()) {
        const QString own = device->lastConnectionFailureReason()->trimmed();
        if (!own.isEmpty())
            return own;
    }
    return errorText(error);
}

bool PairingSession::isRetryablePhysicalFailure(const QString& reason)
{
    static const char* const kRetryable[] = {
        "timeout while waiting for connected state",
        "device disconnected during connection",
        "connection timeout",
        "connection failed",
    };
    // Matching is a case-insensitive substring test. For example, "Connection Timeout after 10s"
    // is retryable because its lower-case form contains "connection timeout"; any other text, an
    // empty one included, is not.
    const QString lower = reason.toLower();
    for (const char* phrase : kRetryable) {
        if (lower.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

QCoro::Task<PairingResult> PairingSession::run()
{
    // Resets the attempt to 1 and wipes any result and failure left by an earlier run of this
    // session.
    setPhase(PairingSessionPhase::physicalConnecting, {.attempt = 1, .clearFailure = true, .clearResult = true});

    auto linking = _runPhysicalConnectionStage();
    // An engaged optional means the link stage failed and has already published its failure phase;
    // nullopt means the light is connected.
    std::optional<PairingResult> physicalFailure = co_await linking;
    if (physicalFailure)
        co_return *physicalFailure;

    struct Stage {
        PairingSessionPhase phase;
        PairingFailureStage failureStage;
        const char* logText;
        QCoro::Task<> (*start)(BleDevice& device);
    };
    // The post-link stages run in this order, each pairing the phase it shows with the failure
    // stage it reports. The first stage to throw ends the run.
    static const Stage kStages[] = {
        {PairingSessionPhase::protocolSettingUp, PairingFailureStage::protocolSetup, "建立协议通道: ", &openProtocolChannel},
        {PairingSessionPhase::pairingCommand, PairingFailureStage::pairCommand, "发送配对命令: ", &requestPairing},
        {PairingSessionPhase::authenticating, PairingFailureStage::authentication, "执行鉴权: ", &authenticate},
    };
    for (const Stage& stage : kStages) {
        // Read again on every pass because the previous co_await may have let the light be
        // deleted. With no light there is nothing to disconnect, so the failure is returned
        // without a cleanup phase.
        BleDevice* device = m_device.data();
        if (!device)
            co_return PairingResult::makeFailure(nullptr, stage.failureStage, QString::fromLatin1(kDeviceGone));
        setPhase(stage.phase, {.clearFailure = true});
        log(QString::fromUtf8(stage.logText) + deviceLabel());
        std::exception_ptr error;
        // co_await is not allowed inside a catch handler, so the error is only stored here and
        // handled after the try block.
        try {
            auto running = stage.start(*device);
            co_await running;
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            auto failing = _buildFailure(stage.failureStage, error);
            PairingResult failure = co_await failing;
            co_return failure;
        }
    }

    BleDevice* device = m_device.data();
    // The light can vanish during the last stage. The failure then names stage unknown, because no
    // stage reported an error.
    if (!device)
        co_return PairingResult::makeFailure(nullptr, PairingFailureStage::unknown, QString::fromLatin1(kDeviceGone));
    // The post-authentication work is only scheduled, not awaited, before the success result is
    // returned.
    device->schedulePostAuthInitialization();
    co_return PairingResult::makeSuccess(device);
}

// Returns nullopt as soon as one attempt connects; otherwise it returns the failure result after
// at most kPhysicalAttempts tries.
QCoro::Task<std::optional<PairingResult>> PairingSession::_runPhysicalConnectionStage()
{
    std::exception_ptr lastError;
    std::optional<QString> lastReason;
    for (int attempt = 1; attempt <= kPhysicalAttempts; ++attempt) {
        BleDevice* device = m_device.data();
        if (!device)
            break;
        // Attempt 1 starts at once, attempt 2 after 300 ms and attempt 3 after 1000 ms.
        const std::chrono::milliseconds wait = kPhysicalRetryDelays[attempt - 1];
        const QString ofAttempts = QStringLiteral(" attempt %1/%2").arg(attempt).arg(kPhysicalAttempts);
        if (wait.count() > 0) {
            log(QStringLiteral("物理连接重试等待 %1ms: ").arg(wait.count()) + deviceLabel() + ofAttempts);
            auto waiting = delay(wait);
            co_await waiting;
            log(QStringLiteral("物理连接重试等待结束: ") + deviceLabel() + ofAttempts);
            // The light may be deleted during the wait, so the pointer is read again before it is
            // used.
            device = m_device.data();
            if (!device)
                break;
        }
        // No clear flag is passed, so a retry keeps showing the previous attempt's reason until a
        // new one replaces it.
        setPhase(PairingSessionPhase::physicalConnecting, {.attempt = attempt});
        log(QStringLiteral("建立物理连接: ") + deviceLabel() + ofAttempts);

        std::exception_ptr error;
        try {
            auto connecting = device->establishPhysicalConnection();
            co_await connecting;
        } catch (...) {
            error = std::current_exception();
        }
        if (!error)
            co_return std::nullopt;

        device = m_device.data(); // the attempt may have outlived the light
        const QString reason = _resolveFailureReason(device, error);
        // Another try follows only on attempt 1 or 2 with a retryable reason. For example,
        // "connection failed" on attempt 3 gives willRetry false and ends the loop.
        const bool willRetry = attempt < kPhysicalAttempts && isRetryablePhysicalFailure(reason);
        log(QStringLiteral("物理连接失败: ") + deviceLabel() + QStringLiteral(",") + ofAttempts
            + QStringLiteral(", reason=") + reason + QStringLiteral(", willRetry=")
            + (willRetry ? QStringLiteral("true") : QStringLiteral("false")));
        lastError = error;
        lastReason = reason;
        // Leaving the loop with lastError set hands the failure to _buildFailure below, which
        // disconnects the light if it still exists.
        if (!willRetry || !device)
            break;

        // Between attempts the link is released so that the next one starts clean.
        setPhase(PairingSessionPhase::cleanup, {.attempt = attempt, .reason = reason});
        std::exception_ptr cleanupError;
        try {
            auto releasing = device->disconnectLight();
            co_await releasing;
        } catch (...) {
            cleanupError = std::current_exception();
        }
        // A failed release ends the stage at once with a cleanup failure, and no later attempt
        // runs. Its message joins both texts, as in "connection timeout; cleanup failed: "
        // followed by the release error.
        if (cleanupError) {
            const QString message = reason + QStringLiteral("; cleanup failed: ")
                                  + _resolveFailureReason(m_device.data(), cleanupError);
            PairingResult result = PairingResult::makeFailure(m_device.data(), PairingFailureStage::cleanup, message);
            setPhase(PairingSessionPhase::failure, {.attempt = attempt,
                                                    .failureStage = PairingFailureStage::cleanup,
                                                    .reason = message,
                                                    .result = result});
            co_return result;
        }
    }
    // lastError is null only if the light vanished before any attempt failed. A runtime_error is
    // then made so that _buildFailure always has an exception to describe; since no reason was
    // recorded either, it carries the fixed unknown-failure text.
    if (!lastError) {
        lastError = std::make_exception_ptr(
            std::runtime_error((lastReason ? *lastReason : QStringLiteral("Unknown physical connection failure"))
                                   .toStdString()));
    }
    auto failing = _buildFailure(PairingFailureStage::physicalConnection, lastError);
    PairingResult failure = co_await failing;
    co_return failure;
}

// Publishes cleanup with the stage and reason, logs the light's diagnostics trace joined by " | ",
// disconnects the light, and then publishes failure with the same result it returns.
QCoro::Task<PairingResult> PairingSession::_buildFailure(PairingFailureStage stage, std::exception_ptr error)
{
    BleDevice* device = m_device.data();
    const QString reason = _resolveFailureReason(device, error);
    setPhase(PairingSessionPhase::cleanup, {.failureStage = stage, .reason = reason});
    log(QStringLiteral("首次配对失败: ") + deviceLabel() + QStringLiteral(", stage=") + toString(stage)
        + QStringLiteral(", reason=") + reason);
    log(QStringLiteral("诊断轨迹: ")
        + (device ? device->connectionDiagnostics().join(QStringLiteral(" | ")) : QString()));

    std::exception_ptr cleanupError;
    // Without a light the disconnect is skipped, and the plain stage failure is returned.
    if (device) {
        try {
            auto releasing = device->disconnectLight();
            co_await releasing;
        } catch (...) {
            cleanupError = std::current_exception();
        }
    }
    if (!cleanupError) {
        // The device pointer is read afresh, so the result holds null if the light was deleted
        // during the disconnect.
        PairingResult result = PairingResult::makeFailure(m_device.data(), stage, reason);
        setPhase(PairingSessionPhase::failure, {.failureStage = stage, .reason = reason, .result = result});
        co_return result;
    }
    // A failed disconnect replaces the stage with cleanup and joins both reasons into the message,
    // so the original stage appears only in the earlier log line.
    const QString message =
        reason + QStringLiteral("; cleanup failed: ") + _resolveFailureReason(m_device.data(), cleanupError);
    PairingResult result = PairingResult::makeFailure(m_device.data(), PairingFailureStage::cleanup, message);
    setPhase(PairingSessionPhase::failure,
             {.failureStage = PairingFailureStage::cleanup, .reason = message, .result = result});
    co_return result;
}

} // namespace quorvel

#include "moc_pairing_session.cpp"
