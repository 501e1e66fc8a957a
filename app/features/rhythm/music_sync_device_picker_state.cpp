/*
 * Backs the light picker for rhythm sync. `open` lists every registered device, preselects the
 * given ids unless their rhythm availability is unsupported, and watches each device's connection
 * snapshot and availability so that `changed` is re-emitted. Previewing and tapping paint lights
 * in the picked or the other colour, after recording each light's earlier state once. `close`,
 * which the destructor also runs, replays those records and drops the watches. `finish` returns
 * the chosen ids that are supported, or nothing when none are chosen, or when layout editing is
 * asked for and no chosen light can be controlled.
 */
#include "features/rhythm/music_sync_device_picker_state.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/color/color_space_converter.h"
#include "core/device_connection/device_connection_observables.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_view_model.h"
#include "core/services/app_snackbar.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QVariantMap>

namespace quorvel {

namespace {

// Only the supported value counts; unknown availability fails here.
bool supported(const BleDevice* d)
{
    return d->capabilities()->phoneMicrophoneRhythmAvailability() == CapabilityAvailability::supported;
}

bool canControl(BleDevice* d)
{
    return DeviceConnectionReader::instance().canControl(d);
}

XYYColor xyyFromColor(const QColor& color)
{
    // Channels are scaled from 0–255 to 0–1 before conversion to xy.
    const QPointF xy = ColorSpaceConverter::rgbToXy(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0);
    return XYYColor::fromComponents(xy, QPointF(0, 0), color);
}

// At the top for 2 s: the sheet fills the bottom of the window, and a tip
// there would take the next tap meant for its buttons.
void warn(const char* messageKey)
{
    // Shown for 2000 ms.
    AppSnackbar::instance().show(tr(QStringLiteral("Tip")), tr(QString::fromLatin1(messageKey)), 2000,
                                 AppSnackbar::Style::tip);
}

}  // namespace

const QColor MusicSyncDevicePickerState::kPickedColor(0x00, 0x7A, 0xFF);
const QColor MusicSyncDevicePickerState::kOtherColor(0xFF, 0x2D, 0x55);

MusicSyncDevicePickerState::MusicSyncDevicePickerState(QObject* parent) : QObject(parent) {}

MusicSyncDevicePickerState::~MusicSyncDevicePickerState()
{
    close();
}

void MusicSyncDevicePickerState::open(const QStringList& selectedIds)
{
    // Reopening resets the list and the selection but not the snapshots, so a light recorded
    // earlier keeps its first saved state until `close`.
    m_available.clear();
    m_selectedIds.clear();
    for (BleDevice* device : DeviceManager::instance().devices()) {
        if (!device)
            continue;
        m_available.append(device);
        AppLog::debug(QStringLiteral("[MusicSync][PickerFilter] id=%1 name=%2 availability=%3")
                          .arg(device->id(), AppLog::clip(device->name()))
                          .arg(int(device->capabilities()->phoneMicrophoneRhythmAvailability())));
        // Unknown availability can still be preselected; `confirmedSelectedIds` later keeps only
        // supported lights.
        if (selectedIds.contains(device->id())
            && device->capabilities()->phoneMicrophoneRhythmAvailability() != CapabilityAvailability::unsupported)
            m_selectedIds.insert(device->id());
    }
    watch();
    Q_EMIT changed();
}

void MusicSyncDevicePickerState::watch()
{
    // Old connections are dropped first so that a repeated `open` does not emit `changed` twice
    // per event.
    for (const auto& c : std::as_const(m_watches))
        disconnect(c);
    m_watches.clear();
    for (const QPointer<BleDevice>& device : std::as_const(m_available)) {
        if (!device)
            continue;
        m_watches.append(connect(DeviceConnectionReader::instance().watchSnapshot(device),
                                 &DeviceConnectionSnapshotObservable::changed, this, &MusicSyncDevicePickerState::changed));
        m_watches.append(connect(device->capabilities(), &DeviceCapabilities::phoneMicrophoneRhythmAvailabilityChanged,
                                 this, &MusicSyncDevicePickerState::changed));
    }
}

void MusicSyncDevicePickerState::previewDevices()
{
    for (const QPointer<BleDevice>& device : std::as_const(m_available)) {
        if (!device || !supported(device) || !canControl(device))
            continue;
        snapshot(device);
        // At least one colour point is sent even when the light reports none.
        const int points = std::max(1, device->capabilities()->colorPointCount());
        const XYYColor color = xyyFromColor(m_selectedIds.contains(device->id()) ? kPickedColor : kOtherColor);
        try {
            // The light shows colours now; its object must say so, or a
            // restored temperature looks unchanged and is never sent.
            BleDeviceAbilities::enterManualColorMode(*device, false);
            BleDeviceAbilities::applyManualColors(*device, QList<XYYColor>(points, color));
        } catch (const std::exception& e) {
            AppLog::print(QStringLiteral("[MusicSyncPicker] applyUniformColor failed for device=%1: %2")
                              .arg(device->id(), QString::fromUtf8(e.what())));
        }
    }
}

void MusicSyncDevicePickerState::tap(const QString& id)
{
    BleDevice* device = nullptr;
    for (const QPointer<BleDevice>& d : std::as_const(m_available))
        if (d && d->id() == id)
            device = d;
    if (!device || !supported(device))
        return;
    // A tap toggles: it selects when the id is not chosen yet and deselects otherwise.
    const bool selecting = !m_selectedIds.contains(id);
    // Only selecting needs a controllable light; an offline light can still be deselected.
    if (selecting && !canControl(device)) {
        warn("rhythm_picker_device_offline");
        return;
    }
    // The selection limit applies only when adding a light.
    if (selecting && m_selectedIds.size() >= kMaxSelected) {
        warn("rhythm_picker_limit_reached");
        return;
    }
    if (selecting)
        m_selectedIds.insert(id);
    else
        m_selectedIds.remove(id);
    Q_EMIT changed();
    // The selection has already changed; only the colour write needs control.
    if (!canControl(device))
        return;
    // The snapshot precedes the first colour write, so the light's state from before the picker is
    // what gets restored.
    snapshot(device);
    try {
        BleDeviceAbilities::enterManualColorMode(*device, false);
        BleDeviceAbilities::applyUniformColor(*device, xyyFromColor(selecting ? kPickedColor : kOtherColor));
    } catch (const std::exception& e) {
        AppLog::print(QStringLiteral("[MusicSyncPicker] toggle color failed for device=%1: %2")
                          .arg(id, QString::fromUtf8(e.what())));
    }
}

QStringList MusicSyncDevicePickerState::confirmedSelectedIds() const
{
    QStringList ids;
    // The order follows the device list, not the order of the taps.
    for (const QPointer<BleDevice>& d : m_available)
        if (d && m_selectedIds.contains(d->id()) && supported(d))
            ids.append(d->id());
    return ids;
}

bool MusicSyncDevicePickerState::hasConnectedSelectedDevice() const
{
    const QStringList ids = confirmedSelectedIds();
    for (const QPointer<BleDevice>& d : m_available)
        if (d && ids.contains(d->id()) && canControl(d))
            return true;
    return false;
}

QStringList MusicSyncDevicePickerState::finish(bool editLayout) const
{
    const QStringList ids = confirmedSelectedIds();
    if (ids.isEmpty() || (editLayout && !hasConnectedSelectedDevice()))
        return {};
    return ids;
}

QVariantList MusicSyncDevicePickerState::deviceList() const
{
    QVariantList list;
    for (const QPointer<BleDevice>& d : m_available) {
        if (!d)
            continue;
        const CapabilityAvailability a = d->capabilities()->phoneMicrophoneRhythmAvailability();
        list.append(QVariantMap{{QStringLiteral("id"), d->id()},
                                {QStringLiteral("name"), d->name()},
                                {QStringLiteral("selected"), m_selectedIds.contains(d->id())},
                                {QStringLiteral("supported"), a == CapabilityAvailability::supported},
                                {QStringLiteral("canControl"), canControl(d)},
                                {QStringLiteral("icon"), d->deviceIcon()},
                                {QStringLiteral("picture"), d->iconImage()}});
    }
    return list;
}

void MusicSyncDevicePickerState::snapshot(BleDevice* device)
{
    // Only the first snapshot per id is kept; later taps and previews would otherwise record the
    // picker's own colours.
    if (m_snapshots.contains(device->id()))
        return;
    m_snapshots.insert(device->id(), Snapshot{device, device->xyYColors(), device->lightMode(), device->sceneViewModel(),
                                              device->temperature(), device->brightness(), device->powerOnOff()});
}

void MusicSyncDevicePickerState::restore(const Snapshot& s)
{
    BleDevice* device = s.device;
    if (!device)
        return;
    try {
        // The restore checks a bound scene first, then a temperature in temperature mode, then
        // stored colours; power is set last in every case.
        if (s.scene) {
            BleDeviceScenes::bindScene(*device, s.scene);
            // The scene's frame carries the scene's own brightness; a light
            // the user had dimmed on it is dimmed again after it.
            device->setBrightness(s.brightness);
        } else if (s.mode == LightMode::temperature && s.temperature) {
            // The light object still holds this temperature: send it anyway,
            // the light shows the picker's colour.
            device->storeTemperature(std::nullopt);
            BleDeviceAbilities::applyManualTemperature(*device, *s.temperature);
        }
        else if (s.colors && !s.colors->isEmpty())
            BleDeviceAbilities::applyManualColors(*device, *s.colors);
        // Power is switched only when it differs after the restore, e.g. a light that was off is
        // turned off again.
        if (device->powerOnOff() != s.power)
            BleDeviceAbilities::switchPowerOnOff(*device, s.power);
    } catch (const std::exception& e) {
        AppLog::print(QStringLiteral("[MusicSyncPicker] restore failed for device=%1: %2")
                          .arg(device->id(), QString::fromUtf8(e.what())));
    }
}

void MusicSyncDevicePickerState::close()
{
    // The snapshots are cleared after replay, so a second `close`, such as the one in the
    // destructor, restores nothing again.
    for (const Snapshot& s : std::as_const(m_snapshots))
        restore(s);
    m_snapshots.clear();
    for (const auto& c : std::as_const(m_watches))
        disconnect(c);
    m_watches.clear();
}

}  // namespace quorvel

#include "moc_music_sync_device_picker_state.cpp"
