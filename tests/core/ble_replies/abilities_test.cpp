/*
 * Tests the high-level light operations in `BleDeviceAbilities` against a fake adapter that
 * records each write and can be told to succeed, fail or hang. Most operations update the device's
 * state at once and then write one frame. Settings are rolled back when their write fails, while
 * live state such as power stays as set. The fixture starts each test with an authorised light
 * that is switched off, and the tests use `clock` and `test::deliverQueued` to move past
 * throttling and deliver queued writes.
 */
#include "replies_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble/fake_ble_adapter.h"
#include "core/ble_protocol/protocol_settings.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::replies;
using test::FakeBleAdapter;
using test::frameBytes;

namespace {

// D65 white expressed as an xyY colour; several tests use it wherever any colour will do.
XYYColor white()
{
    return XYYColor::fromDisplayCieXY(QPointF(0.3127, 0.3290));
}

class Abilities : public test::FakeAdapterLightTest {
protected:
    // Authorised so that writes are allowed, and switched off so the tests can see operations turn
    // the light on.
    Abilities() : FakeAdapterLightTest(QStringLiteral("AA:00:00:00:01:01"))
    {
        device._updateState(BleDeviceState::authored);
        device.setPowerOnOff(false);
    }
};

} // namespace

TEST_F(Abilities, ManualTemperatureIsHeldToTheLightsRangeAndLeavesOtherModes)
{
    struct Case {
        std::optional<std::pair<int, int>> range;
        int kelvin;
        int stored;
    };
    // Without a reported range, 9000 K is held down to 6500 and 500 K up to 1000; a reported range
    // of 1000..20000 lets 9000 through.
    const Case cases[] = {{std::nullopt, 9000, 6500}, {std::pair(1000, 20000), 9000, 9000}, {std::nullopt, 500, 1000}};
    for (const Case& c : cases) {
        // Each case gets its own adapter and light so that writes and ranges do not carry over
        // from earlier cases.
        FakeBleAdapter lightAdapter;
        BleDevice light(1, QStringLiteral("AA:00:00:00:01:02"), QStringLiteral("Lamp"));
        light.setAdapter(&lightAdapter);
        light._updateState(BleDeviceState::authored);
        if (c.range)
            light.updateTemperatureRange(c.range->first, c.range->second);
        light.setLightMode(LightMode::color);

        BleDeviceAbilities::applyManualTemperature(light, c.kelvin);
        test::deliverQueued();
        EXPECT_EQ(light.temperature(), c.stored);
        EXPECT_EQ(light.lightMode(), LightMode::temperature);
        EXPECT_TRUE(light.powerOnOff());
        // Exactly one write, carrying the clamped value rather than the requested one, sent
        // without a response.
        ASSERT_EQ(lightAdapter.writes.size(), 1u);
        EXPECT_EQ(lightAdapter.writes[0].value, frameBytes(ColorTemperatureCommand(c.stored)));
        EXPECT_FALSE(lightAdapter.writes[0].withResponse);

        // The same value again writes nothing.
        clock.advance(BleDevice::kThrottleWindow);
        BleDeviceAbilities::applyManualTemperature(light, c.stored);
        clock.advance(BleDevice::kThrottleWindow);
        test::deliverQueued();
        EXPECT_EQ(lightAdapter.writes.size(), 1u);
    }
}

TEST_F(Abilities, UniformColourGoesToEveryColourPoint)
{
    BleDeviceAbilities::applyUniformColor(device, white());
    test::deliverQueued();
    ASSERT_TRUE(device.xyYColors());
    // Before the light has reported a profile, one colour point is assumed.
    EXPECT_EQ(device.xyYColors()->size(), 1) << "one point while the light has reported none";
    EXPECT_TRUE(device.powerOnOff());

    // The profile's first argument is the number of colour points, so the same colour is then sent
    // five times.
    device.capabilities()->updateDeviceProfile(5, 1);
    // Moving past the throttle window keeps the second colour from being merged with the first.
    clock.advance(BleDevice::kThrottleWindow);
    BleDeviceAbilities::applyUniformColor(device, white());
    test::deliverQueued();
    EXPECT_EQ(device.xyYColors()->size(), 5);
    const BleXyColor xy{white().x(), white().y()};
    EXPECT_EQ(written(), (std::vector<QByteArray>{frameBytes(ColorCommand({xy})), frameBytes(ColorCommand({xy, xy, xy, xy, xy}))}));
}

