/*
 * Drives desktop rhythm sync: it turns screen or system-audio capture stats from the capture
 * service into rhythm segment frames written over Bluetooth to the chosen lights. onInit starts
 * the Bluetooth and permission checks, subscribes to capture stats, permission grants and registry
 * changes, and loads stored settings and the spatial layout. onClose, also run by the destructor,
 * tears these down once. Settings, palettes and the light choice go to storage and are mirrored
 * into the native capture and rhythm engines. While syncing, music frames are written per stats
 * event, one write per light at a time, and screen frames are taken on a timer tick and rendered
 * per channel.
 */
#include "features/rhythm/desktop_rhythm_sync_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/color/color_space_converter.h"
#include "core/color/oklab_color.h"
#include "core/device_connection/device_connection_observables.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/mirelune/desktop_platform_adapter.h"
#include "core/mirelune/desktop_source_labels.h"
#include "core/mirelune/mirelune_service.h"
#include "core/registries/music_sync_storage_service.h"
#include "core/services/app_snackbar.h"
#include "core/services/app_toast.h"
#include "core/services/audio_fft_service.h"
#include "core/services/hue_rhythm_native_ffi.h"
#include "core/services/hue_spatial_native_ffi.h"
#include "core/utils/clock.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/rhythm/music_palette_editor_state.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[DesktopRhythmSync] ") + line);
}

DesktopRhythmLayout emptyLayout()
{
    // The layout used until the repository answers: the default session id with empty contents.
    return DesktopRhythmLayout(QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId), {}, {});
}

const QList<QColor>& fallbackColors()
{
    // Palette used whenever the selected id matches no loaded palette.
    static const QList<QColor> colors{QColor(0x23, 0x8D, 0xFF), QColor(0x2D, 0xFF, 0xB0), QColor(0xFF, 0x45, 0x63)};
    return colors;
}

bool supportsRhythm(const BleDevice* device)
{
    // Only a light whose probe reports supported counts here. A light whose support is still
    // unknown is excluded, whereas usableStoredIds keeps it.
    return device->capabilities()->phoneMicrophoneRhythmAvailability() == CapabilityAvailability::supported;
}

// The stored choice as far as the registry knows its lights: a light
// known to lack rhythm is left out; `unregistered` gets the ids whose light
// is not registered (yet).
QStringList usableStoredIds(const QStringList& stored, QStringList* unregistered)
{
    // For stored [a, b, c], where a is registered, b is not registered and c is registered but
    // unsupported, the result is [a] and unregistered gets [b].
    QStringList ids;
    for (const QString& id : stored) {
        const BleDevice* device = DeviceManager::instance().getDevice(id);
        if (!device)
            unregistered->append(id);
        else if (device->capabilities()->phoneMicrophoneRhythmAvailability() != CapabilityAvailability::unsupported)
            ids.append(id);
    }
    return ids;
}

int segmentCountOf(const BleDevice* device)
{
    // At least one segment, so a light reporting zero or a negative count is treated as
    // single-segment.
    return std::max(1, device->capabilities()->rhythmSegmentCount());
}

QColor opaqueFromUnit(double r, double g, double b)
{
    // Unit-range channels become bytes through the same conversion the rhythm frames use; the
    // colour has no alpha.
    return QColor(RhythmSyncFrames::byteOf(r), RhythmSyncFrames::byteOf(g), RhythmSyncFrames::byteOf(b));
}

}  // namespace

DesktopRhythmSyncController::DesktopRhythmSyncController(DesktopRhythmSyncServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_desktopLayout(emptyLayout())
{
    // Each service left unset falls back to the app-wide instance, and the layout loader falls
    // back to a fresh repository's load.
    if (!m_services.mirelune)
        m_services.mirelune = &MireluneService::instance();
    if (!m_services.platform)
        m_services.platform = &DesktopPlatformAdapter::instance();
    if (!m_services.spatial)
        m_services.spatial = &HueSpatialNativeFfi::instance();
    if (!m_services.rhythm)
        m_services.rhythm = &HueRhythmNativeFfi::instance();
    if (!m_services.loadLayout)
        m_services.loadLayout = [] { return DesktopRhythmLayoutRepository().load(); };
}

DesktopRhythmSyncController::~DesktopRhythmSyncController()
{
    onClose();
}

// ---------------------------------------------------------------- lifecycle

void DesktopRhythmSyncController::onInit()
{
    // Init runs at most once, and never after close.
    if (m_initialised || m_closed)
        return;
    m_initialised = true;
    // Both coroutines run until their first suspension and then continue on their own, in parallel
    // with the subscriptions below.
    _initBluetoothCheck();
    _bootstrapDesktopPermissions();
    // Every capture stats event feeds both the page and, while syncing, the frame writes.
    m_captureSubscription = connect(m_services.mirelune, &MireluneService::statsReceived, this,
                                    &DesktopRhythmSyncController::handleCaptureFrame);
    m_permissionSubscription = connect(m_services.platform, &DesktopPlatformAdapter::permissionGranted, this,
                                       [this](bool value) {
                                           // Only a grant, not a revocation, triggers a re-check
                                           // and a default-screen pick.
                                           if (value && !m_closed)
                                               _onPermissionGranted();
                                       });
    // This connection is not stored, so it lasts as long as the controller. After close,
    // _onDevicesChanged only drops watches.
    connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, this,
            &DesktopRhythmSyncController::_onDevicesChanged);
    // The stored choice decides which lights are watched, and the layout then places them.
    _loadPersistedData();
    _loadDesktopLayout();
}

void DesktopRhythmSyncController::onClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // Clearing the session flag makes _writable fail, so queued and draining music writes stop.
    m_sessionActive = false;
    disconnect(m_bluetoothSubscription);
    disconnect(m_captureSubscription);
    disconnect(m_permissionSubscription);
    for (const auto& c : std::as_const(m_connectionWatches))
        disconnect(c);
    m_connectionWatches.clear();
    // Bumps the write generation and drops the timer and all queued frames.
    _stopDesktopBleScheduler();
    // Capture is stopped and the continuous capture activity ended only when onInit ran; the
    // returned tasks are not awaited.
    if (m_initialised) {
        m_services.mirelune->stopCapture();
        m_services.platform->endContinuousCaptureActivity();
    }
}

// ---------------------------------------------------------------- derived values

QList<BleDevice*> DesktopRhythmSyncController::eligibleSelectedDevices() const
{
    QList<BleDevice*> eligible;
    // With nothing chosen, no light is eligible.
    if (m_desktopDeviceIds.isEmpty())
        return eligible;
    DeviceConnectionReader& reader = DeviceConnectionReader::instance();
    // Registry order, not selection order. A light counts only if it is chosen, reports rhythm as
    // supported and can be controlled now. The first eligible light sets the native segment count.
    for (BleDevice* device : DeviceManager::instance().devices()) {
        if (device && m_desktopDeviceIds.contains(device->id()) && supportsRhythm(device) && reader.canControl(device))
            eligible.append(device);
    }
    return eligible;
}

