/*
 * Drives one light's settings sheet. Construction looks up the firmware-family switches the
 * light's model can take, asks the light for its boot version, and starts watches for new device
 * info and for the light leaving the manager. The option list is built twice: first from cached
 * OTA records, then from refreshed ones, and each result replaces the list the sheet shows. The
 * direct switch and the factory reset run as coroutines that turn a refused command into a message
 * for the sheet. The reset, and the separate clean-up after a switch, forget the light and pop
 * back home. onClose, called by the route's deleter and by the destructor, stops the watches.
 */
#include "features/settings/device_settings_controller.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_protocol/ble_command.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/devices/device_manager.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "features/firmware_update/services/firmware_repository.h"
#include "features/scan/scan_controller.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"

#include <algorithm>
#include <exception>

namespace quorvel {
namespace {

// Set by setOtaLookupForTesting. While it holds a function, it replaces the firmware repository
// for every controller.
DeviceSettingsController::OtaLookup g_testLookup;

void log(const QString& line)
{
    AppLog::print(line);
}

DeviceSettingsController::OtaLookup otaLookup()
{
    // A std::function tests true only when it holds a target.
    if (g_testLookup)
        return g_testLookup;
    return [](QString model, bool forceRefresh) {
        return FirmwareRepository::instance().getOtaInfoForModel(model, forceRefresh);
    };
}

// The highest version; between equal versions the one listed last.
const FirmwareModel* highest(const QList<const FirmwareModel*>& candidates)
{
    // An empty list returns null.
    const FirmwareModel* best = nullptr;
    for (const FirmwareModel* entry : candidates) {
        // Because the test is >= rather than >, a later entry of equal version replaces the
        // earlier one. Example: versions 3, 5, 5 return the third entry.
        if (!best || entry->version >= best->version)
            best = entry;
    }
    return best;
}

// What the sheet shows for a command refused before anything was sent. An
// unset guard is something the user can mend, so it is told in their
// language with where to set it; anything else is shown as it came.
QString shownError(const std::exception_ptr& error)
{
    try {
        // Rethrowing is how the stored exception's type is tested. The missing-guard case is
        // caught first, and every other type falls through to the generic description.
        std::rethrow_exception(error);
    } catch (const ProtocolSettingMissingError&) {
        return quorvel::trParams(QStringLiteral("device_setting_guard_not_configured"),
                                 {{QStringLiteral("path"), isolatedLtr(ProtocolSettings::filePath())}});
    } catch (...) {
    }
    return describeError(error);
}

} // namespace

DeviceSettingsController::DeviceSettingsController(BleDevice* device, QObject* parent)
    : QObject(parent), m_device(device), m_deviceId(device ? device->id() : QString())
{
    // With no light, no lookup or watch starts. The controller then offers no options and answers
    // commands with "the light is gone".
    if (!device)
        return;
    initDevice(device);
    _listenDeviceInfoChanges();
    _listenForDeviceDeletion();
}

DeviceSettingsController::~DeviceSettingsController()
{
    // The route's deleter has usually run this already. Running it again only disconnects
    // connections that are already cut.
    onClose();
}

std::shared_ptr<DeviceSettingsController> DeviceSettingsController::find()
{
    return ServiceRegistry::instance().find<DeviceSettingsController>();
}

void DeviceSettingsController::setOtaLookupForTesting(OtaLookup lookup)
{
    g_testLookup = std::move(lookup);
}

void DeviceSettingsController::initDevice(BleDevice* device)
{
    // Info may be empty. Then no firmware lookup starts here, and the info watch starts one once
    // info arrives.
    const std::optional<DeviceInfo>& info = device->deviceInfo();
    log(QStringLiteral("DeviceSettingsController.initDevice device.deviceInfo=%1 modelNumber=%2 firmwareType=%3")
            .arg(info ? info->toString() : QStringLiteral("null"), info ? info->modelNumber : QStringLiteral("null"),
                 info ? FirmwareTypes::name(info->firmwareType) : QStringLiteral("null")));
    // QCoro tasks start eagerly, so the load begins at once. The task is not awaited, and its
    // errors are logged inside it.
    if (info)
        _loadAllFirmwareUpdates(info->modelNumber, *info);
    // The answer fills the light's boot record, shown as its boot version.
    [](QPointer<BleDevice> light) -> QCoro::Task<> {
        try {
            // A failure, such as a light already disconnected, is only logged. Nothing reaches the
            // user.
            QCoro::Task<> query = light->sendCommand(GetBootVerCommand());
            co_await query;
        } catch (...) {
            log(QStringLiteral("DeviceSettingsController boot version query failed: ")
                + describeError(std::current_exception()));
        }
    }(device);
}

void DeviceSettingsController::_listenDeviceInfoChanges()
{
    // Ends with the controller: a closed sheet is never called.
    m_infoWatch = connect(m_device, &BleDevice::deviceInfoChanged, this, [this] {
        // m_closed stops a handler still queued when onClose ran. A light whose info was cleared
        // starts no lookup.
        if (m_closed || !m_device || !m_device->deviceInfo())
            return;
        // Copied by value because the lookup coroutine keeps the info past this handler.
        const DeviceInfo info = *m_device->deviceInfo();
        _loadAllFirmwareUpdates(info.modelNumber, info);
    });
}

void DeviceSettingsController::_listenForDeviceDeletion()
{
    // Every change to the manager's list triggers the check. Only the absence of this light's id
    // leads home.
    m_deletionWatch = connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, this, [this] {
        if (m_closed || DeviceManager::instance().hasDevice(m_deviceId))
            return;
        log(QStringLiteral("[DeviceSettingsController] 设备已被删除，自动退回首页"));
        popToHome();
    });
}

