/*
 * Turns a light's link phase and access phase into the one state that views show, and gives each
 * registered enumeration its enumerator's name through Qt's meta-object data.
 */
#include "core/ble/ble_enums.h"

#include <QMetaEnum>

namespace quorvel {
namespace {

template <typename E>
QString nameOf(E value)
{
    // Reads the key from the meta-enum that Q_ENUM_NS registers; a value with no enumerator has no
    // key, so the result is an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

} // namespace

namespace BleDeviceStates {

BleDeviceState fromPhases(BleLinkPhase link, BleAccessPhase access)
{
    switch (link) {
    case BleLinkPhase::offline:
        return BleDeviceState::offline;
    case BleLinkPhase::connecting:
    case BleLinkPhase::disconnecting:
        return BleDeviceState::connecting;
    case BleLinkPhase::connected:
        break;
    }
    // Reached only while the link is connected. For example, connected with authenticating gives
    // authoring, and connected with unknown gives plain connected.
    switch (access) {
    case BleAccessPhase::unknown:
    case BleAccessPhase::unauthenticated:
        return BleDeviceState::connected;
    case BleAccessPhase::pairing:
        return BleDeviceState::pairing;
    case BleAccessPhase::authenticating:
        return BleDeviceState::authoring;
    case BleAccessPhase::authorized:
        return BleDeviceState::authored;
    }
    // Reached only by a value outside the listed enumerators, which falls back to connected.
    return BleDeviceState::connected;
}

} // namespace BleDeviceStates

QString enumName(BleDeviceState value) { return nameOf(value); }
QString enumName(BleLinkPhase value) { return nameOf(value); }
QString enumName(BleAccessPhase value) { return nameOf(value); }
QString enumName(BrightnessEncoding value) { return nameOf(value); }
QString enumName(DeviceKind value) { return nameOf(value); }
QString enumName(CapabilityAvailability value) { return nameOf(value); }

} // namespace quorvel

#include "moc_ble_enums.cpp"