QStringList DesktopRhythmSyncController::eligibleDeviceIds() const
{
    QStringList ids;
    for (BleDevice* device : eligibleSelectedDevices())
        ids.append(device->id());
    return ids;
}

bool DesktopRhythmSyncController::isGroupPowerOn() const
{
    const auto lights = eligibleSelectedDevices();
    // The group counts as on if any eligible light is on, and as off if none is eligible.
    return std::any_of(lights.begin(), lights.end(), [](BleDevice* d) { return d->powerOnOff(); });
}

double DesktopRhythmSyncController::currentRealLightBrightness() const
{
    if (!isGroupPowerOn())
        return 0.0;
    // While syncing, the brightness shown follows the last rendered level; otherwise it is the
    // configured maximum. With every eligible light off, or none eligible, it is zero.
    return m_isSyncing ? m_visualizerLevel : m_maxBrightness;
}

QList<QColor> DesktopRhythmSyncController::selectedPaletteSourceColors() const
{
    // A linear lookup by id; an unknown id falls back to the fixed palette.
    for (const MusicPalette& p : m_palettes)
        if (p.id() == m_selectedPaletteId)
            return p.colors();
    return fallbackColors();
}

QList<QColor> DesktopRhythmSyncController::selectedPaletteColors() const
{
    // The source colours are resampled in OKLab to three colours for the page.
    return OklabColor::resample(selectedPaletteSourceColors(), 3);
}

std::vector<BleXyColor> DesktopRhythmSyncController::currentPaletteBleColors() const
{
    for (const MusicPalette& p : m_palettes)
        if (p.id() == m_selectedPaletteId)
            return p.toBleXyColors();
    // An unknown palette id sends a single xy point of (0.4, 0.4).
    return {BleXyColor{0.4, 0.4}};
}

QList<QColor> DesktopRhythmSyncController::visualizerPaletteColors() const
{
    // The colours of the last sent frame take priority; before any frame, the selected palette is
    // resampled.
    QList<QColor> colors = m_visualizerColors.isEmpty() ? OklabColor::resample(selectedPaletteSourceColors(), 3)
                                                        : m_visualizerColors;
    // A gradient needs two stops, so an empty list becomes two copies of a fixed colour and a
    // single colour is doubled.
    if (colors.size() < 2) {
        const QColor first = colors.isEmpty() ? QColor(0x23, 0x8D, 0xFF) : colors.first();
        colors = {first, first};
    }
    return colors;
}

QString DesktopRhythmSyncController::desktopModeTitle() const
{
    // Any index other than game or video reads as music.
    switch (m_selectedCategoryIndex) {
    case kGame:
        return quorvel::tr(QStringLiteral("desktop_mode_game"));
    case kVideo:
        return quorvel::tr(QStringLiteral("desktop_mode_video"));
    default:
        return quorvel::tr(QStringLiteral("desktop_mode_music"));
    }
}

QString DesktopRhythmSyncController::masterButtonLabel() const
{
    // Bluetooth being unavailable or off replaces the start/stop label, even during a sync.
    if (m_bluetoothState == AdapterBluetoothState::unavailable)
        return quorvel::tr(QStringLiteral("desktop_rhythm_bt_unavailable"));
    if (m_bluetoothState == AdapterBluetoothState::off)
        return quorvel::tr(QStringLiteral("desktop_rhythm_bt_off"));
    return quorvel::trParams(m_isSyncing ? QStringLiteral("desktop_rhythm_stop_mode") : QStringLiteral("desktop_rhythm_start_mode"),
                    {{QStringLiteral("mode"), desktopModeTitle()}});
}

bool DesktopRhythmSyncController::masterButtonEnabled() const
{
    if (m_isToggling)
        return false;
    // A running sync can always be stopped. Starting needs Bluetooth that is neither unavailable
    // nor off, so unknown and unauthorized still allow it. Nothing is enabled while a toggle runs.
    return m_isSyncing
        || (m_bluetoothState != AdapterBluetoothState::unavailable && m_bluetoothState != AdapterBluetoothState::off);
}

QString DesktopRhythmSyncController::bluetoothStateName() const
{
    switch (m_bluetoothState) {
    case AdapterBluetoothState::unavailable: return QStringLiteral("unavailable");
    case AdapterBluetoothState::unauthorized: return QStringLiteral("unauthorized");
    case AdapterBluetoothState::on: return QStringLiteral("on");
    case AdapterBluetoothState::off: return QStringLiteral("off");
    // Unknown falls through to the shared fallback, which also covers values outside the enum.
    case AdapterBluetoothState::unknown: break;
    }
    return QStringLiteral("unknown");
}

QVariantList DesktopRhythmSyncController::paletteList() const
{
    QVariantList list;
    for (const MusicPalette& p : m_palettes) {
        QVariantList colors;
        for (const QColor& c : p.colors())
            colors.append(c);
        list.append(QVariantMap{{QStringLiteral("id"), p.id()},
                                {QStringLiteral("name"), p.name()},
                                {QStringLiteral("colors"), colors},
                                {QStringLiteral("isCustom"), p.isCustom()}});
    }
    return list;
}

QList<SpatialLightChannel> DesktopRhythmSyncController::deviceSpatialChannels(const QString& deviceId, int index) const
{
    const BleDevice* device = DeviceManager::instance().getDevice(deviceId);
    // An unregistered id is treated as one segment.
    const int n = device ? segmentCountOf(device) : 1;
    return RhythmSyncFrames::deviceSpatialChannels(deviceId, n, index, m_desktopLayout);
}

void DesktopRhythmSyncController::_onDevicesChanged()
{
    // While stored ids still wait for unregistered lights, each registry change recomputes the
    // choice. Once every stored light is registered, the stored list is cleared so later changes
    // no longer reset the choice.
    if (!m_storedDeviceIds.isEmpty() && !m_closed) {
        QStringList unregistered;
        m_desktopDeviceIds = usableStoredIds(m_storedDeviceIds, &unregistered);
        if (unregistered.isEmpty())
            m_storedDeviceIds.clear();
    }
    _watchSelectedConnections();
}

