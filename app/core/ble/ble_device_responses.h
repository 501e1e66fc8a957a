#pragma once

#include "core/ble_protocol/ble_packet.h"

#include <QCoroTask>

namespace quorvel {

class BleDevice;

// What each reply of a light does to its light object. Replies set the state
// directly and are never written back to the light. A reply of a size its
// command does not have is logged and dropped before anything changes; a
// handler that fails while decoding is logged and the reply dropped, so no
// reply can take the application down.
namespace BleDeviceResponses {

// Hands every state, energy and timer reply to its handler below. Idempotent;
// also done once when the program starts.
void installHandlers();

void _handleBrightnessPacket(BleDevice& device, const BlePacket& packet);
void _handleColorPacket(BleDevice& device, const BlePacket& packet);
void _handleColorTemperaturePacket(BleDevice& device, const BlePacket& packet);
void _handleColorTemperatureRangePacket(BleDevice& device, const BlePacket& packet);
void _handleEffectPacket(BleDevice& device, const BlePacket& packet);
void _handlePowerOnOffPacket(BleDevice& device, const BlePacket& packet);
void _handlePowerReactionPacket(BleDevice& device, const BlePacket& packet);
void _handleCurrentModePacket(BleDevice& device, const BlePacket& packet);
void _handleLightGradualTimePacket(BleDevice& device, const BlePacket& packet);
void _handleSwitchTypePacket(BleDevice& device, const BlePacket& packet);
void _handleDeviceVersionPacket(BleDevice& device, const BlePacket& packet);
void _handleGetBootVerPacket(BleDevice& device, const BlePacket& packet);
void _handleGetProtocolVersionPacket(BleDevice& device, const BlePacket& packet);
void _handleZigbeeSnPacket(BleDevice& device, const BlePacket& packet);
void _handleMatterPairingCodePacket(BleDevice& device, const BlePacket& packet);
void _handleMatterQrCodePacket(BleDevice& device, const BlePacket& packet);
void _handleGetPinCodePacket(BleDevice& device, const BlePacket& packet);
void _handleSetFirmwareTypePacket(BleDevice& device, const BlePacket& packet);
void _handleLightStripTotalLengthPacket(BleDevice& device, const BlePacket& packet);
void _handleSideLengthPacket(BleDevice& device, const BlePacket& packet);
void _handleDeviceMicrophonePacket(BleDevice& device, const BlePacket& packet);
void _handlePhoneMicrophoneRhythmPacket(BleDevice& device, const BlePacket& packet);
void _handleMusicModeColorPacket(BleDevice& device, const BlePacket& packet);
void _handleGetRhythmSegmentCountPacket(BleDevice& device, const BlePacket& packet);
void _handleCalibrateMicrophonePacket(BleDevice& device, const BlePacket& packet);

// Asks a wall switch for its switch kind (one empty switch-type frame).
QCoro::Task<> _querySwitchType(BleDevice& device);

} // namespace BleDeviceResponses
} // namespace quorvel
