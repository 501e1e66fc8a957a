// The brightness track's two segments, its percent text, and a drag measured
// from where it began.
#include "shared/brightness/brightness_drag_session.h"
#include "shared/brightness/brightness_mapper.h"
#include "l10n/translator.h"
#include "support/locale_guard.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// One input and its expected output, shared by every table below; in is a brightness, a track
// ratio, a y position or a pointer y, depending on the table.
struct Mapping {
    double in;
    double out;
};

} // namespace

TEST(BrightnessMapper, BrightnessAndTrackRatioMapThroughTwoSegments)
{
    // Brightness 0.001 to 0.01 fills the lowest fifth of the track, ratio 0 to 0.2, and 0.01 to 1
    // fills the rest. So 0.005 gives 0.004 / 0.009 × 0.2 ≈ 0.0889, and 0.5 gives 0.2 + 0.49 / 0.99
    // × 0.8 ≈ 0.596. Values outside the range are clamped first.
    const Mapping toRatio[] = {{0.0, 0.0},   {0.001, 0.0}, {0.005, 0.08888888888888886}, {0.01, 0.19999999999999996},
                               {0.5, 0.595959595959596}, {1.0, 1.0}, {1.7, 1.0}};
    for (const Mapping& m : toRatio)
        EXPECT_DOUBLE_EQ(BrightnessMapper::brightnessToTrackRatio(m.in), m.out) << "brightness " << m.in;

    // The inverse also clamps the ratio first, so −0.3 gives 0.001 and 1.4 gives 1. Ratio 0.5
    // gives 0.01 + 0.3 / 0.8 × 0.99 = 0.38125.
    const Mapping toBrightness[] = {{0.0, 0.001}, {0.1, 0.005500000000000001}, {0.19999999999999996, 0.01},
                                    {0.5, 0.38125000000000003}, {1.0, 1.0}, {-0.3, 0.001}, {1.4, 1.0}};
    for (const Mapping& m : toBrightness)
        EXPECT_DOUBLE_EQ(BrightnessMapper::trackRatioToBrightness(m.in), m.out) << "ratio " << m.in;

    for (double b : {0.001, 0.0042, 0.01, 0.3, 0.99, 1.0})
        EXPECT_NEAR(BrightnessMapper::trackRatioToBrightness(BrightnessMapper::brightnessToTrackRatio(b)), b, 1e-12);
}

TEST(BrightnessMapper, PositionInATrackGivesTopFullAndTheLowestFifthDim)
{
    // The ratio is 1 − y / height, so y 80 on a 200 px track is ratio 0.6, which is brightness
    // 0.505.
    const Mapping onTrack200[] = {{0, 1.0}, {80, 0.505}, {160, 0.01}, {180, 0.0055}, {200, 0.001},
                                  {260, 0.001}, {-15, 1.0}};
    for (const Mapping& m : onTrack200)
        EXPECT_DOUBLE_EQ(BrightnessMapper::brightnessFromLocalDy(m.in, 200), m.out) << "y " << m.in;
}

TEST(BrightnessMapper, PercentTextIsWholeFromOnePercentAndTenthsBelow)
{
    // Even 0.0004 shows 0.1%. 0.0095 rounds its tenths up to 1.0% but keeps the tenths form, and
    // 0.015 rounds up to 2%.
    const struct {
        double brightness;
        const char* text;
    } cases[] = {{0, "0%"},       {-0.2, "0%"},      {0.0004, "0.1%"}, {0.0005, "0.1%"}, {0.001, "0.1%"},
                 {0.005, "0.5%"}, {0.00949, "0.9%"}, {0.0095, "1.0%"}, {0.01, "1%"},     {0.015, "2%"},
                 {0.994, "99%"},  {0.996, "100%"},   {1.0, "100%"},    {3.0, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(BrightnessMapper::formatPercentText(c.brightness).toStdString(), c.text) << c.brightness;
}

// Tenths take the decimal mark and digits of the language the page is in,
// as every other shown figure does.
TEST(BrightnessMapper, PercentTextIsWrittenInTheShownLanguage)
{
    const test::LocaleGuard restoreEnglish;
    const struct {
        const char* locale;
        double brightness;
        QString text;
    } cases[] = {
        {"en_US", 0.003, QStringLiteral("0.3%")},
        {"de_DE", 0.003, QStringLiteral("0,3%")},
        {"de_DE", 0.0095, QStringLiteral("1,0%")},
        {"de_DE", 0.42, QStringLiteral("42%")},
        {"ru_RU", 0.003, QStringLiteral("0,3%")},
        {"zh_CN", 0.003, QStringLiteral("0.3%")},
        {"ar_AE", 0.003, QStringLiteral("0.3%")},
        {"ar_AE", 0.42, QStringLiteral("42%")},
    };
    for (const auto& c : cases) {
        // Each case switches the translator's locale for the whole process, which is why the guard
        // is built before the loop.
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
        EXPECT_EQ(BrightnessMapper::formatPercentText(c.brightness), c.text) << c.locale << " " << c.brightness;
    }
}

TEST(BrightnessDragSession, MovesAreMeasuredFromTheStartOver220Pixels)
{
    BrightnessDragSession session;
    EXPECT_FALSE(session.update(100).has_value()) << "nothing before a start";

    // 220 px covers the whole ratio range, measured from the start's own ratio. Brightness 0.5
    // sits at ratio ≈ 0.596, so 22 px up adds 0.1 and gives 0.62375.
    EXPECT_DOUBLE_EQ(session.start(400, 0.5), 0.5);
    const Mapping moves[] = {{400 - 22, 0.62375}, {400 + 22, 0.37625000000000014}, {400 - 220, 1.0}, {400 - 900, 1.0}};
    for (const Mapping& m : moves)
        EXPECT_DOUBLE_EQ(*session.update(m.in), m.out) << "at " << m.in;
    // 110 px down is ratio ≈ 0.096, which is inside the lowest fifth: 0.001 + 0.096 / 0.2 × 0.009
    // ≈ 0.00532.
    EXPECT_NEAR(*session.update(400 + 110), 0.00532, 1e-5) << "in the lower segment";

    EXPECT_DOUBLE_EQ(session.start(10, 0.002), 0.002);
    EXPECT_DOUBLE_EQ(*session.update(10 - 220), 1.0) << "220 px up from anywhere is full";
    EXPECT_DOUBLE_EQ(*session.end(10 + 500), 0.001);
    EXPECT_FALSE(session.isStarted()) << "ending resets";
    EXPECT_FALSE(session.end(10).has_value());

    EXPECT_DOUBLE_EQ(session.start(0, 4.0), 1.0) << "the start is clamped to the track";
}
