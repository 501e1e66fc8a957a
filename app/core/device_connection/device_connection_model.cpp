/*
 * Gives each connection phase and availability a fixed name. A value outside the enum falls back
 * to its integer, so ready yields "ready" and an out-of-range 9 yields "9".
 */
#include "core/device_connection/device_connection_model.h"

namespace quorvel {

QString toString(DeviceConnectionPhase phase)
{
    switch (phase) {
    case DeviceConnectionPhase::offline: return QStringLiteral("offline");
    case DeviceConnectionPhase::connecting: return QStringLiteral("connecting");
    case DeviceConnectionPhase::protocolPreparing: return QStringLiteral("protocolPreparing");
    case DeviceConnectionPhase::pairing: return QStringLiteral("pairing");
    case DeviceConnectionPhase::authenticating: return QStringLiteral("authenticating");
    case DeviceConnectionPhase::ready: return QStringLiteral("ready");
    case DeviceConnectionPhase::disconnecting: return QStringLiteral("disconnecting");
    case DeviceConnectionPhase::failed: return QStringLiteral("failed");
    }
    return QString::number(int(phase));
}

QString toString(DeviceAvailability availability)
{
    switch (availability) {
    case DeviceAvailability::offline: return QStringLiteral("offline");
    case DeviceAvailability::connecting: return QStringLiteral("connecting");
    case DeviceAvailability::ready: return QStringLiteral("ready");
    }
    return QString::number(int(availability));
}

} // namespace quorvel
