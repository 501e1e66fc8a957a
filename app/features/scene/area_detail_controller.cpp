/*
 * Keeps the state of one room's page. The room is resolved once from the set properties, route
 * arguments and defaults, and `componentComplete` triggers this. Until then both registry
 * handlers, `refresh` and `followStoredName`, do nothing. After resolution `refresh` rebuilds the
 * light list and its microphone watches whenever the registry's room-to-light mapping changes.
 * `followStoredName` moves the title only when the registry's name for the room changes. The
 * rhythm mode is the only value written back to the registry, and it is reverted on the page when
 * storing fails.
 */
#include "features/scene/area_detail_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/registries/area_manager.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "features/scene/area_pages.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <algorithm>

namespace quorvel {

AreaDetailController::AreaDetailController(QObject* parent) : QObject(parent)
{
    AreaManager& manager = AreaPages::manager();
    // Every mapping change rebuilds the list, including changes that concern other rooms.
    connect(&manager, &AreaManager::areaDevicesChanged, this, &AreaDetailController::refresh);
    connect(&manager, &AreaManager::areasChanged, this, &AreaDetailController::followStoredName);
}

const AreaModel* AreaDetailController::storedArea() const
{
    // Matches by the resolved id; it yields null before `resolve` or when no room has that id.
    for (const AreaModel& area : AreaPages::manager().areas()) {
        if (area.id == m_effectiveAreaId)
            return &area;
    }
    return nullptr;
}

// A name given by the card or the route stays until the room is renamed.
void AreaDetailController::followStoredName()
{
    // Before resolution there is no id to match.
    if (!m_resolved)
        return;
    const AreaModel* area = storedArea();
    // Comparing with the last seen registry name, not the title, keeps a name from the card or
    // route in place. For example, route "Den" with registry "Living" keeps "Den" until the
    // registry's name changes to, say, "Lounge".
    if (!area || area->name == m_storedName)
        return;
    m_storedName = area->name;
    if (m_storedName == m_effectiveAreaName)
        return;
    m_effectiveAreaName = m_storedName;
    Q_EMIT resolved();
}

void AreaDetailController::setAreaId(const QString& id)
{
    // These inputs are only read by `resolve`, which runs once. A change after resolution is
    // announced but does not move the effective id or name.
    if (id == m_areaId)
        return;
    m_areaId = id;
    Q_EMIT inputChanged();
}

void AreaDetailController::setAreaName(const QString& name)
{
    if (name == m_areaName)
        return;
    m_areaName = name;
    Q_EMIT inputChanged();
}

void AreaDetailController::setRouteArguments(const QVariantMap& arguments)
{
    if (arguments == m_routeArguments)
        return;
    m_routeArguments = arguments;
    Q_EMIT inputChanged();
}

void AreaDetailController::resolve()
{
    if (m_resolved)
        return;
    m_resolved = true;
    // Only a QString-typed route value counts; an int or an absent key gives an empty string and
    // so the default.
    const auto argument = [this](const char* key) {
        const QVariant value = m_routeArguments.value(QString::fromLatin1(key));
        return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
    };
    // The explicit property wins over the route argument, and the default room id applies when
    // both are empty.
    m_effectiveAreaId = !m_areaId.isEmpty() ? m_areaId : argument("areaId");
    if (m_effectiveAreaId.isEmpty())
        m_effectiveAreaId = QString::fromLatin1(kDefaultAreaId);
    m_effectiveAreaName = !m_areaName.isEmpty() ? m_areaName : argument("areaName");
    if (m_effectiveAreaName.isEmpty())
        m_effectiveAreaName = quorvel::tr(QStringLiteral("spatial_living_entertainment_area"));

    // Mode and brightness start from the stored room; `areaOn` and the preset keep their page
    // defaults.
    if (const AreaModel* area = storedArea()) {
        m_storedName = area->name;
        m_rhythmMode = area->activeRhythmMode;
        m_brightness = area->brightness;
        Q_EMIT rhythmModeChanged();
        Q_EMIT brightnessChanged();
    }
    Q_EMIT resolved();
    // Resolution has to come first, because `refresh` returns early while `m_resolved` is false.
    refresh();
}

void AreaDetailController::setAreaOn(bool on)
{
    if (on == m_areaOn)
        return;
    m_areaOn = on;
    Q_EMIT areaOnChanged();
}

void AreaDetailController::setBrightness(double brightness)
{
    // Clamped before the comparison, so 1.3 becomes 1.0 and emits nothing if 1.0 is already set.
    brightness = std::clamp(brightness, 0.0, 1.0);
    if (brightness == m_brightness)
        return;
    m_brightness = brightness;
    Q_EMIT brightnessChanged();
}

QStringList AreaDetailController::presetSceneNames() const
{
    return {quorvel::tr(QStringLiteral("area_preset_movie")), quorvel::tr(QStringLiteral("area_preset_night_soft")),
            quorvel::tr(QStringLiteral("area_preset_gaming_party")),
            quorvel::tr(QStringLiteral("area_preset_bright_reading"))};
}

void AreaDetailController::setSelectedPreset(int index)
{
    if (index == m_selectedPreset)
        return;
    m_selectedPreset = index;
    Q_EMIT selectedPresetChanged();
}

QList<BleDevice*> AreaDetailController::devices() const
{
    QList<BleDevice*> result;
    // Lights destroyed since the last refresh read null through their QPointer and are left out.
    for (const QPointer<BleDevice>& device : m_devices) {
        if (device)
            result.append(device);
    }
    return result;
}

QVariantList AreaDetailController::deviceObjects() const
{
    QVariantList result;
    for (BleDevice* device : devices())
        result.append(QVariant::fromValue<QObject*>(device));
    return result;
}

bool AreaDetailController::showLimitBanner() const
{
    // For example, phone mode with 4 live lights shows the banner, while 3 lights do not.
    return m_rhythmMode == QStringLiteral("phone") && devices().size() > 3;
}

namespace {

// Known to lack it: a light not probed yet (offline since pairing) is not
// called out of date.
bool lacksMicrophone(const BleDevice& device)
{
    return device.capabilities()->deviceMicrophoneAvailability() == CapabilityAvailability::unsupported;
}

} // namespace

bool AreaDetailController::showDeviceWarning() const
{
    const QList<BleDevice*> lights = devices();
    return m_rhythmMode == QStringLiteral("device")
        && std::any_of(lights.begin(), lights.end(), [](BleDevice* d) { return lacksMicrophone(*d); });
}

void AreaDetailController::selectRhythmMode(const QString& mode)
{
    // Kept so a failed store can put the page back.
    const QString previous = m_rhythmMode;
    // The page shows the mode before storing it. A mode already shown emits nothing but is still
    // stored.
    const auto show = [this](const QString& shown) {
        if (shown == m_rhythmMode)
            return;
        m_rhythmMode = shown;
        Q_EMIT rhythmModeChanged();
        // `showLimitBanner` notifies through `devicesChanged`, which is why that signal fires for
        // a mode change.
        Q_EMIT devicesChanged(); // the banner and the warning follow the mode
        Q_EMIT deviceWarningChanged();
    };
    show(mode);
    try {
        AreaPages::manager().updateAreaRhythmMode(m_effectiveAreaId, mode);
    } catch (...) {
        // Not stored: the page shows the mode the room still has, and says why.
        const QString reason = describeError(std::current_exception());
        AppLog::print(QStringLiteral("[AreaDetailPage] Rhythm mode not stored: ") + reason);
        // Reverting through `show` emits the signals again so the banner and warning match the
        // restored mode.
        show(previous);
        AppSnackbar::instance().showError(UserFailure::sentence(std::current_exception()));
    }
}

void AreaDetailController::openEntertainmentSpace()
{
    AreaPages::push(QStringLiteral("/entertainment-space"));
}

void AreaDetailController::openDeviceSetting(QObject* device)
{
    // Anything that is not a BleDevice is ignored.
    if (auto* light = qobject_cast<BleDevice*>(device))
        AreaPages::push(QStringLiteral("/device-setting"), {{QStringLiteral("deviceId"), light->id()}});
}

void AreaDetailController::openFirstOutdatedDevice()
{
    // Takes the first such light in the list's order; with none, nothing opens.
    for (BleDevice* device : devices()) {
        if (lacksMicrophone(*device)) {
            openDeviceSetting(device);
            return;
        }
    }
}

void AreaDetailController::refresh()
{
    if (!m_resolved)
        return;
    // The old watches are dropped before new ones are made, so each shown light has exactly one
    // watch.
    m_devices.clear();
    for (const QMetaObject::Connection& watch : std::as_const(m_microphoneWatches))
        disconnect(watch);
    m_microphoneWatches.clear();
    for (BleDevice* device : AreaPages::manager().getDevicesForArea(m_effectiveAreaId)) {
        m_devices.append(device);
        m_microphoneWatches << connect(device->capabilities(), &DeviceCapabilities::deviceMicrophoneAvailabilityChanged,
                                       this, &AreaDetailController::deviceWarningChanged);
    }
    Q_EMIT devicesChanged();
    Q_EMIT deviceWarningChanged();
}

} // namespace quorvel

#include "moc_area_detail_controller.cpp"
