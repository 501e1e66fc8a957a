/*
 * Drives SimulatedBleCentral lights through a real ReactiveBleAdapter, covering scanning,
 * connecting, authentication, the command set and its replies, link loss, time-outs, factory
 * reset, radio power and the firmware boot loader. The file's helpers frame commands with
 * BlePacket and recompute the light's authentication transform from kAddend and kShift, so each
 * test can work out the expected answer itself. The fixture's link() connects and subscribes, then
 * appends every parsed notification to received. exchange() clears received, writes one frame and
 * returns the payload of the single reply. Further tests check backend choice from environment and
 * settings, the adapter factory's single instance, and how authentication and protocol settings
 * are parsed and size-limited.
 */
#include "adapter_test_support.h"

#include "core/ble_adapter/ble_backend_config.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/device_info.h"
#include "core/ble_protocol/dfu_crc32.h"
#include "core/ble_protocol/dfu_protocol.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/utils/app_settings.h"
#include "core/utils/manual_clock.h"
#include "support/light_protocol_support.h"
#include "support/log_capture.h"
#include "support/settings_file_support.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// These must agree with the strings the fixture hands to ScopedAuthSettings, because the simulated
// light answers with the configured constants and the test checks those answers with transform().
constexpr std::uint32_t kAddend = 0x1234ABCD;
constexpr int kShift = 3;

std::uint32_t transform(std::uint32_t seed)
{
    // The sum is truncated to 32 bits before the shift, and bits shifted past bit 31 are dropped.
    // Seed 0, for example, yields kAddend << 3 with its top three bits lost.
    return std::uint32_t(seed + kAddend) << kShift;
}

// Each payload byte goes through uint8 first, so bytes from 0x80 up become 128–255 instead of
// negative ints. The result is the complete framed packet that BlePacket builds.
QByteArray frame(CommandType type, const QByteArray& payload = {})
{
    std::vector<int> values;
    for (char byte : payload)
        values.push_back(std::uint8_t(byte));
    const auto bytes = BlePacket(type, values).bytes();
    QByteArray out;
    for (std::uint8_t byte : bytes)
        out.append(char(byte));
    return out;
}

// Reads four ints starting at at, high byte first. Callers must make sure at + 3 is inside p;
// authenticate checks for an 8-byte answer before reading offsets 0 and 4.
std::uint32_t be32(const std::vector<int>& p, std::size_t at)
{
    return (std::uint32_t(p[at]) << 24) | (std::uint32_t(p[at + 1]) << 16) | (std::uint32_t(p[at + 2]) << 8)
        | std::uint32_t(p[at + 3]);
}

QByteArray be32Bytes(std::uint32_t value)
{
    // Prints the value in hex, pads it to 8 digits and converts back to 4 bytes, high byte first.
    // For example, 7 becomes "00000007", which becomes 00 00 00 07.
    return QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(8, '0'));
}

// Drives simulated lights through the real adapter, as the light link does.
class SimulatedLightTest : public ::testing::Test {
protected:
    // Three simulated lights. As in the other fixture, central is declared before adapter so that
    // it is initialised first.
    SimulatedLightTest() : central(new SimulatedBleCentral(3)), adapter(central) {}

    AdapterQualifiedCharacteristic writeChar(const QString& id) const
    {
        return {id, GattIds::lightService, GattIds::writeCharacteristic};
    }

