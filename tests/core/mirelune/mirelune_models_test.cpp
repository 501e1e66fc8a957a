/*
 * Checks how CaptureFrameStats::fromMap reads a loosely typed event map. It covers defaults for
 * missing, non-finite or mistyped values, inheritance of transition codes, keeping the previous
 * video frame, frame geometry checks, the screen colour field with its legacy zone form, and
 * forgiving readers for segments and sources. fromMap takes the event, the previous frame and the
 * previous processed-frame count; tests pass nullopt for both when no history matters.
 */
#include "core/mirelune/mirelune_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;

// The byte count is separate from width and stride so that a test can make the buffer short. For
// example, 640×360 with stride 2560 needs 2560 × 360 = 921600 bytes, and one byte fewer is
// refused.
QVariantMap frameEvent(qint64 width, qint64 height, qint64 stride, qsizetype bytes, qint64 processed = 1)
{
    return {{"isCapturing", true},
            {"processedFrames", processed},
            {"hueVideoFrame", QByteArray(bytes, '\x7f')},
            {"hueVideoWidth", width},
            {"hueVideoHeight", height},
            {"hueVideoBytesPerRow", stride},
            {"hueVideoCapturedAtMs", 1234}};
}

}  // namespace

TEST(CaptureFrameStats, DefaultsNonFiniteValuesAndCodeInheritance)
{
    // An empty map gives 96 for every transition code, 0.4 for the segment x values, the black
    // version-1 colour field, and no frame.
    const CaptureFrameStats empty = CaptureFrameStats::fromMap({}, std::nullopt, std::nullopt);
    EXPECT_FALSE(empty.isCapturing);
    EXPECT_EQ(empty.transitionCode, 96);
    EXPECT_EQ(empty.seg3TransitionCode, 96);
    EXPECT_EQ(empty.seg2X, 0.4);
    EXPECT_EQ(empty.screenColorField, ScreenColorField::blackV1());
    EXPECT_FALSE(empty.hueVideoFrame.has_value());

    struct Case {
        const char* key;
        QVariant value;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, infinity and the string "0.3" fall back to 0.4 for seg1X, an int 1 reads as 1.0, -inf
    // fps falls back to 0, and a boolean peak level is not a number, so it reads as 0.
    for (const Case& c : {Case{"seg1X", nan, 0.4}, Case{"seg1X", inf, 0.4}, Case{"seg1X", "0.3", 0.4},
                          Case{"seg1X", 0.25, 0.25}, Case{"seg1X", 1, 1.0}, Case{"fps", -inf, 0.0},
                          Case{"audioPeakLevel", true, 0.0}}) {
        const auto s = CaptureFrameStats::fromMap({{c.key, c.value}}, std::nullopt, std::nullopt);
        // Chooses which stats field to compare from the case's key.
        const double read = QString::fromLatin1(c.key) == "seg1X" ? s.seg1X : (QString::fromLatin1(c.key) == "fps" ? s.fps : s.audioPeakLevel);
        EXPECT_EQ(read, c.expected) << c.key;
    }
    // Integers: finite numbers truncated; a transition code missing per
    // segment inherits the event's one, 96 when that is missing too.
    const auto coded = CaptureFrameStats::fromMap(
        {{"transitionCode", 64}, {"seg1TransitionCode", 32.9}, {"processedFrames", nan}, {"isCapturing", 1}},
        std::nullopt, std::nullopt);
    // 32.9 is truncated to 32, the missing seg2 code inherits the event's 64, and a NaN frame
    // counter reads as 0.
    EXPECT_EQ(coded.seg1TransitionCode, 32);
    EXPECT_EQ(coded.seg2TransitionCode, 64);
    EXPECT_EQ(coded.processedFrames, 0);
    EXPECT_FALSE(coded.isCapturing);  // only a boolean counts
}

TEST(CaptureFrameStats, FramesAreKeptWhileTheCounterStandsStillAndInvalidOnesDropped)
{
    // Counter 5 with a full 640×360 frame; this frame and count are then passed back as the
    // history.
    const auto first = CaptureFrameStats::fromMap(frameEvent(640, 360, 2560, 2560 * 360, 5), std::nullopt, std::nullopt);
    ASSERT_TRUE(first.hueVideoFrame);
    EXPECT_EQ(first.hueVideoFrame->capturedAtMs, 1234);

    struct Case {
        const char* what;
        QVariantMap event;
        bool keeps;
    };
    // With the same counter while capturing, the previous frame is kept. A moved counter or
    // stopped capture drops it. A hueVideoFrame that is not bytes is ignored, so the previous
    // frame still stands.
    const Case cases[] = {
        {"same counter while capturing", {{"isCapturing", true}, {"processedFrames", 5}}, true},
        {"counter moved", {{"isCapturing", true}, {"processedFrames", 6}}, false},
        {"not capturing", {{"isCapturing", false}, {"processedFrames", 5}}, false},
        {"frame not bytes", {{"isCapturing", true}, {"processedFrames", 5}, {"hueVideoFrame", "x"}}, true},
    };
    for (const Case& c : cases) {
        const auto s = CaptureFrameStats::fromMap(c.event, first.hueVideoFrame, 5);
        EXPECT_EQ(s.hueVideoFrame.has_value(), c.keeps) << c.what;
    }
    // Short strides and short buffers are not frames.
    EXPECT_FALSE(CaptureFrameStats::fromMap(frameEvent(640, 360, 2559, 2559 * 360), std::nullopt, std::nullopt).hueVideoFrame);
    EXPECT_FALSE(CaptureFrameStats::fromMap(frameEvent(640, 360, 2560, 2560 * 360 - 1), std::nullopt, std::nullopt).hueVideoFrame);
    EXPECT_FALSE(CaptureFrameStats::fromMap(frameEvent(0, 360, 2560, 2560 * 360), std::nullopt, std::nullopt).hueVideoFrame);

    // The packet shares the event's bytes.
    const QVariantMap event = frameEvent(4, 2, 16, 32);
    const QByteArray bytes = event.value("hueVideoFrame").toByteArray();
    const auto shared = CaptureFrameStats::fromMap(event, std::nullopt, std::nullopt);
    ASSERT_TRUE(shared.hueVideoFrame);
    EXPECT_EQ(shared.hueVideoFrame->bytes.constData(), bytes.constData());
}

TEST(ScreenColorField, VersionsLegacyZonesAndOddMaps)
{
    // Each cell is opaque, with its index in the low byte, so a misplaced cell shows up at once.
    QVariantList nine;
    for (int i = 0; i < 9; ++i)
        nine.append(QVariant::fromValue<qint64>(0xFF000000LL + i));
    auto field = [&](QVariantMap m) { return CaptureFrameStats::fromMap({{"screenColorField", m}}, std::nullopt, std::nullopt).screenColorField; };
    const QVariantMap good{{"version", 1}, {"columns", 3}, {"rows", 3}, {"colors", nine}};
    EXPECT_EQ(field(good).colors().value(8), 0xFF000008u);
    // Any one bad key throws the whole field back to black version 1: version 2, a column count
    // not matching the nine colours, rows given as a string, eight colours, or colours given as a
    // string.
    for (const auto& [key, value] : std::initializer_list<std::pair<QString, QVariant>>{
             {"version", 2}, {"columns", 4}, {"rows", "3"}, {"colors", nine.mid(0, 8)}, {"colors", "x"}}) {
        QVariantMap odd = good;
        odd.insert(key, value);
        EXPECT_EQ(field(odd), ScreenColorField::blackV1()) << key.toStdString();
    }
    QVariantList mixed = nine;
    // A fractional entry becomes black, while a value wider than 32 bits keeps its low 32 bits, so
    // 0x1_12345678 gives 0x12345678.
    mixed[4] = 0.5;
    mixed[5] = QVariant::fromValue<qint64>(0x1'12345678LL);  // low 32 bits
    QVariantMap withOdd = good;
    withOdd.insert("colors", mixed);
    EXPECT_EQ(field(withOdd).colors()[4], kBlack);
    EXPECT_EQ(field(withOdd).colors()[5], 0x12345678u);

    // Legacy zones: top, bottom, left, right, centre.
    const auto legacy = CaptureFrameStats::fromMap(
        {{"sampledZones", QVariantList{QVariant::fromValue<qint64>(kRed), QVariant::fromValue<qint64>(kGreen)}}},
        std::nullopt, std::nullopt);
    EXPECT_EQ(legacy.screenColorField.colors(),
              (QList<QRgb>{kRed, kRed, kRed, kBlack, kBlack, kBlack, kGreen, kGreen, kGreen}));
    // Reading zones back from that grid gives top, bottom, then black for the missing left, right
    // and centre.
    EXPECT_EQ(legacy.sampledZones(), (QList<QRgb>{kRed, kGreen, kBlack, kBlack, kBlack}));

    // The constructor throws when the colour count differs from columns × rows (here 1 against 9),
    // and when the grid is empty.
    EXPECT_THROW(ScreenColorField({kRed}, 3, 3), std::invalid_argument);
    EXPECT_THROW(ScreenColorField({}, 0, 0), std::invalid_argument);
}

// Coordinates run from 0 to 1 across the grid. Values outside that range are clamped, so (-1, 2)
// reads the bottom-left cell 6. A NaN x with y 1 reads the same cell.
TEST(ScreenColorField, SampleInterpolatesBetweenCellCentresAndClampsAtTheEdges)
{
    QList<QRgb> colors(9, kBlack);
    colors[4] = 0xFF804020u;
    colors[6] = 0xFF0000FFu;  // bottom left
    colors[3] = 0xFF000000u;
    const ScreenColorField grid(colors, 3, 3);
    EXPECT_EQ(grid.sample(0.5, 0.5), 0xFF804020u);
    EXPECT_EQ(grid.sample(-1, 2), 0xFF0000FFu);
    // The expected value is the even blend of black cell 3 and cell 4, each channel halved: 0x80,
    // 0x40 and 0x20 become 0x40, 0x20 and 0x10.
    EXPECT_EQ(grid.sample(0.25, 0.5), qRgba(0x40, 0x20, 0x10, 0xFF));
    EXPECT_EQ(grid.sample(std::nan(""), 1), 0xFF0000FFu);
}

TEST(CaptureModels, SegmentsAndSourcesReadForgivingly)
{
    // The string entry is skipped. A numeric deviceId 7 reads as the text "7", and segmentIndex
    // 2.0 reads as 2.
    const auto s = CaptureFrameStats::fromMap(
        {{"spatialSegments", QVariantList{"x", QVariantMap{{"deviceId", 7}, {"x", 0.3}, {"segmentIndex", 2.0}}}}},
        std::nullopt, std::nullopt);
    ASSERT_EQ(s.spatialSegments.size(), 1);
    EXPECT_EQ(s.spatialSegments[0].deviceId, QStringLiteral("7"));
    EXPECT_EQ(s.spatialSegments[0].segmentIndex, 2);
    EXPECT_EQ(s.spatialSegments[0].x, 0.3);
    EXPECT_EQ(DesktopSpatialSegmentOutput::fromMap({{"deviceId", QVariant()}}).deviceId, QString());

    // Target type 7 is above the range and reads as audioOnly, while -3 reads as display. A string
    // id reads as 0, the missing title takes its default, and left 10 with width 5 but no top or
    // height makes a zero-height rect from x 10 to x 15.
    const auto odd = DisplayWindowInfo::fromMap({{"targetType", 7}, {"id", "12"}, {"left", 10}, {"width", 5}});
    EXPECT_EQ(odd.targetType, MireluneTargetType::audioOnly);
    EXPECT_EQ(odd.id, 0);
    EXPECT_EQ(odd.title, QStringLiteral("Screen / Window"));
    EXPECT_EQ(odd.frame, QRectF(QPointF(10, 0), QPointF(15, 0)));
    EXPECT_EQ(DisplayWindowInfo::fromMap({{"targetType", -3}}).targetType, MireluneTargetType::display);
    // Ids keep their full 64 bits; 2^40 survives.
    EXPECT_EQ(DisplayWindowInfo::fromMap({{"id", QVariant::fromValue<qint64>(1LL << 40)}}).id, 1LL << 40);
}
