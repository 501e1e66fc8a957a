/*
 * Tests for the frame codec and its helpers. A frame is the header byte 0xAE, a big-endian 16-bit
 * command code, a one-byte payload length, the payload, and a trailing CRC-8 (SMBus) over
 * everything before it. The tests build frames from a command type and integer payload, parse raw
 * bytes back into packets, check that `parse` refuses malformed input without reading out of
 * bounds, and check the command code table. Smaller checks cover hex formatting, the
 * bounds-checked `ByteReader`, UUID comparison and the withholding of secret payloads from log
 * text.
 */
#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/byte_reader.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/ble_protocol/hex_list.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorvel;

namespace {

// Builds a byte vector from int literals, keeping only the low 8 bits of each value.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(std::uint8_t(v));
    return out;
}

// Serialises a packet straight away, so a payload that does not fit throws here as it would in the
// constructor.
std::vector<std::uint8_t> frameOf(CommandType type, std::vector<int> payload)
{
    return BlePacket(type, std::move(payload)).bytes();
}

} // namespace

TEST(BlePacket, BuildsTheWorkedFrames)
{
    struct Case {
        CommandType type;
        std::vector<int> payload;
        std::vector<std::uint8_t> frame;
    };
    // Hand-checked frames: an empty payload gives five bytes with length 0, and each non-empty
    // case adds one payload byte before the CRC.
    const Case cases[] = {
        {CommandType::deviceVersion, {}, bytesOf({0xAE, 0x00, 0x05, 0x00, 0x7A})},
        {CommandType::brightness, {0x7F}, bytesOf({0xAE, 0x00, 0x02, 0x01, 0x7F, 0x18})},
        {CommandType::powerOnOff, {0x01}, bytesOf({0xAE, 0x00, 0x09, 0x01, 0x01, 0x89})},
    };
    for (const Case& c : cases) {
        const BlePacket packet(c.type, c.payload);
        EXPECT_EQ(packet.bytes(), c.frame) << CommandTypes::name(c.type).toStdString();
        EXPECT_EQ(packet.commandType(), c.type);
        EXPECT_EQ(packet.payload(), c.payload);
        // Parsing the expected bytes must give back an equal packet, so building and parsing are
        // checked as inverses.
        EXPECT_EQ(BlePacket::parse(c.frame), packet);
    }
}

TEST(BlePacket, Crc8IsSmbus)
{
    // "123456789" is the standard CRC check input; 0xF4 is the known check value for CRC-8/SMBus
    // (polynomial 0x07, init 0, no reflection, no final XOR).
    const std::string check = "123456789";
    const std::vector<std::uint8_t> ascii(check.begin(), check.end());
    EXPECT_EQ(BlePacket::crc8(ascii), 0xF4);
    // An empty input leaves the initial value 0 unchanged.
    EXPECT_EQ(BlePacket::crc8({}), 0x00);
    // A correct frame's CRC, taken over the frame including its CRC byte, is 0.
    EXPECT_EQ(BlePacket::crc8(frameOf(CommandType::color, {1, 2, 3, 4, 250})), 0x00);
}

TEST(BlePacket, RefusesPayloadsThatDoNotFit)
{
    // The length field is one byte, so 256 payload bytes cannot be expressed.
    EXPECT_THROW(BlePacket(CommandType::customScene, std::vector<int>(256, 1)), InvalidPayloadError);
    EXPECT_THROW(BlePacket(CommandType::brightness, {300}), InvalidPayloadError);
    EXPECT_THROW(BlePacket(CommandType::brightness, {-1}), InvalidPayloadError);
    // The error text names the command, the index of the bad byte and its value; here it is index
    // 1 because the first byte, 1, is valid.
    try {
        BlePacket(CommandType::brightness, {1, 300});
        FAIL();
    } catch (const InvalidPayloadError& error) {
        EXPECT_STREQ(error.what(), "brightness payload byte 1 is 300, outside 0..255");
    }
    // The largest payload a frame can express still builds.
    const BlePacket largest(CommandType::customScene, std::vector<int>(255, 0xAB));
    // 255 payload bytes plus 4 header bytes plus 1 CRC byte gives 260; byte 3 is the length field.
    EXPECT_EQ(largest.bytes().size(), 260u);
    EXPECT_EQ(largest.bytes()[3], 255);
}

