/*
 * Tests each reply decoder by handing it a payload through reply(), as the notification path
 * would. Each test then checks the fields and capabilities of the light object, the log lines
 * written, and that nothing decoded is queued for writing back through the throttle manager. The
 * fixture installs the response handlers and moves a shared device to the authored state. Most
 * table-driven tests build a fresh BleDevice per case, so no earlier reply leaks into the next
 * one. RecordingFirmwareCheck sits in the service registry to count the firmware checks that
 * version replies trigger, and FakeBleAdapter records frames the device writes back.
 */
#include "replies_test_support.h"

#include "core/ble/device_firmware_check.h"
#include "core/ble/fake_ble_adapter.h"
#include "core/utils/service_registry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::replies;

namespace {

using Bytes = std::vector<int>;

// Builds the exact bytes a BlePacket of this type produces, so a recorded adapter write can be
// compared whole.
QByteArray frameOf(CommandType type, const Bytes& payload)
{
    const auto bytes = BlePacket(type, payload).bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// D65 white in the 4-byte wire form: 0.3127, 0.3290.
const Bytes kWhiteXy{0x50, 0x0D, 0x54, 0x39};

// Five copies of kWhiteXy, 20 bytes in all: the only colour payload length the colour decoder
// accepts without a tail.
Bytes fiveColors()
{
    Bytes bytes;
    for (int i = 0; i < 5; ++i)
        bytes.insert(bytes.end(), kWhiteXy.begin(), kWhiteXy.end());
    return bytes;
}

// Takes the left side by value and appends, so header and colour bytes can be joined in one
// expression.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RecordingFirmwareCheck : public DeviceFirmwareCheck {
public:
    // Records the id and ends at once, so the test can count how many replies started a check.
    QCoro::Task<> checkDeviceForUpdates(QString deviceId) override
    {
        checked << deviceId;
        co_return;
    }
    QStringList checked;
};

class ReplyDecoders : public ::testing::Test {
protected:
    ReplyDecoders()
    {
        // Handlers must be installed before any reply is delivered, or the packets would reach no
        // decoder.
        BleDeviceResponses::installHandlers();
        device._updateState(BleDeviceState::authored);
    }

    ManualClock clock;
    // The address and name of this device appear verbatim in the calibration acknowledgement log.
    BleDevice device{1, QStringLiteral("AA:00:00:00:00:01"), QStringLiteral("Desk")};
};

} // namespace

TEST_F(ReplyDecoders, BrightnessRepliesSetTheValueAndTheEncodingWithoutWritingBack)
{
    struct Case {
        Bytes payload;
        double brightness;
        BrightnessEncoding encoding;
    };
    // One byte is divided by 254: 0x7F gives 127/254 = 0.5. Two bytes are divided by 10000: 0x1388
    // = 5000 gives 0.5, and 0x2710 = 10000 gives 1.0. Anything above 1 is held at 1, as with
    // 0xFFFF.
    const Case cases[] = {
        {{0x7F}, 127 / 254.0, BrightnessEncoding::oneByte},
        {{0xFE}, 1.0, BrightnessEncoding::oneByte},
        {{0xFF}, 1.0, BrightnessEncoding::oneByte}, // 255/254 is held at 1
        {{0x00}, 0.0, BrightnessEncoding::oneByte},
        {{0x13, 0x88}, 0.5, BrightnessEncoding::twoBytes},
        {{0x27, 0x10}, 1.0, BrightnessEncoding::twoBytes},
        {{0xFF, 0xFF}, 1.0, BrightnessEncoding::twoBytes},
    };
    for (const Case& c : cases) {
        // The value is reset before each case, so every expected brightness must come from that
        // case's reply.
        device.storeBrightness(0.3);
        reply(device, CommandType::brightness, c.payload);
        EXPECT_DOUBLE_EQ(device.brightness(), c.brightness);
        EXPECT_EQ(device.capabilities()->brightnessEncoding(), c.encoding);
    }
    // Checked once after all cases: no case may have left a pending brightness write.
    EXPECT_FALSE(device.throttleManager().latestValue(BleDevice::kBrightnessKey).has_value())
        << "a reply is never written back";

    // The whole frame, as the light sends it.
    device.storeBrightness(0.2);
    // _onNotification takes the raw bytes rather than a BlePacket, so this also exercises the
    // framing step before the brightness decoder.
    BleDeviceNotifications::_onNotification(device, QByteArray::fromHex("ae0002017f18"));
    EXPECT_DOUBLE_EQ(device.brightness(), 0.5);

    LogCapture logs;
    // Three bytes fit neither encoding, so the previous 0.5 is kept and only a log line results.
    reply(device, CommandType::brightness, {1, 2, 3});
    EXPECT_DOUBLE_EQ(device.brightness(), 0.5);
    EXPECT_TRUE(logs.contains(QStringLiteral("Invalid brightness length: 3")));
}

