#pragma once

#include "core/ble/ble_enums.h"
#include "core/ble/device_capabilities.h"
#include "core/ble/device_power_stats.h"
#include "core/ble/device_reconnect_session_state.h"
#include "core/ble/effect_data.h"
#include "core/ble/firmware_update_model.h"
#include "core/ble/pending_result.h"
#include "core/ble/throttle_manager.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_protocol/ble_command.h"
#include "core/ble_protocol/device_info.h"
#include "core/ble_protocol/payload_values.h"
#include "core/color/xyy_color.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class SceneViewModel;

// The one object per light that the whole application shares. Screens watch
// its properties; the extension sets operate on it, each in its own source
// file:
//   ble_device.cpp                  fields, setters, diagnostics, firmware marker
//   ble_device_state.cpp            connection phases and the simulated light
//   ble_device_service_cache.cpp    GATT service discovery cache
//   ble_device_protocol.cpp         every write to the light
//   ble_device_throttled_writes.cpp the throttled value writers
//   ble_device_connect.cpp          link, protocol channel, pairing, authentication, going offline
//   ble_device_post_auth_init.cpp   the state queries and capability probe after authentication
//   ble_device_reconnectable.cpp    the needs-reconnect flag and one reconnect attempt
// Everything runs on the UI thread.
class BleDevice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int deviceIcon READ deviceIcon CONSTANT)
    Q_PROPERTY(quorvel::DeviceCapabilities* capabilities READ capabilities CONSTANT)
    Q_PROPERTY(quorvel::DevicePowerStats* powerStats READ powerStats CONSTANT)
    Q_PROPERTY(quorvel::DeviceLightStripLength* lightStripLength READ lightStripLength CONSTANT)
    Q_PROPERTY(QVariant lightMode READ lightModeValue NOTIFY lightModeChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY updateModelChanged)
    Q_PROPERTY(bool isFirmwareUpdating READ isFirmwareUpdating NOTIFY activeFirmwareUpdateChanged)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(QVariant temperature READ temperatureValue NOTIFY temperatureChanged)
    Q_PROPERTY(int minTemperature READ minTemperature NOTIFY temperatureRangeChanged)
    Q_PROPERTY(int maxTemperature READ maxTemperature NOTIFY temperatureRangeChanged)
    Q_PROPERTY(QVariant deviceInfo READ deviceInfoValue NOTIFY deviceInfoChanged)
    Q_PROPERTY(QVariant bootInfo READ bootInfoValue NOTIFY bootInfoChanged)
    Q_PROPERTY(int effectiveColorPoints READ effectiveColorPoints NOTIFY deviceInfoChanged)
    Q_PROPERTY(bool isHardwareRhythmActive READ isHardwareRhythmActive NOTIFY isHardwareRhythmActiveChanged)
    Q_PROPERTY(QVariant zigbeeSn READ zigbeeSnValue NOTIFY zigbeeSnChanged)
    Q_PROPERTY(QVariant matterPairingCode READ matterPairingCodeValue NOTIFY matterPairingCodeChanged)
    Q_PROPERTY(QVariant matterQrCode READ matterQrCodeValue NOTIFY matterQrCodeChanged)
    Q_PROPERTY(bool powerOnOff READ powerOnOff NOTIFY powerOnOffChanged)
    Q_PROPERTY(int turnOnFadeTime READ turnOnFadeTime NOTIFY fadeTimesChanged)
    Q_PROPERTY(int turnOffFadeTime READ turnOffFadeTime NOTIFY fadeTimesChanged)
    Q_PROPERTY(bool needsReconnect READ needsReconnect NOTIFY needsReconnectChanged)
    Q_PROPERTY(quorvel::BleEnums::BleDeviceState state READ state NOTIFY stateChanged)
    Q_PROPERTY(quorvel::BleEnums::BleLinkPhase linkPhase READ linkPhase NOTIFY linkPhaseChanged)
    Q_PROPERTY(quorvel::BleEnums::BleAccessPhase accessPhase READ accessPhase NOTIFY accessPhaseChanged)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY stateChanged)
    Q_PROPERTY(int rssi READ rssi WRITE setRssi NOTIFY rssiChanged)
    Q_PROPERTY(QVariant switchType READ switchTypeValue NOTIFY switchTypeChanged)
    Q_PROPERTY(bool devicePlaying READ devicePlaying NOTIFY devicePlayingChanged)
    Q_PROPERTY(int devicePlaySpeed READ devicePlaySpeed NOTIFY devicePlaySpeedChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(int playSpeed READ playSpeed NOTIFY playSpeedChanged)
    Q_PROPERTY(int effectSpeed READ effectSpeed NOTIFY effectSpeedChanged)
    Q_PROPERTY(int effectPlayState READ effectPlayState NOTIFY effectPlayStateChanged)
    Q_PROPERTY(QList<QColor> displayColors READ displayColors NOTIFY displayColorsChanged)
    Q_PROPERTY(QImage iconImage READ iconImage CONSTANT)

public:
    static constexpr std::chrono::milliseconds kThrottleWindow{100};
    static constexpr std::chrono::milliseconds kWriteTimeout{10'000};
    static constexpr int kMaxConnectionDiagnostics = 40;
    // Light icons: kIconAssetRoot + icon number + ".png".
    static const QString kIconAssetRoot;
    // Keys of the four throttled writers.
    static const QString kBrightnessKey;
    static const QString kXyYColorsKey;
    static const QString kTemperatureKey;
    static const QString kEffectDataKey;

    BleDevice(int deviceIcon, QString id, QString name, QObject* parent = nullptr);
    ~BleDevice() override;

    // A light whose id starts with "mock-" is simulated: its state changes as
    // usual and nothing reaches the radio.
    static bool isMockId(const QString& id) { return id.startsWith(QLatin1String("mock-")); }
    bool isMock() const { return m_isMock; }

    // --- identity ---------------------------------------------------------
    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    int deviceIcon() const { return m_deviceIcon; }
    ThrottleManager& throttleManager() { return *m_throttleManager; }
    DeviceCapabilities* capabilities() const { return m_capabilities; }
    DevicePowerStats* powerStats() const { return m_powerStats; }
    DeviceLightStripLength* lightStripLength() const { return m_lightStripLength; }
    // The decoded icon; null for a missing or broken asset.
    QImage iconImage() const { return m_iconImage; }
    // The authentication seed of this object: uniform in 0..4294967294.
    quint32 appSeed() const { return m_appSeed; }

    // --- light state --------------------------------------------------------
    SceneViewModel* sceneViewModel() const { return m_sceneViewModel; }
    void setSceneViewModel(SceneViewModel* scene);
    const std::optional<LightMode>& lightMode() const { return m_lightMode; }
    void setLightMode(std::optional<LightMode> mode);

    double brightness() const { return m_brightness; }
    // Writes through: stores the value, hands it to the brightness throttle
    // and marks an authorised light on. An equal value does nothing.
    void setBrightness(double brightness);
    // Only the stored value: replies and scene writes, nothing is sent.
    void storeBrightness(double brightness);

    const std::optional<int>& temperature() const { return m_temperature; }
    // Writes through: limited to minTemperature..maxTemperature, stored, handed
    // to the temperature throttle; marks the light on. An equal value does
    // nothing.
    void setTemperature(std::optional<int> kelvin);
    void storeTemperature(std::optional<int> kelvin);
    const std::optional<int>& minTemperatureValue() const { return m_minTemperatureValue; }
    const std::optional<int>& maxTemperatureValue() const { return m_maxTemperatureValue; }
    // The reported range, or 1000..6500 K while none was reported.
    int minTemperature() const { return m_minTemperatureValue.value_or(1000); }
    int maxTemperature() const { return m_maxTemperatureValue.value_or(6500); }
    // Accepted only when min > 0 and max >= min.
    void updateTemperatureRange(int min, int max);

    const std::optional<QList<XYYColor>>& xyYColors() const { return m_xyYColors; }
    // Writes through: stores the list and, when present, hands it to the
    // colour throttle and marks the light on. Every call notifies.
    void setXyYColors(std::optional<QList<XYYColor>> colors);
    void storeXyYColors(std::optional<QList<XYYColor>> colors);
    // Colours read from the light's report, with the xy it reported: a
    // colour read from a light is pulled into the gamut, while the light
    // keeps what it was sent.
    void storeReportedXyYColors(QList<XYYColor> colors, std::vector<BleXyColor> reported);
    // The stored colours with the light's own xy where they were read from
    // its report (and have not been replaced since); else as stored.
    std::optional<QList<XYYColor>> xyYColorsAsReported() const;

    const std::optional<EffectData>& effectData() const { return m_effectData; }
    void setEffectData(std::optional<EffectData> effect);
    int effectSpeed() const { return m_effectSpeed; }
    void setEffectSpeed(int speed);
    int effectPlayState() const { return m_effectPlayState; }
    void setEffectPlayState(int state);
    bool devicePlaying() const { return m_devicePlaying; }
    void storeDevicePlaying(bool playing);
    int devicePlaySpeed() const { return m_devicePlaySpeed; }
    void storeDevicePlaySpeed(int speed);
    // The bound scene's play flag and speed, else the light's own
    // (ble_device_playback.cpp).
    bool isPlaying() const;
    int playSpeed() const;

    bool powerOnOff() const { return m_powerOnOff; }
    void setPowerOnOff(bool on);
    const PowerOnSettings& powerOnSettings() const { return m_powerOnSettings; }
    void setPowerOnSettings(const PowerOnSettings& settings) { m_powerOnSettings = settings; }
    int turnOnFadeTime() const { return m_turnOnFadeTime; }
    int turnOffFadeTime() const { return m_turnOffFadeTime; }
    void setTurnOnFadeTime(int seconds);
    void setTurnOffFadeTime(int seconds);
    const std::optional<SwitchType>& switchType() const { return m_switchType; }
    void setSwitchType(std::optional<SwitchType> type);

    // Colours the screens draw for the light, kept current from its mode,
    // scene, colours, temperature, effect, power and state.
    const QList<QColor>& displayColors() const { return m_displayColors; }
    // How display colours are computed from a light; until one is set they
    // stay empty.
    using DisplayColorSource = std::function<QList<QColor>(const BleDevice&)>;
    static void setDisplayColorSource(DisplayColorSource source);
    // Recomputes the display colours; replaced (and notified) only on change.
    void refreshDisplayColors();

    const QMap<int, ProgramScheduleData>& timerWakeSleepSlots() const { return m_timerWakeSleepSlots; }
    void setTimerWakeSleepSlots(const QMap<int, ProgramScheduleData>& slotMap);

    // --- identity read from the light ------------------------------------------
    const std::optional<DeviceInfo>& deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(std::optional<DeviceInfo> info);
    const std::optional<DeviceInfo>& bootInfo() const { return m_bootInfo; }
    void setBootInfo(std::optional<DeviceInfo> info);
    // The read information, or the fallback for this icon.
    DeviceInfo effectiveDeviceInfo() const;
    // A light has one colour point or five (0 when it reports none).
    int effectiveColorPoints() const;
    const std::optional<QString>& zigbeeSn() const { return m_zigbeeSn; }
    void setZigbeeSn(std::optional<QString> value);
    const std::optional<QString>& matterPairingCode() const { return m_matterPairingCode; }
    void setMatterPairingCode(std::optional<QString> value);
    const std::optional<QString>& matterQrCode() const { return m_matterQrCode; }
    void setMatterQrCode(std::optional<QString> value);

    const std::optional<DeviceMicSettings>& deviceMicSettings() const { return m_deviceMicSettings; }
    // Stores the settings; the light's own microphone drives it in music mode.
    void updateDeviceMicSettings(const DeviceMicSettings& settings);
    void setDeviceMicSettings(std::optional<DeviceMicSettings> settings);
    bool isHardwareRhythmActive() const { return m_isHardwareRhythmActive; }
    void setHardwareRhythmActive(bool active);
    bool supportsDeviceMicrophone() const { return m_capabilities->supportsDeviceMicrophone(); }

    // --- firmware ---------------------------------------------------------------
    const std::optional<FirmwareUpdateModel>& updateModel() const { return m_updateModel; }
    void setUpdateModel(std::optional<FirmwareUpdateModel> update);
    bool hasUpdate() const { return m_updateModel.has_value(); }
    const std::optional<FirmwareUpdateModel>& activeFirmwareUpdate() const { return m_activeFirmwareUpdate; }
    bool isFirmwareUpdating() const { return m_activeFirmwareUpdate.has_value(); }
    // Marks the update as running; automatic reconnection stays off meanwhile.
    void beginFirmwareUpdate(const FirmwareUpdateModel& update);
    // Clears the marker; an offline light that may reconnect is flagged for it.
    void endFirmwareUpdate();

    // Saves identity and capabilities to the local database. Never throws:
    // failures (the database not open yet among them) are only logged.
    void persistCapabilities();
    // Probes that heard no microphone answer, on separate connections, since
    // the light last answered one: one lost or late reply proves nothing, so
    // the light is known to lack its microphone only at
    // kSilentMicrophoneProbes. The count is kept in the preferences, so a
    // restart between two connections does not lose the first.
    static constexpr int kSilentMicrophoneProbes = 2;
    int silentMicrophoneProbes() const;
    // Counts this connection's silent probe, once per connection; returns
    // the count.
    int recordSilentMicrophoneProbe();
    // An answer: the count starts again.
    void clearSilentMicrophoneProbes();

    // --- connection -----------------------------------------------------------------
    BleDeviceState state() const { return m_state; }
    BleLinkPhase linkPhase() const { return m_linkPhase; }
    BleAccessPhase accessPhase() const { return m_accessPhase; }
    // Exactly the state connected (an authorised light does not count).
    bool isOnline() const { return m_state == BleDeviceState::connected; }
    // Applies a combined state through its two phases.
    void _updateState(BleDeviceState state);
    // Sets the phases and derives the combined state from them.
    void _setConnectionPhases(BleLinkPhase link, BleAccessPhase access);
    // Makes watchers of the state run again without a change.
    void refreshState() { Q_EMIT stateChanged(); }
    // A simulated light: connected, paired and authorised at once, with every
    // capability. Always true.
    bool completeMockConnection();

    int rssi() const { return m_rssi; }
    void setRssi(int rssi);
    BleAdapter* adapter() const { return m_adapter; }
    void setAdapter(BleAdapter* adapter) { m_adapter = adapter; }
    bool autoReconnectEnabled() const { return m_autoReconnectEnabled; }
    bool needsReconnect() const { return m_needsReconnect; }
    void storeNeedsReconnect(bool needed);
    // How often the light has gone offline: a step that saw the number change
    // while it ran knows that its link is gone, even if it succeeded.
    quint64 linkLosses() const { return m_linkLosses; }

    // --- reconnection (ble_device_reconnectable.cpp) ----------------------------------
    // Allowed, and no firmware update running.
    bool isAutoReconnectEnabled() const;
    // Raises the flag of an offline light that may reconnect.
    void setNeedsReconnect();
    void clearNeedsReconnect();
    // Disabling lowers the flag; enabling raises it for an offline light.
    void setAutoReconnectEnabled(bool enabled);
    const std::optional<DeviceReconnectSessionState>& reconnectSessionState() const { return m_reconnectSessionState; }
    void setReconnectSessionState(const DeviceReconnectSessionState& state);
    // A fresh diagnostic history for the attempt about to start.
    void prepareReconnectAttempt();
    // The attempt ran out of time: recorded, and the store shows it failed.
    void prepareReconnectTimeoutFailure(const QString& reason);
    // One reconnect attempt (a reconnect session); true when authorised.
    QCoro::Task<bool> _connectDeviceImpl();

    // --- connect pipeline (ble_device_connect.cpp) ---------------------------------------
    // The stages, in the order callers run them. Each throws on failure and
    // records the reason in lastConnectionFailureReason; a later stage
    // aborts when a disconnect happened meanwhile.
    QCoro::Task<> establishPhysicalConnection();
    QCoro::Task<> setupProtocolChannel();
    QCoro::Task<> sendPairingRequest();
    // Throws AuthException when the light rejects or does not answer, and
    // BluetoothException when the link drops meanwhile.
    QCoro::Task<bool> authenticateConnection();
    // Releases the link and ends any connection attempt in flight; completes
    // when released (at most 2 s for the adapter). Never throws.
    QCoro::Task<> disconnectLight(bool shouldReconnect = false);
    void transitionToOffline(bool shouldReconnect);
    // Offline, and reconnect when allowed.
    void markAsOffline();
    // An authentication answer from the notification path. Only an answer to
    // this light's pending authentication is considered.
    void _handleAuthPacket(const BlePacket& packet);
    bool isAuthenticationPending() const { return m_authCompleter && !m_authCompleter->isCompleted(); }
    // When notifications became active on the current link.
    const std::optional<QDateTime>& protocolReadyAt() const { return m_protocolReadyAt; }
    // The failure text an error stands for: the preferred text when given,
    // else the adapter's message, else the error's text.
    static QString _resolveConnectionFailureReason(const std::exception_ptr& error, const QString& preferred = {});
    static QString _resolveDisconnectedDuringConnectionReason(const AdapterConnectionStateUpdate& update);

    // --- post-authentication set-up (ble_device_post_auth_init.cpp) ---------------------
    // Starts the clock sync, state queries and capability probe of an
    // authorised light, unless they run already. Returns at once.
    void schedulePostAuthInitialization();
    bool isPostAuthInitRunning() const { return m_postAuthInitTask != nullptr; }
    // The reply handler of the current mode hands the reported mode to the
    // waiting initialisation; false when nothing waited for it.
    bool completeCurrentMode(std::optional<LightMode> mode);
    struct InitializationCommand {
        QString className;
        std::shared_ptr<const BleCommand> command;
    };
    // The queries that depend on the mode the light reported (nothing: unknown).
    static std::vector<InitializationCommand> _buildModeSpecificInitializationCommands(std::optional<LightMode> mode);

    // --- diagnostics ----------------------------------------------------------------
    // The lines, each with its local time stamp.
    QStringList connectionDiagnostics() const;
    // The lines joined with " | ".
    QString connectionDiagnosticsSummary() const;
    // A time-stamped line; only the last 40 are kept. A `quiet` line is
    // logged only while debug logging is on.
    void _appendConnectionDiagnostic(const QString& message, bool quiet = false);
    const std::optional<QString>& lastConnectionFailureReason() const { return m_lastConnectionFailureReason; }
    // The reason with the diagnostics summary appended.
    void _setLastConnectionFailure(const QString& reason);
    void _clearLastConnectionFailure() { m_lastConnectionFailureReason.reset(); }

    // --- service cache -------------------------------------------------------------------
    // The light service, discovered once and cached; concurrent callers share
    // one discovery, and a failed discovery is tried once more.
    QCoro::Task<AdapterService> getCachedService(QString deviceId);
    void clearCache();

    // --- sending ---------------------------------------------------------------------------
    // Frames the command and writes it; completes when the light accepted the
    // write. Failures are logged, kept as a diagnostic line and passed on.
    QCoro::Task<> sendCommand(const BleCommand& command, bool withoutResponse = false);
    // One framed write (with the 10 s limit).
    QCoro::Task<> _sendPacket(BlePacket packet, bool withoutResponse = false);
    // One raw write with response, unframed and without time limit: the
    // pairing request.
    QCoro::Task<> _sendCommand(QByteArray bytes);

    QCoro::Task<> sendBrightnessProtocol(double brightness);
    QCoro::Task<> sendColorProtocol(QList<XYYColor> colors);
    QCoro::Task<> sendColorTemperatureProtocol(int kelvin);
    QCoro::Task<> sendPowerOnOffProtocol(bool on);
    QCoro::Task<> sendPowerReactionProtocol(PowerOnSettings settings);
    QCoro::Task<> sendLightGradualTimeProtocol(bool turnOn, int fadeTime);
    QCoro::Task<> sendSwitchTypeProtocol(SwitchType type);
    QCoro::Task<> sendSetFirmwareTypeProtocol(FirmwareType type);
    QCoro::Task<> sendChangeFirmwareProtocol();
    QCoro::Task<> sendTimerWakeSleepProtocol(TimerWakeSleepCommand command);
    // On success the light's brightness becomes the one sent (nothing more is
    // sent for it).
    QCoro::Task<> sendPresetSceneProtocol(int sceneId, double brightness);
    QCoro::Task<> sendCustomSceneProtocol(std::vector<BleXyColor> colors, int speed, int playPause, double brightness);

    // --- throttled writes ---------------------------------------------------------------------
    // Registers the brightness, colour, temperature and effect writers.
    void _initThrottleManager();
    // An authorised light that is off is marked on (nothing is written).
    void _checkPowerOn();

    QString toString() const;

    // Frames still to reach the light: writes under way, and throttled
    // values waiting for their window to end.
    bool hasUnsentWrites() const;

    // A per-frame log line. A frame identical to the last one of its kind for
    // the frame's command, less than kFrameRunGap after it, is counted
    // instead of written; the count goes out as that line's text with
    // " ×N over S s" when a different line comes, or within kFrameRunGap.
    void printFrameLine(int kind, CommandType type, const QString& text);
    static constexpr std::chrono::milliseconds kFrameRunGap{1000};

Q_SIGNALS:
    void nameChanged();
    void sceneViewModelChanged();
    void lightModeChanged();
    void updateModelChanged();
    void activeFirmwareUpdateChanged();
    void brightnessChanged();
    void temperatureChanged();
    void temperatureRangeChanged();
    void xyYColorsChanged();
    void deviceInfoChanged();
    void deviceMicSettingsChanged();
    void isHardwareRhythmActiveChanged();
    void bootInfoChanged();
    void zigbeeSnChanged();
    void matterPairingCodeChanged();
    void matterQrCodeChanged();
    void powerOnOffChanged();
    void fadeTimesChanged();
    void needsReconnectChanged();
    void stateChanged();
    void linkPhaseChanged();
    void accessPhaseChanged();
    void rssiChanged();
    void switchTypeChanged();
    void devicePlayingChanged();
    void devicePlaySpeedChanged();
    void effectSpeedChanged();
    void effectPlayStateChanged();
    void effectDataChanged();
    void timerWakeSleepSlotsChanged();
    void displayColorsChanged();
    void reconnectSessionStateChanged();
    void isPlayingChanged();
    void playSpeedChanged();

private Q_SLOTS:
    void refreshPlayback();

private:
    class PendingDiscovery;

    void followScenePlayback();

    void loadIcon();
    void startDisplayColorWatchers();
    QCoro::Task<> sendDeviceMicrophoneProbe(BlePacket packet);
    QCoro::Task<> discover(std::shared_ptr<PendingDiscovery> discovery, QString deviceId);
    std::optional<AdapterService> cachedLightService() const;
    void writeThrottled(QCoro::Task<> write);

    void _handleAdapterConnectionUpdate(const AdapterConnectionStateUpdate& update);
    void _handleAdapterConnectionError(const AdapterException& error);
    void cancelConnectionSubscription();
    void _offlineCleanUp();
    QCoro::Task<> replyToAuthAnswer(PendingResult<bool> pending, quint32 lightSeed);
    QCoro::Task<> runPostAuthInitialization(std::shared_ptr<const int> token);
    QCoro::Task<> _sendDeviceInitializationPackets();
    QCoro::Task<std::optional<LightMode>> _queryCurrentModeForInitialization();
    QCoro::Task<> _probeDeviceCapabilitiesAfterConnection();
    qint64 millisecondsSinceProtocolReady() const;
    // A write the light left unanswered leaves its state in doubt: what was
    // given up on never reaches it, while the page shows it. Once the light
    // answers again its state is read anew, so that the pages show what it shows.
    void readStateOnceAnswered();
    QCoro::Task<> runReadStateOnceAnswered();

    QVariant lightModeValue() const;
    QVariant temperatureValue() const { return m_temperature ? QVariant(*m_temperature) : QVariant(); }
    QVariant deviceInfoValue() const;
    QVariant bootInfoValue() const;
    QVariant zigbeeSnValue() const { return m_zigbeeSn ? QVariant(*m_zigbeeSn) : QVariant(); }
    QVariant matterPairingCodeValue() const { return m_matterPairingCode ? QVariant(*m_matterPairingCode) : QVariant(); }
    QVariant matterQrCodeValue() const { return m_matterQrCode ? QVariant(*m_matterQrCode) : QVariant(); }
    QVariant switchTypeValue() const { return m_switchType ? QVariant(int(*m_switchType)) : QVariant(); }

    // Service cache.
    QList<AdapterService> m_serviceCache; // keyed by lower-cased uuid, in discovery order
    std::shared_ptr<PendingDiscovery> m_pendingDiscovery;

    QString m_id;
    QString m_name;
    int m_deviceIcon;
    bool m_isMock;
    ThrottleManager* m_throttleManager;
    SceneViewModel* m_sceneViewModel = nullptr;
    std::optional<LightMode> m_lightMode;
    std::optional<FirmwareUpdateModel> m_updateModel;
    std::optional<FirmwareUpdateModel> m_activeFirmwareUpdate;
    double m_brightness = 1.0;
    // Brightness values handed to the throttle so far: a scene write that
    // ends after a later one keeps that one (its frame reaches the light last).
    quint64 m_brightnessHandedIn = 0;
    std::optional<int> m_temperature;
    std::optional<int> m_minTemperatureValue;
    std::optional<int> m_maxTemperatureValue;
    std::optional<QList<XYYColor>> m_xyYColors;
    // The light's own xy behind m_xyYColors, while they came from its report.
    std::vector<BleXyColor> m_reportedXy;
    std::optional<DeviceInfo> m_deviceInfo;
    DeviceCapabilities* m_capabilities;
    std::optional<DeviceMicSettings> m_deviceMicSettings;
    bool m_isHardwareRhythmActive = false;
    std::optional<DeviceInfo> m_bootInfo;
    std::optional<QString> m_zigbeeSn;
    std::optional<QString> m_matterPairingCode;
    std::optional<QString> m_matterQrCode;
    PowerOnSettings m_powerOnSettings;
    bool m_powerOnOff = false;
    int m_turnOnFadeTime = 2;
    int m_turnOffFadeTime = 2;
    QPointer<BleAdapter> m_adapter;
    bool m_autoReconnectEnabled = true;
    bool m_needsReconnect = false;
    BleDeviceState m_state = BleDeviceState::offline;
    BleLinkPhase m_linkPhase = BleLinkPhase::offline;
    BleAccessPhase m_accessPhase = BleAccessPhase::unknown;
    int m_rssi = 0;
    quint32 m_appSeed;
    // Connect pipeline.
    QPointer<QObject> m_connectionSubscription; // deleting it stops the connection stream's listeners
    std::optional<QDateTime> m_protocolReadyAt;
    std::shared_ptr<const int> m_postAuthInitTask; // identifies the running initialisation
    std::optional<PendingResult<bool>> m_authCompleter;
    std::optional<PendingResult<std::optional<LightMode>>> m_currentModeCompleter;
    std::optional<DeviceReconnectSessionState> m_reconnectSessionState;
    // Raised by every disconnect: a stage that started before it gives up.
    quint64 m_connectEpoch = 0;
    // Raised each time the light goes offline, whoever asked for it.
    quint64 m_linkLosses = 0;
    // The connection (by link losses) whose silent probe was counted, and
    // the count as this object knows it (the preferences may refuse a write).
    std::optional<quint64> m_silentProbeConnection;
    int m_silentProbes = 0;
    std::optional<QString> m_lastConnectionFailureReason;
    // The service of the last write: its line is recorded once per
    // connection, or when it changes, so frames do not push connection
    // events out of the diagnostics (and are not formatted for each frame).
    QString m_lastSendServiceUuid;
    QStringList m_lastSendServiceCharacteristics;
    // Per command and line kind, the text of the last frame line and the
    // identical frames counted since it was written (monotonic times).
    struct FrameLine {
        QString text;
        std::chrono::milliseconds lastAt{0};
        qint64 unwritten = 0;
        std::chrono::milliseconds firstUnwrittenAt{0};
    };
    QHash<int, FrameLine> m_frameLines;
    bool m_frameLinesFlushArmed = false;
    int m_heldFrameLines = 0; // the log's holder handle
    class WriteInFlight;
    int m_writesInFlight = 0;
    bool m_readingStateOnceAnswered = false;
    void writeCountedFrames(FrameLine& line);
    void flushFrameLines();
    // Time stamps are kept raw and formatted only when the lines are read:
    // a line is added for every notification, and they are read rarely.
    struct ConnectionDiagnostic {
        qint64 wallClockMs;
        QString message;
    };
    QList<ConnectionDiagnostic> m_connectionDiagnostics;
    QImage m_iconImage;
    std::optional<SwitchType> m_switchType;
    DevicePowerStats* m_powerStats;
    DeviceLightStripLength* m_lightStripLength;
    bool m_devicePlaying = false;
    int m_devicePlaySpeed = 6;
    int m_effectSpeed = 6;
    int m_effectPlayState = 0;
    std::optional<EffectData> m_effectData;
    QMap<int, ProgramScheduleData> m_timerWakeSleepSlots;
    QList<QColor> m_displayColors;
    std::vector<QMetaObject::Connection> m_displayColorWorkers;
    // The bound scene's play state as last notified.
    std::vector<QMetaObject::Connection> m_scenePlaybackWatchers;
    bool m_notifiedIsPlaying = false;
    int m_notifiedPlaySpeed = 6;
};

} // namespace quorvel
