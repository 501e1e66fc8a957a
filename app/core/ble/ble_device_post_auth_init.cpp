/*
 * Brings a light's state into the app once it is connected and authorised. The sequence is: sync
 * the clock, ask for the current mode, send a batch of state queries chosen by that mode, then
 * probe the light's capabilities. schedulePostAuthInitialization starts at most one run at a time
 * and marks it with a token. readStateOnceAnswered keeps polling a light that left a write
 * unanswered and schedules the same initialisation once it replies. Each coroutine holds a
 * QPointer and returns after any await that outlived the light.
 */
#include "core/ble/ble_device.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble_protocol/ble_command.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// How long the current-mode reply is awaited before initialisation continues with the last known
// mode.
constexpr std::chrono::milliseconds kCurrentModeWait = 3s;
// Keeps the probe's queries apart on the link.
constexpr std::chrono::milliseconds kProbeSettle = 300ms;
constexpr std::chrono::milliseconds kProbeGap = 150ms;
// Between the questions to a light that left a write unanswered.
constexpr std::chrono::milliseconds kStateQueryRetryGap = 1s;

QString typeCode(CommandType type)
{
    // Four zero-padded hex digits; for example, 0x28 gives "0028".
    return QStringLiteral("%1").arg(CommandTypes::value(type), 4, 16, QLatin1Char('0'));
}

QString modeName(const std::optional<LightMode>& mode)
{
    return mode ? LightModes::name(*mode) : QStringLiteral("null");
}

BleDevice::InitializationCommand named(const char* className, std::shared_ptr<const BleCommand> command)
{
    return {QString::fromLatin1(className), std::move(command)};
}

BleDevice::InitializationCommand effectQuery()
{
    return named("EffectCommand", std::make_shared<EffectCommand>(EffectType::candle, 0, 0, false, BleXyColor{}, true));
}

BleDevice::InitializationCommand colorQuery()
{
    return named("ColorCommand", std::make_shared<ColorCommand>(std::vector<BleXyColor>{}, true));
}

BleDevice::InitializationCommand temperatureQuery()
{
    return named("ColorTemperatureCommand", std::make_shared<ColorTemperatureCommand>(std::nullopt, true));
}

// The probe's queries, in the order they go out.
std::vector<BleDevice::InitializationCommand> probeCommands()
{
    // Sent in this order, with kProbeGap after each write.
    return {
        named("GetProtocolVersionCommand", std::make_shared<GetProtocolVersionCommand>()),
        named("ReadCurrentPowerCommand", std::make_shared<ReadCurrentPowerCommand>()),
        named("ReadTotalLengthCommand", std::make_shared<ReadTotalLengthCommand>()),
        named("ColorTemperatureRangeCommand", std::make_shared<ColorTemperatureRangeCommand>()),
        named("DeviceMicrophoneCommand", std::make_shared<DeviceMicrophoneCommand>(true)),
        named("MusicModeColorCommand", std::make_shared<MusicModeColorCommand>()),
        named("GetRhythmSegmentCountCommand", std::make_shared<GetRhythmSegmentCountCommand>()),
    };
}

} // namespace

std::vector<BleDevice::InitializationCommand> BleDevice::_buildModeSpecificInitializationCommands(
    std::optional<LightMode> mode)
{
    // An unknown mode asks for effect, temperature and colour.
    if (!mode)
        return {effectQuery(), temperatureQuery(), colorQuery()};
    // Temperature, sleep and wakeup ask only for temperature. A preset scene asks for colour, then
    // temperature.
    switch (*mode) {
    case LightMode::temperature:
    case LightMode::sleep:
    case LightMode::wakeup:
        return {temperatureQuery()};
    case LightMode::color:
        return {colorQuery()};
    case LightMode::effect:
        return {effectQuery()};
    case LightMode::preScene:
        return {colorQuery(), temperatureQuery()};
    }
    // Reached for a value outside the listed cases, and treated like an unknown mode.
    return {effectQuery(), temperatureQuery(), colorQuery()};
}