    // Connects and subscribes to the light's notifications.
    ConnectionUpdateStream* link(const QString& id)
    {
        // The connect has to settle before the subscription is made, so that the link is up when
        // the subscription reaches the central.
        ConnectionUpdateStream* stream = adapter.connectToDevice(id, 12s);
        settle();
        notifications = adapter.subscribeToCharacteristic({id, GattIds::lightService, GattIds::notifyCharacteristic});
        // The handler's context is the stream itself, so it is disconnected when the stream goes
        // away. A notification that does not parse is stored as nullopt.
        QObject::connect(notifications, &NotificationStream::value, notifications, [this](const QByteArray& value) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(value.constData());
            received.append(BlePacket::parse(std::span(data, std::size_t(value.size()))));
        });
        settle();
        return stream;
    }

    std::shared_ptr<TaskResult<Done>> send(const QString& id, const QByteArray& value)
    {
        // Settling after the write lets any reply notification land in received before the caller
        // inspects it.
        auto result = start(adapter.writeCharacteristicWithResponse(writeChar(id), value));
        settle();
        return result;
    }

    // Pairs and runs the authentication exchange the way the application does.
    void authenticate(const QString& id, std::uint32_t appSeed = 0xCAFE0042)
    {
        // The one-byte write comes before the challenge, and received is cleared so that only the
        // challenge reply is counted.
        send(id, QByteArray(1, 0x01));
        received.clear();
        // The challenge is the app seed followed by four zero bytes. The 8-byte reply holds the
        // light's own seed in bytes 0–3 and transform(appSeed) in bytes 4–7.
        send(id, frame(CommandType::auth, be32Bytes(appSeed) + QByteArray(4, 0)));
        ASSERT_EQ(received.size(), 1);
        ASSERT_TRUE(received[0]);
        const auto& answer = received[0]->payload();
        ASSERT_EQ(answer.size(), 8u);
        ASSERT_EQ(be32(answer, 4), transform(appSeed));
        // The reply to the light is the transform of its seed. received is cleared afterwards so
        // that callers start with nothing recorded.
        send(id, frame(CommandType::auth, be32Bytes(transform(be32(answer, 0)))));
        received.clear();
    }

    // The payload of the one reply to a frame, or nothing when the light kept quiet.
    std::optional<QByteArray> exchange(const QString& id, CommandType type, const QByteArray& payload = {})
    {
        // Clearing first means only the reply to this frame is counted. No reply gives nullopt; a
        // reply with no payload gives an empty QByteArray, and the step table keeps those two
        // cases apart.
        received.clear();
        send(id, frame(type, payload));
        if (received.isEmpty())
            return std::nullopt;
        EXPECT_EQ(received.size(), 1);
        EXPECT_TRUE(received[0]);
        if (!received[0])
            return std::nullopt;
        // A reply carrying a different command code fails the test but still returns its payload.
        EXPECT_EQ(received[0]->commandType(), type) << "a light answers with the code it was sent";
        QByteArray out;
        for (int byte : received[0]->payload())
            out.append(char(byte));
        return out;
    }

    TempAppDirs dirs;
    // The addend is given as "0x" plus hex digits and the shift in decimal. Both forms are
    // accepted by the settings parser tested further down.
    const ScopedAuthSettings constants{QByteArray("0x") + QByteArray::number(kAddend, 16), QByteArray::number(kShift)};
    SimulatedBleCentral* central;
    ReactiveBleAdapter adapter;
    NotificationStream* notifications = nullptr;
    QList<std::optional<BlePacket>> received;
    // strip is profile 1 and bulb is profile 2. Profile 3 is the light left unlinked in the scan
    // test.
    const QString strip = SimulatedLightProfile::forIndex(1).id;
    const QString bulb = SimulatedLightProfile::forIndex(2).id;
};

TEST_F(SimulatedLightTest, ScanFindsEachLightByItsServiceDataAndProductByte)
{
    // The clock is created before the scan so that the advertising timer runs on manual time.
    ManualClock clock;
    ScanStream* scan = adapter.startScan();
    QSignalSpy results(scan, &ScanStream::result);
    settle();
    // One result per simulated light. Each carries exactly one service-data entry, whose key
    // contains DDCC and whose value is the profile's productKind as a single byte.
    ASSERT_EQ(results.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto result = argument<AdapterScanResult>(results, i);
        const SimulatedLightProfile profile = SimulatedLightProfile::forIndex(i + 1);
        EXPECT_EQ(result.id, profile.id);
        EXPECT_EQ(result.localName, profile.name);
        ASSERT_EQ(result.serviceData.size(), 1);
        EXPECT_TRUE(result.serviceData.firstKey().toUpper().contains(QLatin1String("DDCC")));
        EXPECT_EQ(result.serviceData.first(), QByteArray(1, char(profile.productKind)));
    }

    // Lights keep advertising while unlinked; a linked or unreachable one goes quiet.
    link(strip);
    central->light(bulb)->setReachable(false);
    results.clear();
    clock.advance(SimulatedBleCentral::kAdvertisingInterval);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(argument<AdapterScanResult>(results, 0).id, SimulatedLightProfile::forIndex(3).id);

    // Once the scan is stopped, advancing the clock brings no further results.
    start(adapter.stopScan());
    results.clear();
    clock.advance(5s);
    EXPECT_EQ(results.size(), 0);
}

TEST_F(SimulatedLightTest, ConnectsWithTheLightServiceAndAuthenticatesWithTheConfiguredConstants)
{
    ConnectionUpdateStream* stream = adapter.connectToDevice(strip, 12s);
    QSignalSpy updates(stream, &ConnectionUpdateStream::update);
    settle();
    // The simulated connect reports connecting and then connected, one update each.
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(argument<AdapterConnectionStateUpdate>(updates, 0).connectionState, AdapterConnectionState::connecting);
    EXPECT_EQ(argument<AdapterConnectionStateUpdate>(updates, 1).connectionState, AdapterConnectionState::connected);

    auto services = start(adapter.discoverServices(strip));
    ASSERT_TRUE(services->value);
    // Discovery lists the light service first, with notify then write, followed by the
    // firmware-update entry.
    ASSERT_EQ(services->value->size(), 2) << "the light service and the firmware-update entry";
    const AdapterService service = services->value->first();
    EXPECT_EQ(service.uuid, GattIds::lightService);
    ASSERT_EQ(service.characteristics.size(), 2);
    EXPECT_TRUE(GattIds::sameUuid(service.characteristics[0].uuid, GattIds::notifyCharacteristic));
    EXPECT_TRUE(service.characteristics[0].notifiable);
    EXPECT_TRUE(GattIds::sameUuid(service.characteristics[1].uuid, GattIds::writeCharacteristic));
    EXPECT_TRUE(service.characteristics[1].writable);

    link(strip);
    SimulatedLight* light = central->light(strip);
    // Before authentication the light stays quiet, so exchange returns nullopt.
    EXPECT_EQ(exchange(strip, CommandType::powerOnOff), std::nullopt) << "nothing is answered before authentication";
    authenticate(strip);
    EXPECT_TRUE(light->isPaired());
    EXPECT_TRUE(light->isAuthenticated());
    EXPECT_EQ(exchange(strip, CommandType::powerOnOff), QByteArray::fromHex("01"));
}