void DesktopRhythmSyncController::_watchSelectedConnections()
{
    // All watches are rebuilt from scratch, so repeated calls never duplicate connections.
    for (const auto& c : std::as_const(m_connectionWatches))
        disconnect(c);
    m_connectionWatches.clear();
    if (m_closed)
        return;
    DeviceConnectionReader& reader = DeviceConnectionReader::instance();
    for (BleDevice* device : DeviceManager::instance().devices()) {
        if (!device || !m_desktopDeviceIds.contains(device->id()))
            continue;
        DeviceConnectionSnapshotObservable* snapshot = reader.watchSnapshot(device);
        // A replaced observable means a new light object: watch again.
        m_connectionWatches.append(connect(snapshot, &DeviceConnectionSnapshotObservable::changed, this,
                                           &DesktopRhythmSyncController::stateChanged));
        // Queued, so the rewatch runs from the event loop after the destroyed signal, not inside
        // it.
        m_connectionWatches.append(connect(snapshot, &QObject::destroyed, this,
                                           &DesktopRhythmSyncController::_watchSelectedConnections,
                                           Qt::QueuedConnection));
        // Power changes are watched because they decide isGroupPowerOn and the brightness shown.
        m_connectionWatches.append(connect(device, &BleDevice::powerOnOffChanged, this,
                                           &DesktopRhythmSyncController::stateChanged));
        // The probe after each link says whether the light takes rhythm
        // frames; until then it is not eligible.
        m_connectionWatches.append(connect(device->capabilities(),
                                           &DeviceCapabilities::phoneMicrophoneRhythmAvailabilityChanged, this,
                                           &DesktopRhythmSyncController::stateChanged));
    }
    _update();
}

// ---------------------------------------------------------------- settings

QCoro::Task<> DesktopRhythmSyncController::_loadPersistedData()
{
    QPointer<DesktopRhythmSyncController> self(this);
    MusicSyncStorageService& storage = MusicSyncStorageService::instance();
    const QStringList storedIds = storage.getDesktopDeviceIds();
    const int sensitivity = storage.getSensitivity();
    const double brightness = storage.getMaxBrightness();
    const QString paletteId = storage.getSelectedPaletteId();
    const QList<MusicPalette> custom = storage.getCustomPalettes();
    const bool videoWithAudio = storage.getVideoWithAudio();
    // Settings are read before this check; a closed or destroyed controller applies none of them.
    if (!self || m_closed)
        co_return;
    QStringList unregistered;
    m_desktopDeviceIds = usableStoredIds(storedIds, &unregistered);
    // Lights the registry has not loaded yet join as it does, unless the
    // user chooses lights first.
    m_storedDeviceIds = unregistered.isEmpty() ? QStringList() : storedIds;
    // Stored values are clamped: sensitivity to 1–4 and brightness to 0.1–1.0. A NaN or infinite
    // brightness becomes 1.0.
    m_sensitivityLevel = std::clamp(sensitivity, 1, 4);
    m_maxBrightness = std::isfinite(brightness) ? std::clamp(brightness, 0.1, 1.0) : 1.0;
    m_selectedPaletteId = paletteId;
    m_videoWithAudio = videoWithAudio;
    m_palettes = MusicPalette::builtInPalettes();
    // Built-in palettes come first. A stored custom palette whose id matches a built-in or an
    // earlier custom one is skipped.
    for (const MusicPalette& p : custom) {
        const bool present = std::any_of(m_palettes.begin(), m_palettes.end(),
                                         [&](const MusicPalette& q) { return q.id() == p.id(); });
        if (!present)
            m_palettes.append(p);
    }
    // Watches and native configuration follow the load because the light choice and palette are
    // only known now.
    _watchSelectedConnections();
    m_services.mirelune->setAudioSensitivity(m_sensitivityLevel);
    _syncNativeMasterBrightness();
    _syncSegmentCountToNative();
    _syncPaletteToNative();
}

void DesktopRhythmSyncController::_savePersistedData()
{
    MusicSyncStorageService& storage = MusicSyncStorageService::instance();
    // A storage failure is only logged; the native sensitivity and segment count are updated
    // either way.
    try {
        storage.saveSensitivity(m_sensitivityLevel);
        storage.saveMaxBrightness(m_maxBrightness);
        storage.saveSelectedPaletteId(m_selectedPaletteId);
        storage.saveDesktopDeviceIds(m_desktopDeviceIds);
        storage.saveVideoWithAudio(m_videoWithAudio);
    } catch (const std::exception& e) {
        log(QStringLiteral("saving settings failed: %1").arg(QString::fromUtf8(e.what())));
    }
    m_services.mirelune->setAudioSensitivity(m_sensitivityLevel);
    _syncSegmentCountToNative();
}

void DesktopRhythmSyncController::setSelectedCategoryIndex(int index)
{
    // The category cannot change while syncing or toggling, and indexes outside kGame to kVideo
    // are ignored.
    if (index < kGame || index > kVideo || index == m_selectedCategoryIndex || m_isSyncing || m_isToggling)
        return;
    m_selectedCategoryIndex = index;
    _update();
}

void DesktopRhythmSyncController::setSensitivityLevel(int level)
{
    m_sensitivityLevel = std::clamp(level, 1, 4);
    _update();
    _savePersistedData();
    // A running session also gets the new sensitivity in its FFT animation.
    if (m_isSyncing)
        AudioFftService::instance().setAnimationSensitivity(m_sensitivityLevel);
}

void DesktopRhythmSyncController::setMaxBrightness(double value, bool finished)
{
    if (!std::isfinite(value))
        return;
    // Dragging updates the native brightness live; only a finished drag is saved.
    m_maxBrightness = std::clamp(value, 0.1, 1.0);
    _update();
    _syncNativeMasterBrightness();
    if (finished)
        _savePersistedData();
}

void DesktopRhythmSyncController::setVideoWithAudio(bool enabled)
{
    m_videoWithAudio = enabled;
    _update();
    _savePersistedData();
}

// ---------------------------------------------------------------- lights and palettes

void DesktopRhythmSyncController::openDevicePicker()
{
    if (m_closed)
        return;
    // The light choice is locked during a session, and the user is told why instead.
    if (m_isSyncing || m_isToggling) {
        AppSnackbar::instance().show(quorvel::tr(QStringLiteral("Tip")), quorvel::tr(QStringLiteral("rhythmActiveLockedPrompt")));
        return;
    }
    // This flag pairs the request with one completeDevicePicker; a completion without an open
    // request is ignored.
    m_pickerOpen = true;
    Q_EMIT devicePickerRequested(m_desktopDeviceIds);
}

void DesktopRhythmSyncController::completeDevicePicker(const QStringList& ids, bool editLayout)
{
    // The flag is cleared on every completion. An empty list therefore ends the pairing but keeps
    // the previous choice.
    const bool wasOpen = std::exchange(m_pickerOpen, false);
    if (m_closed || !wasOpen || ids.isEmpty())
        return;
    m_desktopDeviceIds = ids;
    // An explicit choice stops stored ids from replacing it on later registry changes.
    m_storedDeviceIds.clear();
    _watchSelectedConnections();
    _savePersistedData();
    if (editLayout) {
        // Music opens the music space, while game and video both open the tv space, each with only
        // the eligible lights.
        const QString spaceType = m_selectedCategoryIndex == kMusic ? QStringLiteral("music") : QStringLiteral("tv");
        Q_EMIT entertainmentSpaceRequested(eligibleDeviceIds(), spaceType);
    }
}

