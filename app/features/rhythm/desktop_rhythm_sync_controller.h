#pragma once

#include "core/ble_adapter/adapter_types.h"
#include "core/ble_protocol/payload_values.h"
#include "core/database/desktop_rhythm_layout.h"
#include "core/mirelune/mirelune_models.h"
#include "core/models/music_palette.h"
#include "features/rhythm/rhythm_sync_frames.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QQuickItem;

namespace quorvel {

class BleAdapter;
class BleDevice;
class DesktopPlatformAdapter;
class HueRhythmNativeFfi;
class HueSpatialNativeFfi;
class MireluneService;
class Timer;

// What the rhythm page talks to; each left empty is the process's own.
struct DesktopRhythmSyncServices {
    MireluneService* mirelune = nullptr;
    DesktopPlatformAdapter* platform = nullptr;
    HueSpatialNativeFfi* spatial = nullptr;
    HueRhythmNativeFfi* rhythm = nullptr;
    // The stored layout of the default session; throws when it cannot be read.
    std::function<DesktopRhythmLayout()> loadLayout;
};

// The Rhythm tab's page state: the chosen lights follow the screen (game,
// video) or the system sound (music) while a session runs. Starts and stops
// capture through the capture plug-in, feeds screen frames through a 33 ms
// tick to the spatial renderer, turns music events into rhythm frames, and
// writes each light with at most one write in flight. Everything runs on the
// UI event loop.
class DesktopRhythmSyncController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selectedCategoryIndex READ selectedCategoryIndex WRITE setSelectedCategoryIndex NOTIFY stateChanged)
    Q_PROPERTY(QStringList desktopDeviceIds READ desktopDeviceIds NOTIFY stateChanged)
    Q_PROPERTY(QStringList eligibleDeviceIds READ eligibleDeviceIds NOTIFY stateChanged)
    Q_PROPERTY(int sensitivityLevel READ sensitivityLevel NOTIFY stateChanged)
    Q_PROPERTY(double maxBrightness READ maxBrightness NOTIFY stateChanged)
    Q_PROPERTY(bool videoWithAudio READ videoWithAudio NOTIFY stateChanged)
    Q_PROPERTY(QString selectedPaletteId READ selectedPaletteId NOTIFY stateChanged)
    Q_PROPERTY(QVariantList palettes READ paletteList NOTIFY stateChanged)
    Q_PROPERTY(bool permissionGranted READ permissionGranted NOTIFY stateChanged)
    Q_PROPERTY(bool isCheckingPermission READ isCheckingPermission NOTIFY stateChanged)
    Q_PROPERTY(QString bluetoothState READ bluetoothStateName NOTIFY stateChanged)
    Q_PROPERTY(QString selectedTargetTitle READ selectedTargetTitle NOTIFY stateChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY stateChanged)
    Q_PROPERTY(bool isToggling READ isToggling NOTIFY stateChanged)
    Q_PROPERTY(double audioLevel READ audioLevel NOTIFY stateChanged)
    Q_PROPERTY(double audioDelta READ audioDelta NOTIFY stateChanged)
    Q_PROPERTY(double fps READ fps NOTIFY stateChanged)
    Q_PROPERTY(bool isGroupPowerOn READ isGroupPowerOn NOTIFY stateChanged)
    Q_PROPERTY(double currentRealLightBrightness READ currentRealLightBrightness NOTIFY stateChanged)
    Q_PROPERTY(QList<QColor> visualizerPaletteColors READ visualizerPaletteColors NOTIFY stateChanged)
    Q_PROPERTY(QString desktopModeTitle READ desktopModeTitle NOTIFY stateChanged)
    Q_PROPERTY(QString masterButtonLabel READ masterButtonLabel NOTIFY stateChanged)
    Q_PROPERTY(bool masterButtonEnabled READ masterButtonEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY stateChanged)
    Q_PROPERTY(double latestPeak READ latestPeak NOTIFY stateChanged)