TEST_F(SimulatedLightTest, AuthenticationFailsTheWayARealLightFails)
{
    link(strip);
    SimulatedLight* light = central->light(strip);

    // A wrong answer to the light's seed, and an answer without a challenge, are refused.
    send(strip, frame(CommandType::auth, be32Bytes(7) + QByteArray(4, 0)));
    send(strip, frame(CommandType::auth, be32Bytes(12345)));
    EXPECT_FALSE(light->isAuthenticated());
    send(strip, frame(CommandType::auth, be32Bytes(transform(1))));
    EXPECT_FALSE(light->isAuthenticated());

    // A light told to reject answers with a value that is not the transform.
    light->setRejectAuthentication(true);
    received.clear();
    send(strip, frame(CommandType::auth, be32Bytes(99) + QByteArray(4, 0)));
    ASSERT_EQ(received.size(), 1);
    EXPECT_NE(be32(received[0]->payload(), 4), transform(99));

    // Without configured constants the challenge goes unanswered.
    qunsetenv("QUORVEL_AUTH_ADDEND");
    LightAuthTransform::reload();
    EXPECT_EQ(exchange(strip, CommandType::auth, be32Bytes(99) + QByteArray(4, 0)), std::nullopt);
}

TEST_F(SimulatedLightTest, CommandsChangeTheStateAndAreAnsweredWithTheFramesTheAppDecodes)
{
    link(strip);
    authenticate(strip);
    // state is a reference, so the checks after the loop see what the whole sequence did.
    const SimulatedLight::State& state = central->light(strip)->state();

    struct Step {
        CommandType type;
        QByteArray payload;
        // nullopt means the light sends nothing. An empty QByteArray means it replies with no
        // payload.
        std::optional<QByteArray> reply; // nothing: the light stays quiet
    };
    const QByteArray xy = QByteArray::fromHex("50004000");
    const QByteArray timer = QByteArray::fromHex("65a0b0c0" "01" "14" "02" "00" "01" "03");
    // The steps run in order and depend on each other. currentMode, for instance, answers
    // differently after the color step and after the effect step, so reordering the rows changes
    // the expected replies.
    const QList<Step> steps{
        {CommandType::powerOnOff, QByteArray::fromHex("00"), QByteArray::fromHex("00")},
        {CommandType::powerOnOff, {}, QByteArray::fromHex("00")},
        // A one-byte write to a light that speaks two bytes is answered in its own form.
        {CommandType::brightness, QByteArray::fromHex("7f"), QByteArray::fromHex("1388")},
        {CommandType::brightness, QByteArray::fromHex("2710"), QByteArray::fromHex("2710")},
        {CommandType::colorTemperature, QByteArray::fromHex("4e20"), QByteArray::fromHex("1964")},
        {CommandType::currentMode, {}, QByteArray::fromHex("01")},
        {CommandType::color, xy, xy.repeated(5)},
        {CommandType::currentMode, {}, QByteArray::fromHex("02")},
        {CommandType::effect, QByteArray::fromHex("02c80c0150005000"), QByteArray::fromHex("02c80c0150005000")},
        {CommandType::effect, QByteArray::fromHex("0bc80c0150005000"), std::nullopt}, // no effect 11
        {CommandType::currentMode, {}, QByteArray::fromHex("03")},
        {CommandType::customScene, xy + QByteArray::fromHex("fe0501"), QByteArray()},
        {CommandType::color, {}, xy.repeated(5) + QByteArray::fromHex("ff0501")},
        {CommandType::timerWakeSleep, timer, timer},
        {CommandType::timerWakeSleep, QByteArray::fromHex("03"), timer},
        {CommandType::timerWakeSleep, QByteArray::fromHex("0300"), QByteArray::fromHex("00000000000000000003")},
        {CommandType::timerWakeSleep, QByteArray::fromHex("09"), std::nullopt},
        {CommandType::lightGradualTime, QByteArray::fromHex("0105"), QByteArray::fromHex("0105")},
        {CommandType::lightGradualTime, QByteArray::fromHex("00"), QByteArray::fromHex("0002")},
        {CommandType::powerReaction, QByteArray::fromHex("ff0fa0"), QByteArray::fromHex("ff0fa0")},
        {CommandType::switchType, QByteArray::fromHex("01"), QByteArray::fromHex("01")},
        {CommandType::setFirmwareType, QByteArray::fromHex("03"), QByteArray::fromHex("03")},
        {CommandType::syncTimestamp, QByteArray::fromHex("65a0b0c0"), QByteArray()},
        {CommandType::colorTemperatureRange, {}, QByteArray::fromHex("00")},
        {CommandType::getProtocolVersion, {}, QByteArray::fromHex("0002")},
        {CommandType::getBootVer, {}, QByteArray::fromHex("0003")},
        {CommandType::getRhythmSegmentCount, {}, QByteArray::fromHex("03")},
        {CommandType::lightStripTotalLength, {}, QByteArray::fromHex("3c")},
        {CommandType::deviceMicrophone, {}, QByteArray::fromHex("00")},
        {CommandType::readTotalEnergy, {}, be32Bytes(state.totalEnergyRaw)},
        {CommandType::readDailyEnergy, QByteArray::fromHex("05"), be32Bytes(state.dailyEnergyRaw[5])},
        {CommandType::readDailyEnergy, QByteArray::fromHex("1e"), std::nullopt}, // day 30 does not exist
        {CommandType::clearEnergyData, {}, QByteArray()},
        {CommandType::readTotalEnergy, {}, QByteArray(4, 0)},
    };
    for (const Step& step : steps) {
        // On a failing step, the message names the command and the payload's hex so that the row
        // can be found.
        EXPECT_EQ(exchange(strip, step.type, step.payload), step.reply)
            << CommandTypes::name(step.type).toStdString() << " " << step.payload.toHex().toStdString();
    }
    // These are the light's fields after all the steps. Kelvin ends at 6500 because the light
    // clamps colour temperature to its range.
    EXPECT_FALSE(state.power);
    EXPECT_EQ(state.kelvin, 6500) << "kelvin is held to the light's range";
    EXPECT_EQ(state.turnOnFade, 5);
    EXPECT_EQ(state.switchType, 1);
    EXPECT_EQ(state.firmwareType, 2);
    EXPECT_EQ(state.syncedTimestamp, 0x65a0b0c0u);
    EXPECT_FALSE(state.timerSlots[3]);
}

