#include "core/ble/ble_device.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble/device_db_mapper.h"
#include "core/database/app_database_bootstrap.h"
#include "core/database/device_repository.h"
#include "log/app_log.h"

namespace quorvel {

void BleDevice::persistCapabilities()
{
    try {
        DriftDeviceRepository repository(std::make_shared<DriftDeviceDao>(AppDatabaseBootstrap::database()));
        repository.updateDeviceCapabilities(DeviceDbMapper::toRecord(*this));
        AppLog::print(QStringLiteral("[BleDevice] 设备能力已持久化存储到 SQLite: %1 %2").arg(m_id, AppLog::clip(m_name)));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[BleDevice] 持久化存储设备能力失败: ") + describeError(error));
    }
}

} // namespace quorvel
