/*
 * Derives everything a light tile draws from its BleDevice and from the connection snapshot the
 * store keeps for that light. setDevice replaces a set of connections to the device, so each
 * relevant device change calls refresh(). refresh() re-checks the snapshot observable, recomputes
 * every derived value from scratch, stores the results and emits the single changed signal only if
 * something differed. togglePower starts a coroutine that writes the opposite power state and only
 * logs a failure.
 */
#include "shared/widgets/device_tile_model.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/registries/scene_view_model.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <cmath>

namespace quorvel {
namespace {

QVariantList colorVariants(const QList<QColor>& colors)
{
    QVariantList list;
    list.reserve(colors.size());
    for (const QColor& color : colors)
        list.append(color);
    return list;
}

double linearChannel(double c)
{
    // Undoes the sRGB transfer curve for one channel in 0..1. Dark values scale linearly, so 0.02
    // gives about 0.0015; brighter ones follow the 2.4 power, so 1.0 stays 1.0.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QCoro::Task<> switchPower(QPointer<BleDevice> device, bool on)
{
    // The QPointer is null once the device has been destroyed, so a tile that outlives its light
    // sends nothing.
    if (!device)
        co_return;
    try {
        // A failed write is only logged. The tile's flags and colours change only when the device
        // later signals a new power state.
        QCoro::Task<> write = BleDeviceAbilities::switchPowerOnOff(*device, on);
        co_await write;
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[DeviceTile] power switch failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

QString DeviceTileModel::syncEnabledText()
{
    return quorvel::tr(QStringLiteral("device_tile_sync_enabled"));
}

DeviceTileModel::DeviceTileModel(QObject* parent) : QObject(parent) {}

DeviceTileModel::~DeviceTileModel() = default;

void DeviceTileModel::setDevice(BleDevice* device)
{
    if (device == m_device)
        return;
    // The old connections are cut before rebinding, so a previous light's signals no longer
    // refresh this tile.
    for (const QMetaObject::Connection& watcher : m_watchers)
        disconnect(watcher);
    m_watchers.clear();
    m_device = device;
    if (device) {
        const auto update = [this] { refresh(); };
        m_watchers = {
            connect(device, &BleDevice::powerOnOffChanged, this, update),
            connect(device, &BleDevice::brightnessChanged, this, update),
            connect(device, &BleDevice::displayColorsChanged, this, update),
            connect(device, &BleDevice::isHardwareRhythmActiveChanged, this, update),
            connect(device, &BleDevice::sceneViewModelChanged, this, update),
            connect(device, &BleDevice::stateChanged, this, update),
            connect(device->capabilities(), &DeviceCapabilities::deviceMicrophoneAvailabilityChanged, this, update),
        };
    }
    // Runs even when the device becomes null, so the old snapshot connections are dropped as well.
    watchSnapshot();
    Q_EMIT deviceChanged();
    refresh();
}

void DeviceTileModel::setAnimated(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    refresh();
}

// The store replaces a light's observable when it starts tracking another
// object under the same id, and deletes the old one later.
void DeviceTileModel::watchSnapshot()
{
    DeviceConnectionSnapshotObservable* current =
        m_device ? DeviceConnectionReader::instance().watchSnapshot(m_device) : nullptr;
    if (current == m_snapshot)
        return;
    disconnect(m_snapshotWatcher);
    disconnect(m_snapshotGone);
    m_snapshot = current;
    if (!current)
        return;
    m_snapshotWatcher = connect(current, &DeviceConnectionSnapshotObservable::changed, this, [this] { refresh(); });
    // If the observable is deleted, the tile clears its pointer and refreshes at once, so it falls
    // back to no control and an empty status without waiting for another signal.
    m_snapshotGone = connect(current, &QObject::destroyed, this, [this] {
        m_snapshot.clear();
        refresh();
    });
}

void DeviceTileModel::refresh()
{
    // Re-fetched on every refresh, so a replacement observable for the same light is connected
    // before its values are read.
    watchSnapshot();
    BleDevice* device = m_device;
    bool canControl = false;
    QString statusText;
    if (m_snapshot) {
        canControl = m_snapshot->canControl();
        statusText = m_snapshot->statusText();
    }
    const bool rhythm = device && device->supportsDeviceMicrophone() && device->isHardwareRhythmActive();
    const bool powerOn = device && device->powerOnOff();
    // A controllable, powered light shows as on in the static tile. In the animated tile it shows
    // as off while its own microphone rhythm runs.
    const bool isOn = canControl && powerOn && !(m_animated && rhythm);
    // Dimmer lights get a darker mask: brightness 0.4 gives (1 − 0.4) × 0.3 = 0.18, full
    // brightness gives 0, and tiles not shown as on get none. The device is non-null here because
    // isOn needs powerOn.
    const double maskOpacity = isOn ? (1.0 - device->brightness()) * 0.3 : 0.0;
    QList<QColor> colors = device ? device->displayColors() : QList<QColor>();
    // Only the static tile pads to at least two colours; the animated tile keeps the light's list
    // as it is, even when empty.
    QList<QColor> tileColors = m_animated ? colors : withTwoColors(colors);

    QColor content(Qt::white);
    if (rhythm)
        content = QColor::fromRgba(0x99FFFFFFu);
    else if (isOn)
        content = contrastColor(tileColors.isEmpty() ? QColor::fromRgba(0xDD000000u) : tileColors.first());
    const QColor icon = rhythm ? QColor::fromRgba(0x62FFFFFFu) : (isOn ? content : QColor(Qt::white));
    const QColor name = rhythm ? QColor::fromRgba(0x8AFFFFFFu) : content;
    const QColor status = rhythm ? QColor::fromRgba(0x62FFFFFFu) : content;

    // Everything is compared before assigning, so one changed signal covers all properties and a
    // refresh with nothing new emits nothing. The scene is compared by pointer only.
    const bool same = canControl == m_canControl && statusText == m_statusText && rhythm == m_rhythm
        && isOn == m_isOn && powerOn == m_powerOn && maskOpacity == m_maskOpacity && colors == m_colors
        && tileColors == m_tileColors && content == m_contentColor && icon == m_iconColor && name == m_nameColor
        && status == m_statusColor && static_cast<QObject*>(device ? device->sceneViewModel() : nullptr) == m_scene.data();
    m_canControl = canControl;
    m_statusText = std::move(statusText);
    m_rhythm = rhythm;
    m_isOn = isOn;
    m_powerOn = powerOn;
    m_maskOpacity = maskOpacity;
    m_colors = std::move(colors);
    m_tileColors = std::move(tileColors);
    m_contentColor = content;
    m_iconColor = icon;
    m_nameColor = name;
    m_statusColor = status;
    m_scene = static_cast<QObject*>(device ? device->sceneViewModel() : nullptr);
    if (!same)
        Q_EMIT changed();
}

QObject* DeviceTileModel::sceneViewModel() const
{
    return m_scene;
}

double DeviceTileModel::relativeLuminance(const QColor& color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
        + 0.0722 * linearChannel(color.blueF());
}

QColor DeviceTileModel::contrastColor(const QColor& background)
{
    // Alpha is ignored. Pure green has luminance 0.7152 and gets black content; pure blue has
    // 0.0722 and gets white.
    return relativeLuminance(background) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QList<QColor> DeviceTileModel::withTwoColors(const QList<QColor>& colors)
{
    if (colors.isEmpty())
        return {QColor::fromRgba(kFallbackFirst), QColor::fromRgba(kFallbackSecond)};
    if (colors.size() == 1)
        return {colors.first(), colors.first()};
    return colors;
}

void DeviceTileModel::togglePower()
{
    // Uses m_canControl from the last refresh, not a fresh read of the snapshot.
    if (!m_device || !m_canControl)
        return;
    // The target comes from the device's current power flag, read now, not from the cached
    // powerOn.
    switchPower(m_device, !m_device->powerOnOff());
}

QVariantList DeviceTileModel::colorsValue() const
{
    return colorVariants(m_colors);
}

QVariantList DeviceTileModel::tileColorsValue() const
{
    return colorVariants(m_tileColors);
}

} // namespace quorvel

#include "moc_device_tile_model.cpp"