TEST(BlePacket, ParserAcceptanceRules)
{
    // Every accepted case below must parse to this same brightness frame, whatever follows it.
    const auto good = frameOf(CommandType::brightness, {0x7F});
    auto withExtra = [&](std::uint8_t extra) {
        auto f = good;
        f.push_back(extra);
        return f;
    };
    auto joined = good;
    const auto second = frameOf(CommandType::powerOnOff, {1});
    joined.insert(joined.end(), second.begin(), second.end());
    // Code 0x001A falls in a gap of the code table, so this frame has a valid CRC but must still
    // be refused.
    auto unassigned = bytesOf({0xAE, 0x00, 0x1A, 0x00});
    unassigned.push_back(BlePacket::crc8(unassigned));
    auto badCrc = good;
    // Flipping the low bit of the CRC byte is enough to break the check.
    badCrc.back() ^= 0x01;
    // Length byte says 3, only 1 payload byte present; CRC is right for what is there.
    auto shortPayload = bytesOf({0xAE, 0x00, 0x02, 0x03, 0x7F});
    shortPayload.push_back(BlePacket::crc8(shortPayload));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool accepted;
    };
    // Trailing bytes: a single 0x00 is accepted but a single non-zero byte is refused, while a
    // full second frame after the first is accepted and only the first frame is returned.
    const Case cases[] = {
        {"empty", {}, false},
        {"four bytes", bytesOf({0xAE, 0x00, 0x05, 0x00}), false},
        {"wrong header", bytesOf({0xAF, 0x00, 0x05, 0x00, 0x7A}), false},
        {"unassigned code 0x001A", unassigned, false},
        {"bad crc", badCrc, false},
        {"declared payload missing", shortPayload, false},
        {"correct frame", good, true},
        {"extra zero byte", withExtra(0x00), true},
        {"extra non-zero byte", withExtra(0x01), false},
        {"two frames joined", joined, true},
    };
    for (const Case& c : cases) {
        const auto parsed = BlePacket::parse(c.bytes);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.name;
        // Only accepted cases are compared, and every accepted case must match `good` exactly.
        if (parsed && c.accepted) {
            EXPECT_EQ(parsed->commandType(), CommandType::brightness) << c.name;
            EXPECT_EQ(parsed->payload(), std::vector<int>{0x7F}) << c.name;
            EXPECT_EQ(parsed->bytes(), good) << c.name;
        }
    }
}

TEST(BlePacket, ParsingArbitraryBytesNeverFailsUnsafely)
{
    // A fixed seed makes the random inputs, and any failure, repeatable.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths up to 300 cover inputs longer than the 260-byte largest frame.
    std::uniform_int_distribution<int> length(0, 300);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        // Exactly sized heap buffers let a sanitizer catch any read past the end.
        std::vector<std::uint8_t> bytes(std::size_t(length(random)));
        for (auto& b : bytes)
            b = std::uint8_t(byte(random));
        // The length byte stays random, so most of these frames still fail the length check; only
        // their header and CRC are made plausible.
        if (i % 2 == 0 && bytes.size() >= 5) {
            // Half the inputs are made plausible so the later checks run too.
            bytes[0] = 0xAE;
            bytes[1] = 0x00;
            // Codes cycle through 1..0x19, so they stay within the low run of codes below the
            // 0x001A gap.
            bytes[2] = std::uint8_t(1 + i % 0x19);
            // The last byte is replaced with the CRC of the bytes before it.
            bytes.back() = BlePacket::crc8(std::span(bytes).first(bytes.size() - 1));
        }
        const auto parsed = BlePacket::parse(bytes);
        if (parsed) {
            ++accepted;
            // An accepted packet must fit within the input: payload plus 5 framing bytes.
            ASSERT_LE(parsed->payload().size() + 5, bytes.size());
            // Re-serialising an accepted packet must give a self-consistent frame whose CRC over
            // all bytes is 0.
            ASSERT_EQ(BlePacket::crc8(parsed->bytes()), 0);
        }
    }
    // Guards against a parser that passes only by refusing everything.
    EXPECT_GT(accepted, 0);
}

