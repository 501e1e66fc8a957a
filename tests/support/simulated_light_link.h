/*
 * Builds one simulated light that is already linked, listening and authenticated, for a page test
 * to use. The constructor runs the steps in a fixed order: it installs the response handlers, adds
 * the light to the simulated central, makes a BleDevice bound to the adapter, connects, subscribes
 * to notifications, authenticates, marks the device authored and only then starts recording
 * frames. Each asynchronous step runs as a task followed by rounds of posted-event delivery, so it
 * has finished before the next step starts. The authentication reply is caught by briefly swapping
 * the auth notification handler for one that copies the payload into a static buffer.
 */
#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_device_responses.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/utils/manual_clock.h"
#include "support/async_test_support.h"
#include "support/light_protocol_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel::test {

// One simulated light on the simulated radio, linked, listening and
// authenticated, with its light object watching its replies: what a page
// sees after the light was connected.
class SimulatedLightLink {
public:
    // Members are built in declaration order, and central is declared before adapter, so adapter
    // receives the central that was just created.
    explicit SimulatedLightLink(const SimulatedLightProfile& profile)
        : central(new SimulatedBleCentral(0)), adapter(central)
    {
        BleDeviceResponses::installHandlers();
        light = central->addLight(profile);
        device = std::make_unique<BleDevice>(profile.productKind, profile.id, profile.name);
        device->setAdapter(&adapter);
        adapter.connectToDevice(device->id(), std::chrono::seconds(12));
        settle();
        // The subscription has to finish before authenticate(), because the light's challenge
        // answer only reaches the code as a notification.
        const auto subscribed = launch(BleDeviceNotifications::_setupNotifications(device.get()));
        EXPECT_TRUE(subscribed->done && !subscribed->error);
        authenticate();
        device->_updateState(BleDeviceState::authored);
        // The recording is connected after authentication, so received never holds the pairing or
        // challenge frames; with light as the context, the connection ends with the light.
        QObject::connect(light, &SimulatedLight::frameReceived, light,
                         [this](CommandType type, const QByteArray& payload) { received.push_back({type, payload}); });
    }

    // Counts the recorded frames of one command type by walking received; this gives 0 when none
    // came.
    int framesOf(CommandType type) const
    {
        int n = 0;
        for (const auto& frame : received)
            n += frame.first == type ? 1 : 0;
        return n;
    }

    // Declared first, so these auth settings exist before any other member is built and stay until
    // all of them are gone.
    const ScopedAuthSettings authSettings{"77", "1"};
    ManualClock clock;
    SimulatedBleCentral* central;
    ReactiveBleAdapter adapter;
    SimulatedLight* light = nullptr;
    std::unique_ptr<BleDevice> device;
    // Every frame the light took in after authentication.
    std::vector<std::pair<CommandType, QByteArray>> received;

private:
    // Static because the swapped-in handler is a captureless lambda, which has no object to write
    // into.
    static inline std::vector<int> s_authAnswer;

    static void settle() { deliverPostedEvents({.rounds = 10}); }
    static std::shared_ptr<TaskOutcome> launch(QCoro::Task<> task)
    {
        auto outcome = runTask(std::move(task));
        settle();
        return outcome;
    }

    void write(const QByteArray& value)
    {
        launch(adapter.writeCharacteristicWithResponse({device->id(), GattIds::lightService, GattIds::writeCharacteristic},
                                                       value));
    }

    // The pairing byte and the challenge exchange, answered with the
    // configured transform; the light answers nothing before it.
    void authenticate()
    {
        const BleDeviceNotifications::Handler previous = BleDeviceNotifications::handler(CommandType::auth);
        BleDeviceNotifications::setHandler(CommandType::auth, [](BleDevice&, const BlePacket& packet) {
            s_authAnswer = packet.payload();
        });
        s_authAnswer.clear();
        write(pairingRequest());
        write(authChallenge());
        // The challenge answer must hold 8 values before it is transformed and sent back.
        ASSERT_EQ(s_authAnswer.size(), 8u);
        write(authAnswer(s_authAnswer));
        // Puts back whatever auth handler was installed before, so later code gets auth
        // notifications as it did.
        BleDeviceNotifications::setHandler(CommandType::auth, previous);
        ASSERT_TRUE(light->isAuthenticated());
    }
};

} // namespace quorvel::test
