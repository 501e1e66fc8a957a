#include "core/ble/ble_device.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/ble_protocol/hex_list.h"
#include "core/utils/manual_clock.h"
#include "log/app_log.h"

#include "fake_ble_adapter.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class WritePath : public FakeAdapterLightTest {
protected:
    WritePath() : FakeAdapterLightTest(QStringLiteral("AA:BB:CC:00:00:01")) {}

    bool hasDiagnostic(const QString& start) const
    {
        for (const QString& line : device.connectionDiagnostics()) {
            if (line.section(QLatin1Char(' '), 1).startsWith(start))
                return true;
        }
        return false;
    }

    const PowerCommand powerOn{true};
};

} // namespace

TEST_F(WritePath, WritesOneFrameToTheWriteCharacteristic)
{
    // The light reports its characteristic in lower case.
    adapter.services = {FakeBleAdapter::lightService(GattIds::writeCharacteristic.toLower())};
    const auto outcome = start(device.sendCommand(PowerCommand(true)));
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
    ASSERT_EQ(adapter.writes.size(), 1u);
    const auto& write = adapter.writes[0];
    EXPECT_EQ(write.value, QByteArray::fromHex("ae00090101 89"));
    EXPECT_TRUE(write.withResponse);
    EXPECT_EQ(write.characteristic.deviceId, device.id());
    EXPECT_EQ(write.characteristic.serviceId, GattIds::lightService);
    EXPECT_EQ(write.characteristic.characteristicId, GattIds::writeCharacteristic);
    EXPECT_TRUE(hasDiagnostic("sendPacket service=0000f000-0000-1000-8000-00905f9b34fb chars="));
}

TEST_F(WritePath, TypedSendsChooseTheirWriteKind)
{
    struct Case {
        const char* label;
        std::function<QCoro::Task<>()> send;
        QByteArray frame;
        bool withResponse;
    };
    device.capabilities()->updateBrightnessEncoding(BrightnessEncoding::twoBytes);
    const XYYColor d65 = XYYColor::fromComponents({0.3127, 0.3290}, {0, 0}, Qt::white);
    const Case cases[] = {
        {"brightness, two bytes", [&] { return device.sendBrightnessProtocol(0.5); },
         frameBytes(BrightnessCommand(0.5, false, true)), false},
        {"colours", [&] { return device.sendColorProtocol({d65}); }, frameBytes(ColorCommand({{0.3127, 0.3290}})), false},
        {"temperature", [&] { return device.sendColorTemperatureProtocol(2700); }, frameBytes(ColorTemperatureCommand(2700)),
         false},
        {"power", [&] { return device.sendPowerOnOffProtocol(false); }, frameBytes(PowerCommand(false)), true},
        {"fade time", [&] { return device.sendLightGradualTimeProtocol(false, 5); },
         frameBytes(LightGradualTimeCommand(false, 5)), true},
        {"switch type", [&] { return device.sendSwitchTypeProtocol(SwitchType::pushButton); },
         frameBytes(SwitchTypeCommand(SwitchType::pushButton)), true},
        {"firmware type", [&] { return device.sendSetFirmwareTypeProtocol(FirmwareType::boot); },
         frameBytes(SetFirmwareTypeCommand(FirmwareType::boot)), true},
    };
    for (const Case& c : cases) {
        adapter.writes.clear();
        const auto outcome = start(c.send());
        ASSERT_TRUE(outcome->done) << c.label;
        EXPECT_FALSE(outcome->error) << c.label << ": " << outcome->errorText().toStdString();
        ASSERT_EQ(adapter.writes.size(), 1u) << c.label;
        EXPECT_EQ(adapter.writes[0].value.toHex(' '), c.frame.toHex(' ')) << c.label;
        EXPECT_EQ(adapter.writes[0].withResponse, c.withResponse) << c.label;
    }
}

