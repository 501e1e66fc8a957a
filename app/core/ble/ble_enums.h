#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

// The light object's state enumerations, registered so that views can read
// them by name.
namespace BleEnums {
Q_NAMESPACE

// The combined connection state pages and the registry watch.
enum class BleDeviceState { offline = 0, connecting = 1, connected = 2, pairing = 3, authoring = 4, authored = 5 };
Q_ENUM_NS(BleDeviceState)

enum class BleLinkPhase { offline, connecting, connected, disconnecting };
Q_ENUM_NS(BleLinkPhase)

enum class BleAccessPhase { unknown, unauthenticated, pairing, authenticating, authorized };
Q_ENUM_NS(BleAccessPhase)

enum class BrightnessEncoding { unknown, oneByte, twoBytes };
Q_ENUM_NS(BrightnessEncoding)

enum class DeviceKind { unknown, light, socket, switchDevice, other };
Q_ENUM_NS(DeviceKind)

enum class CapabilityAvailability { unknown, supported, unsupported };
Q_ENUM_NS(CapabilityAvailability)

} // namespace BleEnums

using BleEnums::BleAccessPhase;
using BleEnums::BleDeviceState;
using BleEnums::BleLinkPhase;
using BleEnums::BrightnessEncoding;
using BleEnums::CapabilityAvailability;
using BleEnums::DeviceKind;

namespace BleDeviceStates {
// Link offline → offline; connecting or disconnecting → connecting;
// connected → by access phase.
BleDeviceState fromPhases(BleLinkPhase link, BleAccessPhase access);
} // namespace BleDeviceStates

// The enumerator's name ("authored").
QString enumName(BleDeviceState value);
QString enumName(BleLinkPhase value);
QString enumName(BleAccessPhase value);
QString enumName(BrightnessEncoding value);
QString enumName(DeviceKind value);
QString enumName(CapabilityAvailability value);

} // namespace quorvel