void DesktopRhythmSyncController::entertainmentSpaceClosed()
{
    // The layout may have been edited in the space, so it is loaded again.
    if (!m_closed)
        _loadDesktopLayout();
}

void DesktopRhythmSyncController::selectPalette(const QString& id)
{
    m_selectedPaletteId = id;
    _update();
    _syncPaletteToNative();
    _savePersistedData();
}

void DesktopRhythmSyncController::requestPaletteEditor(const QString& paletteId)
{
    Q_EMIT paletteEditorRequested(paletteId);
}

QCoro::Task<> DesktopRhythmSyncController::saveCreatedPalette(MusicPalette palette)
{
    // Saved to storage before the closed check, so a palette saved while the page closes is still
    // kept.
    MusicSyncStorageService::instance().saveCustomPalette(palette);
    if (m_closed)
        co_return;
    // A palette with the same id is removed, and the new one is appended at the end and selected.
    m_palettes.removeIf([&](const MusicPalette& p) { return p.id() == palette.id(); });
    m_palettes.append(palette);
    m_selectedPaletteId = palette.id();
    _update();
    _syncPaletteToNative();
    _savePersistedData();
}

QCoro::Task<> DesktopRhythmSyncController::saveEditedPalette(MusicPalette palette)
{
    MusicSyncStorageService::instance().saveCustomPalette(palette);
    if (m_closed)
        co_return;
    bool replaced = false;
    for (MusicPalette& p : m_palettes) {
        if (p.id() == palette.id()) {
            // An existing palette is replaced in place and the selection is left unchanged.
            p = palette;
            replaced = true;
            break;
        }
    }
    // An edited preset comes back as a new palette: show it and use it.
    if (!replaced) {
        m_palettes.append(palette);
        m_selectedPaletteId = palette.id();
    }
    _update();
    _syncPaletteToNative();
    _savePersistedData();
}

QCoro::Task<> DesktopRhythmSyncController::deletePalette(QString id)
{
    MusicSyncStorageService::instance().deleteCustomPalette(id);
    if (m_closed)
        co_return;
    m_palettes.removeIf([&](const MusicPalette& p) { return p.id() == id; });
    if (m_selectedPaletteId == id)
        m_selectedPaletteId = m_palettes.isEmpty() ? QStringLiteral("preset_sunset") : m_palettes.first().id();
    _update();
    _syncPaletteToNative();
    _savePersistedData();
}

void DesktopRhythmSyncController::savePaletteFromEditor(QObject* editor)
{
    auto* state = qobject_cast<MusicPaletteEditorState*>(editor);
    if (!state)
        return;
    // When the editor produces no palette, nothing is saved.
    const std::optional<MusicPalette> palette = state->save(Clock::instance().wallClockMs());
    if (!palette)
        return;
    // The editor decides between edit and create; either coroutine runs without being awaited.
    if (state->isEditingExisting())
        saveEditedPalette(*palette);
    else
        saveCreatedPalette(*palette);
}

void DesktopRhythmSyncController::deletePaletteById(const QString& id)
{
    // An empty id is ignored.
    if (!id.isEmpty())
        deletePalette(id);
}

// ---------------------------------------------------------------- permission, target, Bluetooth

QCoro::Task<> DesktopRhythmSyncController::_initPermissionCheck()
{
    QPointer<DesktopRhythmSyncController> self(this);
    // This flag lets refreshPermission skip a check while one is running.
    m_isCheckingPermission = true;
    _update();
    auto checking = m_services.platform->checkScreenPermission();
    const DesktopPermissionStatus status = co_await checking;
    // A result that arrives after close or destruction is dropped.
    if (!self || m_closed)
        co_return;
    m_permissionStatus = status;
    m_isCheckingPermission = false;
    _update();
}

QCoro::Task<> DesktopRhythmSyncController::_requestDesktopPermissions()
{
    QPointer<DesktopRhythmSyncController> self(this);
    auto showing = m_services.platform->showPermissionGuideWindow();
    co_await showing;
    if (!self || m_closed)
        co_return;
    // Once the guide window closes, the permission is checked again.
    auto checking = _initPermissionCheck();
    co_await checking;
}

void DesktopRhythmSyncController::requestDesktopPermissions()
{
    _requestDesktopPermissions();
}

void DesktopRhythmSyncController::refreshPermission()
{
    if (!m_isCheckingPermission)
        _initPermissionCheck();
}

void DesktopRhythmSyncController::setGroupPower(bool on)
{
    if (m_isToggling || m_closed)
        return;
    // The power call is made for each eligible light and its result is not used, so the page
    // updates before any light answers.
    for (BleDevice* light : eligibleSelectedDevices())
        BleDeviceAbilities::switchPowerOnOff(*light, on);
    _update();
}

QCoro::Task<> DesktopRhythmSyncController::_bootstrapDesktopPermissions()
{
    QPointer<DesktopRhythmSyncController> self(this);
    auto checking = _initPermissionCheck();
    co_await checking;
    if (!self || m_closed)
        co_return;
    // Missing permission opens the guide once. The check that follows decides whether a default
    // screen is picked.
    if (!permissionGranted()) {
        auto requesting = _requestDesktopPermissions();
        co_await requesting;
        if (!self || m_closed)
            co_return;
    }
    if (permissionGranted()) {
        auto selecting = _autoSelectDefaultScreen();
        co_await selecting;
    }
}

QCoro::Task<> DesktopRhythmSyncController::_onPermissionGranted()
{
    // The check starts without waiting and runs in parallel with picking a default screen.
    _initPermissionCheck();
    auto selecting = _autoSelectDefaultScreen();
    co_await selecting;
}

void DesktopRhythmSyncController::openSystemPermissionSettings()
{
    m_services.platform->openScreenPermissionSettings();
}

void DesktopRhythmSyncController::openBluetoothSettings()
{
    m_services.platform->openBluetoothSettings();
}

