#pragma once

#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/payload_values.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace quorvel {

class BleDevice;

// Energy statistics and the nine wake/sleep timer slots of a light.
namespace BleDeviceAbilities {

// A daily reply carries no day: each day is asked alone and its reply awaited
// this long before the history read stops.
inline constexpr std::chrono::milliseconds kDailyEnergyReplyTimeout{2000};
// Spacing of the nine slot queries.
inline constexpr std::chrono::milliseconds kTimerQuerySpacing{40};
inline constexpr int kTimerSlotCount = 9;

// Present power, today's and the total energy, then the 30-day history, one
// day at a time. Concurrent callers share one read. Never fails: errors are
// logged and the values read so far stay.
QCoro::Task<> fetchPowerStats(BleDevice& device);
// Only the present power. Never fails.
QCoro::Task<> fetchCurrentPower(BleDevice& device);
// Clears the light's counters; the local statistics are reset once the write
// succeeded. Fails with the write's error.
QCoro::Task<> clearEnergyStats(BleDevice& device);

// Every index must lie in 0..8; any other fails with std::invalid_argument
// "Timer wake/sleep index must be between 0 and 8" before anything changes.
QCoro::Task<> queryAllTimerWakeSleepSlots(BleDevice& device);
QCoro::Task<> queryTimerWakeSleepSlot(BleDevice& device, int index);
// Stores the slot at once; when its write fails the slot goes back to what it
// was and the error is passed on.
QCoro::Task<> saveTimerWakeSleepSlot(BleDevice& device, ProgramScheduleData schedule);
QCoro::Task<> deleteTimerWakeSleepSlot(BleDevice& device, int index);
// The lowest free slot, or none when all nine are taken.
std::optional<int> findFirstAvailableTimerWakeSleepSlot(const BleDevice& device);

} // namespace BleDeviceAbilities

namespace BleDeviceResponses {

void _handleReadCurrentPowerPacket(BleDevice& device, const BlePacket& packet);
void _handleReadTodayEnergyPacket(BleDevice& device, const BlePacket& packet);
void _handleReadTotalEnergyPacket(BleDevice& device, const BlePacket& packet);
void _handleReadDailyEnergyPacket(BleDevice& device, const BlePacket& packet);
void _handleClearEnergyDataPacket(BleDevice& device, const BlePacket& packet);
void _handleTimerWakeSleepPacket(BleDevice& device, const BlePacket& packet);

} // namespace BleDeviceResponses
} // namespace quorvel
