// Faults of the Bluetooth service, met through the central the program makes
// (Qt Bluetooth on its own thread) and the BlueZ double: lights that drop,
// a service that goes away and comes back, and one that stops answering.
#include "bluez_world.h"

#include "core/ble/ble_device.h"
#include "core/ble_protocol/gatt_ids.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class BluezServiceFaults : public BluezWorld {
public:
    BluezServiceFaults() : BluezWorld(true) {}

    // The lights paired, the registry past its first frame, every light
    // linked and set up.
    QList<BleDevice*> linkedLights(std::initializer_list<int> indexes)
    {
        const QStringList ids = pairLights(indexes);
        DeviceManager::instance().notifyFirstFrameDisplayed();
        QList<BleDevice*> devices;
        for (const QString& id : ids)
            devices << DeviceManager::instance().getDevice(id);
        const bool ready = runUntil([&] {
            for (BleDevice* device : std::as_const(devices)) {
                if (!device || device->state() != BleDeviceState::authored
                    || !logs.contains(QStringLiteral("[BleInit] completed id=") + device->id()))
                    return false;
            }
            return true;
        });
        EXPECT_TRUE(ready);
        drain();
        return devices;
    }
};

// A light that drops is linked again by the pass its going starts, at once,
// without an attempt that joins the ending link and fails.
TEST_F(BluezServiceFaults, ADroppedLightIsLinkedAgainAtOnceWithoutAFailedAttempt)
{
    const QList<BleDevice*> devices = linkedLights({1});
    ASSERT_EQ(devices.size(), 1);
    BleDevice* device = devices.first();
    ASSERT_TRUE(device);

    for (int drop = 1; drop <= 3; ++drop) {
        SCOPED_TRACE(drop);
        logs.lines.clear();
        bool wentOffline = false;
        const QObject scope;
        QObject::connect(device, &BleDevice::stateChanged, &scope, [&] {
            wentOffline = wentOffline || device->state() == BleDeviceState::offline;
        });
        control->configure(device->id(), QStringLiteral("drop"));
        ASSERT_TRUE(runUntil([&] { return wentOffline; }, 5s));
        // Within a second and a half of the program's time.
        EXPECT_TRUE(runUntil([&] { return device->state() == BleDeviceState::authored; }, 1500ms))
            << logs.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(logs.count(QStringLiteral("[ReconnectScheduler] reconnect failed ")), 0);
        EXPECT_EQ(logs.count(QStringLiteral("Reusing active connection stream")), 0);
        EXPECT_EQ(logs.count(QStringLiteral("[ReconnectScheduler] reconnect succeeded ")), 1);
        ASSERT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("[BleInit] completed id=") + device->id()); }));
        drain();
    }
}

// Qt's own write first reads the characteristic's UUID from BlueZ and,
// when that read gets no answer in time, drops the write without a word:
// a with-response write then waited for ever and one without a response
// was reported written. Writes go to BlueZ's objects themselves instead.
TEST_F(BluezServiceFaults, AWriteIsCarriedOutAndAnsweredWhenBlueZDoesNotAnswerReadsOfTheCharacteristic)
{
    const QList<BleDevice*> devices = linkedLights({1});
    ASSERT_EQ(devices.size(), 1);
    const QString id = devices.first()->id();
    control->configure(id, QStringLiteral("failCharacteristicReads"));
    drain();
    control->writes.clear();

    const AdapterQualifiedCharacteristic write{id, GattIds::lightService, GattIds::writeCharacteristic};
    const QByteArray on = frameBytes(CommandType::powerOnOff, {0x01});
    const QByteArray dim = frameBytes(CommandType::brightness, {0x00, 0x40});
    auto withResponse = runTask(adapter->writeCharacteristicWithResponse(write, on));
    auto withoutResponse = runTask(adapter->writeCharacteristicWithoutResponse(write, dim));
    ASSERT_TRUE(runUntil([&] { return withResponse->done && withoutResponse->done && control->writes.size() == 2; }, 5s))
        << "with response: " << (withResponse->done ? "answered" : "waiting") << ", the double heard "
        << control->writes.size();
    EXPECT_FALSE(withResponse->error) << withResponse->errorText().toStdString();
    EXPECT_FALSE(withoutResponse->error) << withoutResponse->errorText().toStdString();
    EXPECT_EQ(control->writes[0].value, on);
    EXPECT_EQ(control->writes[0].type, QStringLiteral("request"));
    EXPECT_EQ(control->writes[1].value, dim);
    EXPECT_EQ(control->writes[1].type, QStringLiteral("command"));
}

} // namespace