QCoro::Task<> DesktopRhythmSyncController::_autoSelectDefaultScreen()
{
    // An existing target, whether chosen by the user or picked earlier, is never replaced.
    if (m_selectedTarget)
        co_return;
    QPointer<DesktopRhythmSyncController> self(this);
    try {
        auto listing = m_services.mirelune->getAvailableSources();
        QList<DisplayWindowInfo> listed = co_await listing;
        const QList<DisplayWindowInfo> sources = DesktopSourceLabels::shown(std::move(listed));
        // The target is checked again after listing, since the user may have picked one while the
        // list was loading.
        if (!self || m_closed || m_selectedTarget)
            co_return;
        std::optional<DisplayWindowInfo> pick;
        for (const DisplayWindowInfo& s : sources) {
            // The first display among the shown sources wins; with no display, the first source of
            // any kind is used.
            if (s.targetType == MireluneTargetType::display) {
                pick = s;
                break;
            }
        }
        if (!pick && !sources.isEmpty())
            pick = sources.first();
        if (pick) {
            m_selectedTarget = pick;
            m_selectedTargetTitle = pick->title;
            _update();
        }
    } catch (const std::exception& e) {
        AppLog::debug(QStringLiteral("Auto select default display error: ") + QString::fromUtf8(e.what()));
    }
}

void DesktopRhythmSyncController::invokeSystemScreenPicker(QQuickItem* context)
{
    // The target is locked during a sync or a toggle.
    if (m_isSyncing || m_isToggling || m_closed)
        return;
    _invokeSystemScreenPicker(context);
}

QCoro::Task<> DesktopRhythmSyncController::_invokeSystemScreenPicker(QPointer<QQuickItem> context)
{
    QPointer<DesktopRhythmSyncController> self(this);
    auto selecting = m_services.platform->selectScreenOrWindow(context.data());
    const std::optional<DisplayWindowInfo> picked = co_await selecting;
    // A dismissed picker returns no result and leaves the target unchanged.
    if (!self || m_closed || !picked)
        co_return;
    m_selectedTarget = picked;
    m_selectedTargetTitle = picked->title;
    _update();
}

QCoro::Task<> DesktopRhythmSyncController::_initBluetoothCheck()
{
    QPointer<DesktopRhythmSyncController> self(this);
    auto creating = BleAdapterFactory::instance().createAdapter();
    BleAdapter* adapter = co_await creating;
    // Without an adapter, the Bluetooth state stays as it was and nothing subscribes.
    if (!self || m_closed || !adapter)
        co_return;
    m_adapter = adapter;
    // Subscribed before the first read, so changes during the read are received; the read's result
    // is applied after them.
    m_bluetoothSubscription = connect(adapter, &BleAdapter::adapterStateChanged, this,
                                      &DesktopRhythmSyncController::_handleBluetoothState);
    auto reading = adapter->adapterState();
    const AdapterBluetoothState current = co_await reading;
    if (!self || m_closed)
        co_return;
    m_bluetoothState = current;
    _update();
}

void DesktopRhythmSyncController::_handleBluetoothState(AdapterBluetoothState state)
{
    if (m_closed)
        return;
    m_bluetoothState = state;
    _update();
    // Losing Bluetooth during a sync stops the session and tells the user why; the stop task is
    // not awaited.
    if (m_isSyncing && (state == AdapterBluetoothState::unavailable || state == AdapterBluetoothState::off))
        _stopSync(true);
}

// ---------------------------------------------------------------- native configuration

void DesktopRhythmSyncController::_syncPaletteToNative()
{
    QList<double> xy;
    // The points are flattened as x0, y0, x1, y1 and so on, and sent next to the source colours as
    // RGB bytes.
    for (const BleXyColor& c : currentPaletteBleColors())
        xy << c.x << c.y;
    m_services.mirelune->setRhythmPalette(xy, RhythmSyncFrames::rgbBytes(selectedPaletteSourceColors()));
}

void DesktopRhythmSyncController::_syncSegmentCountToNative()
{
    const auto lights = eligibleSelectedDevices();
    // The native segment count comes from the first eligible light only; with none eligible, 3 is
    // used.
    m_services.mirelune->setRhythmSegmentCount(lights.isEmpty() ? 3 : segmentCountOf(lights.first()));
    _syncSpatialFixturesToNative();
}

void DesktopRhythmSyncController::_syncSpatialFixturesToNative()
{
    const auto lights = eligibleSelectedDevices();
    // With no eligible light, the native fixtures are left as they were.
    if (lights.isEmpty())
        return;
    QList<SpatialFixtureConfig> fixtures;
    QVariantList maps;
    for (int i = 0; i < lights.size(); ++i) {
        // Each fixture is placed by the light's index i in the eligible list and by the loaded
        // layout.
        const SpatialFixtureConfig f =
            RhythmSyncFrames::fixtureFor(lights[i]->id(), segmentCountOf(lights[i]), i, m_desktopLayout);
        fixtures.append(f);
        maps.append(QVariantMap{{QStringLiteral("deviceId"), f.deviceId},
                                {QStringLiteral("segmentCount"), f.segmentCount},
                                {QStringLiteral("startX"), f.startX},
                                {QStringLiteral("startY"), f.startY},
                                {QStringLiteral("startZ"), f.startZ},
                                {QStringLiteral("endX"), f.endX},
                                {QStringLiteral("endY"), f.endY},
                                {QStringLiteral("endZ"), f.endZ}});
    }
    // The same fixtures go to both engines, once as structs and once as maps.
    m_services.rhythm->setSpatialFixtures(fixtures);
    m_services.mirelune->setSpatialFixtures(maps);
}

void DesktopRhythmSyncController::_syncNativeMasterBrightness()
{
    m_services.mirelune->setRhythmMasterBrightness(m_maxBrightness);
}