TEST_F(ReplyDecoders, BrightnessReplyDoesNotSwitchAnOffLightOn)
{
    device.setPowerOnOff(false);
    reply(device, CommandType::brightness, {0x40});
    EXPECT_FALSE(device.powerOnOff());
}

TEST_F(ReplyDecoders, ColourTemperatureRepliesAreHeldToTheLightsRange)
{
    struct Case {
        const char* name;
        std::optional<std::pair<int, int>> rangeBefore;
        Bytes payload;
        std::optional<int> temperature;
        int min;
        int max;
    };
    // Two bytes set the temperature, clamped to the range: 0x4E20 = 20000 becomes 6500 under the
    // default 1000..6500. Six bytes carry temperature, min and max; for example 0x0FA0, 0x07D0,
    // 0x1964 give 4000 within 2000..6500. Four bytes set only the range. A zero minimum, an
    // inverted range or an odd length leaves the range as it was. A new range clamps the
    // temperature at once, so 1000 becomes 2700.
    const Case cases[] = {
        {"6500 K", std::nullopt, {0x19, 0x64}, 6500, 1000, 6500},
        {"20000 K without a range", std::nullopt, {0x4E, 0x20}, 6500, 1000, 6500},
        {"20000 K within a wide range", std::pair(1000, 20000), {0x4E, 0x20}, 20000, 1000, 20000},
        {"with its range", std::nullopt, {0x0F, 0xA0, 0x07, 0xD0, 0x19, 0x64}, 4000, 2000, 6500},
        {"range clamps at once", std::nullopt, {0x03, 0xE8, 0x0A, 0x8C, 0x19, 0x64}, 2700, 2700, 6500},
        {"range with min 0 is refused", std::pair(2700, 6500), {0x07, 0xD0, 0x00, 0x00, 0x19, 0x64}, 2700, 2700, 6500},
        {"range only", std::nullopt, {0x07, 0xD0, 0x4E, 0x20}, 3000, 2000, 20000},
        {"inverted range is refused", std::nullopt, {0x19, 0x64, 0x07, 0xD0}, 3000, 1000, 6500},
        {"odd length", std::nullopt, {0x19, 0x64, 0x00}, 3000, 1000, 6500},
    };
    for (const Case& c : cases) {
        BleDevice light(1, QStringLiteral("AA:00:00:00:00:02"), QStringLiteral("Lamp"));
        // A known starting value, so cases that change nothing can be seen to keep 3000.
        light.storeTemperature(3000);
        if (c.rangeBefore)
            light.updateTemperatureRange(c.rangeBefore->first, c.rangeBefore->second);
        // Set beforehand so the check below proves a temperature reply never switches the mode.
        light.setLightMode(LightMode::color);
        reply(light, CommandType::colorTemperature, c.payload);
        EXPECT_EQ(light.temperature(), c.temperature) << c.name;
        EXPECT_EQ(light.minTemperature(), c.min) << c.name;
        EXPECT_EQ(light.maxTemperature(), c.max) << c.name;
        EXPECT_EQ(light.lightMode(), LightMode::color) << c.name;
        EXPECT_FALSE(light.throttleManager().latestValue(BleDevice::kTemperatureKey).has_value()) << c.name;
    }
}

