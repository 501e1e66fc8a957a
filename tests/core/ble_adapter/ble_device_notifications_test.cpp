/*
 * Exercises BleDeviceNotifications, which subscribes a BleDevice to the light's notify
 * characteristic and hands each parsed frame to the handler registered for its command type. The
 * end-to-end cases run a SimulatedBleCentral behind a real ReactiveBleAdapter and must
 * authenticate before the light answers. The parsing cases call _onNotification directly and check
 * the log lines each frame leaves. The set-up cases script a FakeBleCentral so that discovery or
 * subscription fails. Handlers are process-wide, so the fixture clears them both before and after
 * each test.
 */
#include "adapter_test_support.h"
#include "fake_ble_central.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/ble_protocol/gatt_ids.h"
#include "support/light_protocol_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Appends the CRC-8 of all bytes so far as a trailing byte, giving a frame whose checksum is
// right, so any rejection must come from another field.
QByteArray withCrc(QByteArray bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    bytes.append(char(BlePacket::crc8(std::span(data, std::size_t(bytes.size())))));
    return bytes;
}

// Records what reaches the handlers.
struct Dispatched {
    // Static so that a function that captures nothing can be registered as the handler and still
    // record what it receives.
    static inline QList<std::pair<QString, BlePacket>> packets;
    static void record(BleDevice& device, const BlePacket& packet) { packets.append({device.id(), packet}); }
};

class NotificationDispatchTest : public ::testing::Test {
protected:
    NotificationDispatchTest()
    {
        // Handlers and recorded packets outlive a single test, so both start empty here, and the
        // destructor clears the handlers again.
        Dispatched::packets.clear();
        for (CommandType type : kAllCommandTypes)
            BleDeviceNotifications::setHandler(type, nullptr);
    }
    ~NotificationDispatchTest() override
    {
        for (CommandType type : kAllCommandTypes)
            BleDeviceNotifications::setHandler(type, nullptr);
    }

    // Runs the set-up to its first wait, then delivers the queued replies so the result is filled
    // in before the checks that follow.
    std::shared_ptr<TaskResult<Done>> setUp(BleDevice& device)
    {
        auto result = start(BleDeviceNotifications::_setupNotifications(&device));
        settle();
        return result;
    }
};

// ---- end to end, with a simulated light ----

class SimulatedDispatchTest : public NotificationDispatchTest {
protected:
    // Members are initialised in declaration order, so central exists before adapter is built from
    // it. The device is wired to the adapter and connected before any test body runs.
    SimulatedDispatchTest()
        : central(new SimulatedBleCentral(1)),
          adapter(central),
          device(std::make_unique<BleDevice>(1, SimulatedLightProfile::forIndex(1).id, QStringLiteral("Strip")))
    {
        device->setAdapter(&adapter);
        // settle() delivers what the connect queued before the test starts writing.
        adapter.connectToDevice(device->id(), 12s);
        settle();
    }

    // settle() drains every queued callback, so the light's notification reply to this write has
    // already been dispatched when write() returns.
    void write(const QByteArray& value)
    {
        start(adapter.writeCharacteristicWithResponse(
            {device->id(), GattIds::lightService, GattIds::writeCharacteristic}, value));
        settle();
    }

    // The light answers nothing before the authentication exchange.
    void authenticate()
    {
        BleDeviceNotifications::setHandler(CommandType::auth, &Dispatched::record);
        write(pairingRequest());
        write(authChallenge());
        // Only the challenge is answered, and the answer frame is built from its payload. A
        // failing ASSERT here leaves only authenticate(), not the test.
        ASSERT_EQ(Dispatched::packets.size(), 1);
        write(authAnswer(Dispatched::packets[0].second.payload()));
        // Cleared so that tests count only the packets that follow authentication.
        Dispatched::packets.clear();
    }

    // Declared first, so these settings are in place for the whole fixture and are removed only
    // after the device and adapter are gone.
    const ScopedAuthSettings authSettings{"77", "1"};
    SimulatedBleCentral* central;
    ReactiveBleAdapter adapter;
    std::unique_ptr<BleDevice> device;
};