void BleDevice::schedulePostAuthInitialization()
{
    // Both the authorised and the connected phase are required. Otherwise nothing starts and the
    // reason is recorded.
    if (m_accessPhase != BleAccessPhase::authorized || m_linkPhase != BleLinkPhase::connected) {
        _appendConnectionDiagnostic(QStringLiteral("postAuthInit skipped linkPhase=%1 accessPhase=%2")
                                        .arg(enumName(m_linkPhase), enumName(m_accessPhase)));
        return;
    }
    // m_postAuthInitTask stays set while a run is active, so a second request is refused.
    if (m_postAuthInitTask) {
        _appendConnectionDiagnostic(QStringLiteral("postAuthInit skipped existingTask=true"));
        return;
    }
    _appendConnectionDiagnostic(QStringLiteral("postAuthInit scheduled"));
    AppLog::print(QStringLiteral("[BleInit] start id=%1 name=%2 state=%3").arg(m_id, AppLog::clip(m_name), enumName(m_state)));
    // A fresh shared_ptr whose identity marks this run. The final comparison clears only this
    // run's mark.
    auto token = std::make_shared<const int>(0);
    m_postAuthInitTask = token;
    // Started but not awaited. Its outcome is handled inside the coroutine itself.
    runPostAuthInitialization(std::move(token));
}

QCoro::Task<> BleDevice::runPostAuthInitialization(std::shared_ptr<const int> token)
{
    QPointer<BleDevice> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> initialization = _sendDeviceInitializationPackets();
        // Failures are caught here so that the outcome is logged. They are not passed on.
        co_await initialization;
    } catch (...) {
        failure = std::current_exception();
    }
    // If the light was destroyed, none of its members are touched.
    if (!self)
        co_return;
    if (!failure) {
        _appendConnectionDiagnostic(QStringLiteral("postAuthInit completed"));
        AppLog::print(QStringLiteral("[BleInit] completed id=%1 name=%2").arg(m_id, AppLog::clip(m_name)));
        AppLog::print(QStringLiteral("[BleDevice] 设备初始化完成: %1 (%2)").arg(AppLog::clip(m_name), m_id));
    } else {
        const QString error = describeError(failure);
        _appendConnectionDiagnostic(QStringLiteral("postAuthInit failed error=") + error);
        AppLog::print(QStringLiteral("[BleDevice] 设备初始化失败: %1 (%2), 错误: %3").arg(AppLog::clip(m_name), m_id, error));
    }
    _appendConnectionDiagnostic(QStringLiteral("postAuthInit task cleared"));
    // A later initialisation may have replaced this one after the light went
    // offline and came back.
    if (m_postAuthInitTask == token)
        m_postAuthInitTask.reset();
}

void BleDevice::readStateOnceAnswered()
{
    // std::exchange sets the flag and returns its old value, so calls made while polling is
    // already active return at once. Mock lights never poll.
    if (m_isMock || std::exchange(m_readingStateOnceAnswered, true))
        return;
    AppLog::print(QStringLiteral("[BleDevice] %1 (%2) left a write unanswered; its state is read again once it answers")
                      .arg(AppLog::clip(m_name), m_id));
    runReadStateOnceAnswered();
}

