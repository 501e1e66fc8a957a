/*
 * Checks that each BLE command builds the expected payload bytes, refuses values outside their
 * wire field, and encodes and decodes the ten-byte schedule record. Most cases are lambdas
 * gathered into tables, so each expectation carries its label. Guard payloads for reset and
 * firmware change come from ProtocolSettings, which is filled from an INI file or from environment
 * variables. Each guard test reloads those settings after changing either source.
 */
#include "core/ble_protocol/ble_command.h"
#include "core/ble_protocol/protocol_settings.h"

#include "support/temp_app_dirs.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

// A table row: the label names the failing case, and the lambda defers building the command until
// the comparison runs.
struct PayloadCase {
    const char* label;
    std::function<std::vector<int>()> payload;
    std::vector<int> expected;
};

// Uses EXPECT rather than ASSERT, so one bad row does not hide the rows after it.
void expectPayloads(std::initializer_list<PayloadCase> cases)
{
    for (const PayloadCase& c : cases)
        EXPECT_EQ(c.payload(), c.expected) << c.label;
}

const BleXyColor kD65{0.3127, 0.3290}; // 50 0D 54 39 on the wire

} // namespace

TEST(CommandPayloads, BrightnessInBothForms)
{
    // The one-byte form fits value × 254 with a floor of 1, so 0.5 gives 127. The two-byte form
    // scales by 10000: 1.0 gives 0x2710, 0.12345 gives 1234 = 0x04D2, and 0.0 is floored to
    // 0x0001. A query carries no bytes.
    expectPayloads({
        {"one byte 0.0 is never 0", [] { return BrightnessCommand(0.0).payload(); }, {0x01}},
        {"one byte 0.5", [] { return BrightnessCommand(0.5).payload(); }, {127}},
        {"one byte 1.0 is 254, not 255", [] { return BrightnessCommand(1.0).payload(); }, {254}},
        {"one byte above 1 clamps", [] { return BrightnessCommand(3.0).payload(); }, {254}},
        {"two bytes 0.0", [] { return BrightnessCommand(0.0, false, true).payload(); }, {0x00, 0x01}},
        {"two bytes 1.0", [] { return BrightnessCommand(1.0, false, true).payload(); }, {0x27, 0x10}},
        {"two bytes 0.12345", [] { return BrightnessCommand(0.12345, false, true).payload(); }, {0x04, 0xD2}},
        {"query", [] { return BrightnessCommand(0.7, true, true).payload(); }, {}},
    });
    // NaN falls to the same floor of 1 as zero.
    EXPECT_EQ(BrightnessBytes::oneByte(std::nan("")), 1);
}

TEST(CommandPayloads, ColourCarryingCommands)
{
    const RhythmSegmentData segment{200, 17, kD65};
    // Out-of-range coordinates clamp, so 1.2 becomes FF FF and −0.1 becomes 00 00. Effect bytes
    // are type, brightness, speed, flag, then colour. Speed 20 clamps to 12, and brightness clamps
    // to 1..254. Each rhythm segment is two bytes followed by a colour, and a trailing data-type
    // byte of 1 is always sent, even with no segments.
    expectPayloads({
        {"colour", [] { return ColorCommand({kD65, {1.2, -0.1}}).payload(); },
         {0x50, 0x0D, 0x54, 0x39, 0xFF, 0xFF, 0x00, 0x00}},
        {"colour query", [] { return ColorCommand({kD65}, true).payload(); }, {}},
        {"custom scene, brightness 0 sent as 1",
         [] { return CustomSceneCommand({kD65, kD65}, 0.0, 6, 1).payload(); },
         {0x50, 0x0D, 0x54, 0x39, 0x50, 0x0D, 0x54, 0x39, 1, 6, 1}},
        {"effect clamps brightness and speed",
         [] { return EffectCommand(EffectType::prism, 0, 20, true, kD65).payload(); },
         {9, 1, 12, 1, 0x50, 0x0D, 0x54, 0x39}},
        {"effect brightness 300 is 254",
         [] { return EffectCommand(EffectType::candle, 300, 0, false, kD65).payload(); },
         {1, 254, 1, 0, 0x50, 0x0D, 0x54, 0x39}},
        {"effect query", [] { return EffectCommand(EffectType::candle, 9, 9, true, kD65, true).payload(); }, {}},
        {"rhythm segments then data type",
         [segment] { return PhoneMicrophoneRhythmCommand({segment, segment}).payload(); },
         {200, 17, 0x50, 0x0D, 0x54, 0x39, 200, 17, 0x50, 0x0D, 0x54, 0x39, 1}},
        {"rhythm without segments", [] { return PhoneMicrophoneRhythmCommand({}).payload(); }, {1}},
    });
}

