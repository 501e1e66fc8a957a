#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_device_responses.h"
#include "support/async_test_support.h"
#include "support/light_protocol_support.h"
#include "support/log_capture.h"
#include "support/simulated_light_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace quorvel::replies {

using namespace std::chrono_literals;

using test::captureTask;
using test::LogCapture;
using test::TaskOutcome;

// A reply of the light, handed to the light object as the notification
// path hands it.
inline void reply(BleDevice& device, CommandType type, std::vector<int> payload = {})
{
    BleDeviceNotifications::_handlePacketByCommandType(device, BlePacket(type, std::move(payload)));
}

// Delivers everything queued on the event loop.
inline void settle()
{
    test::deliverPostedEvents({.rounds = 10});
}

// Starts the task and delivers what it queues; its outcome lands in the
// result when it ends.
inline std::shared_ptr<TaskOutcome> launch(QCoro::Task<> task)
{
    auto outcome = test::runTask(std::move(task));
    settle();
    return outcome;
}

using test::SimulatedLightLink;

} // namespace quorvel::replies