TEST(CommandType, TableOfCodes)
{
    // The table has 38 entries; `index` is a type's position in `kAllCommandTypes`, from 0 for
    // `auth` to 37 for the last.
    ASSERT_EQ(kAllCommandTypes.size(), 38u);
    EXPECT_EQ(CommandTypes::index(CommandType::auth), 0);
    EXPECT_EQ(CommandTypes::index(CommandType::readCurrentPower), 25);
    EXPECT_EQ(CommandTypes::index(CommandType::calibrateMicrophone), 37);
    EXPECT_EQ(CommandTypes::fromValue(0x0020), CommandType::readCurrentPower);
    EXPECT_EQ(CommandTypes::fromValue(0x0033), CommandType::calibrateMicrophone);
    EXPECT_EQ(CommandTypes::name(CommandType::zigbeeSN), QStringLiteral("zigbeeSN"));
    // Codes in gaps of the table, code 0, and a code above the low byte must all map to no type.
    for (int code : {0x0000, 0x001A, 0x001F, 0x002A, 0x002F, 0x0032, 0x0034, 0x0100})
        EXPECT_FALSE(CommandTypes::fromValue(code).has_value()) << code;
    // Every type's code must map back to that type, so no two entries share a code.
    for (CommandType type : kAllCommandTypes)
        EXPECT_EQ(CommandTypes::fromValue(CommandTypes::value(type)), type);
}

TEST(BleUtilities, HexStringByteReaderAndGattIds)
{
    EXPECT_EQ(toHexString(frameOf(CommandType::deviceVersion, {})), QStringLiteral("ae 00 05 00 7a"));
    // An empty list gives a null QString.
    EXPECT_EQ(toHexString(std::vector<int>{}), QString());
    // Each value is formatted as its low byte, so 0x100 prints as "00".
    EXPECT_EQ(toHexString(std::vector<int>{0x0A, 0xFF, 0x100}), QStringLiteral("0a ff 00"));

    const auto data = bytesOf({1, 2, 3, 4, 5});
    ByteReader reader(data);
    // A pop that asks for more than remains returns nullopt and leaves the position unchanged, so
    // the next pop still starts at byte 3.
    EXPECT_EQ(reader.pop(2), bytesOf({1, 2}));
    EXPECT_EQ(reader.pop(4), std::nullopt);
    EXPECT_EQ(reader.position(), 2u);
    EXPECT_EQ(reader.pop(3), bytesOf({3, 4, 5}));
    // Popping zero bytes succeeds even at the end and gives an empty vector.
    EXPECT_EQ(reader.pop(0), std::vector<std::uint8_t>{});
    EXPECT_EQ(reader.pop(1), std::nullopt);

    // A stored ID must compare equal to its full 128-bit textual form.
    EXPECT_TRUE(GattIds::sameUuid(GattIds::lightService, QStringLiteral("0000f000-0000-1000-8000-00905f9b34fb")));
    EXPECT_FALSE(GattIds::sameUuid(GattIds::writeCharacteristic, GattIds::notifyCharacteristic));
}

TEST(BlePacket, SecretsNeverReachLogText)
{
    const BlePacket auth(CommandType::auth, {0x11, 0x22, 0x33, 0x44});
    // The four header bytes are shown and everything after them is replaced: 4 payload bytes plus
    // the CRC gives "<5 bytes withheld>".
    EXPECT_EQ(auth.loggable(), QStringLiteral("ae 00 01 04 <5 bytes withheld>"));
    EXPECT_FALSE(auth.loggable().contains(QStringLiteral("11 22")));
    // The payload-only form withholds all 3 bytes of a `getPinCode` payload.
    EXPECT_EQ(loggablePayload(CommandType::getPinCode, std::vector<int>{1, 2, 3}),
              QStringLiteral("<3 bytes withheld>"));
    // A command without a secret prints the whole frame.
    EXPECT_EQ(BlePacket(CommandType::brightness, {0x7F}).loggable(), QStringLiteral("ae 00 02 01 7f 18"));
}