TEST_F(SimulatedLightTest, IdentityRepliesDecodeAndBulbsAnswerInTheirOwnForm)
{
    link(bulb);
    authenticate(bulb);
    // The bulb's deviceVersion reply is converted back into ints and parsed by DeviceInfo, the
    // same decoder the app uses, then compared with profile 2.
    const auto version = exchange(bulb, CommandType::deviceVersion);
    ASSERT_TRUE(version);
    std::vector<int> payload;
    for (char byte : *version)
        payload.push_back(std::uint8_t(byte));
    const auto info = DeviceInfo::parseDeviceVersionResponse(BlePacket(CommandType::deviceVersion, payload));
    ASSERT_TRUE(info);
    const SimulatedLightProfile profile = SimulatedLightProfile::forIndex(2);
    EXPECT_EQ(info->colorPoints, 1);
    EXPECT_EQ(info->deviceIcon, profile.productKind);
    EXPECT_EQ(info->softwareVersion, profile.softwareVersion);
    EXPECT_EQ(info->modelNumber, profile.modelNumber);
    EXPECT_EQ(info->firmwareType, FirmwareType::matter);

    // Identity replies are checked only by their length. A bulb echoes a one-byte brightness value
    // and stays quiet about strip length.
    EXPECT_EQ(exchange(bulb, CommandType::zigbeeSN)->size(), 6);
    EXPECT_EQ(exchange(bulb, CommandType::matterPairingCode)->size(), 11);
    EXPECT_EQ(exchange(bulb, CommandType::matterQRCode)->size(), 22);
    EXPECT_EQ(exchange(bulb, CommandType::brightness, QByteArray::fromHex("7f")), QByteArray::fromHex("7f"));
    EXPECT_EQ(exchange(bulb, CommandType::lightStripTotalLength), std::nullopt) << "a bulb has no strip";
}

TEST_F(SimulatedLightTest, ADroppedLinkSurfacesAsADisconnectAndEndsTheStreams)
{
    ConnectionUpdateStream* stream = link(strip);
    QSignalSpy updates(stream, &ConnectionUpdateStream::update);
    QSignalSpy ended(stream, &ConnectionUpdateStream::ended);
    QSignalSpy notificationsEnded(notifications, &NotificationStream::ended);

    // Dropping the link gives one disconnected update with the light's text, ends both the
    // connection and the notification streams, and leaves the light unlinked.
    central->light(strip)->dropConnection();
    settle();
    ASSERT_EQ(updates.size(), 1);
    const auto update = argument<AdapterConnectionStateUpdate>(updates, 0);
    EXPECT_EQ(update.connectionState, AdapterConnectionState::disconnected);
    EXPECT_EQ(update.failure, QStringLiteral("The light closed the connection"));
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(notificationsEnded.size(), 1);
    EXPECT_FALSE(central->light(strip)->isLinked());

    // A write to the dropped link fails with writeFailed.
    auto write = send(strip, frame(CommandType::powerOnOff));
    const auto error = write->errorAs<AdapterException>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), AdapterErrorType::writeFailed);

    // The next connection starts over: pairing and authentication again.
    link(strip);
    EXPECT_TRUE(central->light(strip)->isLinked());
    EXPECT_FALSE(central->light(strip)->isAuthenticated());
}