public:
    static constexpr std::chrono::milliseconds kTickInterval{33};
    static constexpr std::chrono::milliseconds kUiUpdateInterval{100};
    static constexpr std::chrono::milliseconds kPickerDelay{240};
    static constexpr int kGame = 0;
    static constexpr int kMusic = 1;
    static constexpr int kVideo = 2;

    explicit DesktopRhythmSyncController(DesktopRhythmSyncServices services = {}, QObject* parent = nullptr);
    ~DesktopRhythmSyncController() override;

    // ---- lifecycle ----
    // The page's initialisation: Bluetooth, permission, events, settings and
    // layout, none awaited.
    void onInit();
    // The page's disposal: stops capture and the activity without waiting.
    void onClose();
    bool isClosed() const { return m_closed; }

    // ---- observable state ----
    int selectedCategoryIndex() const { return m_selectedCategoryIndex; }
    void setSelectedCategoryIndex(int index);
    const QStringList& desktopDeviceIds() const { return m_desktopDeviceIds; }
    QList<BleDevice*> eligibleSelectedDevices() const;
    QStringList eligibleDeviceIds() const;
    int sensitivityLevel() const { return m_sensitivityLevel; }
    double maxBrightness() const { return m_maxBrightness; }
    bool videoWithAudio() const { return m_videoWithAudio; }
    const QString& selectedPaletteId() const { return m_selectedPaletteId; }
    const QList<MusicPalette>& palettes() const { return m_palettes; }
    QVariantList paletteList() const;
    DesktopPermissionStatus permissionStatus() const { return m_permissionStatus; }
    bool permissionGranted() const { return m_permissionStatus == DesktopPermissionStatus::granted; }
    bool isCheckingPermission() const { return m_isCheckingPermission; }
    AdapterBluetoothState bluetoothState() const { return m_bluetoothState; }
    QString bluetoothStateName() const;
    const std::optional<DisplayWindowInfo>& selectedTarget() const { return m_selectedTarget; }
    QString selectedTargetTitle() const { return m_selectedTargetTitle.value_or(QString()); }
    bool isSyncing() const { return m_isSyncing; }
    bool isToggling() const { return m_isToggling; }
    bool sessionActive() const { return m_sessionActive; }
    const CaptureFrameStats& latestStats() const { return m_latestStats; }
    double audioLevel() const { return m_audioLevel; }
    double audioDelta() const { return m_audioDelta; }
    double fps() const { return m_latestStats.fps; }
    bool isGroupPowerOn() const;
    double currentRealLightBrightness() const;
    QList<QColor> selectedPaletteSourceColors() const;
    QList<QColor> selectedPaletteColors() const;
    std::vector<BleXyColor> currentPaletteBleColors() const;
    QList<QColor> visualizerPaletteColors() const;
    const QList<QColor>& visualizerColors() const { return m_visualizerColors; }
    double visualizerLevel() const { return m_visualizerLevel; }
    QString desktopModeTitle() const;
    QString masterButtonLabel() const;
    // Enabled unless a start or stop runs; to start, Bluetooth must be there and on.
    bool masterButtonEnabled() const;
    bool isCapturing() const { return m_latestStats.isCapturing; }
    double latestPeak() const { return m_latestStats.audioPeakLevel; }
    const DesktopRhythmLayout& desktopLayout() const { return m_desktopLayout; }
    const QSet<QString>& inFlightDeviceIds() const { return m_inFlightDeviceIds; }
    int pendingMusicFrameCount() const { return int(m_pendingMusicFrames.size()); }
    int writeGeneration() const { return m_writeGeneration; }
    int shakeCount() const { return m_shakeCount; }
    // The channels the renderer colours for a light at its eligible index.
    QList<SpatialLightChannel> deviceSpatialChannels(const QString& deviceId, int index) const;

    // ---- operations ----
    // The master button: starts when `value` is true, stops otherwise.
    Q_INVOKABLE void toggleMasterSync(bool value);
    QCoro::Task<> _toggleMasterSync(bool value);
    QCoro::Task<> _stopSync(bool showBluetoothStoppedMessage = false);

    // Asks the views for the light picker (none while a session runs).
    Q_INVOKABLE void openDevicePicker();
    // The picker's answer: the ids chosen, and whether the user asked to
    // place them in the room next.
    Q_INVOKABLE void completeDevicePicker(const QStringList& ids, bool editLayout);
    // The entertainment-space page the picker led to was closed.
    Q_INVOKABLE void entertainmentSpaceClosed();

    Q_INVOKABLE void selectPalette(const QString& id);
    Q_INVOKABLE void requestPaletteEditor(const QString& paletteId);
    // The editor's answers. A created palette is appended and selected; an
    // edited one replaces its namesake in place.
    QCoro::Task<> saveCreatedPalette(MusicPalette palette);
    QCoro::Task<> saveEditedPalette(MusicPalette palette);
    QCoro::Task<> deletePalette(QString id);
    // The editor sheet's save: an edited custom palette in place, anything
    // else as a new palette that is then selected.
    Q_INVOKABLE void savePaletteFromEditor(QObject* editor);
    Q_INVOKABLE void deletePaletteById(const QString& id);

    Q_INVOKABLE void setSensitivityLevel(int level);
    // While dragging only the plug-in hears of it; the end of a drag saves.
    Q_INVOKABLE void setMaxBrightness(double value, bool finished);
    Q_INVOKABLE void setVideoWithAudio(bool enabled);

    // The target card: the system's picker or the list of sources.
    Q_INVOKABLE void invokeSystemScreenPicker(QQuickItem* context);
    Q_INVOKABLE void requestDesktopPermissions();
    Q_INVOKABLE void refreshPermission();
    // The mode card's switch: every eligible light on or off.
    Q_INVOKABLE void setGroupPower(bool on);
    Q_INVOKABLE void openSystemPermissionSettings();
    Q_INVOKABLE void openBluetoothSettings();

    QCoro::Task<> _loadPersistedData();
    QCoro::Task<> _loadDesktopLayout();
    QCoro::Task<> _initPermissionCheck();
    QCoro::Task<> _autoSelectDefaultScreen();

    // The intake of every capture event (the event stream's listener).
    void handleCaptureFrame(const CaptureFrameStats& stats);
    // One pass of the frame paths with an event (the tick in screen modes,
    // each event in music mode).
    void sendMireluneFrame(const CaptureFrameStats& stats);