TEST_F(Abilities, EnteringManualColourModeOnlySetsTheMode)
{
    device.setLightMode(LightMode::effect);
    // The flag makes no difference here, and neither call writes a frame.
    BleDeviceAbilities::enterManualColorMode(device, true);
    BleDeviceAbilities::enterManualColorMode(device, false);
    test::deliverQueued();
    EXPECT_EQ(device.lightMode(), LightMode::color);
    EXPECT_TRUE(adapter.writes.empty());
}

TEST_F(Abilities, AnEffectSwitchesModeAndKeepsItsOwnBrightness)
{
    const EffectData effect{EffectType::sunbeam, 254, 9, true, white()};
    BleDeviceAbilities::setEffect(device, effect);
    test::deliverQueued();
    EXPECT_EQ(device.lightMode(), LightMode::effect);
    // The effect's own brightness value of 254 is stored on the device as a fraction of 255.
    EXPECT_DOUBLE_EQ(device.brightness(), 254 / 255.0);
    EXPECT_EQ(device.effectSpeed(), 9);
    EXPECT_EQ(device.effectPlayState(), 1);
    EXPECT_TRUE(device.powerOnOff());
    EXPECT_EQ(written(), std::vector<QByteArray>{frameBytes(effect.toCommand())}) << "no brightness frame of its own";
}

TEST_F(Abilities, PowerAndLiveFramesAreWrittenAsTheLightTakesThem)
{
    // `test::start` runs each operation; all three must already be done when checked, since the
    // fake adapter completes writes at once in this mode.
    auto power = test::start(BleDeviceAbilities::switchPowerOnOff(device, true));
    EXPECT_TRUE(device.powerOnOff());
    auto rhythm = test::start(BleDeviceAbilities::sendPhoneMicrophoneRhythmSegments(
        device, {RhythmSegmentData{200, 50, BleXyColor{0.3, 0.3}}}));
    auto firmware = test::start(BleDeviceAbilities::setFirmwareType(device, FirmwareType::matter));
    ASSERT_TRUE(power->done && rhythm->done && firmware->done);
    ASSERT_EQ(adapter.writes.size(), 3u);
    EXPECT_EQ(adapter.writes[0].value, frameBytes(PowerCommand(true)));
    // Power is written with a response.
    EXPECT_TRUE(adapter.writes[0].withResponse);
    EXPECT_EQ(adapter.writes[1].value,
              frameBytes(PhoneMicrophoneRhythmCommand({RhythmSegmentData{200, 50, BleXyColor{0.3, 0.3}}})));
    EXPECT_FALSE(adapter.writes[1].withResponse) << "rhythm frames go without response";
    EXPECT_EQ(adapter.writes[2].value, frameBytes(SetFirmwareTypeCommand(FirmwareType::matter)));

    // The live state stays as set when its write fails: the light's next
    // reply corrects it.
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    auto off = test::start(BleDeviceAbilities::switchPowerOnOff(device, false));
    // The failure is reported, yet the device still shows off.
    EXPECT_TRUE(off->error);
    EXPECT_FALSE(device.powerOnOff());
}

