/*
 * Runs operations over a simulated light link from start to finish. For each operation the light
 * object issues the change, its stored value is then spoilt, and the event loop is settled. The
 * test then checks three things: a frame of the expected command reached the simulated light, the
 * light's own state changed, and the light object was put right by the light's reply alone. A
 * second test sends a batch of read commands and checks that the replies fill in versions,
 * protocol, temperature range, rhythm segments, zigbee serial, mode and temperature.
 */
#include "replies_test_support.h"

#include "core/ble/ble_device_abilities.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;
using namespace quorvel::replies;

namespace {

// Lets palette and effect colours be written as bare display xy pairs.
XYYColor xy(double x, double y)
{
    return XYYColor::fromDisplayCieXY(QPointF(x, y));
}

// What a page does, what the light then holds, and what the light object
// shows once the light's reply came back. Right after the operation the
// light object's value is spoilt, so only the light's reply can put it right.
struct Operation {
    const char* name;
    CommandType command;
    std::function<void(BleDevice&)> perform;
    std::function<void(BleDevice&)> spoil;
    std::function<bool(const SimulatedLight::State&)> lightHolds;
    std::function<bool(const BleDevice&)> deviceShows;
};

// Started and left running: the exchange completes when the loop runs.
void detach(QCoro::Task<> task)
{
    // The task runs only as far as its first suspension here. The caller keeps no handle to its
    // outcome, so a failure shows only through the checks made after settle().
    captureTask(std::move(task), std::make_shared<TaskOutcome>());
}

} // namespace

TEST(LightLinkEndToEnd, EachOperationReachesTheLightAndItsReplyUpdatesTheLightObject)
{
    // device is a reference into link, so it is valid only while link lives.
    SimulatedLightLink link(SimulatedLightProfile::forIndex(1));
    BleDevice& device = *link.device;
    // The light is expected to store this as the bytes 128, 0x0B, 0xB8: the brightness byte
    // followed by 3000 as big-endian 0x0BB8.
    const PowerOnSettings recovery{PowerOnOption::powerRecovery, 128, 3000};
    // The colours operation compares all five entries byte for byte against what the light holds.
    const QList<XYYColor> palette{xy(0.64, 0.33), xy(0.30, 0.60), xy(0.15, 0.06), xy(0.3127, 0.329), xy(0.45, 0.41)};
    // The light's first brightness reply tells the encoding it takes.
    detach(device.sendCommand(BrightnessCommand(0.0, true)));
    // This must settle before the loop: the brightness operation requires the two-byte encoding,
    // and only this probe's reply sets it.
    settle();
    ASSERT_TRUE(device.capabilities()->supports2ByteBrightness());

    // perform may call a setter directly or detach a task. Either way nothing reaches the light
    // until settle(), which is why spoil can overwrite the value in between.
    const Operation operations[] = {
        {"brightness", CommandType::brightness, [](BleDevice& d) { d.setBrightness(0.25); },
         [](BleDevice& d) { d.storeBrightness(0.9); },
         [](const SimulatedLight::State& s) { return std::abs(s.brightness - 0.25) < 1e-9; },
         [](const BleDevice& d) {
             return d.brightness() == 0.25 && d.capabilities()->brightnessEncoding() == BrightnessEncoding::twoBytes;
         }},
        {"colours", CommandType::color, [&](BleDevice& d) { BleDeviceAbilities::applyManualColors(d, palette); },
         [](BleDevice& d) { d.storeXyYColors(std::nullopt); },
         [&](const SimulatedLight::State& s) {
             for (int i = 0; i < 5; ++i) {
                 // Compared in wire form, so any rounding in the encoder is shared by both sides.
                 if (s.colors[std::size_t(i)] != palette[i].toBluetoothBytes())
                     return false;
             }
             // 2 is the same mode byte that a currentMode reply decodes as colour.
             return s.mode == 2;
         },
         [&](const BleDevice& d) {
             // Only one entry is checked, within 1e-4, because the value has gone through the byte
             // form and back.
             return d.xyYColors() && d.xyYColors()->size() == 5
                 && std::abs(d.xyYColors()->at(2).x() - palette[2].x()) < 1e-4
                 && std::abs(d.xyYColors()->at(2).y() - palette[2].y()) < 1e-4;
         }},
        {"temperature", CommandType::colorTemperature,
         [](BleDevice& d) { BleDeviceAbilities::applyManualTemperature(d, 3000); },
         [](BleDevice& d) { d.storeTemperature(5000); },
         [](const SimulatedLight::State& s) { return s.kelvin == 3000 && s.mode == 1; },
         [](const BleDevice& d) { return d.temperature() == 3000 && d.lightMode() == LightMode::temperature; }},
        {"effect", CommandType::effect,
         [](BleDevice& d) { BleDeviceAbilities::setEffect(d, EffectData{EffectType::prism, 150, 4, true, xy(0.3, 0.3)}); },
         [](BleDevice& d) { d.setEffectData(std::nullopt); },
         [](const SimulatedLight::State& s) { return s.mode == 3 && s.effect[0] == 9 && s.effect[1] == 150; },
         [](const BleDevice& d) {
             // speed must be 4 from the EffectData, while the light's bytes hold the brightness
             // 150 after the type byte.
             return d.effectData() && d.effectData()->type == EffectType::prism && d.effectData()->speed == 4
                 && d.lightMode() == LightMode::effect;
         }},
        {"power off", CommandType::powerOnOff, [](BleDevice& d) { detach(BleDeviceAbilities::switchPowerOnOff(d, false)); },
         [](BleDevice& d) { d.setPowerOnOff(true); }, [](const SimulatedLight::State& s) { return !s.power; },
         [](const BleDevice& d) { return !d.powerOnOff(); }},
        {"power-on behaviour", CommandType::powerReaction,
         [&](BleDevice& d) { detach(BleDeviceAbilities::updatePowerSetting(d, recovery)); },
         [](BleDevice& d) { d.setPowerOnSettings({}); },
         [](const SimulatedLight::State& s) { return s.powerReaction == std::vector<std::uint8_t>{128, 0x0B, 0xB8}; },
         [&](const BleDevice& d) { return d.powerOnSettings() == recovery; }},
        {"fade time", CommandType::lightGradualTime,
         [](BleDevice& d) { detach(BleDeviceAbilities::updateLightGradualTime(d, true, 8)); },
         [](BleDevice& d) { d.setTurnOnFadeTime(2); }, [](const SimulatedLight::State& s) { return s.turnOnFade == 8; },
         [](const BleDevice& d) { return d.turnOnFadeTime() == 8; }},
        {"strip length", CommandType::lightStripTotalLength,
         [](BleDevice& d) { detach(BleDeviceAbilities::setLightStripTotalLength(d, 90)); },
         [](BleDevice& d) { d.lightStripLength()->setTotalLength(-1); },
         [](const SimulatedLight::State& s) { return s.stripLength == 90; },
         [](const BleDevice& d) { return d.lightStripLength()->totalLength() == 90 && d.capabilities()->supportsLightStripLength(); }},
        {"microphone off", CommandType::deviceMicrophone,
         [](BleDevice& d) { detach(BleDeviceAbilities::setDeviceMicrophoneDisabled(d)); },
         [](BleDevice& d) { d.setDeviceMicSettings(DeviceMicSettings{DeviceMicMode::music, 3, 5, std::nullopt}); },
         [](const SimulatedLight::State& s) { return s.micMode == 0; },
         [](const BleDevice& d) {
             // The spoilt music settings differ from the defaults, so equality here can only come
             // from the reply to the off command.
             return d.deviceMicSettings() == DeviceMicSettings{} && d.capabilities()->supportsDeviceMicrophone();
         }},
    };

    for (const Operation& op : operations) {
        // Cleared so that framesOf counts only this operation's frames.
        link.received.clear();
        link.clock.advance(BleDevice::kThrottleWindow); // every throttle window is closed
        // spoil must follow perform directly: running it after settle() would leave the spoilt
        // value as the final one.
        op.perform(device);
        op.spoil(device);
        settle();
        EXPECT_GE(link.framesOf(op.command), 1) << op.name;
        EXPECT_TRUE(op.lightHolds(link.light->state())) << op.name;
        EXPECT_TRUE(op.deviceShows(device)) << op.name;
    }
}

