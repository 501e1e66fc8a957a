/*
 * Holds one light's state for the screens. Most setters go through assign, which stores a value
 * and emits its signal only when it changes. The write-through setters (brightness, temperature,
 * colours) also hand the value to the ThrottleManager under a fixed key and call _checkPowerOn,
 * while the store variants only record values. Display colours come from one source function
 * shared by every light and are recomputed when a watched signal fires. Connection diagnostics are
 * a bounded list of raw wall-clock times and messages, formatted only when they are read.
 */
#include "core/ble/ble_device.h"

#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QImageReader>
#include <QRandomGenerator>

namespace quorvel {
namespace {

// Shared by every BleDevice; while it is an empty function, lights get no display colours.
BleDevice::DisplayColorSource& displayColorSource()
{
    static BleDevice::DisplayColorSource source;
    return source;
}

// Signal is a pointer to a BleDevice signal, emitted on owner. T needs operator==, and an equal
// value is neither stored nor signalled.
template <typename T, typename Signal>
void assign(BleDevice* owner, T& field, T value, Signal signal)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(owner->*signal)();
}

} // namespace

const QString BleDevice::kIconAssetRoot = QStringLiteral(":/assets/images/");
const QString BleDevice::kBrightnessKey = QStringLiteral("brightness");
const QString BleDevice::kXyYColorsKey = QStringLiteral("xyYColors");
const QString BleDevice::kTemperatureKey = QStringLiteral("temperature");
const QString BleDevice::kEffectDataKey = QStringLiteral("effectData");

BleDevice::BleDevice(int deviceIcon, QString id, QString name, QObject* parent)
    : QObject(parent),
      m_id(std::move(id)),
      m_name(std::move(name)),
      m_deviceIcon(deviceIcon),
      m_isMock(isMockId(m_id)),
      m_throttleManager(new ThrottleManager(this)),
      m_capabilities(new DeviceCapabilities(this)),
      // Uniform below 4294967295, from the system's cryptographic source.
      m_appSeed(QRandomGenerator::system()->bounded(4294967295u)),
      m_powerStats(new DevicePowerStats(this)),
      m_lightStripLength(new DeviceLightStripLength(this))
{
    AppLog::print(QStringLiteral("[BleDevice] BleDevice() name = %1 id = %2").arg(AppLog::clip(m_name), m_id));
    // A quit may come within a run's second; the light object outlives the log.
    m_heldFrameLines = AppLog::addHolder([this] { flushFrameLines(); });
    // The icon and the throttle writers are set up before the first display-colour computation. A
    // mock light completes its connection last, after the watchers are connected, so its state
    // change refreshes the colours.
    loadIcon();
    _initThrottleManager();
    startDisplayColorWatchers();
    if (m_isMock)
        completeMockConnection();
}

BleDevice::~BleDevice()
{
    // Unregistered from the log before the final flush below.
    AppLog::removeHolder(m_heldFrameLines);
    // Frames counted but not yet written still belong in the log.
    flushFrameLines();
}

void BleDevice::loadIcon()
{
    // A few kilobytes from the compiled-in resources: decoded here rather than
    // on a pool thread that nothing owns and that could outlive the light, or
    // the application, while it loads image plug-ins.
    const QString path = kIconAssetRoot + QString::number(m_deviceIcon) + QStringLiteral(".png");
    QImageReader reader(path);
    m_iconImage = reader.read(); // the first frame; null for a missing or broken asset
}

void BleDevice::setName(const QString& name)
{
    assign(this, m_name, name, &BleDevice::nameChanged);
}

void BleDevice::setSceneViewModel(SceneViewModel* scene)
{
    assign(this, m_sceneViewModel, scene, &BleDevice::sceneViewModelChanged);
    // Runs even when assign found the same scene.
    followScenePlayback();
}

void BleDevice::setLightMode(std::optional<LightMode> mode)
{
    assign(this, m_lightMode, mode, &BleDevice::lightModeChanged);
}

QVariant BleDevice::lightModeValue() const
{
    // A null QVariant while the mode is unknown, otherwise the enum as an int.
    return m_lightMode ? QVariant(int(*m_lightMode)) : QVariant();
}

void BleDevice::setBrightness(double brightness)
{
    AppLog::print(QStringLiteral("[BleDevice] set brightness %1").arg(brightness));
    // The log line above runs for every call, but an equal value goes no further.
    if (brightness == m_brightness)
        return;
    storeBrightness(brightness);
    // Counts only values that reach the throttle; storeBrightness does not count.
    ++m_brightnessHandedIn;
    m_throttleManager->setValue(kBrightnessKey, brightness);
    _checkPowerOn();
}

