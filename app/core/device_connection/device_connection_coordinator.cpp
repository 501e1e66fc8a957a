/*
 * Turns each phase change of a light into a DeviceConnectionModel held in the shared store. Link
 * and access phases are folded into one phase. Each update is built from the new phase, an
 * optional failure reason and the model stored before it, so timestamps survive updates that do
 * not change the phase. The coordinator is a process-wide singleton bound to the store's
 * singleton.
 */
#include "core/device_connection/device_connection_coordinator.h"

#include "core/ble/ble_device.h"
#include "core/device_connection/device_connection_store.h"
#include "core/utils/clock.h"

namespace quorvel {

DeviceConnectionCoordinator& DeviceConnectionCoordinator::instance()
{
    // A function-local static is constructed once, on first call.
    static DeviceConnectionCoordinator coordinator(DeviceConnectionStore::instance());
    return coordinator;
}

// The link phase decides first, and only a connected link consults the access phase. For example,
// connected + pairing gives pairing, and connecting + authorized gives connecting.
DeviceConnectionPhase DeviceConnectionCoordinator::mapLegacyPhases(BleLinkPhase linkPhase, BleAccessPhase accessPhase)
{
    switch (linkPhase) {
    case BleLinkPhase::offline: return DeviceConnectionPhase::offline;
    case BleLinkPhase::disconnecting: return DeviceConnectionPhase::disconnecting;
    case BleLinkPhase::connecting: return DeviceConnectionPhase::connecting;
    case BleLinkPhase::connected: break;
    }
    switch (accessPhase) {
    case BleAccessPhase::unknown:
    case BleAccessPhase::unauthenticated: return DeviceConnectionPhase::protocolPreparing;
    case BleAccessPhase::pairing: return DeviceConnectionPhase::pairing;
    case BleAccessPhase::authenticating: return DeviceConnectionPhase::authenticating;
    case BleAccessPhase::authorized: return DeviceConnectionPhase::ready;
    }
    // Reached only for an access value outside its enumerators.
    return DeviceConnectionPhase::protocolPreparing;
}

DeviceConnectionModel DeviceConnectionCoordinator::buildModel(const BleDevice& device, DeviceConnectionPhase phase,
                                                              const std::optional<QString>& failureReason,
                                                              const std::optional<DeviceConnectionModel>& previous)
{
    const QDateTime now = Clock::instance().now();
    const bool phaseChanged = !previous || previous->phase != phase;

    DeviceConnectionModel model;
    model.deviceId = device.id();
    model.phase = phase;
    if (phase == DeviceConnectionPhase::failed) {
        // The reason is the first present of: the argument, the device's last connection failure,
        // or the previous model's reason. Any phase other than failed leaves the reason empty.
        model.failureReason = failureReason ? failureReason
                              : device.lastConnectionFailureReason() ? device.lastConnectionFailureReason()
                              : previous ? previous->failureReason
                                         : std::nullopt;
    }
    // Example: the previous phase is connecting, set at t0. A new connecting update keeps t0,
    // while an update to ready stamps now.
    model.phaseChangedAt = phaseChanged || !previous || !previous->phaseChangedAt.isValid() ? now
                                                                                            : previous->phaseChangedAt;
    if (phase == DeviceConnectionPhase::ready) {
        const bool wasReady = previous && previous->phase == DeviceConnectionPhase::ready;
        // A first ready, or a return to ready, stamps now, and a repeated ready update keeps the
        // earlier time. Every other phase carries the last ready time forward unchanged.
        model.lastReadyAt = phaseChanged || !wasReady || !previous->lastReadyAt ? std::optional<QDateTime>(now)
                                                                                : previous->lastReadyAt;
    } else {
        model.lastReadyAt = previous ? previous->lastReadyAt : std::nullopt;
    }
    return model;
}

void DeviceConnectionCoordinator::trackDevice(BleDevice* device)
{
    const DeviceConnectionPhase phase = mapLegacyPhases(device->linkPhase(), device->accessPhase());
    // Built with no previous model, so phaseChangedAt is always now, and so is lastReadyAt when
    // the light is already ready.
    m_store.trackDevice(device, buildModel(*device, phase, std::nullopt, std::nullopt));
}

void DeviceConnectionCoordinator::apply(BleDevice* device, DeviceConnectionPhase phase,
                                        const std::optional<QString>& failureReason)
{
    // getModel starts tracking the device if needed, so an untracked light starts from an offline
    // initial model.
    const DeviceConnectionModel previous = m_store.getModel(device);
    m_store.updateModel(device, buildModel(*device, phase, failureReason, previous));
}

void DeviceConnectionCoordinator::syncLegacyPhases(BleDevice* device, BleAccessPhase accessPhase,
                                                   BleLinkPhase linkPhase)
{
    apply(device, mapLegacyPhases(linkPhase, accessPhase), std::nullopt);
}

void DeviceConnectionCoordinator::markDisconnecting(BleDevice* device)
{
    apply(device, DeviceConnectionPhase::disconnecting, std::nullopt);
}

void DeviceConnectionCoordinator::markFailure(BleDevice* device, std::optional<QString> failureReason)
{
    apply(device, DeviceConnectionPhase::failed, failureReason);
}

void DeviceConnectionCoordinator::untrackDevice(const QString& deviceId)
{
    m_store.untrackDevice(deviceId);
}

} // namespace quorvel