TEST_F(SimulatedLightTest, SilentLateAndUnreachableLights)
{
    ManualClock clock;
    link(strip);
    authenticate(strip);
    SimulatedLight* light = central->light(strip);

    // While silent, the light still applies the write (power goes off) but sends no reply.
    light->setSilent(true);
    EXPECT_EQ(exchange(strip, CommandType::powerOnOff, QByteArray::fromHex("00")), std::nullopt);
    EXPECT_FALSE(light->state().power) << "a silent light still takes the write";
    light->setSilent(false);

    // With an 800 ms delay, exchange returns before the reply exists. The reply shows up only once
    // the clock reaches exactly 800 ms.
    light->setReplyDelay(800ms);
    EXPECT_EQ(exchange(strip, CommandType::currentMode), std::nullopt);
    clock.advance(799ms);
    EXPECT_TRUE(received.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0]->commandType(), CommandType::currentMode);

    // A late answer to a link that dropped meanwhile is lost.
    received.clear();
    // A reply pending when the link drops is discarded, so advancing past its delay delivers
    // nothing.
    send(strip, frame(CommandType::currentMode));
    light->dropConnection();
    settle();
    clock.advance(1s);
    EXPECT_TRUE(received.isEmpty());

    // An unreachable light lets the attempt run into its time-out...
    light->setReachable(false);
    ConnectionUpdateStream* attempt = adapter.connectToDevice(strip, 12s);
    QSignalSpy updates(attempt, &ConnectionUpdateStream::update);
    settle();
    // An unreachable light leaves the attempt at connecting. At 12000 ms the second update
    // arrives, carrying the time-out text.
    clock.advance(11999ms);
    ASSERT_EQ(updates.size(), 1);
    clock.advance(1ms);
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(argument<AdapterConnectionStateUpdate>(updates, 1).failure,
              QStringLiteral("Connection timed out after 12000 ms"));

    // ...and one coming back in range completes a waiting attempt.
    ConnectionUpdateStream* retry = adapter.connectToDevice(strip, 12s);
    QSignalSpy retried(retry, &ConnectionUpdateStream::update);
    settle();
    // The retry waits 3 s, then completes as soon as the light is reachable again, with no further
    // clock advance.
    clock.advance(3s);
    light->setReachable(true);
    ASSERT_EQ(retried.size(), 2);
    EXPECT_EQ(argument<AdapterConnectionStateUpdate>(retried, 1).connectionState, AdapterConnectionState::connected);
}

TEST_F(SimulatedLightTest, FactoryResetNeedsTheConfiguredGuardAndRestartsTheLight)
{
    ConnectionUpdateStream* stream = link(strip);
    authenticate(strip);
    QSignalSpy updates(stream, &ConnectionUpdateStream::update);
    SimulatedLight* light = central->light(strip);
    // Power is turned off first, so the reset's effect shows up as power coming back on.
    exchange(strip, CommandType::powerOnOff, QByteArray::fromHex("00"));

    // Before a guard is configured, the reset frame gets no reply and changes no state.
    EXPECT_EQ(exchange(strip, CommandType::resetDevice, QByteArray::fromHex("0badf00d")), std::nullopt);
    EXPECT_FALSE(light->state().power);

    // Setting the guard environment variable takes effect only after ProtocolSettings::reload. It
    // is unset and reloaded again straight after, so later tests do not see it.
    qputenv("QUORVEL_RESET_GUARD", "0badf00d");
    ProtocolSettings::reload();
    EXPECT_EQ(exchange(strip, CommandType::resetDevice, QByteArray::fromHex("0badf00d")), QByteArray());
    qunsetenv("QUORVEL_RESET_GUARD");
    ProtocolSettings::reload();
    EXPECT_TRUE(light->state().power) << "back to factory state";
    // The reset restarts the light, which reaches the open link as one disconnected update.
    settle();
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(argument<AdapterConnectionStateUpdate>(updates, 0).connectionState,
              AdapterConnectionState::disconnected);
}