TEST_F(ReplyDecoders, TemperatureRangeCodesSetTheRangeAndTheCapability)
{
    struct Case {
        Bytes payload;
        int min;
        int max;
        CapabilityAvailability availability;
        const char* log;
    };
    // Code 0 selects 2000..6500 and code 1 selects 1000..20000. Any other code, or an empty
    // payload, keeps the defaults 1000..6500 and leaves the capability unknown.
    const Case cases[] = {
        {{0}, 2000, 6500, CapabilityAvailability::supported, "[BleDevice] 色温范围更新为默认模式: 2000K - 6500K"},
        {{1}, 1000, 20000, CapabilityAvailability::supported, "[BleDevice] 色温范围更新为扩展模式: 1000K - 20000K"},
        {{2}, 1000, 6500, CapabilityAvailability::unknown, "[BleDevice] _handleColorTemperatureRangePacket 未知范围代码: 2"},
        {{}, 1000, 6500, CapabilityAvailability::unknown, "[BleDevice] _handleColorTemperatureRangePacket: 空数据"},
    };
    for (const Case& c : cases) {
        BleDevice light(1, QStringLiteral("AA:00:00:00:00:03"), QStringLiteral("Lamp"));
        LogCapture logs;
        reply(light, CommandType::colorTemperatureRange, c.payload);
        EXPECT_EQ(light.minTemperature(), c.min);
        EXPECT_EQ(light.maxTemperature(), c.max);
        EXPECT_EQ(light.capabilities()->colorTemperatureRangeAvailability(), c.availability);
        EXPECT_TRUE(logs.contains(QString::fromUtf8(c.log))) << c.log;
    }
}

TEST_F(ReplyDecoders, ColourRepliesSetColoursAndTheLightsOwnPlayState)
{
    reply(device, CommandType::color, fiveColors());
    ASSERT_TRUE(device.xyYColors());
    ASSERT_EQ(device.xyYColors()->size(), 5);
    EXPECT_NEAR(device.xyYColors()->at(4).x(), 0.3127, 1e-4);
    EXPECT_NEAR(device.xyYColors()->at(4).y(), 0.3290, 1e-4);
    EXPECT_FALSE(device.throttleManager().latestValue(BleDevice::kXyYColorsKey).has_value());

    struct Case {
        Bytes tail;
        double brightness;
        int speed;
        int playPause;
        int playSpeed;
        bool playing;
    };
    // The 3-byte tail after the colours is brightness/255, speed and play state. Only a play state
    // of 1 counts as playing. The speed is stored raw as effectSpeed, but devicePlaySpeed is
    // clamped, so 20 becomes 12 and 0 becomes 1.
    const Case cases[] = {
        {{0xFF, 0x0C, 0x01}, 1.0, 12, 1, 12, true},
        {{0x80, 0x00, 0x00}, 128 / 255.0, 0, 0, 1, false}, // the play speed is held to 1..12
        {{0xFE, 0x14, 0x02}, 254 / 255.0, 20, 2, 12, false},
    };
    for (const Case& c : cases) {
        device.storeXyYColors(std::nullopt);
        reply(device, CommandType::color, fiveColors() + c.tail);
        ASSERT_TRUE(device.xyYColors());
        EXPECT_EQ(device.xyYColors()->size(), 5);
        EXPECT_DOUBLE_EQ(device.brightness(), c.brightness);
        EXPECT_EQ(device.effectSpeed(), c.speed);
        EXPECT_EQ(device.effectPlayState(), c.playPause);
        EXPECT_EQ(device.devicePlaySpeed(), c.playSpeed);
        EXPECT_EQ(device.devicePlaying(), c.playing);
    }

    LogCapture logs;
    device.storeXyYColors(std::nullopt);
    // 21 bytes is neither 20 nor 23, so the colours stay unset.
    reply(device, CommandType::color, Bytes(21, 0));
    EXPECT_FALSE(device.xyYColors());
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] _handleColorPacket: ⚠️ 无效的数据长度: 21")));
}