TEST(LightLinkEndToEnd, QueriesFillInWhatTheLightIs)
{
    SimulatedLightProfile profile = SimulatedLightProfile::forIndex(3); // extended temperature range
    SimulatedLightLink link(profile);
    BleDevice& device = *link.device;
    for (CommandType type : {CommandType::deviceVersion, CommandType::getBootVer, CommandType::getProtocolVersion,
                             CommandType::colorTemperatureRange, CommandType::getRhythmSegmentCount,
                             CommandType::zigbeeSN, CommandType::currentMode, CommandType::colorTemperature}) {
        // All reads are queued before one settle(), so the replies may arrive in any interleaving.
        detach(device.sendCommand(ReadCommand(type)));
    }
    settle();

    ASSERT_TRUE(device.deviceInfo());
    EXPECT_EQ(device.deviceInfo()->softwareVersion, profile.softwareVersion);
    EXPECT_EQ(device.deviceInfo()->modelNumber, profile.modelNumber);
    ASSERT_TRUE(device.bootInfo());
    EXPECT_EQ(device.bootInfo()->softwareVersion, profile.bootVersion);
    EXPECT_EQ(device.bootInfo()->firmwareType, FirmwareType::boot);
    EXPECT_EQ(device.capabilities()->protocolVersion(), profile.protocolVersion);
    // 20000 comes from the extended range this profile reports, not from the default maximum.
    EXPECT_EQ(device.maxTemperature(), 20000);
    EXPECT_EQ(device.capabilities()->rhythmSegmentCount(), profile.rhythmSegmentCount);
    EXPECT_EQ(device.zigbeeSn(), profile.zigbeeSn);
    // The colorTemperature reply arrives after currentMode and sets the temperature without
    // changing the mode.
    EXPECT_EQ(device.lightMode(), LightMode::color);
    EXPECT_EQ(device.temperature(), 4000);
}
