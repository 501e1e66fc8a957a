#pragma once

#include <QString>

#include <QCoroTask>

namespace quorvel {

// What the device registry asks of the wake/sleep program store when a light
// is removed. The program cache repository implements it and registers
// itself in the ServiceRegistry under this type; without a registration the
// registry skips the clean-up with a log line.
class DeviceProgramCleanup {
public:
    virtual ~DeviceProgramCleanup() = default;

    // Deletes the light's stored wake and sleep programs and forgets its
    // cached ones. Database errors propagate.
    virtual QCoro::Task<> clearDevice(QString deviceId) = 0;
};

} // namespace quorvel
