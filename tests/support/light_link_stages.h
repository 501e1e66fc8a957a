#pragma once

#include "core/ble/ble_device.h"

#include <QCoroTask>

namespace quorvel::test {

// The four stages pairing and reconnection run: link, protocol channel,
// pairing request, authentication. True when the light authorised the link.
inline QCoro::Task<bool> authenticateLight(BleDevice* device)
{
    QCoro::Task<> linking = device->establishPhysicalConnection();
    co_await linking;
    QCoro::Task<> channel = device->setupProtocolChannel();
    co_await channel;
    QCoro::Task<> pairing = device->sendPairingRequest();
    co_await pairing;
    QCoro::Task<bool> authenticating = device->authenticateConnection();
    const bool authorised = co_await authenticating;
    co_return authorised;
}

} // namespace quorvel::test
