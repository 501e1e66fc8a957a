/*
 * Supplies fixed device details for the feedback form.
 */
#include "core/platform/device_info_service.h"

namespace quorvel {

std::unique_ptr<DeviceInfoService> DeviceInfoService::create()
{
    // Each call returns a new service owned by the caller.
    return std::make_unique<DefaultDeviceInfoService>();
}

QCoro::Task<QString> DefaultDeviceInfoService::getDeviceModel()
{
    // Nothing is detected; the same text is always returned.
    co_return QStringLiteral("Unknown Device");
}

QCoro::Task<QString> DefaultDeviceInfoService::getSystemVersion()
{
    // The system this build runs on.
    co_return QStringLiteral("linux");
}

} // namespace quorvel