TEST_F(SimulatedDispatchTest, TheLightsRepliesReachTheirHandlers)
{
    auto setup = setUp(*device);
    // On failure, prints the task's error to show why set-up failed.
    ASSERT_TRUE(setup->value) << (setup->error ? describeError(setup->error).toStdString() : "");
    EXPECT_NE(BleDeviceNotifications::notificationSubscription(device.get()), nullptr);
    EXPECT_TRUE(device->connectionDiagnosticsSummary().contains(
        QStringLiteral("notificationSetup success char=0000F001-0000-1000-8000-00905F9B34FB")));
    authenticate();

    BleDeviceNotifications::setHandler(CommandType::brightness, &Dispatched::record);
    BleDeviceNotifications::setHandler(CommandType::powerOnOff, &Dispatched::record);
    write(frameBytes(CommandType::brightness));
    write(frameBytes(CommandType::powerOnOff, {0}));
    // currentMode has no handler here, so only two packets reach Dispatched.
    write(frameBytes(CommandType::currentMode)); // answered, but no handler: logged and dropped

    ASSERT_EQ(Dispatched::packets.size(), 2);
    EXPECT_EQ(Dispatched::packets[0].first, device->id());
    EXPECT_EQ(Dispatched::packets[0].second.commandType(), CommandType::brightness);
    EXPECT_EQ(Dispatched::packets[0].second.payload().size(), 2u) << "the strip answers in two bytes";
    EXPECT_EQ(Dispatched::packets[1].second.payload(), std::vector<int>{0});
}

TEST_F(SimulatedDispatchTest, AuthenticationFramesAreDispatchedButNeverLogged)
{
    LogCapture logs;
    setUp(*device);
    authenticate();
    for (const QString& line : logs.lines) {
        // Any log line that shows this prefix must say the rest was withheld, and the longer
        // prefix checked below must never appear.
        if (line.contains(QLatin1String("ae 00 01"))) {
            EXPECT_TRUE(line.contains(QLatin1String("withheld"))) << line.toStdString();
        }
        EXPECT_FALSE(line.contains(QLatin1String("ae 00 01 08 00"))) << line.toStdString();
    }
    EXPECT_GE(logs.count(QStringLiteral("[BleInit] notification-raw id=") + device->id()), 1);
    // The parsed line gives the type and the length, but not the eight payload bytes.
    EXPECT_GE(logs.count(QStringLiteral("type=0x0001 value=<8 bytes withheld>")), 1);
    // The per-device diagnostics follow the same rule as the log.
    for (const QString& line : device->connectionDiagnostics()) {
        if (line.contains(QLatin1String("notification payload"))) {
            EXPECT_TRUE(line.contains(QLatin1String("withheld"))) << line.toStdString();
        }
    }
}

TEST_F(SimulatedDispatchTest, SettingUpAgainReplacesTheSubscription)
{
    setUp(*device);
    NotificationStream* first = BleDeviceNotifications::notificationSubscription(device.get());
    setUp(*device);
    NotificationStream* second = BleDeviceNotifications::notificationSubscription(device.get());
    // A second set-up returns a new stream rather than reusing the first.
    EXPECT_NE(first, second);
    authenticate();
    BleDeviceNotifications::setHandler(CommandType::currentMode, &Dispatched::record);
    write(frameBytes(CommandType::currentMode));
    // If the first subscription were still dispatching, this frame would be recorded twice.
    EXPECT_EQ(Dispatched::packets.size(), 1) << "one notification, one dispatch";

    BleDeviceNotifications::cancelNotificationSubscription(device.get());
    EXPECT_EQ(BleDeviceNotifications::notificationSubscription(device.get()), nullptr);
    write(frameBytes(CommandType::currentMode));
    // The light still answers, but a cancelled subscription dispatches nothing.
    EXPECT_EQ(Dispatched::packets.size(), 1) << "a cancelled subscription hears nothing";
}

