/*
 * Gives the home page one QML object over its controllers. The constructor fetches the home,
 * header, scene, edit-grid and grid controllers from the service registry and keeps null for any
 * that is missing. The mode and both selection counts feed one delete-bar flag, which is
 * recomputed on a queued call. A rhythm-banner flag follows every light's hardware-rhythm and
 * microphone-availability signals; these connections are rebuilt each time the device list
 * changes. The remaining methods pass page actions to the controllers, the navigator or the device
 * abilities.
 */
#include "features/home/home_page_state.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble/device_capabilities.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/services/app_launch_tracker.h"
#include "core/services/url_manager.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/page/color_picker_binding.h"
#include "features/home/logged_task.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QPointer>
#include <QVariantMap>

namespace quorvel {
namespace {

// True only when the light has capabilities, those capabilities support the light's own
// microphone, and its hardware rhythm is running; a light with no capabilities object gives false.
bool followsOwnMicrophone(const BleDevice& device)
{
    return device.capabilities() && device.capabilities()->supportsDeviceMicrophone() && device.isHardwareRhythmActive();
}

} // namespace

// A controller missing from the registry stays null: its connection is skipped and its QML
// property reads null.
HomePageState::HomePageState(QObject* parent) : QObject(parent)
{
    AppLaunchTracker::mark(QStringLiteral("home_page_init_state"));
    ServiceRegistry& registry = ServiceRegistry::instance();
    m_home = registry.find<HomeController>();
    m_header = registry.find<SceneGlobalController>();
    m_scenes = registry.find<HomeSceneController>();
    m_editGrid = registry.find<EditableDeviceGridController>();
    m_grid = registry.find<PairedDeviceGridController>();
    if (m_home)
        connect(m_home.get(), &HomeController::modeChanged, this, &HomePageState::_syncDeleteSnackbar);
    if (m_editGrid)
        connect(m_editGrid.get(), &EditableDeviceGridController::selectionChanged, this,
                &HomePageState::_syncDeleteSnackbar);
    if (m_scenes)
        connect(m_scenes.get(), &HomeSceneController::selectionChanged, this, &HomePageState::_syncDeleteSnackbar);
    // The device connections are rebuilt before the banner is recomputed, so the new value comes
    // from the new list and new lights are watched from now on.
    connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, this, [this] {
        watchDevices();
        refreshRhythmBanner();
        Q_EMIT devicesChanged();
    });
    // Run once here as well, so the banner is right before the first devicesChanged.
    watchDevices();
    refreshRhythmBanner();
    // The notice is translated text, so a locale change announces a new value without anything
    // else changing.
    connect(&Translator::instance(), &Translator::localeChanged, this, &HomePageState::authSettingNoticeChanged);
}

HomePageState::~HomePageState() = default;

QString HomePageState::authSettingNotice() const
{
    // A variable is set by whoever starts quorvel from a console, where the
    // log line shows; a file edited by hand has no one watching the log.
    const auto malformed = LightAuthTransform::malformed();
    if (!malformed || malformed->file.isEmpty())
        return {};
    return quorvel::trParams(QStringLiteral("home_auth_setting_malformed"),
                             {{QStringLiteral("key"), isolatedLtr(malformed->name)},
                              {QStringLiteral("path"), isolatedLtr(malformed->file)},
                              {QStringLiteral("max"), QString::number(malformed->max)}});
}

void HomePageState::markBuild()
{
    AppLaunchTracker::mark(QStringLiteral("home_page_build"));
}

// Example: editing mode with 0 lights and 2 scenes selected gives true; the same counts in normal
// mode give false.
bool HomePageState::shouldShowDeleteBar() const
{
    if (!m_home || m_home->mode() != HomePageMode::editing)
        return false;
    return (m_editGrid && m_editGrid->selectedCount() > 0) || (m_scenes && m_scenes->selectedCount() > 0);
}

void HomePageState::_syncDeleteSnackbar()
{
    // Once per turn: several counts changing together show one bar.
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_syncScheduled = false;
            const bool show = shouldShowDeleteBar();
            // A signal comes only when the value changes: entering editing mode with nothing
            // selected keeps false and emits nothing.
            if (show == m_deleteBarShown)
                return;
            m_deleteBarShown = show;
            Q_EMIT deleteBarShownChanged();
        },
        Qt::QueuedConnection);
}

// Clearing the flag lets the next sync show the bar again: show becomes true against a false flag
// and is emitted.
void HomePageState::deleteBarClosed()
{
    if (!m_deleteBarShown)
        return;
    m_deleteBarShown = false;
    Q_EMIT deleteBarShownChanged();
}

void HomePageState::watchDevices()
{
    // The old connections go first, so a light that is in both the old and new list is connected
    // once and triggers one refresh per change.
    for (const QMetaObject::Connection& worker : std::as_const(m_deviceWorkers))
        disconnect(worker);
    m_deviceWorkers.clear();
    for (BleDevice* device : DeviceManager::instance().devices()) {
        m_deviceWorkers << connect(device, &BleDevice::isHardwareRhythmActiveChanged, this,
                                   &HomePageState::refreshRhythmBanner);
        // A light without a capabilities object is watched only for its hardware rhythm.
        if (DeviceCapabilities* capabilities = device->capabilities())
            m_deviceWorkers << connect(capabilities, &DeviceCapabilities::deviceMicrophoneAvailabilityChanged, this,
                                       &HomePageState::refreshRhythmBanner);
    }
}

void HomePageState::refreshRhythmBanner()
{
    bool shown = false;
    // Once one light counts, the others are not checked.
    for (BleDevice* device : DeviceManager::instance().devices())
        shown = shown || followsOwnMicrophone(*device);
    if (shown == m_rhythmBannerShown)
        return;
    m_rhythmBannerShown = shown;
    Q_EMIT rhythmBannerShownChanged();
}

void HomePageState::stopAllActiveRhythms()
{
    for (BleDevice* device : DeviceManager::instance().devices()) {
        if (followsOwnMicrophone(*device))
            logFailure(BleDeviceAbilities::setDeviceMicrophoneDisabled(*device),
                       QStringLiteral("[HomePage] setDeviceMicrophoneDisabled"));
    }
}

int HomePageState::deviceCount() const
{
    return int(DeviceManager::instance().devices().size());
}

void HomePageState::openColorPicker(BleDevice* device)
{
    if (!device)
        return;
    DeviceConnectionReader& reader = DeviceConnectionReader::instance();
    // A light that cannot be controlled only gets its connection status written to the log; the
    // page does not move.
    if (!reader.canControl(device)) {
        AppLog::print(QStringLiteral("_openColorPicker availability=") + reader.getSnapshot(device).statusText);
        return;
    }
    // Without a registered navigator nothing happens.
    if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->pushNamed(QStringLiteral("/color-picker"), ColorPickerBinding::arguments(*device));
}

void HomePageState::firstFrameDrawn()
{
    // Each controller decides for itself what a repeated first frame means.
    if (m_home)
        m_home->onFirstFrame();
    if (m_header)
        m_header->onFirstFrame();
}

void HomePageState::twoFingerTap()
{
    UrlManager::onTwoFingerTap();
}

void HomePageState::openScan()
{
    if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->pushNamed(QStringLiteral("/scan"));
}

} // namespace quorvel

#include "moc_home_page_state.cpp"