void DeviceSettingsController::onClose()
{
    // The flag covers handlers already in flight, which disconnect cannot stop.
    m_closed = true;
    disconnect(m_deletionWatch);
    disconnect(m_infoWatch);
}

void DeviceSettingsController::setOptions(QList<ForceFirmwareSwitchOption> options)
{
    // The whole list is replaced. An index the page took before a replacement may therefore name a
    // different option afterwards.
    m_forceSwitchOptions = std::move(options);
    Q_EMIT forceSwitchOptionsChanged();
}

QVariantList DeviceSettingsController::forceSwitchOptionList() const
{
    QVariantList list;
    // Each index is the option's position in the list, and it is what the page passes back to
    // forceSwitchUpdate.
    for (int i = 0; i < m_forceSwitchOptions.size(); ++i)
        list.append(QVariantMap{{QStringLiteral("title"), m_forceSwitchOptions[i].title}, {QStringLiteral("index"), i}});
    return list;
}

QVariant DeviceSettingsController::forceSwitchUpdate(int index) const
{
    // An index out of range gives an invalid QVariant.
    if (index < 0 || index >= m_forceSwitchOptions.size())
        return {};
    return QVariant::fromValue(m_forceSwitchOptions[index].updateModel);
}

QCoro::Task<> DeviceSettingsController::_loadAllFirmwareUpdates(QString modelNumber, DeviceInfo info)
{
    // Any await can outlive the controller, so self is rechecked after each one before members are
    // touched.
    QPointer<DeviceSettingsController> self(this);
    // Taken once, so the cached pass and the refreshed pass use the same lookup.
    const OtaLookup lookup = otaLookup();
    try {
        QCoro::Task<std::optional<OtaModelInfo>> cachedLookup = lookup(modelNumber, false);
        const std::optional<OtaModelInfo> cached = co_await cachedLookup;
        if (!self)
            co_return;
        if (cached) {
            QCoro::Task<QList<ForceFirmwareSwitchOption>> building = _buildForceSwitchOptions(*cached, info, lookup);
            QList<ForceFirmwareSwitchOption> options = co_await building;
            if (!self)
                co_return;
            setOptions(std::move(options));
        } else {
            // With no cached record the options are cleared, so a list from an earlier model does
            // not linger during the refresh.
            setOptions({});
        }
        // The refresh runs even after a cache hit. A refreshed record replaces the cached options,
        // while an empty refresh keeps them.
        QCoro::Task<std::optional<OtaModelInfo>> freshLookup = lookup(modelNumber, true);
        const std::optional<OtaModelInfo> fresh = co_await freshLookup;
        if (!self || !fresh)
            co_return;
        QCoro::Task<QList<ForceFirmwareSwitchOption>> building = _buildForceSwitchOptions(*fresh, info, lookup);
        QList<ForceFirmwareSwitchOption> options = co_await building;
        if (self)
            setOptions(std::move(options));
    } catch (...) {
        // A throw from either pass ends the load here. Options set before the throw stay.
        log(QStringLiteral("DeviceSettingsController._loadAllFirmwareUpdates failed: ")
            + describeError(std::current_exception()));
    }
}