TEST_F(Abilities, SettingsAreKeptOnlyWhenTheLightTookThem)
{
    // Device type 4 is the only type that accepts a switch kind, as the next test shows.
    device.capabilities()->updateDeviceProfile(1, 4); // a wall switch: it has a switch kind
    device.setSwitchType(SwitchType::rockerSwitch);
    device.lightStripLength()->setTotalLength(60);
    const PowerOnSettings recovery{PowerOnOption::powerRecovery, 128, 3000};

    struct Case {
        const char* name;
        std::function<QCoro::Task<>(BleDevice&)> operation;
        std::function<bool(const BleDevice&)> changed;
        QByteArray frame;
    };
    // Each case pairs an operation, a check that its new value is in place, and the one frame it
    // must write.
    const Case cases[] = {
        {"power-on behaviour", [&](BleDevice& d) { return BleDeviceAbilities::updatePowerSetting(d, recovery); },
         [&](const BleDevice& d) { return d.powerOnSettings() == recovery; }, frameBytes(PowerReactionCommand(recovery))},
        {"turn-on fade", [](BleDevice& d) { return BleDeviceAbilities::updateLightGradualTime(d, true, 6); },
         [](const BleDevice& d) { return d.turnOnFadeTime() == 6; }, frameBytes(LightGradualTimeCommand(true, 6))},
        {"turn-off fade", [](BleDevice& d) { return BleDeviceAbilities::updateLightGradualTime(d, false, 9); },
         [](const BleDevice& d) { return d.turnOffFadeTime() == 9; }, frameBytes(LightGradualTimeCommand(false, 9))},
        {"switch kind", [](BleDevice& d) { return BleDeviceAbilities::updateSwitchType(d, SwitchType::pushButton); },
         [](const BleDevice& d) { return d.switchType() == SwitchType::pushButton; },
         frameBytes(SwitchTypeCommand(SwitchType::pushButton))},
        {"strip length", [](BleDevice& d) { return BleDeviceAbilities::setLightStripTotalLength(d, 90); },
         [](const BleDevice& d) { return d.lightStripLength()->totalLength() == 90; }, frameBytes(SetTotalLengthCommand(90))},
    };
    for (const Case& c : cases) {
        // A failed write puts the previous value back and reports the failure.
        adapter.writeMode = FakeBleAdapter::WriteMode::fail;
        // The failing attempt comes first in each round, so `changed` being false means the
        // previous value is still there.
        auto failed = test::start(c.operation(device));
        ASSERT_TRUE(failed->done) << c.name;
        EXPECT_TRUE(failed->error) << c.name;
        EXPECT_FALSE(c.changed(device)) << c.name;

        // Shown at once while the write runs, kept once it succeeded.
        adapter.writeMode = FakeBleAdapter::WriteMode::hang;
        // Writes are cleared so that only this round's successful write is compared below.
        adapter.writes.clear();
        auto pending = test::start(c.operation(device));
        EXPECT_TRUE(c.changed(device)) << c.name;
        adapter.writeMode = FakeBleAdapter::WriteMode::succeed;
        // Releasing the hung write lets it complete as a success.
        Q_EMIT adapter.writesReleased(false);
        test::deliverQueued();
        ASSERT_TRUE(pending->done) << c.name;
        EXPECT_FALSE(pending->error) << c.name << pending->errorText().toStdString();
        EXPECT_TRUE(c.changed(device)) << c.name;
        EXPECT_EQ(written(), std::vector<QByteArray>{c.frame}) << c.name;
    }

    // A strip length a light cannot hold is refused, and the length stays.
    auto tooLong = test::start(BleDeviceAbilities::setLightStripTotalLength(device, 300));
    EXPECT_TRUE(tooLong->error);
    EXPECT_EQ(device.lightStripLength()->totalLength(), 90);
}

TEST_F(Abilities, OnlyWallSwitchesTakeASwitchKind)
{
    // Device type 3 is not a wall switch, so the request ends without error but changes and writes
    // nothing.
    device.capabilities()->updateDeviceProfile(1, 3);
    LogCapture logs;
    auto outcome = test::start(BleDeviceAbilities::updateSwitchType(device, SwitchType::pushButton));
    EXPECT_TRUE(outcome->done && !outcome->error);
    EXPECT_FALSE(device.switchType());
    EXPECT_TRUE(adapter.writes.empty());
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] updateSwitchType - deviceType is not 4, cannot update switch type")));
}