TEST(CommandPayloads, SettingsAndQueries)
{
    // Multi-byte integers are big-endian: 6500 kelvin is 0x1964, and the timestamp is sent as four
    // bytes. A preset scene puts brightness (0.5 → 127) before the scene id. A fade-time query
    // still sends its flag byte.
    expectPayloads({
        {"temperature", [] { return ColorTemperatureCommand(6500).payload(); }, {0x19, 0x64}},
        {"temperature query", [] { return ColorTemperatureCommand(std::nullopt, true).payload(); }, {}},
        {"power on", [] { return PowerCommand(true).payload(); }, {1}},
        {"power off", [] { return PowerCommand(false).payload(); }, {0}},
        {"preset scene", [] { return PresetSceneCommand(7, 0.5).payload(); }, {127, 7}},
        {"timestamp", [] { return SyncTimestampCommand(0x65A1B2C3).payload(); }, {0x65, 0xA1, 0xB2, 0xC3}},
        {"fade time write", [] { return LightGradualTimeCommand(true, 30).payload(); }, {1, 30}},
        {"fade time query keeps its flag", [] { return LightGradualTimeCommand(false, 30, true).payload(); }, {0}},
        {"switch type", [] { return SwitchTypeCommand(SwitchType::pushButton).payload(); }, {1}},
        {"firmware type zigbee", [] { return SetFirmwareTypeCommand(FirmwareType::zigbee).payload(); }, {1}},
        {"firmware type boot", [] { return SetFirmwareTypeCommand(FirmwareType::boot).payload(); }, {3}},
        {"daily energy", [] { return ReadDailyEnergyCommand(29).payload(); }, {29}},
        {"clear energy", [] { return ClearEnergyDataCommand().payload(); }, {}},
        {"strip length", [] { return SetTotalLengthCommand(120).payload(); }, {120}},
        {"microphone off", [] { return DeviceMicrophoneCommand(false, {0}).payload(); }, {0}},
        {"microphone query", [] { return DeviceMicrophoneCommand(true, {0}).payload(); }, {}},
        {"version query", [] { return DeviceVersionCommand().payload(); }, {}},
        {"read with payload", [] { return ReadCommand(CommandType::sideLength, std::vector<int>{2}).payload(); }, {2}},
    });
    // A pure query's frame is the command code with an empty payload.
    EXPECT_EQ(DeviceVersionCommand().toPacket().bytes(), (std::vector<std::uint8_t>{0xAE, 0x00, 0x05, 0x00, 0x7A}));
    // These commands are checked only for the command type they report.
    EXPECT_EQ(GetRhythmSegmentCountCommand().commandType(), CommandType::getRhythmSegmentCount);
    EXPECT_EQ(ReadTotalLengthCommand().commandType(), CommandType::lightStripTotalLength);
}

