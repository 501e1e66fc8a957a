// Faults of the Bluetooth service, met through the central the program makes
// (Qt Bluetooth on its own thread) and the BlueZ double: lights that drop,
// a service that goes away and comes back, and one that stops answering.
#include "bluez_world.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble_protocol/ble_command.h"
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

// The Bluetooth service stops (a crash, or "systemctl restart bluetooth"),
// then runs again with the same lights: the lights go offline and are
// linked again by themselves, and commands reach them.
TEST_F(BluezServiceFaults, AServiceThatStopsAndRunsAgainTakesTheLightsOfflineAndBack)
{
    const QList<BleDevice*> devices = linkedLights({1, 2, 3});
    ASSERT_EQ(devices.size(), 3);
    QList<AdapterBluetoothState> states;
    const QObject scope;
    QObject::connect(adapter.get(), &BleAdapter::adapterStateChanged, &scope,
                     [&](AdapterBluetoothState state) { states << state; });
    const auto allIn = [&](BleDeviceState state) {
        for (BleDevice* device : devices) {
            if (device->state() != state)
                return false;
        }
        return true;
    };

    bluez.reset();
    ASSERT_TRUE(runUntil([&] { return allIn(BleDeviceState::offline); }, 5s));
    for (BleDevice* device : devices)
        EXPECT_TRUE(device->needsReconnect()) << device->id().toStdString();
    ASSERT_FALSE(states.isEmpty());
    EXPECT_NE(states.last(), AdapterBluetoothState::on);
    runFor(3s, 250ms);
    EXPECT_TRUE(allIn(BleDeviceState::offline)) << "nothing links while the service is away";

    bluez = std::make_unique<BluezDoubleProcess>(kAdvertisingInterval);
    ASSERT_TRUE(bluez->isRunning()) << bluez->error().toStdString();
    for (int index = 1; index <= 3; ++index)
        ASSERT_EQ(control->addLight(index, -50 - index), devices[index - 1]->id());
    ASSERT_TRUE(runUntil([&] { return allIn(BleDeviceState::authored); }, 30s, 250ms))
        << logs.lines.mid(std::max<qsizetype>(0, logs.lines.size() - 80)).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(states.last(), AdapterBluetoothState::on);

    for (BleDevice* device : devices)
        ASSERT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("[BleInit] completed id=") + device->id()); }));
    drain();
    control->frames.clear();
    for (BleDevice* device : devices) {
        auto tapped = runTask(device->sendPowerOnOffProtocol(false));
        ASSERT_TRUE(runUntil([&] { return tapped->done; }, 5s));
        EXPECT_FALSE(tapped->error) << tapped->errorText().toStdString();
    }
    drain();
    QStringList switched;
    for (const DoubleFrame& frame : std::as_const(control->frames)) {
        if (frame.commandType == int(CommandType::powerOnOff))
            switched << frame.lightId;
    }
    switched.sort();
    QStringList ids;
    for (BleDevice* device : devices)
        ids << device->id();
    EXPECT_EQ(switched, ids);
}

// Links that went with the service are not counted as let go by their
// lights when the program quits afterwards.
TEST_F(BluezServiceFaults, AQuitAfterTheServiceWentConfirmsNoLinkItLost)
{
    const QList<BleDevice*> devices = linkedLights({1, 2});
    ASSERT_EQ(devices.size(), 2);
    bluez.reset();
    auto releasing = runTask(adapter->releaseAll());
    ASSERT_TRUE(runUntil([&] { return releasing->done; }, 5s));
    const BleAdapter::ReleaseTally tally = adapter->releaseTally();
    EXPECT_EQ(tally.confirmed, 0) << tally.links << " links, unconfirmed: " << tally.unconfirmed.join(u',').toStdString();
}