// Rhythm frames stream at up to 50 a second per light: their per-write lines
// appear only with debug logging on; every other write logs them always.
TEST_F(WritePath, RhythmFramesLogTheirWritesOnlyWhenDebugging)
{
    const PhoneMicrophoneRhythmCommand rhythm({RhythmSegmentData{200, 3, {0.3, 0.3}}});
    const QString rhythmHex = toHexString(rhythm.toPacket().bytes());
    const QString powerHex = toHexString(powerOn.toPacket().bytes());
    const bool wasDebug = AppLog::debugEnabled();
    struct Case {
        const char* label;
        const BleCommand& command;
        bool withoutResponse;
        bool debug;
        QString hex;
        bool logged;
    };
    const Case cases[] = {
        {"rhythm", rhythm, true, false, rhythmHex, false},
        {"rhythm, debugging", rhythm, true, true, rhythmHex, true},
        {"power", powerOn, false, false, powerHex, true},
    };
    for (const Case& c : cases) {
        AppLog::setDebugEnabled(c.debug);
        LogCapture logs;
        const auto outcome = start(device.sendCommand(c.command, c.withoutResponse));
        ASSERT_TRUE(outcome->done) << c.label;
        EXPECT_FALSE(outcome->error) << c.label;
        const int expected = c.logged ? 1 : 0;
        EXPECT_EQ(logs.count(QStringLiteral("[BleDeviceProtocol] _sendPacket %1 name = Desk id = %2").arg(c.hex, device.id())),
                  expected)
            << c.label;
        EXPECT_EQ(logs.count(QStringLiteral(">>>> 发送数据包: %1 withoutResponse=%2")
                                 .arg(c.hex, c.withoutResponse ? QStringLiteral("true") : QStringLiteral("false"))),
                  expected)
            << c.label;
    }
    // The service is recorded once for the link, not for every frame, so
    // frames do not push connection events out of the light's diagnostics.
    EXPECT_EQ(countContaining(device.connectionDiagnostics(), QStringLiteral("sendPacket service=")), 1);
    AppLog::setDebugEnabled(wasDebug);
    // A failed rhythm write is still reported.
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    LogCapture logs;
    const auto failed = start(device.sendCommand(rhythm, true));
    ASSERT_TRUE(failed->done);
    EXPECT_TRUE(failed->error);
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDeviceProtocol] Write failed: ")));
}

namespace {

// How many frames the log's "_sendPacket" lines account for, per light and
// frame: a line counts one, or the N of its " ×N over S s". A count that a
// line of another frame carried would show as a missing frame here.
std::map<std::pair<QString, QString>, qint64> accountedFrames(const QStringList& lines)
{
    static const QRegularExpression line(QStringLiteral(
        R"(\[BleDeviceProtocol\] _sendPacket ([0-9a-f ]+) name = \S+ id = (\S+)(?: ×(\d+) over \d+\.\d s)?$)"));
    std::map<std::pair<QString, QString>, qint64> frames;
    for (const QString& text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            frames[{match.captured(2), match.captured(1)}] += match.captured(3).isEmpty() ? 1 : match.captured(3).toLongLong();
    }
    return frames;
}

} // namespace

// Every frame sent is in the log within a second: a run of identical frames
// as its first line and one line of its own with the rest counted, written
// when a different frame comes or a second after the run, whichever is
// first; a frame identical to one sent long before is written again. It once
// put a run's count on the next frame's line, never wrote the end of a run,
// and left out a scene frame sent again (Use This Scene after the preview)
// and a second light's "off" sent again (Home's all-off).
TEST_F(WritePath, EveryFrameSentIsInTheLogWithinASecond)
{
    BleDevice other(1, QStringLiteral("AA:BB:CC:00:00:02"), QStringLiteral("Shelf"));
    other.setAdapter(&adapter);
    LogCapture logs;
    std::map<std::pair<QString, QString>, qint64> sent;
    const auto send = [&](BleDevice& light, const BleCommand& command) {
        const auto outcome = start(light.sendCommand(command));
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
        ++sent[{light.id(), toHexString(command.toPacket().bytes())}];
    };
    const BrightnessCommand dragged(0.5);
    const QString draggedLine =
        QStringLiteral("[BleDeviceProtocol] _sendPacket %1 name = Desk id = %2").arg(toHexString(dragged.toPacket().bytes()), device.id());

    // A drag's twelve identical frames 20 ms apart, then nothing.
    for (int i = 0; i < 12; ++i) {
        ASSERT_NO_FATAL_FAILURE(send(device, dragged));
        clock.advance(20ms);
    }
    EXPECT_EQ(logs.count(draggedLine), 1) << "the first of the run at once, the rest counted";
    clock.advance(1s);
    EXPECT_EQ(logs.lines.filter(draggedLine), (QStringList{draggedLine, draggedLine + QStringLiteral(" ×11 over 0.2 s")}))
        << logs.lines.join('\n').toStdString();
    EXPECT_EQ(accountedFrames(logs.lines), sent);

    // A run ended by a different frame: its count first, on its own line.
    const PowerCommand on(true), off(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(send(device, on));
    ASSERT_NO_FATAL_FAILURE(send(device, off));
    const QString onLine =
        QStringLiteral("[BleDeviceProtocol] _sendPacket %1 name = Desk id = %2").arg(toHexString(on.toPacket().bytes()), device.id());
    const QString offLine =
        QStringLiteral("[BleDeviceProtocol] _sendPacket %1 name = Desk id = %2").arg(toHexString(off.toPacket().bytes()), device.id());
    const QStringList powerLines = logs.lines.filter(QStringLiteral("_sendPacket ae 00 09"));
    EXPECT_EQ(powerLines, (QStringList{onLine, onLine + QStringLiteral(" ×2 over 0.0 s"), offLine}))
        << logs.lines.join('\n').toStdString();
    EXPECT_EQ(accountedFrames(logs.lines), sent);

    // Use This Scene sends the scene the preview sent seconds before; Home's
    // all-off sends both lights the "off" each had already.
    const CustomSceneCommand scene({{0.3, 0.3}, {0.4, 0.4}}, 0.8, 6, 1);
    ASSERT_NO_FATAL_FAILURE(send(device, scene));
    ASSERT_NO_FATAL_FAILURE(send(other, off));
    clock.advance(3s);
    ASSERT_NO_FATAL_FAILURE(send(device, scene));
    ASSERT_NO_FATAL_FAILURE(send(device, off));
    ASSERT_NO_FATAL_FAILURE(send(other, off));
    EXPECT_EQ(accountedFrames(logs.lines), sent) << "written at once: nothing like them in the last second";
    clock.advance(1s);
    EXPECT_EQ(accountedFrames(logs.lines), sent);
    for (const QString& text : logs.lines.filter(QStringLiteral("_sendPacket ")))
        EXPECT_LE(text.count(QStringLiteral("_sendPacket")), 1) << text.toStdString();
}

TEST_F(WritePath, AnUnansweredWriteFailsAfterTenSeconds)
{
    adapter.writeMode = FakeBleAdapter::WriteMode::hang;
    const auto outcome = start(device.sendCommand(PowerCommand(true)));
    ASSERT_EQ(adapter.writes.size(), 1u);

    clock.advance(9999ms);
    EXPECT_FALSE(outcome->done);
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->errorText(), "TimeoutException: Ble write timeout");
    EXPECT_TRUE(hasDiagnostic("sendPacket failed error=TimeoutException: Ble write timeout"));
    // The write is not left waiting below: the adapter was told to end it.
    deliverQueued();
    EXPECT_EQ(adapter.abandoned, QStringList{device.id() + ": Ble write timeout"});
    EXPECT_EQ(adapter.waitingWrites, 0);
}

