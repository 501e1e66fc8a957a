/*
 * Covers MusicPalette's JSON form, which stores each colour as a whole ARGB number, and its strict
 * parsing that throws on mistyped fields. It also covers the padding to five xy colours sent to
 * the light, the three built-in palettes, and the rhythm transition-code and intensity helpers.
 */
#include "core/color/color_space_converter.h"
#include "core/models/music_palette.h"
#include "core/models/music_sync_types.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(MusicPalette, JsonRoundTripKeepsArgbColours)
{
    const MusicPalette palette(QStringLiteral("mine"), QStringLiteral("Mine"),
                               {QColor(255, 94, 54), QColor::fromRgb(0x80, 0x10, 0x20, 0x40)}, true);
    const QJsonObject json = palette.toJson();
    // An opaque colour gives alpha 0xFF in the top byte, and the colour with alpha 0x40 gives
    // 0x40801020.
    EXPECT_EQ(json.value("colors").toArray().at(0).toDouble(), double(0xFFFF5E36u));
    EXPECT_EQ(json.value("colors").toArray().at(1).toDouble(), double(0x40801020u));
    EXPECT_EQ(MusicPalette::fromJson(json), palette);

    QJsonObject withoutFlag = json;
    withoutFlag.remove("isCustom");
    // A missing isCustom flag reads as true, while an explicit false is kept.
    EXPECT_TRUE(MusicPalette::fromJson(withoutFlag).isCustom());
    withoutFlag.insert("isCustom", false);
    EXPECT_FALSE(MusicPalette::fromJson(withoutFlag).isCustom());
}

TEST(MusicPalette, MistypedFieldsFailTheBuild)
{
    // Each text has one mistyped or out-of-range field, and each must throw invalid_argument.
    // 9223372036854775808 is 2^63, one past the largest signed 64-bit value.
    const char* cases[] = {
        R"({"id": 1, "name": "n", "colors": []})",
        R"({"id": "i", "colors": []})",
        R"({"id": "i", "name": "n", "colors": "red"})",
        R"({"id": "i", "name": "n", "colors": [1.5]})",
        R"({"id": "i", "name": "n", "colors": ["0xff000000"]})",
        R"({"id": "i", "name": "n", "colors": [], "isCustom": "yes"})",
        // Whole numbers beyond 64 bits.
        R"({"id": "i", "name": "n", "colors": [1e300]})",
        R"({"id": "i", "name": "n", "colors": [-1e19]})",
        R"({"id": "i", "name": "n", "colors": [9223372036854775808]})",
    };
    for (const char* text : cases)
        EXPECT_THROW(MusicPalette::fromJson(QJsonDocument::fromJson(text).object()), std::invalid_argument) << text;
}

TEST(MusicPalette, AnyWholeNumberWithin64BitsGivesItsLow32Bits)
{
    const struct {
        const char* number;
        QColor expected;
    } cases[] = {
        {"0", QColor::fromRgb(0, 0, 0, 0)},
        {"4294901760", QColor(255, 0, 0)},
        {"8.589934591e9", QColor(255, 255, 255)}, // 2^33 - 1, written as a double
        {"-1", QColor(255, 255, 255)},
        {"9223372036854775807", QColor(255, 255, 255)},
        {"-9223372036854775808", QColor::fromRgb(0, 0, 0, 0)},
    };
    for (const auto& row : cases) {
        const QByteArray text = QByteArray(R"({"id": "i", "name": "n", "colors": [)") + row.number + "]}";
        const MusicPalette palette = MusicPalette::fromJson(QJsonDocument::fromJson(text).object());
        ASSERT_EQ(palette.colors().size(), 1) << row.number;
        EXPECT_EQ(palette.colors().first().rgba(), row.expected.rgba()) << row.number;
    }
}

TEST(MusicPalette, LightColoursArePaddedToFive)
{
    const MusicPalette two(QStringLiteral("t"), QStringLiteral("T"), {QColor(255, 0, 0), QColor(0, 0, 255)}, true);
    // Two colours become five by repeating the last colour.
    const auto colours = two.toBleXyColors();
    ASSERT_EQ(colours.size(), 5u);
    const QPointF red = ColorSpaceConverter::rgbToXy(1, 0, 0), blue = ColorSpaceConverter::rgbToXy(0, 0, 1);
    EXPECT_EQ(colours[0], (BleXyColor{red.x(), red.y()}));
    EXPECT_EQ(colours[1], (BleXyColor{blue.x(), blue.y()}));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(colours[i], colours[1]);

    // An empty palette stays empty, and six colours stay six; only shorter lists are padded.
    EXPECT_TRUE(MusicPalette(QStringLiteral("e"), QStringLiteral("E"), {}, true).toBleXyColors().empty());
    QList<QColor> six(6, QColor(10, 200, 30));
    EXPECT_EQ(MusicPalette(QStringLiteral("s"), QStringLiteral("S"), six, true).toBleXyColors().size(), 6u);
}

TEST(MusicPalette, BuiltInPalettes)
{
    const auto& palettes = MusicPalette::builtInPalettes();
    ASSERT_EQ(palettes.size(), 3);
    EXPECT_EQ(palettes[0].id(), "preset_sunset");
    EXPECT_EQ(palettes[0].name(), "暖阳落日");
    EXPECT_EQ(palettes[1].id(), "preset_cyber");
    EXPECT_EQ(palettes[2].name(), "极光幻彩");
    EXPECT_EQ(palettes[2].colors().last(), QColor(5, 117, 230));
    for (const MusicPalette& palette : palettes) {
        EXPECT_FALSE(palette.isCustom());
        // Every built-in palette is non-custom and holds five colours.
        EXPECT_EQ(palette.colors().size(), 5);
    }
}

TEST(MusicSyncTypes, TransitionCodesAndIntensities)
{
    // Codes round to the nearest multiple of 32, with halfway values going down, and are clamped
    // to 0..224. So 16 gives 0, 17 gives 32, 48 gives 32, 49 gives 64, 300 gives 224 and -40 gives
    // 0.
    const std::pair<int, int> cases[] = {{16, 0}, {17, 32}, {300, 224}, {-40, 0}, {48, 32}, {49, 64}, {224, 224}};
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(RhythmTransitionCode::normalize(code), expected) << code;

    EXPECT_EQ(translationKey(MusicSyncIntensity::subtle), "rhythmIntensitySubtle");
    EXPECT_EQ(translationKey(MusicSyncIntensity::intense), "rhythmIntensityIntense");
    EXPECT_EQ(level(MusicSyncIntensity::moderate), 1);
    EXPECT_EQ(level(MusicSyncIntensity::high), 2);
}