// BlueZ stops answering for longer than the light link waits for a write,
// while a query is with it and the user switches the lights off. The taps
// are told failed and never reach the lights, even once BlueZ answers
// again; then the lights' state is read anew, so that the tiles show what
// the lights show (on) instead of the taps given up on.
TEST_F(BluezServiceFaults, WritesGivenUpOnDuringAStallNeverReachTheLightsAndTheTilesShowWhatTheLightsShow)
{
    const QList<BleDevice*> devices = linkedLights({1, 2});
    ASSERT_EQ(devices.size(), 2);
    for (BleDevice* device : devices)
        ASSERT_TRUE(device->powerOnOff() && control->lightState(device->id()).value(QStringLiteral("power")).toBool());
    control->frames.clear();

    control->holdReplies(120s);
    QList<std::shared_ptr<TaskOutcome>> queries;
    QList<std::shared_ptr<TaskOutcome>> taps;
    for (BleDevice* device : devices)
        queries << runTask(device->sendCommand(BrightnessCommand(0.0, true)));
    runFor(1s, 250ms);
    for (BleDevice* device : devices)
        taps << runTask(BleDeviceAbilities::switchPowerOnOff(*device, false));
    runFor(2s, 250ms);
    for (BleDevice* device : devices)
        taps << runTask(BleDeviceAbilities::switchPowerOnOff(*device, true));
    runFor(1s, 250ms);
    for (BleDevice* device : devices)
        taps << runTask(BleDeviceAbilities::switchPowerOnOff(*device, false));
    for (BleDevice* device : devices)
        EXPECT_FALSE(device->powerOnOff()) << "the tile follows the tap at once";
    // Past the light link's wait for a write, and on while nothing answers.
    runFor(BleDevice::kWriteTimeout + 2s, 250ms);
    for (const auto& tap : std::as_const(taps)) {
        ASSERT_TRUE(tap->done);
        EXPECT_TRUE(tap->error) << "a tap nothing answered is told failed";
    }
    runFor(12s, 500ms);

    control->releaseHeldReplies();
    const auto tilesShowTheLights = [&] {
        for (BleDevice* device : devices) {
            if (device->powerOnOff() != control->lightState(device->id()).value(QStringLiteral("power")).toBool())
                return false;
        }
        return true;
    };
    runFor(3s);
    drain();
    EXPECT_TRUE(runUntil(tilesShowTheLights, 10s)) << "the tiles show what the lights show";
    for (BleDevice* device : devices) {
        SCOPED_TRACE(device->id().toStdString());
        EXPECT_TRUE(device->powerOnOff());
        EXPECT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("[BleInit] completed id=") + device->id()); }, 10s));
        EXPECT_EQ(device->state(), BleDeviceState::authored);
    }
    drain();
    for (const DoubleFrame& frame : std::as_const(control->frames))
        EXPECT_FALSE(frame.commandType == int(CommandType::powerOnOff) && !frame.payload.isEmpty())
            << "a tap given up on reached " << frame.lightId.toStdString();
}

// BlueZ itself stops answering for longer than a write waits for it: the
// write fails, though BlueZ may still carry it out once it comes back.
// Nothing more is handed to BlueZ for that light until it answers again, so
// the writes given up on meanwhile never reach the light.
TEST_F(BluezServiceFaults, NothingIsHandedToBlueZBehindAWriteItDidNotAnswerUntilItAnswersAgain)
{
    const QList<BleDevice*> devices = linkedLights({1});
    ASSERT_EQ(devices.size(), 1);
    const QString id = devices.first()->id();
    const AdapterQualifiedCharacteristic write{id, GattIds::lightService, GattIds::writeCharacteristic};
    const QByteArray first = frameBytes(CommandType::brightness, {0x00, 0x10});
    const QByteArray givenUp = frameBytes(CommandType::brightness, {0x00, 0x20});
    const QByteArray fresh = frameBytes(CommandType::brightness, {0x00, 0x30});
    control->writes.clear();

    control->holdRepliesPastTimeOuts(120s);
    auto unanswered = runTask(adapter->writeCharacteristicWithResponse(write, first));
    ASSERT_TRUE(runUntil([&] { return unanswered->done; }, 5s));
    EXPECT_TRUE(unanswered->error) << "a write BlueZ did not answer in time fails";
    auto waiting = runTask(adapter->writeCharacteristicWithResponse(write, givenUp));
    runFor(3s, 250ms);
    EXPECT_FALSE(waiting->done) << "it waits here, not with BlueZ";
    adapter->abandonWrites(id, QStringLiteral("Ble write timeout"));
    ASSERT_TRUE(runUntil([&] { return waiting->done; }, 1s));
    EXPECT_TRUE(waiting->error);
    auto later = runTask(adapter->writeCharacteristicWithResponse(write, fresh));

    control->releaseHeldReplies();
    ASSERT_TRUE(runUntil([&] { return later->done; }, 10s));
    EXPECT_FALSE(later->error) << later->errorText().toStdString();
    drain();
    QList<QByteArray> heard;
    for (const DoubleWrite& written : std::as_const(control->writes))
        heard << written.value;
    // The first went to BlueZ before it fell silent: that one it still carried out.
    EXPECT_EQ(heard, (QList<QByteArray>{first, fresh}));
}

} // namespace