TEST_F(ReplyDecoders, EffectRepliesStoreTheEffectButNotTheMode)
{
    struct Case {
        Bytes payload;
        EffectType type;
        int brightness;
        int speed;
        bool playing;
    };
    // Payload order is type, brightness, speed, play state, then 4 colour bytes. Brightness is
    // held to 1..254 and speed to 1..12: 0 becomes 1, 255 becomes 254 and 30 becomes 12. A play
    // state of 2 counts as paused.
    const Case cases[] = {
        {Bytes{1, 200, 6, 1} + kWhiteXy, EffectType::candle, 200, 6, true},
        {Bytes{10, 0, 0, 0} + kWhiteXy, EffectType::milky, 1, 1, false},
        {Bytes{4, 255, 30, 2} + kWhiteXy, EffectType::glow, 254, 12, false},
    };
    for (const Case& c : cases) {
        device.setLightMode(LightMode::color);
        reply(device, CommandType::effect, c.payload);
        ASSERT_TRUE(device.effectData());
        EXPECT_EQ(device.effectData()->type, c.type);
        EXPECT_EQ(device.effectData()->brightness, c.brightness);
        EXPECT_EQ(device.effectData()->speed, c.speed);
        EXPECT_EQ(device.effectData()->playPause, c.playing);
        EXPECT_NEAR(device.effectData()->color.x(), 0.3127, 1e-4);
        // The light object's brightness is the stored effect brightness over 255, so it follows
        // the clamped value.
        EXPECT_DOUBLE_EQ(device.brightness(), c.brightness / 255.0);
        EXPECT_EQ(device.effectSpeed(), c.speed);
        EXPECT_EQ(device.effectPlayState(), c.playing ? 1 : 0);
        EXPECT_EQ(device.lightMode(), LightMode::color);
    }

    device.setEffectData(std::nullopt);
    LogCapture logs;
    // An unknown type and a reply missing its colour bytes are both rejected, so effectData stays
    // empty.
    reply(device, CommandType::effect, Bytes{11, 200, 6, 1} + kWhiteXy);
    reply(device, CommandType::effect, {1, 200, 6, 1});
    EXPECT_FALSE(device.effectData());
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] _handleEffectPacket: unknown effectType=11")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] _handleEffectPacket: invalid length=4")));
}

TEST_F(ReplyDecoders, OneByteStateReplies)
{
    struct Case {
        const char* name;
        CommandType type;
        Bytes payload;
        std::function<bool(const BleDevice&)> holds;
    };
    // A power byte other than 1 means off, and a mode byte other than 2 or 3 means temperature. In
    // a fade reply the first byte selects turn-off (0) or turn-on (1), and the other fade keeps
    // its default of 2. The protocol version is big-endian: 0x0102 = 258. Strip length 0x3C = 60
    // also marks the capability supported.
    const Case cases[] = {
        {"power on", CommandType::powerOnOff, {1}, [](const BleDevice& d) { return d.powerOnOff(); }},
        {"power off", CommandType::powerOnOff, {0}, [](const BleDevice& d) { return !d.powerOnOff(); }},
        {"power 2 is off", CommandType::powerOnOff, {2}, [](const BleDevice& d) { return !d.powerOnOff(); }},
        {"mode colour", CommandType::currentMode, {2}, [](const BleDevice& d) { return d.lightMode() == LightMode::color; }},
        {"mode effect", CommandType::currentMode, {3}, [](const BleDevice& d) { return d.lightMode() == LightMode::effect; }},
        {"unknown mode is temperature", CommandType::currentMode, {9},
         [](const BleDevice& d) { return d.lightMode() == LightMode::temperature; }},
        {"push button", CommandType::switchType, {1},
         [](const BleDevice& d) { return d.switchType() == SwitchType::pushButton; }},
        {"any other byte is a rocker", CommandType::switchType, {7},
         [](const BleDevice& d) { return d.switchType() == SwitchType::rockerSwitch; }},
        {"turn-off fade", CommandType::lightGradualTime, {0, 5},
         [](const BleDevice& d) { return d.turnOffFadeTime() == 5 && d.turnOnFadeTime() == 2; }},
        {"turn-on fade", CommandType::lightGradualTime, {1, 7},
         [](const BleDevice& d) { return d.turnOnFadeTime() == 7 && d.turnOffFadeTime() == 2; }},
        {"protocol version", CommandType::getProtocolVersion, {0x01, 0x02},
         [](const BleDevice& d) { return d.capabilities()->protocolVersion() == 258; }},
        {"strip length", CommandType::lightStripTotalLength, {0x3C},
         [](const BleDevice& d) {
             return d.lightStripLength()->totalLength() == 60 && d.capabilities()->supportsLightStripLength();
         }},
        {"rhythm segments", CommandType::getRhythmSegmentCount, {4},
         [](const BleDevice& d) {
             return d.capabilities()->rhythmSegmentCount() == 4 && d.capabilities()->supportsPhoneMicrophoneRhythm();
         }},
        {"music-mode colour ack", CommandType::musicModeColor, {},
         [](const BleDevice& d) {
             return d.capabilities()->musicModeColorAvailability() == CapabilityAvailability::supported;
         }},
        {"phone rhythm ack", CommandType::phoneMicrophoneRhythm, {},
         [](const BleDevice& d) { return d.capabilities()->supportsPhoneMicrophoneRhythm(); }},
    };
    for (const Case& c : cases) {
        BleDevice light(1, QStringLiteral("AA:00:00:00:00:04"), QStringLiteral("Lamp"));
        reply(light, c.type, c.payload);
        EXPECT_TRUE(c.holds(light)) << c.name;
    }
}