QCoro::Task<> DesktopRhythmSyncController::_loadDesktopLayout()
{
    // The table is small and read on this loop; a failed read keeps the
    // layout the page had.
    std::optional<DesktopRhythmLayout> layout;
    try {
        layout.emplace(m_services.loadLayout());
    } catch (const std::exception& e) {
        log(QStringLiteral("layout load failed, keeping the current layout: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(QStringLiteral("layout load failed, keeping the current layout"));
    }
    // A failed load, or a load that finishes after close, changes nothing.
    if (!layout || m_closed)
        co_return;
    m_desktopLayout = std::move(*layout);
    _update();
    _syncSpatialFixturesToNative();
}

// ---------------------------------------------------------------- session

void DesktopRhythmSyncController::toggleMasterSync(bool value)
{
    _toggleMasterSync(value);
}

QCoro::Task<> DesktopRhythmSyncController::_toggleMasterSync(bool value)
{
    // Ignored while a toggle runs, when already in the requested state, or after close.
    if (m_isToggling || value == m_isSyncing || m_closed)
        co_return;
    QPointer<DesktopRhythmSyncController> self(this);
    m_isToggling = true;
    _update();
    // Errors from start or stop are only logged. The toggling flag is cleared either way, unless
    // the controller is gone or closed.
    try {
        if (value) {
            auto starting = _startSync();
            co_await starting;
        } else {
            auto stopping = _stopSync();
            co_await stopping;
        }
    } catch (...) {
        log(QStringLiteral("toggle ended by an error"));
    }
    if (self && !m_closed) {
        m_isToggling = false;
        _update();
    }
}

void DesktopRhythmSyncController::_triggerCardShake()
{
    ++m_shakeCount;
    Q_EMIT cardShakeRequested();
}

void DesktopRhythmSyncController::_showNotice(const QString& titleKey, const QString& messageKey)
{
    AppSnackbar::instance().show(quorvel::tr(titleKey), quorvel::tr(messageKey));
}

QCoro::Task<> DesktopRhythmSyncController::_openDevicePickerLater()
{
    QPointer<DesktopRhythmSyncController> self(this);
    // The picker opens only after kPickerDelay, and not at all if the page closed meanwhile.
    auto waiting = delay(kPickerDelay);
    co_await waiting;
    if (self && !m_closed)
        openDevicePicker();
}

QCoro::Task<> DesktopRhythmSyncController::_startSync()
{
    QPointer<DesktopRhythmSyncController> self(this);
    // With no eligible light, the card shakes and a hint is shown, as a toast when a messenger
    // exists and as a snackbar otherwise. The picker opens later, and the session does not start.
    if (eligibleSelectedDevices().isEmpty()) {
        _triggerCardShake();
        const QString message = quorvel::tr(QStringLiteral("desktop_rhythm_select_lights_first"));
        if (AppToast::instance().messenger())
            AppToast::instance().show(message);
        else
            AppSnackbar::instance().show(quorvel::tr(QStringLiteral("Tip")), message);
        _openDevicePickerLater();
        co_return;
    }
    if (!permissionGranted()) {
        _showNotice(QStringLiteral("desktop_rhythm_grant_permission_first"),
                    QStringLiteral("desktop_rhythm_grant_permission_desc"));
        co_return;
    }
    const int mode = m_selectedCategoryIndex;
    // Game and video capture the screen; music captures audio only.
    const bool screen = mode != kMusic;
    if (screen) {
        // Screen modes reload the layout, then pick a default screen if none is chosen.
        auto loading = _loadDesktopLayout();
        co_await loading;
        if (!self || m_closed)
            co_return;
        if (!m_selectedTarget) {
            auto selecting = _autoSelectDefaultScreen();
            co_await selecting;
            if (!self)
                co_return;
        }
    }
    // A screen mode without a target uses the display type with no id.
    const MireluneTargetType targetType =
        screen ? (m_selectedTarget ? m_selectedTarget->targetType : MireluneTargetType::display)
               : MireluneTargetType::audioOnly;
    const std::optional<qint64> targetId =
        screen && m_selectedTarget ? std::optional<qint64>(m_selectedTarget->id) : std::nullopt;
    MireluneService* mirelune = m_services.mirelune;
    DesktopPlatformAdapter* platform = m_services.platform;

    auto beginning = platform->beginContinuousCaptureActivity();
    co_await beginning;
    bool started = false;
    if (self && !m_closed) {
        // Game scales the graphics audio by 0.85; the other modes use 1.0.
        auto scaling = mirelune->configureGraphicsAudioBaseScale(mode == kGame ? 0.85 : 1.0);
        co_await scaling;
        if (self && !m_closed) {
            started = true;
            // When the platform uses its own system picker for screen capture, startCapture is not
            // called here and the start counts as successful.
            if (!(screen && platform->usesSystemPicker())) {
                auto capturing = mirelune->startCapture(targetType, targetId);
                started = co_await capturing;
            }
            if (!started) {
                // A failed start ends the capture activity before the user is told.
                auto ending = platform->endContinuousCaptureActivity();
                co_await ending;
                // Music listens to the system's sound: when that is what is
                // missing, the user is told which part to fix.
                QString message = QStringLiteral("desktop_rhythm_start_failed_desc");
                if (!screen && self && !m_closed) {
                    auto checking = mirelune->checkAudioDriverStatus();
                    const QVariantMap status = co_await checking;
                    const QString reason = status.value(QStringLiteral("reason")).toString();
                    // Known driver reasons choose a specific message; any other reason keeps the
                    // general one.
                    if (reason == QLatin1String("noSoundServer"))
                        message = QStringLiteral("desktop_rhythm_no_sound_server");
                    else if (reason == QLatin1String("noMonitorSource"))
                        message = QStringLiteral("desktop_rhythm_no_monitor_source");
                    const QString error = status.value(QStringLiteral("error")).toString();
                    log(QStringLiteral("music capture did not start: ")
                        + (error.isEmpty() ? QStringLiteral("the capture was refused") : error));
                } else if (screen) {
                    log(QStringLiteral("screen capture did not start"));
                }
                if (self && !m_closed)
                    _showNotice(QStringLiteral("desktop_rhythm_start_failed"), message);
                co_return;
            }
        }
    }
    if (!self || m_closed) {
        // The page went while capture started: undo it, quietly.
        if (started) {
            auto stopping = mirelune->stopCapture();
            co_await stopping;
        }
        auto ending = platform->endContinuousCaptureActivity();
        co_await ending;
        co_return;
    }
    // Palette and fixtures are pushed again just before writing starts. The session flags then
    // allow writes, and the tick timer starts.
    _syncPaletteToNative();
    _syncSpatialFixturesToNative();
    m_sessionActive = true;
    m_isSyncing = true;
    _update();
    _startDesktopBleScheduler();
}

QCoro::Task<> DesktopRhythmSyncController::_stopSync(bool showBluetoothStoppedMessage)
{
    QPointer<DesktopRhythmSyncController> self(this);
    MireluneService* mirelune = m_services.mirelune;
    DesktopPlatformAdapter* platform = m_services.platform;
    // Cleared before any await so queued writes see the session end at once.
    m_sessionActive = false;
    _stopDesktopBleScheduler();
    try {
        auto stopping = mirelune->stopCapture();
        co_await stopping;
    } catch (...) {
        log(QStringLiteral("stopping capture failed"));
    }
    auto ending = platform->endContinuousCaptureActivity();
    co_await ending;
    // The syncing flag stays set until capture stops and the activity ends; if the controller
    // closes during the stop, the flag is left as it is.
    if (!self || m_closed)
        co_return;
    m_isSyncing = false;
    _update();
    if (showBluetoothStoppedMessage)
        _showNotice(QStringLiteral("desktop_rhythm_sync_stopped"), QStringLiteral("desktop_rhythm_sync_stopped_bt_off"));
}

void DesktopRhythmSyncController::_stopDesktopBleScheduler()
{
    // Bumping the generation invalidates every music frame queued or draining under the old one,
    // because _writable compares it.
    ++m_writeGeneration;
    if (m_bleSchedulerTimer) {
        m_bleSchedulerTimer->stop();
        m_bleSchedulerTimer->deleteLater();
    }
    m_bleSchedulerTimer = nullptr;
    m_pendingScreenStats.reset();
    m_queuedVideoFrame.reset();
    m_pendingMusicFrames.clear();
    // Sequence markers restart at zero so the next session's first frames count as new.
    m_lastVideoSequence = 0;
    m_lastGraphicsAudioNs = 0;
    m_lastRhythmFrameSequence = 0;
    m_audioLevel = 0.0;
}

void DesktopRhythmSyncController::_startDesktopBleScheduler()
{
    // Starting always replaces any previous timer and queue.
    _stopDesktopBleScheduler();
    Timer* timer = Clock::instance().createTimer(this);
    timer->setSingleShot(false);
    connect(timer, &Timer::timeout, this, &DesktopRhythmSyncController::_onTick);
    timer->start(kTickInterval);
    m_bleSchedulerTimer = timer;
}

void DesktopRhythmSyncController::_onTick()
{
    // Each tick takes the latest screen stats and clears them. At most one screen frame is sent
    // per tick, and stats replaced between ticks are never sent.
    std::optional<CaptureFrameStats> taken = std::exchange(m_pendingScreenStats, std::nullopt);
    if (m_isSyncing && taken && taken->isCapturing)
        sendMireluneFrame(*taken);
}

void DesktopRhythmSyncController::handleCaptureFrame(const CaptureFrameStats& stats)
{
    if (m_closed)
        return;
    const double previous = m_audioLevel;
    m_audioLevel = stats.audioPeakLevel;
    const std::chrono::milliseconds now = Clock::instance().monotonic();
    // A capture that starts or stops is shown at once: the stop's own event
    // comes right after the last running one, and no later event would
    // correct what the page shows.
    const bool capturingChanged = stats.isCapturing != m_latestStats.isCapturing;
    // Page updates are limited to one per kUiUpdateInterval, except for the first event and a
    // capture start or stop.
    if (capturingChanged || !m_lastUiUpdateAt || now - *m_lastUiUpdateAt >= kUiUpdateInterval) {
        m_lastUiUpdateAt = now;
        // The delta is the rise in peak since the previous event, clamped to 0..1. A fall from 0.6
        // to 0.4 gives 0, and a rise from 0.2 to 0.5 gives 0.3.
        m_audioDelta = std::clamp(stats.audioPeakLevel - previous, 0.0, 1.0);
        if (!std::isfinite(m_audioDelta))
            m_audioDelta = 0.0;
        m_latestStats = stats;
        _update();
    }
    // Music frames go out on each event, while screen stats wait for the next tick, each newer
    // event replacing the older.
    if (m_isSyncing && stats.isCapturing) {
        if (m_selectedCategoryIndex == kMusic)
            sendMireluneFrame(stats);
        else
            m_pendingScreenStats = stats;
    }
}

// ---------------------------------------------------------------- frame paths

void DesktopRhythmSyncController::sendMireluneFrame(const CaptureFrameStats& stats)
{
    if (m_selectedCategoryIndex == kMusic) {
        if (stats.nativeDspValid) {
            const qint64 s = stats.nativeRhythmFrameSequence;
            // With native DSP data, only a non-zero rhythm sequence strictly above the last one is
            // sent: after 5, a repeated 5 or an older 4 is dropped. Without DSP data every event
            // is sent.
            if (s == 0 || s <= m_lastRhythmFrameSequence)
                return;
            m_lastRhythmFrameSequence = s;
        }
        _sendMusicFrame(stats, eligibleSelectedDevices());
    } else {
        _sendScreenFrame(stats, eligibleSelectedDevices());
    }
}

void DesktopRhythmSyncController::_sendScreenFrame(const CaptureFrameStats& stats, const QList<BleDevice*>& lights)
{
    // Channels are computed per light in eligible order before the frame is checked; all channel
    // positions together form the render targets.
    QList<QList<SpatialLightChannel>> channels;
    QList<SpatialLightTarget> targets;
    channels.reserve(lights.size());
    for (int i = 0; i < lights.size(); ++i) {
        channels.append(deviceSpatialChannels(lights[i]->id(), i));
        for (const SpatialLightChannel& c : channels.last())
            targets.append({c.channelId, c.position.x, c.position.y, c.position.z});
    }
    if (!stats.hueVideoFrame || !stats.hueVideoFrame->isValid())
        return;
    const bool game = m_selectedCategoryIndex == kGame;
    // A frame is new when its processed count is above the last one sent. In game mode with video
    // audio on, newer audio alone also counts.
    const bool newFrame = stats.processedFrames > m_lastVideoSequence;
    const bool newAudio = game && m_videoWithAudio && stats.graphicsAudioCapturedAtNs > m_lastGraphicsAudioNs;
    if (!newFrame && !newAudio)
        return;
    if (newFrame)
        m_lastVideoSequence = stats.processedFrames;
    if (newAudio)
        m_lastGraphicsAudioNs = stats.graphicsAudioCapturedAtNs;
    QueuedHueVideoFrame queued{*stats.hueVideoFrame, stats.processedFrames, stats.graphicsAudioLeft,
                               stats.graphicsAudioRight, stats.graphicsAudioCapturedAtNs};
    QueuedHueVideoFrame frame;
    // Game renders the newest frame at once. Video sends the frame held from the previous call and
    // holds the new one, so video output trails by one frame and the first frame only fills the
    // slot.
    if (game) {
        m_queuedVideoFrame.reset();
        frame = std::move(queued);
    } else {
        std::optional<QueuedHueVideoFrame> held = std::exchange(m_queuedVideoFrame, std::move(queued));
        if (!held)
            return;
        frame = std::move(*held);
    }
    // If every light still has a write in flight, nothing is rendered.
    const bool anyFree = std::any_of(lights.begin(), lights.end(),
                                     [&](BleDevice* d) { return !m_inFlightDeviceIds.contains(d->id()); });
    if (!anyFree)
        return;

    const SpatialVideoFrame packet{frame.frame.bytes, frame.frame.width, frame.frame.height, frame.frame.bytesPerRow,
                                   true};
    const SpatialGraphicsAudio audio{m_videoWithAudio && frame.audioTimeNs > 0, frame.leftLevel, frame.rightLevel,
                                     frame.audioTimeNs};
    const QList<RenderedSpatialLight> results = game ? m_services.spatial->renderGameBgra(packet, targets, audio)
                                                     : m_services.spatial->renderVideoBgra(packet, targets, audio);
    // A result count that differs from the target count drops the whole frame.
    if (results.size() != targets.size())
        return;
    QHash<QString, qsizetype> byId;
    byId.reserve(results.size());
    double level = 0.0;
    for (qsizetype i = 0; i < results.size(); ++i) {
        byId.insert(results[i].id, i);
        // The level becomes the highest channel brightness among the results.
        level = i == 0 ? results[i].brightness : std::max(level, results[i].brightness);
    }
    QList<QColor> preview;
    for (int i = 0; i < lights.size(); ++i) {
        BleDevice* light = lights[i];
        const QString id = light->id();
        // A busy light skips this frame; a free light is marked in flight before its write starts.
        if (m_inFlightDeviceIds.contains(id))
            continue;
        m_inFlightDeviceIds.insert(id);
        const int n = segmentCountOf(light);
        const QList<SpatialLightChannel>& own = channels[i];
        // A light is written only when it has exactly its segment count of channels and each
        // channel has a result; otherwise it is released at once.
        bool complete = own.size() == n;
        for (const SpatialLightChannel& c : own)
            complete = complete && byId.contains(c.channelId);
        if (!complete) {
            m_inFlightDeviceIds.remove(id);
            continue;
        }
        std::vector<RhythmSegmentData> segments;
        segments.reserve(std::size_t(n));
        for (const SpatialLightChannel& c : own) {
            const RenderedSpatialLight& r = results[byId.value(c.channelId)];
            segments.push_back({RhythmSyncFrames::byteOf(r.brightness), 0, BleXyColor{r.x, r.y}});
            preview.append(opaqueFromUnit(r.red, r.green, r.blue));
        }
        // Screen writes release the light themselves when done and have no queue behind them; the
        // task is not awaited.
        _writeDesktopRhythmFrame(light, std::move(segments), true);
    }
    // Preview colours and level change only when at least one segment was written.
    if (!preview.isEmpty()) {
        m_visualizerColors = std::move(preview);
        m_visualizerLevel = level;
    }
}

void DesktopRhythmSyncController::_sendMusicFrame(const CaptureFrameStats& stats, const QList<BleDevice*>& lights)
{
    const std::array<RhythmSegmentValue, 3> event = RhythmSyncFrames::eventSegments(stats);
    std::optional<QList<SpatialSegmentOutput>> engineOutputs;
    for (BleDevice* light : lights) {
        const int n = segmentCountOf(light);
        // The app's engine is asked only when the event's values do not fit.
        if (!engineOutputs) {
            // For example, a five-segment light with three segments of its own in the event
            // fetches the engine outputs. They are fetched at most once per event and passed for
            // that light and every later one.
            int own = 0;
            for (const auto& s : stats.spatialSegments)
                own += s.deviceId == light->id() ? 1 : 0;
            if (own != n)
                engineOutputs = m_services.rhythm->getSpatialOutputs();
        }
        std::vector<RhythmSegmentData> segments = RhythmSyncFrames::musicSegments(
            light->id(), n, stats, event, engineOutputs ? *engineOutputs : QList<SpatialSegmentOutput>{});
        // Each frame carries the current generation so that a stop or restart discards it.
        _enqueueMusicRhythmFrame({light, std::move(segments), m_writeGeneration});
    }
    QList<QColor> colors;
    // The three event values, with brightness clamped to 0..1, become the preview colours.
    for (const RhythmSegmentValue& e : event) {
        const double b = std::clamp(e.brightness, 0.0, 1.0);
        const QColor c = ColorSpaceConverter::xyToRgb(e.x, e.y, b);
        colors.append(opaqueFromUnit(c.redF(), c.greenF(), c.blueF()));
    }
    m_visualizerColors = std::move(colors);
    // The level is the highest of the three event brightnesses, or 0 without native DSP data.
    m_visualizerLevel = stats.nativeDspValid ? std::max({event[0].brightness, event[1].brightness, event[2].brightness})
                                             : 0.0;
}

bool DesktopRhythmSyncController::_writable(int generation) const
{
    // A write is allowed only during the session that queued it and before close.
    return m_isSyncing && m_sessionActive && generation == m_writeGeneration && !m_closed;
}

void DesktopRhythmSyncController::_enqueueMusicRhythmFrame(PendingMusicRhythmFrame frame)
{
    if (!_writable(frame.generation) || !frame.light)
        return;
    const QString id = frame.light->id();
    // A free light starts draining now; a busy light keeps only the newest waiting frame, which
    // replaces any older one.
    if (!m_inFlightDeviceIds.contains(id)) {
        m_inFlightDeviceIds.insert(id);
        _drainMusicRhythmFrames(id, std::move(frame));
    } else {
        m_pendingMusicFrames.insert(id, std::move(frame));
    }
}

QCoro::Task<> DesktopRhythmSyncController::_drainMusicRhythmFrames(QString id, PendingMusicRhythmFrame first)
{
    QPointer<DesktopRhythmSyncController> self(this);
    std::optional<PendingMusicRhythmFrame> frame(std::move(first));
    // Frames are written one at a time. After each write, the newest frame queued meanwhile is
    // taken, so a slow light skips straight to the latest event.
    while (frame && _writable(frame->generation)) {
        auto writing = _writeDesktopRhythmFrame(frame->light, frame->segments, false);
        const bool written = co_await writing;
        if (!self)
            co_return;
        // A failed write or a stale session ends the drain.
        if (!written || !_writable(frame->generation))
            break;
        auto waiting = m_pendingMusicFrames.find(id);
        if (waiting == m_pendingMusicFrames.end()) {
            frame.reset();
        } else {
            frame = std::move(*waiting);
            m_pendingMusicFrames.erase(waiting);
        }
    }
    // The light is freed. A frame queued after the loop ended, for example after a failed write,
    // starts a new drain if it is still writable.
    m_inFlightDeviceIds.remove(id);
    auto next = m_pendingMusicFrames.find(id);
    if (next != m_pendingMusicFrames.end()) {
        PendingMusicRhythmFrame waiting = std::move(*next);
        m_pendingMusicFrames.erase(next);
        if (_writable(waiting.generation))
            _enqueueMusicRhythmFrame(std::move(waiting));
    }
}

QCoro::Task<bool> DesktopRhythmSyncController::_writeDesktopRhythmFrame(QPointer<BleDevice> light,
                                                                        std::vector<RhythmSegmentData> segments,
                                                                        bool releaseInFlight)
{
    QPointer<DesktopRhythmSyncController> self(this);
    // The id is read before the write, because the light can be destroyed during it.
    const QString id = light ? light->id() : QString();
    bool written = false;
    if (light) {
        try {
            auto writing = BleDeviceAbilities::sendPhoneMicrophoneRhythmSegments(*light, std::move(segments));
            co_await writing;
            written = true;
        } catch (...) {
            // The light is released and the next event writes normally.
        }
    }
    // Only screen writes release the light here; a music drain releases it once its queue is
    // empty.
    if (self && releaseInFlight)
        m_inFlightDeviceIds.remove(id);
    // Reports whether the write finished without throwing; a null light counts as not written.
    co_return written;
}

}  // namespace quorvel

#include "moc_desktop_rhythm_sync_controller.cpp"