void BleDevice::storeBrightness(double brightness)
{
    assign(this, m_brightness, brightness, &BleDevice::brightnessChanged);
}

void BleDevice::setTemperature(std::optional<int> kelvin)
{
    // Compared before clamping. E.g. with a range of 2700..6500 and 6500 stored, a request of 9000
    // passes here and is clamped to 6500. assign then sees no change and emits nothing, yet the
    // throttle is still handed 6500.
    if (kelvin == m_temperature)
        return;
    if (kelvin)
        kelvin = std::clamp(*kelvin, minTemperature(), maxTemperature());
    storeTemperature(kelvin);
    // An empty std::any stands for no temperature.
    m_throttleManager->setValue(kTemperatureKey, kelvin ? std::any(*kelvin) : std::any());
    _checkPowerOn();
}

void BleDevice::storeTemperature(std::optional<int> kelvin)
{
    assign(this, m_temperature, kelvin, &BleDevice::temperatureChanged);
}

void BleDevice::updateTemperatureRange(int min, int max)
{
    // E.g. a min of 0, or 6500..2700, is dropped without a log line. A range equal to the current
    // one is still logged but not signalled.
    if (min <= 0 || max < min)
        return;
    const bool changed = m_minTemperatureValue != min || m_maxTemperatureValue != max;
    m_minTemperatureValue = min;
    m_maxTemperatureValue = max;
    AppLog::print(QStringLiteral("[BleDevice] 色温范围已更新为: %1 K - %2 K").arg(min).arg(max));
    if (changed)
        Q_EMIT temperatureRangeChanged();
}

void BleDevice::setXyYColors(std::optional<QList<XYYColor>> colors)
{
    storeXyYColors(colors);
    if (!colors)
        return;
    // storeXyYColors received its own copy, so the list can be moved into the throttle here.
    m_throttleManager->setValue(kXyYColorsKey, std::move(*colors));
    _checkPowerOn();
}

void BleDevice::storeXyYColors(std::optional<QList<XYYColor>> colors)
{
    // Any new list drops the reported xy, so xyYColorsAsReported returns the stored colours until
    // storeReportedXyYColors pairs them again.
    m_reportedXy.clear();
    // Colours have no value equality: every new list is a change.
    m_xyYColors = std::move(colors);
    Q_EMIT xyYColorsChanged();
}

void BleDevice::storeReportedXyYColors(QList<XYYColor> colors, std::vector<BleXyColor> reported)
{
    storeXyYColors(std::move(colors));
    // Kept only when the lists pair one to one; e.g. 5 colours with 3 reported points keep none.
    if (m_xyYColors && std::size_t(m_xyYColors->size()) == reported.size())
        m_reportedXy = std::move(reported);
}

std::optional<QList<XYYColor>> BleDevice::xyYColorsAsReported() const
{
    // With no pairing, the stored list (or nullopt) is returned as it is.
    if (!m_xyYColors || m_reportedXy.empty())
        return m_xyYColors;
    QList<XYYColor> colors;
    colors.reserve(m_xyYColors->size());
    for (qsizetype i = 0; i < m_xyYColors->size(); ++i) {
        const XYYColor& stored = (*m_xyYColors)[i];
        const BleXyColor& reported = m_reportedXy[std::size_t(i)];
        // Drawn as before: only what goes back to the light changes.
        colors.append(XYYColor::fromComponents({reported.x, reported.y}, stored.normalizedPosition(), stored.rgbColor()));
    }
    return colors;
}

void BleDevice::setEffectData(std::optional<EffectData> effect)
{
    // No equality check: every call emits.
    m_effectData = std::move(effect);
    Q_EMIT effectDataChanged();
}

void BleDevice::setEffectSpeed(int speed)
{
    assign(this, m_effectSpeed, speed, &BleDevice::effectSpeedChanged);
}

void BleDevice::setEffectPlayState(int state)
{
    assign(this, m_effectPlayState, state, &BleDevice::effectPlayStateChanged);
}

void BleDevice::storeDevicePlaying(bool playing)
{
    assign(this, m_devicePlaying, playing, &BleDevice::devicePlayingChanged);
    // Called even when assign found no change.
    refreshPlayback();
}

void BleDevice::storeDevicePlaySpeed(int speed)
{
    assign(this, m_devicePlaySpeed, speed, &BleDevice::devicePlaySpeedChanged);
    refreshPlayback();
}