TEST_F(SimulatedLightTest, ARadioSwitchedOffDropsLinksAndFailsScans)
{
    ConnectionUpdateStream* stream = link(strip);
    QSignalSpy updates(stream, &ConnectionUpdateStream::update);
    ScanStream* scan = adapter.startScan();
    QSignalSpy scanErrors(scan, &ScanStream::error);
    settle();

    // Switching the radio off changes the adapter state to off, ends the link with a disconnected
    // update and fails the running scan once.
    central->setStatus(BleCentralStatus::poweredOff);
    settle();
    EXPECT_EQ(*start(adapter.adapterState())->value, AdapterBluetoothState::off);
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(argument<AdapterConnectionStateUpdate>(updates, 0).connectionState,
              AdapterConnectionState::disconnected);
    ASSERT_EQ(scanErrors.size(), 1);
    EXPECT_EQ(argument<AdapterException>(scanErrors, 0).message(), QStringLiteral("Scan failed: Bluetooth is turned off."));
}

// ---- backend choice ----

class BackendChoiceTest : public ::testing::Test {
protected:
    // Runs after every test in this fixture. It puts back the backend variable saved at
    // construction, clears the light count and resets the factory so no adapter is carried over.
    ~BackendChoiceTest() override
    {
        qputenv("QUORVEL_BLE_BACKEND", m_savedBackend);
        qunsetenv("QUORVEL_SIMULATED_LIGHTS");
        BleAdapterFactory::instance().resetForTesting();
    }
    TempAppDirs dirs;
    // Read when the fixture is constructed, before the test changes the variable.
    QByteArray m_savedBackend = qgetenv("QUORVEL_BLE_BACKEND");
};

TEST_F(BackendChoiceTest, EnvironmentWinsOverSettingsAndBadCountsFallBack)
{
    struct Case {
        QByteArray backendEnv;
        QByteArray countEnv;
        QString backendSetting;
        QString countSetting;
        BleBackendConfig::Backend backend;
        int count;
    };
    // Defaults are qtBluetooth and 3 lights, and an empty environment value counts as unset. A set
    // variable overrides the setting, and its match is case-insensitive. Any backend other than
    // simulated, "bluez" included, gives qtBluetooth. A count that is not a non-negative integer
    // falls back to 3, while "0" is kept.
    const QList<Case> cases{
        {{}, {}, {}, {}, BleBackendConfig::Backend::qtBluetooth, 3},
        {{}, {}, QStringLiteral("simulated"), QStringLiteral("5"), BleBackendConfig::Backend::simulated, 5},
        {"bluez", {}, QStringLiteral("simulated"), {}, BleBackendConfig::Backend::qtBluetooth, 3},
        {"Simulated", "7", {}, QStringLiteral("5"), BleBackendConfig::Backend::simulated, 7},
        {"simulated", "many", {}, {}, BleBackendConfig::Backend::simulated, 3},
        {"simulated", "-1", {}, {}, BleBackendConfig::Backend::simulated, 3},
        {"simulated", "0", {}, {}, BleBackendConfig::Backend::simulated, 0},
    };
    for (const Case& c : cases) {
        qputenv("QUORVEL_BLE_BACKEND", c.backendEnv);
        qputenv("QUORVEL_SIMULATED_LIGHTS", c.countEnv);
        QSettings settings;
        settings.setValue(QStringLiteral("bluetooth/backend"), c.backendSetting);
        settings.setValue(QStringLiteral("bluetooth/simulatedLights"), c.countSetting);
        // sync writes the settings to disk before fromEnvironment reads them.
        settings.sync();
        const BleBackendConfig config = BleBackendConfig::fromEnvironment();
        EXPECT_EQ(config.backend, c.backend) << c.backendEnv.constData() << "/" << c.backendSetting.toStdString();
        EXPECT_EQ(config.simulatedLightCount, c.count) << c.countEnv.constData() << "/" << c.countSetting.toStdString();
    }
}

TEST_F(BackendChoiceTest, TheFactoryHandsOutOneAdapterOverTheChosenBackend)
{
    qputenv("QUORVEL_BLE_BACKEND", "simulated");
    qputenv("QUORVEL_SIMULATED_LIGHTS", "2");
    // The reset comes after the environment is set, so the factory builds its adapter from these
    // values.
    BleAdapterFactory::instance().resetForTesting();
    auto first = start(BleAdapterFactory::instance().createAdapter());
    auto second = start(BleAdapterFactory::instance().createAdapter());
    ASSERT_TRUE(first->value && second->value);
    // Both calls return the same adapter, and existingAdapter returns it too. Its central is the
    // simulated one, with the 2 lights asked for.
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_EQ(BleAdapterFactory::instance().existingAdapter(), *first->value);
    SimulatedBleCentral* simulated = SimulatedBleCentral::of(*first->value);
    ASSERT_NE(simulated, nullptr);
    EXPECT_EQ(simulated->lights().size(), 2);
}

} // namespace