TEST(CommandPayloads, PowerOnBehaviourIsToldByShape)
{
    // The option is carried by payload length: one option byte for default or last used, three
    // bytes for power recovery (brightness, then kelvin 2700 = 0x0A8C), and five for custom
    // (brightness, then x1 and y1 as two bytes each).
    PowerOnSettings recovery{.option = PowerOnOption::powerRecovery, .brightness = 200, .colorTemp = 2700};
    PowerOnSettings custom{PowerOnOption::custom, 128, 6500, 0x1234, 0xABCD};
    expectPayloads({
        {"default", [] { return PowerReactionCommand(PowerOnSettings{}).payload(); }, {0}},
        {"last used", [] { return PowerReactionCommand({.option = PowerOnOption::lastUsed}).payload(); }, {1}},
        {"power recovery", [recovery] { return PowerReactionCommand(recovery).payload(); }, {200, 0x0A, 0x8C}},
        {"custom", [custom] { return PowerReactionCommand(custom).payload(); }, {128, 0x12, 0x34, 0xAB, 0xCD}},
        {"query", [custom] { return PowerReactionCommand(custom, true).payload(); }, {}},
    });
    // A custom setting without both coordinates would read as another option.
    PowerOnSettings noY{PowerOnOption::custom, 128, 6500, 0x1234, std::nullopt};
    // Sending only x1 would give a three-byte payload, which decodes as power recovery, so it is
    // refused.
    EXPECT_THROW(noY.convertToBytes(), InvalidPayloadError);
    EXPECT_THROW((PowerOnSettings{.option = PowerOnOption::custom}.convertToBytes()), InvalidPayloadError);
    // A default-constructed setting holds brightness 255 and 6500 kelvin, with both coordinates
    // unset.
    EXPECT_EQ(PowerOnSettings{}.toString(),
              "PowerOnSettings(option: defaultOption, brightness: 255, colorTemp: 6500, x1: null, y1: null)");
}

// Range checks run in toPacket, not in the constructor, so each lambda must build the packet to
// reach them.
TEST(CommandPayloads, ValuesOutsideTheirFieldAreRefused)
{
    struct Case {
        const char* label;
        std::function<void()> build;
        const char* message;
    };
    // Messages share the shape "<command> <field> is <value>, outside <low>..<high>". A raw
    // WriteCommand is checked byte by byte.
    const Case cases[] = {
        {"strip length 300", [] { SetTotalLengthCommand(300).toPacket(); },
         "SetTotalLengthCommand length is 300, outside 0..255"},
        {"kelvin above 16 bits", [] { ColorTemperatureCommand(70000).toPacket(); },
         "ColorTemperatureCommand kelvin is 70000, outside 0..65535"},
        {"negative scene id", [] { PresetSceneCommand(-1, 1.0).toPacket(); },
         "PresetSceneCommand sceneId is -1, outside 0..255"},
        {"custom scene speed", [] { CustomSceneCommand({}, 1.0, 256, 0).toPacket(); },
         "CustomSceneCommand speed is 256, outside 0..255"},
        {"timestamp beyond 32 bits", [] { SyncTimestampCommand(std::int64_t(1) << 32).toPacket(); },
         "SyncTimestampCommand timestamp is 4294967296, outside 0..4294967295"},
        {"rhythm level", [] { PhoneMicrophoneRhythmCommand({{10, 999, {}}}).toPacket(); },
         "PhoneMicrophoneRhythmCommand level is 999, outside 0..255"},
        {"fade time", [] { LightGradualTimeCommand(true, 1000).toPacket(); },
         "LightGradualTimeCommand fadeTime is 1000, outside 0..255"},
        {"raw byte", [] { WriteCommand(CommandType::color, {1, 256}).toPacket(); },
         "WriteCommand payload is 256, outside 0..255"},
        {"missing kelvin", [] { ColorTemperatureCommand(std::nullopt).toPacket(); },
         "ColorTemperatureCommand needs a kelvin value to write"},
    };
    // Reaching ADD_FAILURE means no exception was thrown. An exception of a different type escapes
    // the loop and fails the test.
    for (const Case& c : cases) {
        try {
            c.build();
            ADD_FAILURE() << c.label << " was not refused";
        } catch (const InvalidPayloadError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.label;
        }
    }
    // 64 colours need 256 bytes: more than one frame carries.
    EXPECT_THROW(ColorCommand(std::vector<BleXyColor>(64)).toPacket(), InvalidPayloadError);
    // Each colour takes four bytes, so 63 colours give 252 bytes, which one frame still holds.
    EXPECT_NO_THROW(ColorCommand(std::vector<BleXyColor>(63)).toPacket());
}

