/*
 * Declares an asynchronous interface for device details, with create() returning the default
 * implementation.
 */
#pragma once

#include <QString>

#include <memory>

#include <QCoroTask>

namespace quorvel {

// Describes the computer for the feedback form.
class DeviceInfoService {
public:
    virtual ~DeviceInfoService() = default;
    // Hands ownership to the caller. The implementation shown here answers with fixed strings.
    static std::unique_ptr<DeviceInfoService> create();

    virtual QCoro::Task<QString> getDeviceModel() = 0;
    virtual QCoro::Task<QString> getSystemVersion() = 0;
};

class DefaultDeviceInfoService final : public DeviceInfoService {
public:
    QCoro::Task<QString> getDeviceModel() override;
    QCoro::Task<QString> getSystemVersion() override;
};

} // namespace quorvel