TEST(AuthenticationSettings, AMalformedValueIsNamedOnceByWhereItCameFromNeverByItsValue)
{
    TempAppDirs dirs;
    test::LogCapture logs;
    struct Case {
        QByteArray addend;
        QByteArray shift;
        QString problem; // empty: usable
    };
    const QString addendForm = QStringLiteral("QUORVEL_AUTH_ADDEND must be a whole number from 0 to 4294967295");
    const QString shiftForm = QStringLiteral("QUORVEL_AUTH_SHIFT must be a whole number from 0 to 31");
    // Addends may be decimal or 0x-hex up to 32 bits, and shifts run from 0 to 31. Bare hex
    // digits, values past 32 bits, 32, and words are malformed. A missing shift counts as not
    // configured rather than malformed, so nothing is logged for it.
    const QList<Case> cases{
        {"0x1234ABCD", "3", {}},
        {"4294967295", "0x1F", {}},
        {"12ab7", "3", addendForm},
        {"0x100000000", "3", addendForm},
        {"0x1234ABCD", "32", shiftForm},
        {"0x1234ABCD", "three", shiftForm},
        {"0x1234ABCD", {}, QStringLiteral("Authentication constants are not configured")},
    };
    for (const Case& c : cases) {
        qputenv("QUORVEL_AUTH_ADDEND", c.addend);
        qputenv("QUORVEL_AUTH_SHIFT", c.shift);
        logs.lines.clear();
        LightAuthTransform::reload();
        // fromSettings is called three times per reload, but the malformed line must be logged
        // only once. The report is made per reload, not per call.
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(LightAuthTransform::fromSettings().has_value(), c.problem.isEmpty()) << c.addend.constData();
        EXPECT_TRUE(LightAuthTransform::problem().contains(c.problem)) << LightAuthTransform::problem().toStdString();
        const bool malformed = c.problem.contains(QStringLiteral("must be"));
        EXPECT_EQ(logs.count(QStringLiteral("[LightAuth] Authentication setting is malformed")), malformed ? 1 : 0);
        // The test fails if a non-empty addend value ever appears in the log.
        EXPECT_FALSE(logs.contains(QString::fromLatin1(c.addend)) && !c.addend.isEmpty()) << "values are never logged";
    }

    // From the file, the key and the file are named.
    qunsetenv("QUORVEL_AUTH_ADDEND");
    qunsetenv("QUORVEL_AUTH_SHIFT");
    QDir().mkpath(QFileInfo(ProtocolSettings::filePath()).path());
    {
        QSettings file(ProtocolSettings::filePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("auth/addend"), QStringLiteral("77"));
        file.setValue(QStringLiteral("auth/shift"), QStringLiteral("40"));
    }
    LightAuthTransform::reload();
    // The addend 77 is valid but the shift 40 is not, so the problem names the auth/shift key and
    // the file path.
    EXPECT_EQ(LightAuthTransform::problem(),
              QStringLiteral("Authentication setting is malformed: auth/shift in %1 must be a whole number from 0 to 31 "
                             "(decimal, or hexadecimal after 0x)")
                  .arg(ProtocolSettings::filePath()));
    // Removing the file and reloading leaves no constants behind for the tests that follow.
    QFile::remove(ProtocolSettings::filePath());
    LightAuthTransform::reload();
}

// A protocol.ini far larger than any settings file is never read: the
// constants and guards in it count as unset, it is named once in the log and
// stays byte for byte. The same values in a file of ordinary size are used.
TEST(AuthenticationSettings, AProtocolFileTooLargeToReadCountsAsUnset)
{
    TempAppDirs dirs;
    // The environment is cleared so that only the file can supply the values.
    for (const char* name : {"QUORVEL_AUTH_ADDEND", "QUORVEL_AUTH_SHIFT", "QUORVEL_RESET_GUARD"})
        qunsetenv(name);
    const QString path = ProtocolSettings::filePath();
    const QByteArray head("[auth]\naddend=77\nshift=1\n[guards]\nreset=01020304\n");
    // The head is padded to one byte past AppSettings::kMaxFileBytes, which puts the same settings
    // in a file just over the size limit.
    const QByteArray huge = paddedSettingsFile(head, AppSettings::kMaxFileBytes + 1);
    const auto use = [&](const QByteArray& content) {
        ASSERT_TRUE(writeSettingsFile(path, content));
        LightAuthTransform::reload();
        ProtocolSettings::reload();
    };

    // The report history is cleared first so that the "not read" line can be counted as exactly 1.
    AppSettings::resetReportsForTesting();
    LogCapture logs;
    ASSERT_NO_FATAL_FAILURE(use(huge));
    EXPECT_FALSE(LightAuthTransform::fromSettings());
    EXPECT_EQ(LightAuthTransform::problem(), QStringLiteral("Authentication constants are not configured"));
    EXPECT_FALSE(ProtocolSettings::instance().resetGuard());
    EXPECT_EQ(logs.count(QStringLiteral("[Settings] %1 is not read: it is %2 bytes").arg(path).arg(huge.size())), 1)
        << logs.lines.join('\n').toStdString();
    // The oversized file is left untouched: reading it back returns exactly what was written.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), huge);
    file.close();

    // The same head in a file of ordinary size supplies both the constants and the reset guard.
    ASSERT_NO_FATAL_FAILURE(use(head));
    EXPECT_TRUE(LightAuthTransform::fromSettings());
    EXPECT_TRUE(ProtocolSettings::instance().resetGuard());

    QFile::remove(path);
    LightAuthTransform::reload();
    ProtocolSettings::reload();
    AppSettings::resetReportsForTesting();
}

