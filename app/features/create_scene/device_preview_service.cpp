/*
 * Previews scenes on paired lights while a scene is being built, and puts the lights back
 * afterwards. The state record taken by saveDeviceStates is used once, by a full restore or by
 * restoreUnselectedDevices. Either call clears the record. Preview view models are kept in
 * m_previews while any device is bound to them, and are pruned before each new preview and after
 * each restore. Failures are logged and never passed to the caller.
 */
#include "features/create_scene/device_preview_service.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/models/scene_model.h"
#include "core/registries/scene_view_model.h"
#include "core/registries/scene_view_model_factory.h"
#include "features/create_scene/scene_save_service.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "log/app_log.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(line);
}

// Switching off is not waited for; its failure is only logged.
QCoro::Task<> switchOff(QPointer<BleDevice> device)
{
    // The QPointer skips a device that no longer exists by the time this runs.
    if (!device)
        co_return;
    try {
        // Callers do not await this task, so the write runs on its own. Its failure is caught and
        // logged here.
        QCoro::Task<> write = BleDeviceAbilities::switchPowerOnOff(*device, false);
        co_await write;
    } catch (...) {
        log(QStringLiteral("DevicePreviewService: 关灯失败 - ") + describeError(std::current_exception()));
    }
}

} // namespace

DevicePreviewService::DevicePreviewService(PairedDeviceGridController& grid) : m_grid(grid) {}

DevicePreviewService::~DevicePreviewService() = default;

void DevicePreviewService::saveDeviceStates()
{
    // A second save replaces the record taken earlier.
    m_record = m_grid.recordCurrentDeviceStates();
    log(QStringLiteral("DevicePreviewService: 设备状态已保存"));
}

void DevicePreviewService::restoreDeviceStates()
{
    if (!m_record)
        return;
    // The record is moved out and cleared before restoring, so a second restore does nothing.
    const PairedDeviceGridController::DeviceStateRecord record = std::move(*m_record);
    m_record.reset();
    m_grid.restoreDeviceStates(record);
    dropUnboundPreviews();
    log(QStringLiteral("DevicePreviewService: 设备状态已恢复"));
}

void DevicePreviewService::setBrightness(double brightness)
{
    m_grid.setBrightnessToAllDevices(brightness);
}

std::shared_ptr<SceneViewModel> DevicePreviewService::previewViewModel(const QList<QColor>& colors, int speed,
                                                                       double brightness)
{
    const std::optional<SceneModel> scene =
        SceneModel::createTempSceneForPreview(ColorListExtension::toXYYColors(colors), speed, brightness);
    if (!scene)
        return nullptr;
    // Pruning happens before the new preview is added, so the new one is never dropped for lacking
    // a device yet.
    dropUnboundPreviews();
    m_previews.push_back(SceneViewModelFactory::instance().getOrCreate(*scene));
    return m_previews.back();
}

BleDevice* DevicePreviewService::controllableDevice(const QString& deviceId) const
{
    // Only connected devices count, so an id of a known but disconnected device gives null.
    for (BleDevice* device : m_grid.connectedDevices()) {
        if (device->id() == deviceId)
            return device;
    }
    return nullptr;
}

void DevicePreviewService::dropUnboundPreviews()
{
    const QList<BleDevice*>& devices = m_grid.devices();
    // A preview is kept while any known device, connected or not, is bound to it.
    std::erase_if(m_previews, [&devices](const std::shared_ptr<SceneViewModel>& preview) {
        return std::none_of(devices.begin(), devices.end(),
                            [&preview](const BleDevice* device) { return device->sceneViewModel() == preview.get(); });
    });
}

void DevicePreviewService::configureScenePreview(const QList<QColor>& colors, const QSet<QString>& selectedDeviceIds,
                                                 int speed, double brightness)
{
    if (colors.isEmpty()) {
        log(QStringLiteral("DevicePreviewService: 颜色数据为空，无法配置预览"));
        return;
    }
    try {
        const std::shared_ptr<SceneViewModel> preview = previewViewModel(colors, speed, brightness);
        if (!preview) {
            log(QStringLiteral("DevicePreviewService: 无法创建临时场景"));
            return;
        }
        // Selected connected devices share one preview view model. All other connected devices are
        // sent a switch-off without waiting for it.
        for (BleDevice* device : m_grid.connectedDevices()) {
            if (selectedDeviceIds.contains(device->id())) {
                log(QStringLiteral("DevicePreviewService: 设备 ") + device->id() + QStringLiteral(" 已勾选，应用临时场景"));
                BleDeviceScenes::bindScene(*device, preview.get());
            } else {
                log(QStringLiteral("DevicePreviewService: 设备 ") + device->id() + QStringLiteral(" 未勾选，下发关灯"));
                switchOff(device);
            }
        }
    } catch (...) {
        log(QStringLiteral("DevicePreviewService: 设备配置失败 - ") + describeError(std::current_exception()));
    }
}

void DevicePreviewService::applySceneToDevice(const QList<QColor>& colors, const QString& deviceId, int speed,
                                              double brightness)
{
    if (colors.isEmpty())
        return;
    try {
        BleDevice* device = controllableDevice(deviceId);
        // An unknown or disconnected id, or a scene that cannot be made, returns without any log.
        if (!device)
            return;
        const std::shared_ptr<SceneViewModel> preview = previewViewModel(colors, speed, brightness);
        if (!preview)
            return;
        log(QStringLiteral("DevicePreviewService: 单个设备 ") + deviceId + QStringLiteral(" 开启并应用场景"));
        BleDeviceScenes::bindScene(*device, preview.get());
    } catch (...) {
        log(QStringLiteral("DevicePreviewService: 单设备应用场景失败 - ") + describeError(std::current_exception()));
    }
}

void DevicePreviewService::turnOffDevice(const QString& deviceId)
{
    try {
        BleDevice* device = controllableDevice(deviceId);
        if (!device)
            return;
        log(QStringLiteral("DevicePreviewService: 单个设备 ") + deviceId + QStringLiteral(" 下发关灯"));
        // Returns as soon as the switch-off is started, before the write completes.
        switchOff(device);
    } catch (...) {
        log(QStringLiteral("DevicePreviewService: 单设备关灯失败 - ") + describeError(std::current_exception()));
    }
}

void DevicePreviewService::restoreUnselectedDevices(const QSet<QString>& selectedDeviceIds,
                                                    std::optional<int> savedSceneId)
{
    QSet<QString> unselected;
    QStringList ids;
    // Only connected devices left out of the selection are restored.
    for (const BleDevice* device : m_grid.connectedDevices()) {
        if (!selectedDeviceIds.contains(device->id())) {
            unselected.insert(device->id());
            ids << device->id();
        }
    }
    // The scene is applied: the record has served.
    const std::optional<PairedDeviceGridController::DeviceStateRecord> record = std::move(m_record);
    m_record.reset();
    // The record is used up even when there is nothing to restore, so a later restore does
    // nothing.
    if (unselected.isEmpty() || !record)
        return;
    // The saved scene id is passed on with the restore.
    m_grid.restoreSpecificDeviceStates(*record, unselected, savedSceneId);
    dropUnboundPreviews();
    log(QStringLiteral("DevicePreviewService: 已恢复未参与场景的设备状态: ") + ids.join(QStringLiteral(", ")));
}

} // namespace quorvel
