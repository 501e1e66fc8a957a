#pragma once

#include <QString>

#include <QCoroTask>

namespace quorvel {

// The firmware check that a light's version replies start. The firmware
// update controller implements it and is registered in the ServiceRegistry
// under this type; without a registration the replies skip the check.
class DeviceFirmwareCheck {
public:
    virtual ~DeviceFirmwareCheck() = default;

    // Looks the light up, checks its firmware (and boot loader) for a newer
    // image and attaches the result to the light. The replies start it and
    // do not wait for it.
    virtual QCoro::Task<> checkDeviceForUpdates(QString deviceId) = 0;
};

} // namespace quorvel