TEST_F(WritePath, FailuresReachTheCallerWithTheirText)
{
    struct Case {
        const char* label;
        std::function<void()> arrange;
        QString error;
        const BleCommand* command = nullptr; // power on when none
    };
    const SetTotalLengthCommand tooLong(300);
    const Case cases[] = {
        {"adapter refuses the write", [&] { adapter.writeMode = FakeBleAdapter::WriteMode::fail; },
         "AdapterException: write failed (device: AA:BB:CC:00:00:01) [type: writeFailed]"},
        {"no write characteristic",
         [&] {
             adapter.services = {AdapterService{GattIds::lightService, {{"0000f001-0000-1000-8000-00905f9b34fb"}}}};
         },
         "BluetoothException(AA:BB:CC:00:00:01): Send characteristic not found. "
         "expected=0000F002-0000-1000-8000-00905F9B34FB, available=0000f001-0000-1000-8000-00905f9b34fb"},
        {"no light service", [&] { adapter.services = {AdapterService{"0000180A-0000-1000-8000-00805F9B34FB", {}}}; },
         "BluetoothException(AA:BB:CC:00:00:01): Service 0000F000-0000-1000-8000-00905F9B34FB not found. "
         "availableServices=[0000180a-0000-1000-8000-00805f9b34fb]"},
        {"no adapter", [&] { device.setAdapter(nullptr); },
         "BluetoothException(AA:BB:CC:00:00:01): BLE adapter not initialized"},
        {"payload out of range", [] {}, "SetTotalLengthCommand length is 300, outside 0..255", &tooLong},
    };
    for (const Case& c : cases) {
        adapter.writeMode = FakeBleAdapter::WriteMode::succeed;
        adapter.services = {FakeBleAdapter::lightService()};
        device.setAdapter(&adapter);
        device.clearCache();
        c.arrange();
        const auto outcome = start(device.sendCommand(c.command ? *c.command : powerOn));
        ASSERT_TRUE(outcome->done) << c.label;
        EXPECT_EQ(outcome->errorText(), c.error) << c.label;
    }
    EXPECT_TRUE(hasDiagnostic("sendPacket failed error=BluetoothException(AA:BB:CC:00:00:01): BLE adapter not"));
}