// ---- parsing and logging of single notifications ----

TEST_F(NotificationDispatchTest, UnparsableNotificationsOnlyLeaveRawAndParseFailedLines)
{
    BleDevice device(1, QStringLiteral("AA:00:00:00:00:09"), QStringLiteral("Desk"));
    // Every type has a handler, so an empty Dispatched proves that none of these frames was
    // dispatched.
    for (CommandType type : kAllCommandTypes)
        BleDeviceNotifications::setHandler(type, &Dispatched::record);
    const QList<QByteArray> broken{
        QByteArray::fromHex("ae000500"),                 // short
        QByteArray::fromHex("af0005007a"),               // wrong header
        withCrc(QByteArray::fromHex("ae001a00")),        // unassigned code, correct CRC
        QByteArray::fromHex("ae0005007b"),               // bad CRC
    };
    for (const QByteArray& bytes : broken) {
        // A fresh capture per frame, so each count of one belongs to that frame alone.
        LogCapture logs;
        BleDeviceNotifications::_onNotification(device, bytes);
        EXPECT_EQ(logs.count(QStringLiteral("[BleInit] notification-raw")), 1);
        EXPECT_EQ(logs.count(QStringLiteral("[BleInit] notification-parse-failed id=AA:00:00:00:00:09 name=Desk")), 1);
        // The third expected line is a fixed parse-failure message, matched by its exact text.
        EXPECT_EQ(logs.count(QStringLiteral("无法解析数据包")), 1);
        EXPECT_EQ(logs.count(QStringLiteral("notification-parsed")), 0);
    }
    EXPECT_TRUE(Dispatched::packets.isEmpty());
}

TEST_F(NotificationDispatchTest, ParsedFramesAreLoggedThenDispatchedOrDropped)
{
    BleDevice device(1, QStringLiteral("AA:00:00:00:00:0A"), QStringLiteral("Desk"));
    BleDeviceNotifications::setHandler(CommandType::brightness, &Dispatched::record);
    {
        LogCapture logs;
        // The log lines show the same six bytes as hex and as decimal (ae is 174, 7f is 127, 18 is
        // 24), and the single payload byte reaches the brightness handler.
        BleDeviceNotifications::_onNotification(device, QByteArray::fromHex("ae0002017f18"));
        EXPECT_EQ(logs.count(QStringLiteral("[BleDevice] <<<< Received RAW data: ae 00 02 01 7f 18")), 1);
        EXPECT_EQ(logs.count(QStringLiteral("[BleInit] notification-parsed id=AA:00:00:00:00:0A name=Desk "
                                            "type=0x0002 value=7f")),
                  1);
        EXPECT_EQ(logs.count(QStringLiteral("Received Packet: 174 0 2 1 127 24")), 1);
        EXPECT_EQ(logs.count(QStringLiteral("CommandType.brightness")), 1);
        ASSERT_EQ(Dispatched::packets.size(), 1);
        EXPECT_EQ(Dispatched::packets[0].second.payload(), std::vector<int>{0x7F});
    }
    // The diagnostics keep the frame's length and its full hex.
    EXPECT_TRUE(device.connectionDiagnosticsSummary().contains(
        QStringLiteral("notification payload len=6 hex=ae 00 02 01 7f 18")));

    // Commands without a handler end after the logs.
    for (CommandType type : {CommandType::resetDevice, CommandType::bleName, CommandType::presetScene,
                             CommandType::customScene, CommandType::syncTimestamp, CommandType::changeFirmware}) {
        LogCapture logs;
        // None of these types has a handler, so only the line naming the command type is expected.
        BleDeviceNotifications::_onNotification(device, frameBytes(type));
        EXPECT_EQ(logs.count(QStringLiteral("CommandType.") + CommandTypes::name(type)), 1);
    }
    EXPECT_EQ(Dispatched::packets.size(), 1);

    // A device-microphone frame is logged once more for the capability probe.
    LogCapture logs;
    BleDeviceNotifications::_onNotification(device, frameBytes(CommandType::deviceMicrophone, {0}));
    EXPECT_EQ(logs.count(QStringLiteral("[MusicSync][CapabilityProbe] 0x0028 notification-raw id=AA:00:00:00:00:0A")), 1);
    // The raw line appears twice: once as for any frame and once for the probe.
    EXPECT_EQ(logs.count(QStringLiteral("notification-raw")), 2);
}