QCoro::Task<QList<ForceFirmwareSwitchOption>> DeviceSettingsController::_buildForceSwitchOptions(OtaModelInfo info,
                                                                                                  DeviceInfo device,
                                                                                                  OtaLookup lookup)
{
    QList<ForceFirmwareSwitchOption> options;
    QList<const FirmwareModel*> otherType;
    for (const FirmwareModel& entry : info.firmwareList) {
        // Only entries for the light's own model in another firmware family qualify. Entries for
        // other models come from the switch configs below.
        if (entry.model == device.modelNumber && entry.type != device.firmwareType)
            otherType.append(&entry);
    }
    if (const FirmwareModel* chosen = highest(otherType)) {
        // Example: a zigbee light whose model lists two matter entries gets one option, for the
        // higher-versioned one, titled by the matter key. Any chosen family other than matter gets
        // the zigbee title.
        const QString key = chosen->type == FirmwareType::matter ? QStringLiteral("forceSwitchToMatterFirmware")
                                                                 : QStringLiteral("forceSwitchToZigbeeFirmware");
        // The update pairs the chosen firmware with the light's current family.
        options.append({quorvel::tr(key), FirmwareUpdateModel{*chosen, device.firmwareType}});
        log(QStringLiteral("DeviceSettingsController._buildForceSwitchOptions: same-model type switch %1 -> %2 found")
                .arg(FirmwareTypes::name(device.firmwareType), FirmwareTypes::name(chosen->type)));
    }
    // A missing switchConfig counts as empty. Each target model is looked up from the cache only,
    // one after another.
    for (const OtaSwitchConfig& config : info.switchConfig.value_or(QList<OtaSwitchConfig>{})) {
        QCoro::Task<std::optional<OtaModelInfo>> asking = lookup(config.targetModel, false);
        const std::optional<OtaModelInfo> target = co_await asking;
        // A target with no cached record, or with no firmware, is skipped rather than failing the
        // whole build.
        if (!target || target->firmwareList.isEmpty()) {
            log(QStringLiteral("DeviceSettingsController._buildForceSwitchOptions: cache miss or empty firmware list "
                               "for target model ")
                + config.targetModel);
            continue;
        }
        // The button text comes from the config as given, without translation.
        if (std::optional<FirmwareUpdateModel> update = _findTargetFirmware(device, target->firmwareList, config.targetModel))
            options.append({config.buttonText, *update});
    }
    co_return options;
}

std::optional<FirmwareUpdateModel> DeviceSettingsController::_findTargetFirmware(const DeviceInfo& info,
                                                                                 const QList<FirmwareModel>& list,
                                                                                 const QString& targetModel)
{
    if (list.isEmpty())
        return std::nullopt;
    QList<const FirmwareModel*> sameFamily;
    QList<const FirmwareModel*> anyFamily;
    for (const FirmwareModel& entry : list) {
        if (entry.model != targetModel)
            continue;
        anyFamily.append(&entry);
        // Firmware of the light's own family is preferred for the target model, and any family is
        // taken only when none exists. Example: the target lists zigbee 2.0 and matter 3.0. A
        // matter light gets 3.0, and a zigbee light gets 2.0 even though 3.0 is higher.
        if (entry.type == info.firmwareType)
            sameFamily.append(&entry);
    }
    const FirmwareModel* chosen = highest(sameFamily.isEmpty() ? anyFamily : sameFamily);
    // No entry was listed for targetModel.
    if (!chosen) {
        log(QStringLiteral("DeviceSettingsController._findTargetFirmware: no candidate firmware for model=") + targetModel);
        return std::nullopt;
    }
    return FirmwareUpdateModel{*chosen, info.firmwareType};
}