TEST(CommandPayloads, CustomSceneText)
{
    // Coordinates print with four decimals, and brightness prints as the double that was passed
    // in.
    EXPECT_EQ(CustomSceneCommand({kD65}, 0.5, 3, 1).toString(),
              "CustomSceneCommand(colors: [BleXyColor(x: 0.3127, y: 0.3290)], brightness: 0.5, speed: 3, playPause: 1)");
}

TEST(ScheduleRecord, EncodesAndDecodesTenBytes)
{
    // Field order on the wire is the four-byte big-endian timestamp, wake/sleep, fade minutes
    // (30), style, reserved, enabled, slot index.
    ProgramScheduleData data;
    data.timestamp = 1767600000; // 0x695B6F80
    data.wakeOrSleep = WakeOrSleep::sleep;
    data.fadeTime = FadeTime::thirtyMinutes;
    data.style = TimerStyle::transitionToDim;
    data.reserved = 0;
    data.enabled = true;
    data.slotIndex = 8;

    const std::vector<int> record{0x69, 0x5B, 0x6F, 0x80, 2, 30, 4, 0, 1, 8};
    EXPECT_EQ(data.toPacketValue(), record);
    const std::vector<std::uint8_t> bytes(record.begin(), record.end());
    // Decoding the encoded bytes must give back an equal record, so both directions stay in step.
    EXPECT_EQ(ProgramScheduleData::fromPacketValue(bytes), data);
    EXPECT_EQ(data.localDateTime().toSecsSinceEpoch(), 1767600000);

    // Set sends the whole record. Remove sends the slot followed by 0. Query sends only the slot.
    // Only the slot argument goes into remove and query, whatever slotIndex the record holds.
    EXPECT_EQ(TimerWakeSleepCommand(TimerWakeSleepAction::set, data, 8).payload(), record);
    EXPECT_EQ(TimerWakeSleepCommand(TimerWakeSleepAction::remove, data, 3).payload(), (std::vector<int>{3, 0}));
    EXPECT_EQ(TimerWakeSleepCommand(TimerWakeSleepAction::query, data, 5).payload(), (std::vector<int>{5}));
}

TEST(ScheduleRecord, DecodingRules)
{
    // Only exactly 1 means enabled; unknown enumeration bytes fall back.
    const std::vector<std::uint8_t> odd{0, 0, 0, 0, 9, 15, 77, 0, 2, 0};
    // An enabled byte of 2 reads as false. Wake/sleep 9, fade 15 and style 77 fall back to wake,
    // tenMinutes and sunrise instead of throwing.
    const ProgramScheduleData data = ProgramScheduleData::fromPacketValue(odd);
    EXPECT_FALSE(data.enabled);
    EXPECT_EQ(data.wakeOrSleep, WakeOrSleep::wake);
    EXPECT_EQ(data.fadeTime, FadeTime::tenMinutes);
    EXPECT_EQ(data.style, TimerStyle::sunrise);
    EXPECT_TRUE(data.isEmptySlot());

    // Only the length is checked, so zero-filled buffers are enough; 9, 11 and 0 bytes each fail
    // with the same message.
    for (std::size_t size : {9u, 11u, 0u}) {
        try {
            ProgramScheduleData::fromPacketValue(std::vector<std::uint8_t>(size));
            ADD_FAILURE() << size << " bytes accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "ProgramScheduleData expects 10 bytes");
        }
    }

    // Slot 8 encodes above, so 9 is the first index refused.
    ProgramScheduleData badSlot;
    badSlot.slotIndex = 9;
    EXPECT_THROW(badSlot.toPacketValue(), InvalidPayloadError);

    // std::nullopt leaves the second field as it was, while enabled takes the new value and the
    // timestamp is copied.
    const ProgramScheduleData copy = data.copyWith(true, std::nullopt);
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.timestamp, data.timestamp);
}