TEST_F(WritePath, ASimulatedLightNeverReachesTheAdapter)
{
    BleDevice mock(1, QStringLiteral("mock-1"), QStringLiteral("Demo"));
    mock.setAdapter(&adapter);
    const auto outcome = start(mock.sendCommand(PowerCommand(true)));
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
    mock.setBrightness(0.2);
    clock.advance(200ms);
    EXPECT_TRUE(adapter.writes.empty());
    EXPECT_EQ(adapter.discoveryCount, 0);
}

TEST_F(WritePath, ServiceDiscoveryIsCachedSharedAndRetriedOnce)
{
    adapter.holdDiscovery = true;
    const auto first = start(device.sendCommand(PowerCommand(true)));
    const auto second = start(device.sendCommand(PowerCommand(false)));
    adapter.holdDiscovery = false;
    adapter.releaseDiscovery();
    deliverQueued();
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(adapter.discoveryCount, 1) << "concurrent writes share one discovery";
    EXPECT_EQ(adapter.writes.size(), 2u);

    start(device.sendCommand(PowerCommand(true)));
    EXPECT_EQ(adapter.discoveryCount, 1) << "the service is cached";

    device.clearCache();
    adapter.discoveryFailures = 1;
    const auto retried = start(device.sendCommand(PowerCommand(true)));
    EXPECT_FALSE(retried->error) << retried->errorText().toStdString();
    EXPECT_EQ(adapter.discoveryCount, 3) << "a failed discovery is run once more";

    device.clearCache();
    adapter.discoveryFailures = 2;
    const auto failed = start(device.sendCommand(PowerCommand(true)));
    EXPECT_EQ(failed->errorText(), "AdapterException: discovery failed (device: AA:BB:CC:00:00:01) [type: serviceNotFound]");
    EXPECT_EQ(adapter.discoveryCount, 5);
}

TEST_F(WritePath, SceneWritesTakeTheirBrightnessOnlyWhenAccepted)
{
    device._updateState(BleDeviceState::authored);
    const auto preset = start(device.sendPresetSceneProtocol(4, 0.25));
    ASSERT_FALSE(preset->error);
    EXPECT_EQ(device.brightness(), 0.25);
    clock.advance(200ms);
    EXPECT_EQ(adapter.writes.size(), 1u) << "the new brightness is not written again";

    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    const auto custom = start(device.sendCustomSceneProtocol({{0.3, 0.3}, {0.4, 0.4}}, 6, 1, 0.75));
    EXPECT_TRUE(custom->error);
    EXPECT_EQ(device.brightness(), 0.25);
    EXPECT_EQ(adapter.writes.back().value.size(), 5 + 11);

    // A brightness set while a scene's write waits for its answer went to the
    // light after the scene: the light shows it, and so does the light object.
    adapter.writeMode = FakeBleAdapter::WriteMode::hang;
    const auto answeredLate = start(device.sendPresetSceneProtocol(1, 1.0));
    const auto customLate = start(device.sendCustomSceneProtocol({{0.3, 0.3}, {0.4, 0.4}}, 6, 1, 0.75));
    device.setBrightness(0.4);
    Q_EMIT adapter.writesReleased(false);
    deliverQueued();
    ASSERT_TRUE(answeredLate->done && customLate->done);
    EXPECT_FALSE(answeredLate->error);
    EXPECT_EQ(device.brightness(), 0.4);
}

TEST_F(WritePath, ThrottledValuesReachTheLight)
{
    device.setBrightness(0.1);
    device.setBrightness(0.2);
    clock.advance(30ms);
    device.setBrightness(0.3);
    clock.advance(100ms);
    ASSERT_EQ(adapter.writes.size(), 2u);
    EXPECT_EQ(adapter.writes[0].value, frameBytes(BrightnessCommand(0.1)));
    EXPECT_EQ(adapter.writes[1].value, frameBytes(BrightnessCommand(0.3)));
    EXPECT_FALSE(adapter.writes[0].withResponse);

    // A failed throttled write is not retried; the next value goes normally.
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    device.setBrightness(0.4);
    adapter.writeMode = FakeBleAdapter::WriteMode::succeed;
    clock.advance(100ms);
    device.setBrightness(0.5);
    ASSERT_EQ(adapter.writes.size(), 4u);
    EXPECT_EQ(adapter.writes[3].value, frameBytes(BrightnessCommand(0.5)));
}

TEST_F(WritePath, RawPairingByteIsWrittenUnframed)
{
    const auto outcome = start(device._sendCommand(QByteArray("\x01", 1)));
    ASSERT_FALSE(outcome->error);
    ASSERT_EQ(adapter.writes.size(), 1u);
    EXPECT_EQ(adapter.writes[0].value, QByteArray("\x01", 1));
    EXPECT_TRUE(adapter.writes[0].withResponse);
    EXPECT_TRUE(hasDiagnostic("sendCommand payload=01"));
}