// ---- set-up failures ----

TEST_F(NotificationDispatchTest, SetUpFailuresAreRecordedAndPassedOn)
{
    BleDevice lonely(1, QStringLiteral("AA:00:00:00:00:0B"), QStringLiteral("Desk"));
    // setAdapter is never called, so set-up fails before any central is involved.
    auto noAdapter = setUp(lonely);
    const auto missing = noAdapter->errorAs<BluetoothException>();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(), QStringLiteral("BLE adapter not initialized"));
    // The failure is recorded in the diagnostics as well as passed to the caller.
    EXPECT_TRUE(lonely.connectionDiagnosticsSummary().contains(QStringLiteral("notificationSetup failed error=")));

    struct Case {
        QList<CentralCharacteristic> characteristics;
        QString message;
    };
    // The first case offers only the write characteristic, so the error lists what is available.
    // The second offers the notify characteristic in lower case with flags that do not allow
    // notify, and the message keeps that lower case.
    const QList<Case> cases{
        {{{GattIds::writeCharacteristic, false, true, false, false, false}},
         QStringLiteral("Receive characteristic not found. expected=0000F001-0000-1000-8000-00905F9B34FB, "
                        "available=0000F002-0000-1000-8000-00905F9B34FB")},
        {{{GattIds::notifyCharacteristic.toLower(), true, false, false, false, false}},
         QStringLiteral("Characteristic does NOT support notifications. char=0000f001-0000-1000-8000-00905f9b34fb, "
                        "notify=false")},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh central, adapter and device, so requests from one case are not
        // seen in the next.
        auto* central = new FakeBleCentral;
        central->cachedServicesAnswers = {QList<CentralService>{{GattIds::lightService, c.characteristics}}};
        ReactiveBleAdapter adapter(central);
        BleDevice device(1, QStringLiteral("AA:00:00:00:00:0C"), QStringLiteral("Desk"));
        device.setAdapter(&adapter);
        auto result = setUp(device);
        const auto error = result->errorAs<BleException>();
        ASSERT_TRUE(error) << c.message.toStdString();
        EXPECT_EQ(error->message(), c.message);
        // A failed set-up must not leave a subscription request on the central.
        EXPECT_TRUE(central->subscriptions.isEmpty());
    }
}

TEST_F(NotificationDispatchTest, StreamErrorsAreKeptAsTheLastFailure)
{
    auto* central = new FakeBleCentral;
    // Only the notify characteristic is offered, with flags that let set-up subscribe.
    central->cachedServicesAnswers = {QList<CentralService>{
        {GattIds::lightService, {{GattIds::notifyCharacteristic, false, false, false, true, false}}}}};
    ReactiveBleAdapter adapter(central);
    BleDevice device(1, QStringLiteral("AA:00:00:00:00:0D"), QStringLiteral("Desk"));
    device.setAdapter(&adapter);
    ASSERT_TRUE(setUp(device)->value);
    ASSERT_EQ(central->subscriptions.size(), 1);
    // A stream failure after a successful set-up is stored on the device as its last connection
    // failure, carrying the adapter's wrapped message.
    central->subscriptions[0].stream->fail({QStringLiteral("gatt 133")});
    ASSERT_TRUE(device.lastConnectionFailureReason());
    EXPECT_TRUE(device.lastConnectionFailureReason()->startsWith(
        QStringLiteral("Notification stream error: AdapterException: Characteristic subscription failed: gatt 133")));
    EXPECT_NE(BleDeviceNotifications::notificationSubscription(&device), nullptr) << "the subscription stays";
}

} // namespace