// ---- the boot loader ----

TEST_F(SimulatedLightTest, TheBootLoaderTakesOverAfterTheButtonlessEntryAndAnswersLikeOne)
{
    SimulatedLight* light = central->light(strip);
    // The MTU is set before linking, and the adapter reports it for the link.
    light->setMtu(185);
    ConnectionUpdateStream* first = link(strip);
    QSignalSpy firstUpdates(first, &ConnectionUpdateStream::update);
    EXPECT_EQ(adapter.mtu(strip), 185);
    auto services = start(adapter.discoverServices(strip));
    ASSERT_TRUE(services->value);
    ASSERT_EQ(services->value->size(), 2) << "the light service and the buttonless entry";
    EXPECT_EQ((*services->value)[1].uuid, GattIds::dfuService);

    QList<QByteArray> answers;
    // Each listen() opens another subscription on the firmware-update service, and every value it
    // delivers is added to the shared answers list.
    const auto listen = [&](const QString& characteristic) {
        NotificationStream* stream = adapter.subscribeToCharacteristic({strip, GattIds::dfuService, characteristic});
        QObject::connect(stream, &NotificationStream::value, stream, [&](const QByteArray& v) { answers.append(v); });
        settle();
    };
    const auto write = [&](const QString& characteristic, const QByteArray& value) {
        auto result = start(adapter.writeCharacteristicWithResponse({strip, GattIds::dfuService, characteristic}, value));
        settle();
        return result;
    };
    listen(GattIds::dfuButtonless);
    // A write to the buttonless characteristic is answered through its notification. It also drops
    // the link and puts the light in its boot loader.
    EXPECT_TRUE(write(GattIds::dfuButtonless, QByteArray::fromHex("01"))->value);
    EXPECT_EQ(answers, QList<QByteArray>{QByteArray::fromHex("200101")});
    ASSERT_FALSE(firstUpdates.isEmpty());
    EXPECT_EQ(argument<AdapterConnectionStateUpdate>(firstUpdates, firstUpdates.size() - 1).connectionState,
              AdapterConnectionState::disconnected);
    EXPECT_TRUE(light->dfu().inBootloader());

    // In the boot loader: only the control point and the packet characteristic.
    adapter.connectToDevice(strip, 12s);
    settle();
    services = start(adapter.discoverServices(strip));
    ASSERT_TRUE(services->value);
    ASSERT_EQ(services->value->size(), 1);
    EXPECT_EQ(services->value->at(0).characteristics.size(), 2);
    EXPECT_FALSE(send(strip, frame(CommandType::deviceVersion))->value) << "the light protocol is not served";

    answers.clear();
    listen(GattIds::dfuControlPoint);
    const QList<std::pair<QByteArray, QByteArray>> table{
        {QByteArray::fromHex("0102" "00100000"), QByteArray::fromHex("600108")}, // data before an init packet
        {QByteArray::fromHex("0101" "00100000"), QByteArray::fromHex("600104")}, // init packet too large
        {QByteArray::fromHex("0109" "10000000"), QByteArray::fromHex("600107")}, // unknown object type
        {QByteArray::fromHex("0101" "04000000"), QByteArray::fromHex("600101")},
        {QByteArray::fromHex("04"), QByteArray::fromHex("600408")},              // init packet incomplete
        {QByteArray::fromHex("09"), QByteArray::fromHex("600902")},              // unknown opcode
    };
    // Each control-point request is expected to produce exactly one answer, checked against the
    // table row.
    for (const auto& [request, answer] : table) {
        answers.clear();
        write(GattIds::dfuControlPoint, request);
        EXPECT_EQ(answers, QList<QByteArray>{answer}) << request.toHex().toStdString();
    }
    // Four bytes that are no init packet: checked, then refused at execution.
    start(adapter.writeCharacteristicWithoutResponse({strip, GattIds::dfuService, GattIds::dfuPacket},
                                                     QByteArray("ABCD")));
    answers.clear();
    write(GattIds::dfuControlPoint, QByteArray::fromHex("03"));
    QByteArray crc;
    Dfu::appendLe32(crc, 4);
    Dfu::appendLe32(crc, dfuCrc32("ABCD"));
    EXPECT_EQ(answers, QList<QByteArray>{QByteArray::fromHex("600301") + crc});
    answers.clear();
    write(GattIds::dfuControlPoint, QByteArray::fromHex("04"));
    EXPECT_EQ(answers, QList<QByteArray>{QByteArray::fromHex("600405")});

    // Power lost and back: the old image runs again.
    light->setReachable(false);
    light->setReachable(true);
    EXPECT_FALSE(light->dfu().inBootloader());
}