TEST_F(ReplyDecoders, RepliesOfAnotherSizeChangeNothing)
{
    struct Case {
        CommandType type;
        Bytes payload;
        const char* log; // empty: dropped silently
    };
    // Every case is a payload of the wrong length. The checks below compare every field against a
    // new device's defaults, so a stray write by any decoder would be caught.
    const Case cases[] = {
        {CommandType::powerOnOff, {1, 1}, ""},
        {CommandType::currentMode, {}, ""},
        {CommandType::switchType, {}, "CommandType.switchType packet.value="},
        {CommandType::lightGradualTime, {1}, "CommandType.lightGradualTime packet.value="},
        {CommandType::powerReaction, {1, 2}, ""},
        {CommandType::getProtocolVersion, {2}, "[BleDevice] _handleGetProtocolVersionPacket: invalid length 1"},
        {CommandType::lightStripTotalLength, {}, "[BleDevice] _handleLightStripTotalLengthPacket: invalid length 0"},
        {CommandType::getRhythmSegmentCount, {}, ""},
        {CommandType::getBootVer, {1}, "[BleDevice] _handleGetBootVerPacket: invalid length=1"},
        {CommandType::zigbeeSN, {0x41}, "Invalid zigbeeSN length or missing value."},
        {CommandType::matterPairingCode, Bytes(10, 0x31), "Invalid matterPairingCode length or missing value."},
        {CommandType::matterQRCode, Bytes(21, 0x31), "Invalid matterQRCode length or missing value."},
        {CommandType::deviceVersion, Bytes(11, 1), "Invalid packet length or missing value."},
    };
    for (const Case& c : cases) {
        BleDevice light(1, QStringLiteral("AA:00:00:00:00:05"), QStringLiteral("Lamp"));
        light.setPowerOnOff(true);
        LogCapture logs;
        reply(light, c.type, c.payload);
        EXPECT_TRUE(light.powerOnOff());
        EXPECT_FALSE(light.lightMode());
        EXPECT_FALSE(light.switchType());
        EXPECT_EQ(light.turnOnFadeTime(), 2);
        EXPECT_EQ(light.powerOnSettings(), PowerOnSettings{});
        EXPECT_FALSE(light.capabilities()->protocolVersion());
        EXPECT_EQ(light.lightStripLength()->totalLength(), -1);
        EXPECT_EQ(light.capabilities()->rhythmSegmentCount(), 1);
        EXPECT_FALSE(light.bootInfo() || light.deviceInfo() || light.zigbeeSn() || light.matterPairingCode()
                     || light.matterQrCode());
        // An empty log string means the drop is silent, so the log check is skipped for that case.
        if (*c.log) {
            EXPECT_TRUE(logs.contains(QString::fromUtf8(c.log))) << c.log;
        }
    }
}

TEST_F(ReplyDecoders, PowerOnBehaviourIsToldByTheReplysShape)
{
    struct Case {
        Bytes payload;
        PowerOnSettings settings;
    };
    // The payload length picks the shape. One byte holds only the option, and the rest stays at
    // 255 and 6500. Three bytes are brightness plus a big-endian temperature, 0x0FA0 = 4000. Five
    // bytes are brightness plus 16-bit x and y colour words.
    const Case cases[] = {
        {{0x00}, {PowerOnOption::defaultOption, 255, 6500}},
        {{0x05}, {PowerOnOption::lastUsed, 255, 6500}},
        {{0x80, 0x0F, 0xA0}, {PowerOnOption::powerRecovery, 128, 4000}},
        {{0xFE, 0x50, 0x0D, 0x54, 0x39}, {PowerOnOption::custom, 254, 6500, 0x500D, 0x5439}},
    };
    for (const Case& c : cases) {
        reply(device, CommandType::powerReaction, c.payload);
        EXPECT_EQ(device.powerOnSettings(), c.settings) << device.powerOnSettings().toString().toStdString();
    }
}

