#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_device_responses.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/ble_protocol/gatt_ids.h"
#include "support/async_test_support.h"
#include "support/light_protocol_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace quorvel::test {

// Several simulated lights on one simulated radio and one adapter, each
// linked, listening and authenticated, with a light object watching its
// replies. The light objects are handed out (`take`) to whoever owns lights
// in the test (usually the device registry); the set must outlive them, so
// release the owner first. Time runs on the caller's clock.
class SimulatedLightSet {
public:
    explicit SimulatedLightSet(const std::vector<SimulatedLightProfile>& profiles)
        : central(new SimulatedBleCentral(0)), adapter(central)
    {
        BleDeviceResponses::installHandlers();
        for (const SimulatedLightProfile& profile : profiles) {
            SimulatedLight* light = central->addLight(profile);
            auto device = std::make_unique<BleDevice>(profile.productKind, profile.id, profile.name);
            device->setAdapter(&adapter);
            adapter.connectToDevice(device->id(), std::chrono::seconds(12));
            settle();
            const auto subscribed = runTask(BleDeviceNotifications::_setupNotifications(device.get()));
            settle();
            EXPECT_TRUE(subscribed->done && !subscribed->error) << profile.id.toStdString();
            authenticate(device->id(), *light);
            device->_updateState(BleDeviceState::authored);
            lights.push_back(light);
            m_devices.push_back(std::move(device));
        }
    }

    // The i-th light object; the caller owns it from now on.
    BleDevice* take(std::size_t i) { return m_devices.at(i).release(); }

    // Light `i` on a new connection through `device` (its own object, or a
    // new one for the same light, as after a restart): a link it still has
    // goes first, then it links, listens and authenticates again.
    void relink(std::size_t i, BleDevice& device)
    {
        SimulatedLight* light = lights.at(i);
        if (device.linkPhase() != BleLinkPhase::offline)
            device._updateState(BleDeviceState::offline);
        runTask(adapter.disconnectDevice(device.id()));
        settle();
        device.setAdapter(&adapter);
        adapter.connectToDevice(device.id(), std::chrono::seconds(12));
        settle();
        const auto subscribed = runTask(BleDeviceNotifications::_setupNotifications(&device));
        settle();
        EXPECT_TRUE(subscribed->done && !subscribed->error) << device.id().toStdString();
        authenticate(device.id(), *light);
        device._updateState(BleDeviceState::authored);
    }

    const ScopedAuthSettings authSettings{"77", "1"};
    SimulatedBleCentral* central;
    ReactiveBleAdapter adapter;
    std::vector<SimulatedLight*> lights;

private:
    static inline std::vector<int> s_authAnswer;

    static void settle() { deliverPostedEvents({.rounds = 10}); }

    void write(const QString& deviceId, const QByteArray& value)
    {
        runTask(adapter.writeCharacteristicWithResponse({deviceId, GattIds::lightService, GattIds::writeCharacteristic},
                                                        value));
        settle();
    }

    void authenticate(const QString& deviceId, const SimulatedLight& light)
    {
        const BleDeviceNotifications::Handler previous = BleDeviceNotifications::handler(CommandType::auth);
        BleDeviceNotifications::setHandler(CommandType::auth, [](BleDevice&, const BlePacket& packet) {
            s_authAnswer = packet.payload();
        });
        s_authAnswer.clear();
        write(deviceId, pairingRequest());
        write(deviceId, authChallenge());
        EXPECT_EQ(s_authAnswer.size(), 8u);
        write(deviceId, authAnswer(s_authAnswer));
        BleDeviceNotifications::setHandler(CommandType::auth, previous);
        EXPECT_TRUE(light.isAuthenticated()) << light.id().toStdString();
    }

    std::vector<std::unique_ptr<BleDevice>> m_devices;
};

} // namespace quorvel::test
