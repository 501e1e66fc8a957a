/*
 * Tests the codec that turns CIE xy colours into the light's byte form and back. Each coordinate
 * is clamped to 0..1, scaled by 65535, rounded with halves going away from zero, and written as a
 * big-endian 16-bit value, so one colour takes four bytes. `encodeAll` joins colours one after
 * another, and `decodePalette` reads back exactly five colours from exactly 20 bytes.
 */
#include "core/ble_protocol/ble_xy_color.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(BleXyColorCodec, EncodesWithRoundingAndClamping)
{
    struct Case {
        double x, y;
        std::array<std::uint8_t, 4> bytes;
    };
    // Worked case: 0.3127 × 65535 = 20492.8, which rounds to 20493 = 0x500D; 0.3290 × 65535 =
    // 21561.0, which rounds to 0x5439.
    const Case cases[] = {
        {0.3127, 0.3290, {0x50, 0x0D, 0x54, 0x39}},
        {1.2, 0.0, {0xFF, 0xFF, 0x00, 0x00}},
        {-0.1, 1.0, {0x00, 0x00, 0xFF, 0xFF}},
        // 0.5 × 65535 = 32767.5: halves go away from zero.
        {0.5, 0.5, {0x80, 0x00, 0x80, 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BleXyColorCodec::encode({c.x, c.y}), c.bytes) << c.x << "," << c.y;

    const std::vector<BleXyColor> colors{{0.3127, 0.3290}, {1.2, -0.1}};
    EXPECT_EQ(BleXyColorCodec::encodeAll(colors),
              (std::vector<std::uint8_t>{0x50, 0x0D, 0x54, 0x39, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_TRUE(BleXyColorCodec::encodeAll({}).empty());
}

TEST(BleXyColorCodec, DecodesExactlyTwentyBytes)
{
    // 20 bytes are five colours, and 0xFFFF decodes to exactly 1.0.
    const std::vector<std::uint8_t> ff(20, 0xFF);
    for (const BleXyColor& color : BleXyColorCodec::decodePalette(ff))
        EXPECT_EQ(color, (BleXyColor{1.0, 1.0}));

    std::vector<BleXyColor> five(5, BleXyColor{0.3127, 0.3290});
    const auto decoded = BleXyColorCodec::decodePalette(BleXyColorCodec::encodeAll(five));
    // A round trip may be off by at most one step of 1/65535.
    EXPECT_NEAR(decoded[4].x, 0.3127, 1.0 / 65535);
    EXPECT_NEAR(decoded[4].y, 0.3290, 1.0 / 65535);

    // Lengths 0, 19 and 21 bracket the single accepted length; each must throw
    // `std::invalid_argument` whose text includes the length it was given.
    for (std::size_t length : {0u, 19u, 21u}) {
        try {
            BleXyColorCodec::decodePalette(std::vector<std::uint8_t>(length, 0));
            FAIL() << length;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("输入字节数组长度必须为20，当前长度: %1").arg(length));
        }
    }
}

TEST(BleXyColor, PrintsWithFourDecimals)
{
    // Both coordinates print with four decimals, so 0.329 becomes 0.3290.
    EXPECT_EQ((BleXyColor{0.3127, 0.329}).toString(), QStringLiteral("BleXyColor(x: 0.3127, y: 0.3290)"));
}