void BleDevice::setPowerOnOff(bool on)
{
    assign(this, m_powerOnOff, on, &BleDevice::powerOnOffChanged);
}

void BleDevice::setTurnOnFadeTime(int seconds)
{
    assign(this, m_turnOnFadeTime, seconds, &BleDevice::fadeTimesChanged);
}

void BleDevice::setTurnOffFadeTime(int seconds)
{
    assign(this, m_turnOffFadeTime, seconds, &BleDevice::fadeTimesChanged);
}

void BleDevice::setSwitchType(std::optional<SwitchType> type)
{
    assign(this, m_switchType, type, &BleDevice::switchTypeChanged);
}

void BleDevice::setTimerWakeSleepSlots(const QMap<int, ProgramScheduleData>& slotMap)
{
    m_timerWakeSleepSlots = slotMap;
    Q_EMIT timerWakeSleepSlotsChanged();
}

void BleDevice::setDisplayColorSource(DisplayColorSource source)
{
    // A light already built keeps its colours until one of its watched signals fires.
    displayColorSource() = std::move(source);
}

void BleDevice::startDisplayColorWatchers()
{
    const auto refresh = [this] { refreshDisplayColors(); };
    // Each connection has this object as its context, so it is dropped when the light is
    // destroyed.
    m_displayColorWorkers = {
        connect(this, &BleDevice::lightModeChanged, this, refresh),
        connect(this, &BleDevice::sceneViewModelChanged, this, refresh),
        connect(this, &BleDevice::xyYColorsChanged, this, refresh),
        connect(this, &BleDevice::temperatureChanged, this, refresh),
        connect(this, &BleDevice::effectDataChanged, this, refresh),
        connect(this, &BleDevice::powerOnOffChanged, this, refresh),
        connect(this, &BleDevice::stateChanged, this, refresh),
    };
    // The first computation, since no watched signal has fired yet.
    refreshDisplayColors();
}

void BleDevice::refreshDisplayColors()
{
    const DisplayColorSource& source = displayColorSource();
    QList<QColor> colors = source ? source(*this) : QList<QColor>();
    // A recompute that gives an equal list emits nothing.
    if (colors == m_displayColors)
        return;
    m_displayColors = std::move(colors);
    Q_EMIT displayColorsChanged();
}

void BleDevice::setDeviceInfo(std::optional<DeviceInfo> info)
{
    assign(this, m_deviceInfo, std::move(info), &BleDevice::deviceInfoChanged);
}

void BleDevice::setBootInfo(std::optional<DeviceInfo> info)
{
    assign(this, m_bootInfo, std::move(info), &BleDevice::bootInfoChanged);
}

QVariant BleDevice::deviceInfoValue() const
{
    return m_deviceInfo ? QVariant::fromValue(*m_deviceInfo) : QVariant();
}

QVariant BleDevice::bootInfoValue() const
{
    return m_bootInfo ? QVariant::fromValue(*m_bootInfo) : QVariant();
}

DeviceInfo BleDevice::effectiveDeviceInfo() const
{
    return m_deviceInfo ? *m_deviceInfo : DeviceInfo::fallback(m_deviceIcon);
}

int BleDevice::effectiveColorPoints() const
{
    const int points = effectiveDeviceInfo().colorPoints;
    if (points <= 0)
        return 0;
    // E.g. 1 to 4 points give 1, 5 or 8 give 5, and 0 or less gives 0.
    return points >= 5 ? 5 : 1;
}

void BleDevice::setZigbeeSn(std::optional<QString> value)
{
    assign(this, m_zigbeeSn, std::move(value), &BleDevice::zigbeeSnChanged);
}

void BleDevice::setMatterPairingCode(std::optional<QString> value)
{
    assign(this, m_matterPairingCode, std::move(value), &BleDevice::matterPairingCodeChanged);
}

void BleDevice::setMatterQrCode(std::optional<QString> value)
{
    assign(this, m_matterQrCode, std::move(value), &BleDevice::matterQrCodeChanged);
}

void BleDevice::updateDeviceMicSettings(const DeviceMicSettings& settings)
{
    setDeviceMicSettings(settings);
    // Music mode sets the flag; any other mode clears it.
    setHardwareRhythmActive(settings.mode == DeviceMicMode::music);
    AppLog::print(QStringLiteral("[BleDevice] updateDeviceMicSettings %1 (%2): %3 isHardwareRhythmActive=%4")
            .arg(AppLog::clip(m_name), m_id, settings.toString())
            .arg(m_isHardwareRhythmActive));
}