QCoro::Task<> BleDevice::runReadStateOnceAnswered()
{
    QPointer<BleDevice> self(this);
    bool answered = false;
    // One small query at a time, each within the write time-out, until the
    // light answers or goes (its next link reads its state anyway).
    while (m_state == BleDeviceState::authored) {
        try {
            // A write that completes without throwing counts as an answer. Errors are swallowed
            // and retried after the gap.
            QCoro::Task<> asking = sendCommand(PowerCommand(false, true));
            co_await asking;
            answered = true;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (answered)
            break;
        QCoro::Task<> pause = delay(kStateQueryRetryGap);
        co_await pause;
        if (!self)
            co_return;
    }
    // Cleared after the loop so that a later unanswered write can start polling again.
    m_readingStateOnceAnswered = false;
    if (answered && m_state == BleDeviceState::authored) {
        AppLog::print(QStringLiteral("[BleDevice] %1 (%2) answers again: reading its state").arg(AppLog::clip(m_name), m_id));
        // Scheduling re-checks the phases and any running initialisation.
        schedulePostAuthInitialization();
    }
}

qint64 BleDevice::millisecondsSinceProtocolReady() const
{
    // -1 when the protocol-ready time was never set; otherwise the milliseconds elapsed since
    // then.
    if (!m_protocolReadyAt)
        return -1;
    return m_protocolReadyAt->msecsTo(Clock::instance().now());
}

QCoro::Task<> BleDevice::_sendDeviceInitializationPackets()
{
    QPointer<BleDevice> self(this);
    // Whole Unix seconds; for example, 12345678 ms gives 12345.
    const qint64 seconds = Clock::instance().now().toMSecsSinceEpoch() / 1000;
    _appendConnectionDiagnostic(
        QStringLiteral("initPackets start timestamp=%1 protocolReadyAt=%2")
            .arg(seconds)
            .arg(m_protocolReadyAt ? m_protocolReadyAt->toString(Qt::ISODateWithMs) : QStringLiteral("null")));
    QCoro::Task<> sync = sendCommand(SyncTimestampCommand(seconds));
    // A failed time sync throws out of this coroutine, so the mode query and everything after it
    // are skipped.
    co_await sync;
    if (!self)
        co_return;
    _appendConnectionDiagnostic(QStringLiteral("initPackets synced timestamp=%1").arg(seconds));

    QCoro::Task<std::optional<LightMode>> querying = _queryCurrentModeForInitialization();
    // The mode decides which colour queries are added below.
    const std::optional<LightMode> mode = co_await querying;
    if (!self)
        co_return;
    _appendConnectionDiagnostic(QStringLiteral("initPackets currentMode=") + modeName(mode));

    std::vector<InitializationCommand> queries;
    // Fixed order: power and brightness, the mode-specific queries, versions, serial, the Matter
    // codes, both gradual-time queries, power reaction, and boot version.
    queries.push_back(named("PowerCommand", std::make_shared<PowerCommand>(false, true)));
    queries.push_back(named("BrightnessCommand", std::make_shared<BrightnessCommand>(0.0, true)));
    for (InitializationCommand& query : _buildModeSpecificInitializationCommands(mode))
        queries.push_back(std::move(query));
    queries.push_back(named("DeviceVersionCommand", std::make_shared<DeviceVersionCommand>()));
    queries.push_back(named("ZigbeeSnCommand", std::make_shared<ZigbeeSnCommand>()));
    queries.push_back(named("MatterPairingCodeCommand", std::make_shared<MatterPairingCodeCommand>()));
    queries.push_back(named("MatterQrCodeCommand", std::make_shared<MatterQrCodeCommand>()));
    queries.push_back(named("LightGradualTimeCommand", std::make_shared<LightGradualTimeCommand>(false, 0, true)));
    queries.push_back(named("LightGradualTimeCommand", std::make_shared<LightGradualTimeCommand>(true, 0, true)));
    queries.push_back(named("PowerReactionCommand", std::make_shared<PowerReactionCommand>(PowerOnSettings{}, true)));
    queries.push_back(named("GetBootVerCommand", std::make_shared<GetBootVerCommand>()));

    // Back to back: each after the previous write completed, no wait for answers.
    for (const InitializationCommand& query : queries) {
        const BlePacket packet = query.command->toPacket();
        const QString code = typeCode(packet.commandType());
        _appendConnectionDiagnostic(QStringLiteral("initPackets sending command=%1 type=0x%2 valueLen=%3 "
                                                   "elapsedSinceReadyMs=%4")
                                        .arg(query.className, code)
                                        .arg(packet.payload().size())
                                        .arg(millisecondsSinceProtocolReady()));
        AppLog::print(QStringLiteral("[BleInit] state-send id=%1 name=%2 type=0x%3 command=%4 payload=%5")
                .arg(m_id, AppLog::clip(m_name), code, query.className, packet.loggable()));
        QCoro::Task<> write = sendCommand(*query.command);
        // A failed write throws, which stops the remaining queries and the probe.
        co_await write;
        if (!self)
            co_return;
        _appendConnectionDiagnostic(QStringLiteral("initPackets sent command=%1 type=0x%2").arg(query.className, code));
    }

    // The probe starts only after every query has been written.
    QCoro::Task<> probe = _probeDeviceCapabilitiesAfterConnection();
    co_await probe;
}

bool BleDevice::completeCurrentMode(std::optional<LightMode> mode)
{
    // False when no mode query is waiting, or when the completer does not accept the value.
    return m_currentModeCompleter && m_currentModeCompleter->complete(mode);
}

QCoro::Task<std::optional<LightMode>> BleDevice::_queryCurrentModeForInitialization()
{
    // A mock light returns its stored mode without any link traffic.
    if (m_isMock)
        co_return std::optional<LightMode>(m_lightMode); // a copy: g++ 12 moves out of a member named here
    QPointer<BleDevice> self(this);
    const PendingResult<std::optional<LightMode>> answer;
    // Stored so that completeCurrentMode, called from the reply side, can resolve this wait.
    m_currentModeCompleter = answer;
    _appendConnectionDiagnostic(QStringLiteral("initPackets queryCurrentMode start elapsedSinceReadyMs=%1")
                                    .arg(millisecondsSinceProtocolReady()));

    std::optional<LightMode> mode;
    std::exception_ptr failure;
    try {
        QCoro::Task<> write = sendCommand(CurrentModeCommand());
        co_await write;
        QCoro::Task<std::optional<std::optional<LightMode>>> waiting = waitFor(answer, kCurrentModeWait, m_lightMode);
        // The outer optional is empty on time-out. The inner one is the reported mode, which may
        // itself be empty.
        const std::optional<std::optional<LightMode>> reported = co_await waiting;
        if (!self)
            throw BluetoothException(QStringLiteral("Device released during initialisation"));
        if (reported) {
            mode = *reported;
        } else {
            AppLog::print(QStringLiteral("[BleDevice] 查询当前模式超时，按未知模式继续初始化: %1 (%2)").arg(AppLog::clip(m_name), m_id));
            _appendConnectionDiagnostic(QStringLiteral("initPackets queryCurrentMode timeout"));
            // On time-out the last known mode is used. If that is empty, the full set of colour
            // queries follows.
            mode = m_lightMode;
        }
        _appendConnectionDiagnostic(QStringLiteral("initPackets queryCurrentMode resolved mode=") + modeName(mode));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _appendConnectionDiagnostic(QStringLiteral("initPackets queryCurrentMode done"));
        // Cleared only if it is still this query's completer, since a newer query may have
        // replaced it.
        if (m_currentModeCompleter && *m_currentModeCompleter == answer)
            m_currentModeCompleter.reset();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return mode;
}

QCoro::Task<> BleDevice::_probeDeviceCapabilitiesAfterConnection()
{
    if (m_state != BleDeviceState::authored) {
        _appendConnectionDiagnostic(QStringLiteral("capabilityProbe skipped state=") + enumName(m_state));
        co_return;
    }
    if (m_isMock) {
        _appendConnectionDiagnostic(QStringLiteral("capabilityProbe skipped mockDevice=true"));
        co_return;
    }
    QPointer<BleDevice> self(this);
    // Cleared so that only answers on this connection decide availability.
    m_capabilities->resetConnectionProbeAvailability();
    _appendConnectionDiagnostic(QStringLiteral("capabilityProbe start settleMs=%1").arg(kProbeSettle.count()));
    AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] connection scan start id=%1 name=%2 settleMs=%3")
            .arg(m_id, AppLog::clip(m_name))
            .arg(kProbeSettle.count()));
    // A pause before the first probe query.
    QCoro::Task<> settle = delay(kProbeSettle);
    co_await settle;

    for (const InitializationCommand& query : probeCommands()) {
        if (!self)
            co_return;
        // The state is checked before each query, so a dropped link stops the probe partway.
        if (m_state != BleDeviceState::authored) {
            _appendConnectionDiagnostic(QStringLiteral("capabilityProbe stopped state=") + enumName(m_state));
            co_return;
        }
        const BlePacket packet = query.command->toPacket();
        const QString code = typeCode(packet.commandType());
        _appendConnectionDiagnostic(
            QStringLiteral("capabilityProbe sending command=%1 type=0x%2").arg(query.className, code));
        AppLog::print(QStringLiteral("[BleInit] capability-send id=%1 name=%2 type=0x%3 command=%4 payload=%5")
                .arg(m_id, AppLog::clip(m_name), code, query.className, packet.loggable()));
        AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] connection scan sending id=%1 name=%2 type=0x%3 command=%4")
                .arg(m_id, AppLog::clip(m_name), code, query.className));
        QCoro::Task<> write = sendCommand(*query.command);
        // A write failure is not caught here and ends the probe with that exception.
        co_await write;
        QCoro::Task<> gap = delay(kProbeGap);
        co_await gap;
    }
    if (!self)
        co_return;
    // Every query went out and had its gap on a link that held, and the
    // microphone query is still unanswered: older firmware stays silent, but
    // so does a light whose reply was lost or late. Only silence on separate
    // connections tells the light has no microphone of its own; an answer
    // arriving later still counts.
    if (m_state == BleDeviceState::authored
        && m_capabilities->deviceMicrophoneAvailability() == CapabilityAvailability::unknown) {
        // Returns the count unchanged when this link was already counted.
        const int silent = recordSilentMicrophoneProbe();
        AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 no answer id=%1 name=%2 silentProbes=%3")
                .arg(m_id, AppLog::clip(m_name))
                .arg(silent));
        // The microphone is marked unsupported, and persisted, only once enough separate
        // connections have stayed silent.
        if (silent >= kSilentMicrophoneProbes) {
            m_capabilities->markDeviceMicrophoneUnsupported();
            persistCapabilities();
        }
    }
    _appendConnectionDiagnostic(QStringLiteral("capabilityProbe completed"));
    AppLog::print(QStringLiteral("[MusicSync][CapabilityProbe] connection scan completed id=%1 name=%2").arg(m_id, AppLog::clip(m_name)));
}

} // namespace quorvel
