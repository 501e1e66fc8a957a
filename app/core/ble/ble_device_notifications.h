#pragma once

#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/command_type.h"

#include <QByteArray>

#include <QCoroTask>

#include <cstdint>
#include <span>

namespace quorvel {

class BleDevice;
class NotificationStream;

// What a light sends back: the subscription to its notify characteristic,
// each notification parsed as one frame, logged (secret payloads withheld)
// and handed to the handler of its command.
namespace BleDeviceNotifications {

// A reply handler. Handlers are registered by the code that decodes each
// command's replies; a command without one is dropped after being logged.
using Handler = void (*)(BleDevice& device, const BlePacket& packet);

void setHandler(CommandType type, Handler handler);
Handler handler(CommandType type);

// Turns the light's notifications on through its adapter: finds the notify
// characteristic in the light service, replaces an earlier subscription and
// listens. Throws BluetoothException without an adapter, BleException when
// the characteristic is missing or does not notify, or the adapter's error;
// every failure is recorded in the light's diagnostics first.
QCoro::Task<> _setupNotifications(BleDevice* device);

// The light's current subscription (null without one); cancelling it stops
// this light from hearing notifications until the next set-up.
NotificationStream* notificationSubscription(const BleDevice* device);
void cancelNotificationSubscription(BleDevice* device);

// One notification: diagnostics and raw log lines, then parsing and dispatch.
void _onNotification(BleDevice& device, const QByteArray& value);
void _handleReceivedData(BleDevice& device, std::span<const std::uint8_t> bytes);
void _handlePacketByCommandType(BleDevice& device, const BlePacket& packet);
void _logPacket(BleDevice& device, const BlePacket& packet);

} // namespace BleDeviceNotifications
} // namespace quorvel