Q_SIGNALS:
    void stateChanged();
    // The mode card should shake.
    void cardShakeRequested();
    // The views open the light picker with these ids chosen.
    void devicePickerRequested(const QStringList& selectedIds);
    // The views open the entertainment space for these lights ("music" or "tv").
    void entertainmentSpaceRequested(const QStringList& scopedDeviceIds, const QString& spaceType);
    // The views open the palette editor: an empty id creates a new palette.
    void paletteEditorRequested(const QString& paletteId);

private:
    struct PendingMusicRhythmFrame {
        QPointer<BleDevice> light;
        std::vector<RhythmSegmentData> segments;
        int generation = 0;
    };
    struct QueuedHueVideoFrame {
        HueVideoFramePacket frame;
        qint64 frameNumber = 0;
        double leftLevel = 0;
        double rightLevel = 0;
        qint64 audioTimeNs = 0;
    };

    QCoro::Task<> _initBluetoothCheck();
    QCoro::Task<> _bootstrapDesktopPermissions();
    QCoro::Task<> _startSync();
    QCoro::Task<> _openDevicePickerLater();
    QCoro::Task<> _invokeSystemScreenPicker(QPointer<QQuickItem> context);
    QCoro::Task<> _requestDesktopPermissions();
    QCoro::Task<> _onPermissionGranted();
    QCoro::Task<> _afterEntertainmentSpace();
    void _handleBluetoothState(AdapterBluetoothState state);
    void _savePersistedData();
    void _syncPaletteToNative();
    void _syncSegmentCountToNative();
    void _syncSpatialFixturesToNative();
    void _syncNativeMasterBrightness();
    void _startDesktopBleScheduler();
    void _stopDesktopBleScheduler();
    void _onTick();
    void _sendScreenFrame(const CaptureFrameStats& stats, const QList<BleDevice*>& lights);
    void _sendMusicFrame(const CaptureFrameStats& stats, const QList<BleDevice*>& lights);
    void _enqueueMusicRhythmFrame(PendingMusicRhythmFrame frame);
    QCoro::Task<> _drainMusicRhythmFrames(QString id, PendingMusicRhythmFrame first);
    // True when written; a failure has released the light when asked to.
    QCoro::Task<bool> _writeDesktopRhythmFrame(QPointer<BleDevice> light, std::vector<RhythmSegmentData> segments,
                                               bool releaseInFlight);
    bool _writable(int generation) const;
    void _triggerCardShake();
    void _showNotice(const QString& titleKey, const QString& messageKey);
    void _onDevicesChanged();
    void _watchSelectedConnections();
    void _update() { Q_EMIT stateChanged(); }

    DesktopRhythmSyncServices m_services;
    bool m_closed = false;
    bool m_initialised = false;

    int m_selectedCategoryIndex = kMusic;
    QStringList m_desktopDeviceIds;
    // The stored choice while some of its lights are not registered yet.
    QStringList m_storedDeviceIds;
    int m_sensitivityLevel = 2;
    double m_maxBrightness = 1.0;
    bool m_videoWithAudio = true;
    QList<MusicPalette> m_palettes;
    QString m_selectedPaletteId = QStringLiteral("preset_sunset");
    DesktopPermissionStatus m_permissionStatus = DesktopPermissionStatus::unknown;
    bool m_isCheckingPermission = false;
    AdapterBluetoothState m_bluetoothState = AdapterBluetoothState::unknown;
    std::optional<DisplayWindowInfo> m_selectedTarget;
    std::optional<QString> m_selectedTargetTitle;
    bool m_isSyncing = false;
    bool m_isToggling = false;
    bool m_sessionActive = false;
    CaptureFrameStats m_latestStats;
    double m_audioLevel = 0;
    double m_audioDelta = 0;
    std::optional<std::chrono::milliseconds> m_lastUiUpdateAt;
    std::optional<CaptureFrameStats> m_pendingScreenStats;
    QPointer<Timer> m_bleSchedulerTimer;
    QSet<QString> m_inFlightDeviceIds;
    QHash<QString, PendingMusicRhythmFrame> m_pendingMusicFrames;
    int m_writeGeneration = 0;
    qint64 m_lastRhythmFrameSequence = 0;
    qint64 m_lastVideoSequence = 0;
    qint64 m_lastGraphicsAudioNs = 0;
    std::optional<QueuedHueVideoFrame> m_queuedVideoFrame;
    QList<QColor> m_visualizerColors;
    double m_visualizerLevel = 0;
    DesktopRhythmLayout m_desktopLayout;
    int m_shakeCount = 0;
    bool m_pickerOpen = false;

    QPointer<BleAdapter> m_adapter;
    QMetaObject::Connection m_bluetoothSubscription;
    QMetaObject::Connection m_captureSubscription;
    QMetaObject::Connection m_permissionSubscription;
    QList<QMetaObject::Connection> m_connectionWatches;
};

}  // namespace quorvel