QCoro::Task<std::optional<QString>> DeviceSettingsController::startCommandFirmwareSwitch()
{
    QPointer<BleDevice> device = m_device;
    // This text is not translated, unlike the guard message.
    if (!device)
        co_return QStringLiteral("the light is gone");
    try {
        QCoro::Task<> switching = BleDeviceAbilities::switchFirmwareDirectly(*device);
        co_await switching;
    } catch (...) {
        // Nothing reached the light: it keeps its family and stays paired.
        log(QStringLiteral("[DeviceSettingsController] 发送切换指令异常 (可能设备已断开): ")
            + describeError(std::current_exception()));
        // The command never went out. The caller emits firmwareSwitchFailed with this text.
        co_return shownError(std::current_exception());
    }
    try {
        // The command has gone out. A drop during the settle wait is expected from the switch, so
        // it is only logged and the result is still success.
        QCoro::Task<> settling = delay(kSwitchSettle);
        co_await settling;
    } catch (...) {
        log(QStringLiteral("[DeviceSettingsController] 发送切换指令异常 (可能设备已断开): ")
            + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

bool DeviceSettingsController::startFirmwareSwitch()
{
    // A command refused before anything is written (no guard configured, the
    // light not ready) fails within this call, before the page could open
    // its dialog: the answer tells the page not to open it.
    auto failedAlready = std::make_shared<bool>(false);
    // The flag is shared, so the coroutine can still set it after this function returns. The task
    // runs eagerly up to its first real suspension, so an error raised before any wait sets the
    // flag in time for the return below.
    [](QPointer<DeviceSettingsController> self, std::shared_ptr<bool> failed) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> switching = self->startCommandFirmwareSwitch();
        const std::optional<QString> error = co_await switching;
        if (error) {
            *failed = true;
            if (self)
                Q_EMIT self->firmwareSwitchFailed(*error);
        }
    }(this, failedAlready);
    // True also while the command is still pending. A later failure reaches the page only through
    // the signal.
    return !*failedAlready;
}

void DeviceSettingsController::cleanupDeviceAfterFirmwareSwitch()
{
    QPointer<BleDevice> device = m_device;
    if (!device)
        return;
    DeviceManager::instance().removeDevice(device);
    // Only a scan page's results can still hold the light.
    ServiceRegistry& registry = ServiceRegistry::instance();
    // With no scan page registered, nothing else is touched.
    if (registry.isRegistered<ScanController>()) {
        if (std::shared_ptr<ScanController> scan = registry.find<ScanController>())
            scan->removeDevice(device);
    }
    // The coroutine captures nothing and popToHome is static, so the return home after
    // kReturnDelay (100 ms) happens even if this controller is gone by then.
    []() -> QCoro::Task<> {
        QCoro::Task<> waiting = delay(kReturnDelay);
        co_await waiting;
        popToHome();
    }();
}

QCoro::Task<std::optional<QString>> DeviceSettingsController::resetAndForget()
{
    QPointer<BleDevice> device = m_device;
    if (!device)
        co_return QStringLiteral("the light is gone");
    try {
        QCoro::Task<> resetting = BleDeviceAbilities::resetDevice(*device);
        co_await resetting;
    } catch (...) {
        log(QStringLiteral("[DeviceSettingsController] reset failed: ") + describeError(std::current_exception()));
        // A failed reset removes nothing, and the light stays known.
        co_return shownError(std::current_exception());
    }
    // Rechecked because the light may have been deleted while the reset was awaited.
    if (device) {
        QCoro::Task<> removing = DeviceManager::instance().removeDevice(device);
        co_await removing;
    }
    QCoro::Task<> waiting = delay(kReturnDelay);
    co_await waiting;
    popToHome();
    co_return std::nullopt;
}

void DeviceSettingsController::reset()
{
    // A refused reset comes back as text. The catch covers a throw from the removal or from the
    // delay.
    [](QPointer<DeviceSettingsController> self) -> QCoro::Task<> {
        try {
            QCoro::Task<std::optional<QString>> resetting = self->resetAndForget();
            const std::optional<QString> error = co_await resetting;
            if (error && self)
                Q_EMIT self->resetFailed(*error);
        } catch (...) {
            log(QStringLiteral("[DeviceSettingsController] reset failed: ") + describeError(std::current_exception()));
        }
    }(this);
}

void DeviceSettingsController::popToHome()
{
    std::shared_ptr<AppNavigator> navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator)
        return;
    // The condition does all the work: it stops at "/home" or the initial route, or when pop
    // fails. Example: with the stack "/", "/home", settings, power-on, it pops twice and stops at
    // "/home".
    while (navigator->currentRoute() != QStringLiteral("/home")
           && navigator->currentRoute() != QString::fromLatin1(AppRoutes::kInitial) && navigator->pop()) {
    }
}

} // namespace quorvel

#include "moc_device_settings_controller.cpp"