TEST_F(ReplyDecoders, IdentityStringsAreStoredAndPairingCodesNeverLogged)
{
    LogCapture logs;
    // The zigbee serial is logged in hex. The pairing code, QR code and pin are logged only by
    // length.
    reply(device, CommandType::zigbeeSN, {0x5A, 0x42, 0x30, 0x30, 0x30, 0x31});
    reply(device, CommandType::matterPairingCode, Bytes(11, 0x37));
    Bytes qr;
    for (char c : QByteArrayLiteral("MT:Y.K9042C00KA0648G00"))
        qr.push_back(c);
    reply(device, CommandType::matterQRCode, qr);
    reply(device, CommandType::getPinCode, {0x31, 0x32, 0x33, 0x34});

    EXPECT_EQ(device.zigbeeSn(), QStringLiteral("ZB0001"));
    EXPECT_EQ(device.matterPairingCode(), QStringLiteral("77777777777"));
    EXPECT_EQ(device.matterQrCode(), QStringLiteral("MT:Y.K9042C00KA0648G00"));
    EXPECT_TRUE(logs.contains(QStringLiteral("CommandType.zigbeeSN value=5a 42 30 30 30 31")));
    EXPECT_TRUE(logs.contains(QStringLiteral("CommandType.matterPairingCode value=<11 bytes withheld>")));
    EXPECT_TRUE(logs.contains(QStringLiteral("CommandType.matterQRCode value=<22 bytes withheld>")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] Received Pin Code: <4 characters withheld>")));
    // Scans every captured line, so no fragment of a withheld value may appear in any form, hex
    // included.
    for (const QString& line : logs.lines) {
        EXPECT_FALSE(line.contains(QLatin1String("77777777777")) || line.contains(QLatin1String("K9042C"))
                     || line.contains(QLatin1String("1234")) || line.contains(QLatin1String("37 37 37")))
            << line.toStdString();
    }
}

TEST_F(ReplyDecoders, VersionRepliesStartTheFirmwareCheckAndBootInfoFollowsTheDeviceInfo)
{
    const Bytes version{0x05, 0x01, 0x03, 0x01, 0x02, 0x00, 0x01, 0x41, 0x42, 0x43, 0x44, 0x01};
    {
        // Without a registered check the reply is applied and the check skipped.
        LogCapture logs;
        // Sent before any device version, so the boot reply has no device info to build on.
        reply(device, CommandType::getBootVer, {0x00, 0x07});
        EXPECT_FALSE(device.bootInfo()) << "a boot version before the device version is dropped";
        EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] _handleGetBootVerPacket: skipped because deviceInfo is not ready")));
        reply(device, CommandType::deviceVersion, version);
        EXPECT_TRUE(logs.contains(QStringLiteral("FirmwareUpdateController not initialized, skip firmware check")));
        EXPECT_TRUE(logs.contains(QStringLiteral("CommandType.deviceVersion info=DeviceInfo(colorPoints: 5")));
    }
    // The bytes 0x01, 0x02 give 258 as in the protocol-version case, and 0x41..0x44 give "ABCD".
    const DeviceInfo expected{5, 1, 3, 258, 1, QStringLiteral("ABCD"), FirmwareType::matter};
    EXPECT_EQ(device.deviceInfo(), expected);
    EXPECT_EQ(device.capabilities()->colorPointCount(), 5);
    EXPECT_EQ(device.capabilities()->deviceKind(), DeviceKind::light);

    auto check = std::make_shared<RecordingFirmwareCheck>();
    ServiceRegistry::instance().put<DeviceFirmwareCheck>(check);
    // With the check registered, both this version reply and the boot reply below each start one
    // check.
    reply(device, CommandType::deviceVersion, version);
    reply(device, CommandType::getBootVer, {0x00, 0x07});
    // Removed so that later tests run without a registered check.
    ServiceRegistry::instance().remove<DeviceFirmwareCheck>({}, true);

    EXPECT_EQ(check->checked, QStringList({device.id(), device.id()}));
    DeviceInfo boot = expected;
    boot.softwareVersion = 7;
    boot.firmwareType = FirmwareType::boot;
    // Boot info is a copy of the device info with the boot version 0x0007 = 7 and the boot
    // firmware type.
    EXPECT_EQ(device.bootInfo(), boot);
}