TEST(PayloadEnums, LookupsFromWireBytes)
{
    // Effect types accept 1..10 only, and mic mode 3 has no match. FirmwareTypes instead maps
    // unknown byte 9 to zigbee.
    EXPECT_EQ(EffectTypes::fromValue(10), EffectType::milky);
    EXPECT_EQ(EffectTypes::fromValue(0), std::nullopt);
    EXPECT_EQ(EffectTypes::fromValue(11), std::nullopt);
    EXPECT_EQ(DeviceMicModes::fromValue(2), DeviceMicMode::sleep);
    EXPECT_EQ(DeviceMicModes::fromValue(3), std::nullopt);
    EXPECT_EQ(FirmwareTypes::fromValue(1), FirmwareType::matter);
    EXPECT_EQ(FirmwareTypes::fromValue(9), FirmwareType::zigbee);
    EXPECT_EQ(LightModes::fromValue(3), LightMode::effect);
    EXPECT_EQ(LightModes::fromValue(0), LightMode::temperature);
    EXPECT_EQ(SwitchTypes::fromValue(7), SwitchType::rockerSwitch);
}

// The fixture keeps its temporary app directories for the whole test, so the settings file is
// written there.
class GuardPayloads : public ::testing::Test {
protected:
    // Clearing both variables and reloading keeps guard values from leaking into later tests.
    void TearDown() override
    {
        qunsetenv("QUORVEL_RESET_GUARD");
        qunsetenv("QUORVEL_CHANGE_FIRMWARE_GUARD");
        ProtocolSettings::reload();
    }
    test::TempAppDirs dirs;
};

TEST_F(GuardPayloads, ComeFromSettingsAndAreRefusedWhenMissing)
{
    // Without a file or an environment variable, neither guard has a value, so building either
    // packet throws.
    ProtocolSettings::reload();
    EXPECT_THROW(ResetDeviceCommand().toPacket(), ProtocolSettingMissingError);
    EXPECT_THROW(ChangeFirmwareCommand().toPacket(), ProtocolSettingMissingError);

    QDir().mkpath(QFileInfo(ProtocolSettings::filePath()).path());
    {
        QSettings file(ProtocolSettings::filePath(), QSettings::IniFormat);
        file.setValue("guards/reset", "0A 0B 0C 0D");
        file.setValue("guards/changeFirmware", "not hex!");
    }
    // The 0x prefix and mixed case are accepted. The invalid file entry for this guard is covered
    // by the environment value.
    qputenv("QUORVEL_CHANGE_FIRMWARE_GUARD", "0x1122aAbB");
    ProtocolSettings::reload();

    // The reset guard comes from the file, where space-separated hex is accepted.
    EXPECT_EQ(ResetDeviceCommand().payload(), (std::vector<int>{0x0A, 0x0B, 0x0C, 0x0D}));
    // The environment wins over the file.
    EXPECT_EQ(ChangeFirmwareCommand().payload(), (std::vector<int>{0x11, 0x22, 0xAA, 0xBB}));
}

TEST(GuardParsing, AcceptsOnlyFourBytesOfHex)
{
    // Exactly four bytes are accepted, in either case, with or without spaces. Three or five
    // bytes, a sign character, or an empty string give no guard.
    EXPECT_EQ(ProtocolSettings::parseGuard("deadBEEF"), (ProtocolSettings::Guard{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(ProtocolSettings::parseGuard("de ad be"), std::nullopt);
    EXPECT_EQ(ProtocolSettings::parseGuard("de ad be ef 00"), std::nullopt);
    EXPECT_EQ(ProtocolSettings::parseGuard("+1020304"), std::nullopt);
    EXPECT_EQ(ProtocolSettings::parseGuard(""), std::nullopt);
}