TEST_F(Abilities, FactoryResetOnlyForAnAuthorisedLight)
{
    // `ProtocolSettings::reload` reads the guard bytes from the environment, and they go into the
    // reset frame.
    qputenv("QUORVEL_RESET_GUARD", "0a0b0c0d");
    ProtocolSettings::reload();
    // Connected but not authorised: the reset is refused with `BluetoothException` before anything
    // is written.
    device._updateState(BleDeviceState::connected);
    auto refused = test::start(BleDeviceAbilities::resetDevice(device));
    EXPECT_TRUE(refused->failedWith<BluetoothException>()) << "a reset that was not sent says so";
    EXPECT_TRUE(adapter.writes.empty());

    device._updateState(BleDeviceState::authored);
    auto reset = test::start(BleDeviceAbilities::resetDevice(device));
    // The guard is removed and settings reloaded before the assertions, so later tests never see
    // it even if an ASSERT below returns early.
    qunsetenv("QUORVEL_RESET_GUARD");
    ProtocolSettings::reload();
    EXPECT_FALSE(reset->error) << reset->errorText().toStdString();
    ASSERT_EQ(adapter.writes.size(), 1u);
    // The first eight bytes are the header 0xAE, code bytes 0x00 0x0A, length 4, and then the four
    // guard bytes as the payload.
    EXPECT_EQ(adapter.writes[0].value.left(8), QByteArray::fromHex("ae000a040a0b0c0d"));
}

TEST_F(Abilities, TheMicrophoneSettingsFollowOnlyAWrittenSwitchOff)
{
    const DeviceMicSettings music{DeviceMicMode::music, 3, 5, std::nullopt};
    device.updateDeviceMicSettings(music);

    // While the write fails, the music settings stay untouched.
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    auto failed = test::start(BleDeviceAbilities::setDeviceMicrophoneDisabled(device));
    EXPECT_TRUE(failed->error);
    EXPECT_EQ(device.deviceMicSettings(), music);

    adapter.writeMode = FakeBleAdapter::WriteMode::succeed;
    adapter.writes.clear();
    auto off = test::start(BleDeviceAbilities::setDeviceMicrophoneDisabled(device));
    EXPECT_FALSE(off->error);
    // After a successful write, the settings go back to their defaults and hardware rhythm is no
    // longer active.
    EXPECT_EQ(device.deviceMicSettings(), DeviceMicSettings{});
    EXPECT_FALSE(device.isHardwareRhythmActive());
    EXPECT_EQ(written(), std::vector<QByteArray>{frameBytes(DeviceMicrophoneCommand(false, {0x00}))});
}

TEST_F(Abilities, ASimulatedLightChangesItsStateAndWritesNothing)
{
    // A device with this "mock-" address is treated as simulated: each operation below changes its
    // state and logs a line, but none reaches the adapter.
    BleDevice mock(1, QStringLiteral("mock-7"), QStringLiteral("Mock"));
    mock.setAdapter(&adapter);
    LogCapture logs;
    test::start(BleDeviceAbilities::switchPowerOnOff(mock, false));
    BleDeviceAbilities::applyManualColors(mock, {white()});
    BleDeviceAbilities::setEffect(mock, EffectData{EffectType::prism, 100, 4, true, white()});
    test::start(BleDeviceAbilities::setFirmwareType(mock, FirmwareType::zigbee));
    test::start(BleDeviceAbilities::resetDevice(mock));
    test::deliverQueued();

    EXPECT_TRUE(mock.powerOnOff()) << "marked on again by the colours";
    EXPECT_EQ(mock.lightMode(), LightMode::effect);
    EXPECT_TRUE(adapter.writes.empty());
    // Each operation must log its own fixed line, which names the device and, where there is one,
    // the new value.
    for (const char* line : {"[BleDevice] Mock设备开关状态更新: Mock -> 关闭", "[BleDevice] Mock设备颜色更新: Mock -> 1个颜色点",
                             "[BleDevice] Mock设备效果更新: Mock -> prism", "[BleDevice] Mock设备固件类型设置: Mock -> zigbee",
                             "[BleDevice] Mock设备重置: Mock"})
        EXPECT_TRUE(logs.contains(QString::fromUtf8(line))) << line;
}

TEST_F(Abilities, TheLightsOwnPlaySpeedIsHeldToItsRange)
{
    // Speeds are held to 1..12, so 0 becomes 1 and 40 becomes 12.
    for (const auto& [speed, stored] : {std::pair(0, 1), std::pair(7, 7), std::pair(40, 12)}) {
        BleDeviceAbilities::setDevicePlaySpeed(device, speed);
        EXPECT_EQ(device.devicePlaySpeed(), stored);
    }
    BleDeviceAbilities::setDevicePlayingState(device, true);
    EXPECT_TRUE(device.devicePlaying());
}