TEST_F(ReplyDecoders, AWallSwitchIsAskedForItsSwitchKind)
{
    test::FakeBleAdapter adapter;
    device.setAdapter(&adapter);
    // The switch-kind query is queued, so deliverQueued() must run before the adapter's writes are
    // read.
    reply(device, CommandType::deviceVersion, {0x01, 0x04, 0x03, 0x00, 0x10, 0x00, 0x01, 0x53, 0x57, 0x31, 0x20, 0x00});
    test::deliverQueued();
    ASSERT_EQ(adapter.writes.size(), 1u);
    // The query is a switchType frame with an empty payload.
    EXPECT_EQ(adapter.writes[0].value, frameOf(CommandType::switchType, {}));

    // A light of type 1 is not asked.
    BleDevice lamp(1, QStringLiteral("AA:00:00:00:00:06"), QStringLiteral("Lamp"));
    lamp.setAdapter(&adapter);
    // This payload differs from the first in its first two bytes, and no second write is expected.
    reply(lamp, CommandType::deviceVersion, {0x05, 0x01, 0x03, 0x00, 0x10, 0x00, 0x01, 0x53, 0x57, 0x31, 0x20, 0x00});
    test::deliverQueued();
    EXPECT_EQ(adapter.writes.size(), 1u);
}

TEST_F(ReplyDecoders, DeviceMicrophoneRepliesProbeTheFeatureAndSetTheSettings)
{
    const Bytes palette = fiveColors();
    struct Case {
        const char* name;
        Bytes payload;
        std::optional<DeviceMicSettings> settings; // none: left as it was
        bool supported;
    };
    const QList<BleXyColor> colors(5, BleXyColor{0x500D / 65535.0, 0x5439 / 65535.0});
    // The mode byte selects off (0), music (1) or sleep (2). Music needs at least 2 bytes, and the
    // 20 colour bytes may follow at byte 2 or byte 3. Sleep needs 3 bytes. A known mode that is
    // too short keeps the settings but still marks the feature supported; an unknown or empty
    // reply does not.
    const Case cases[] = {
        {"off", {0}, DeviceMicSettings{}, true},
        {"music without colours", {1, 3}, DeviceMicSettings{DeviceMicMode::music, 3, 5, std::nullopt}, true},
        {"music, colours from byte 3", Bytes{1, 4, 9} + palette, DeviceMicSettings{DeviceMicMode::music, 4, 5, colors}, true},
        {"music, colours from byte 2", Bytes{1, 4} + palette, DeviceMicSettings{DeviceMicMode::music, 4, 5, colors}, true},
        {"sleep", {2, 1, 30}, DeviceMicSettings{DeviceMicMode::sleep, 1, 30, std::nullopt}, true},
        {"music too short", {1}, std::nullopt, true},
        {"sleep too short", {2, 1}, std::nullopt, true},
        {"unknown mode", {9, 1, 1}, std::nullopt, false},
        {"empty", {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        BleDevice light(1, QStringLiteral("AA:00:00:00:00:07"), QStringLiteral("Lamp"));
        reply(light, CommandType::deviceMicrophone, c.payload);
        EXPECT_EQ(light.deviceMicSettings(), c.settings) << c.name;
        EXPECT_EQ(light.capabilities()->supportsDeviceMicrophone(), c.supported) << c.name;
        EXPECT_EQ(light.capabilities()->supportsPhoneMicrophoneRhythm(), c.supported) << c.name;
        // Hardware rhythm is active only when the decoded settings are in music mode.
        EXPECT_EQ(light.isHardwareRhythmActive(), c.settings && c.settings->mode == DeviceMicMode::music) << c.name;
    }
}

TEST_F(ReplyDecoders, AcknowledgementsAreOnlyLogged)
{
    LogCapture logs;
    // Each of these replies produces a log line and nothing else.
    reply(device, CommandType::setFirmwareType, {2});
    reply(device, CommandType::sideLength, {1, 40});
    reply(device, CommandType::calibrateMicrophone, {});
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] Received SetFirmwareType ACK: 02")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] Received SideLength: direction=1, length=40")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[BleDevice] Received microphone calibration ack for device AA:00:00:00:00:01 name=Desk")));
}