void BleDevice::setDeviceMicSettings(std::optional<DeviceMicSettings> settings)
{
    assign(this, m_deviceMicSettings, std::move(settings), &BleDevice::deviceMicSettingsChanged);
}

void BleDevice::setHardwareRhythmActive(bool active)
{
    assign(this, m_isHardwareRhythmActive, active, &BleDevice::isHardwareRhythmActiveChanged);
}

void BleDevice::setUpdateModel(std::optional<FirmwareUpdateModel> update)
{
    AppLog::print(QStringLiteral("[BleDevice] updateModel set for %1: %2")
            .arg(m_id, update ? update->summary() : QStringLiteral("null")));
    assign(this, m_updateModel, std::move(update), &BleDevice::updateModelChanged);
}

void BleDevice::beginFirmwareUpdate(const FirmwareUpdateModel& update)
{
    // With an equal model assign emits nothing, but the reconnect flag below is still cleared.
    assign(this, m_activeFirmwareUpdate, std::optional<FirmwareUpdateModel>(update),
           &BleDevice::activeFirmwareUpdateChanged);
    storeNeedsReconnect(false);
    AppLog::print(QStringLiteral("[BleDevice] beginFirmwareUpdate %1 (%2) %3").arg(AppLog::clip(m_name), m_id, update.summary()));
}

void BleDevice::endFirmwareUpdate()
{
    // With no update running, the call does nothing, so a second end is ignored.
    if (!m_activeFirmwareUpdate)
        return;
    // Read before the reset, for the log line below.
    const QString summary = m_activeFirmwareUpdate->summary();
    m_activeFirmwareUpdate.reset();
    Q_EMIT activeFirmwareUpdateChanged();
    AppLog::print(QStringLiteral("[BleDevice] endFirmwareUpdate %1 (%2) %3").arg(AppLog::clip(m_name), m_id, summary));
    // Only an offline light with auto-reconnect allowed is flagged. refreshState then emits
    // stateChanged again so that watchers see the raised flag.
    if (m_autoReconnectEnabled && m_linkPhase == BleLinkPhase::offline) {
        storeNeedsReconnect(true);
        refreshState();
    }
}

void BleDevice::setRssi(int rssi)
{
    assign(this, m_rssi, rssi, &BleDevice::rssiChanged);
}

void BleDevice::storeNeedsReconnect(bool needed)
{
    assign(this, m_needsReconnect, needed, &BleDevice::needsReconnectChanged);
}

QStringList BleDevice::connectionDiagnostics() const
{
    QStringList lines;
    lines.reserve(m_connectionDiagnostics.size());
    for (const ConnectionDiagnostic& entry : m_connectionDiagnostics) {
        // Local ISO time with milliseconds, a space, then the message.
        lines << QDateTime::fromMSecsSinceEpoch(entry.wallClockMs).toString(Qt::ISODateWithMs) + QLatin1Char(' ')
                + entry.message;
    }
    return lines;
}

QString BleDevice::connectionDiagnosticsSummary() const
{
    return connectionDiagnostics().join(QStringLiteral(" | "));
}

void BleDevice::_appendConnectionDiagnostic(const QString& message, bool quiet)
{
    m_connectionDiagnostics.append({Clock::instance().wallClockMs(), message});
    // Oldest lines go first, leaving at most 40; e.g. the 41st append removes the first.
    while (m_connectionDiagnostics.size() > kMaxConnectionDiagnostics)
        m_connectionDiagnostics.removeFirst();
    // A quiet line stays in the history even when it is not logged.
    if (quiet && !AppLog::debugEnabled())
        return;
    AppLog::print(QStringLiteral("[BleDevice][diag] %1 (%2): %3").arg(AppLog::clip(m_name), m_id, message));
}

void BleDevice::_setLastConnectionFailure(const QString& reason)
{
    // E.g. the reason "timeout" with lines A and B gives "timeout | diagnostics=A | B"; with no
    // lines, the reason alone.
    const QString summary = connectionDiagnosticsSummary().trimmed();
    const QString composed = summary.isEmpty() ? reason : reason + QStringLiteral(" | diagnostics=") + summary;
    m_lastConnectionFailureReason = composed;
    AppLog::print(QStringLiteral("[BleDevice] lastConnectionFailureReason %1 (%2): %3").arg(AppLog::clip(m_name), m_id, composed));
}

QString BleDevice::toString() const
{
    return QStringLiteral("BleDevice id=%1 name=%2 state=%3").arg(m_id, AppLog::clip(m_name), enumName(m_state));
}

} // namespace quorvel

#include "moc_ble_device.cpp"
