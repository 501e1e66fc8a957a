// The wheel's still pictures: marker shapes, the hue disc and its rim, the
// halo and the raster cache. Painted on the raster engine; the pictures are
// kept in "wheel_pictures" beside the test program for a look.

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/oklab_color.h"
#include "features/color_picker/color_wheel/models/bezier_curve.h"
#include "features/color_picker/color_wheel/views/bezier_curves_component.h"
#include "features/color_picker/color_wheel/views/color_wheel_qml.h"
#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_cache.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_item.h"
#include "features/color_picker/shared/teardrop_shape.h"
#include "features/color_picker/shared/teardrop_shape_item.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QPainter>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quorvel;

namespace {

// One full turn in radians, used to wrap Oklab hue angles from atan2 into [0, 2π) and to turn rim
// indices into angles.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Saves the PNG under wheel_pictures relative to the working directory; mkpath runs first so the
// save can succeed on a first run, and the result of save is ignored, so a failed write never
// fails a test.
void keep(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral("wheel_pictures"));
    image.save(QStringLiteral("wheel_pictures/") + name + QStringLiteral(".png"));
}

// A picture painted at twice the size, as on a high-density screen.
template <typename Paint>
QImage picture(QSize logical, Paint&& paint, QColor background = QColor(0x20, 0x23, 0x2A))
{
    // Twice the logical size with the painter scaled by 2, so shape code works in logical units
    // while tests read device pixels: logical (x, y) is pixel (2x, 2y), e.g. the head centre (30,
    // 32.68) is read near pixel (60, 65).
    QImage image(logical * 2, QImage::Format_ARGB32_Premultiplied);
    // The default background 0x20232A is filled first because later checks compare untouched
    // pixels and the shadow against exactly this colour.
    image.fill(background);
    QPainter painter(&image);
    painter.scale(2, 2);
    paint(painter);
    return image;
}

// Largest absolute difference over red, green and blue, ignoring alpha: (200, 40, 40) against
// (203, 42, 41) gives max(3, 2, 1) = 3.
int channelGap(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QImage iconImage()
{
    // Transparent everywhere but an opaque 16 × 32 bar covering x 16–31 and y 8–39, which includes
    // the icon's centre pixel (24, 24).
    QImage icon(48, 48, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.fillRect(QRect(16, 8, 16, 32), QColor(200, 30, 30)); // any colour: only its shape shows
    return icon;
}

// QRect::bottom() and right() are inclusive, so both loops use <=; a 32 × 32 area scans exactly
// 1024 pixels.
int countNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 40)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += channelGap(image.pixelColor(x, y), color) <= tolerance ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(MarkerShapes, TeardropGeometry)
{
    // A tip at (20, 57.32) puts the head centre 37.32 above it; the bounds 0..40 across and 0 at
    // the top show a head radius of 20.
    const TeardropShape shape(QPointF(20.0, 57.32), Qt::red);
    EXPECT_EQ(shape.headCenter(), QPointF(20.0, 20.0));
    const QPainterPath path = shape.createPath();
    // The path starts on the head circle 30° below the horizontal on the left: 20 − 20·cos 30° ≈
    // 20 − 17.3205 across and 20 + 20·sin 30° = 30 down.
    EXPECT_NEAR(path.elementAt(0).x, 20.0 - 17.3205, 1e-4);
    EXPECT_NEAR(path.elementAt(0).y, 30.0, 1e-9);
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.top(), 0.0, 1e-3) << "the arc passes over the top of the head";
    EXPECT_NEAR(bounds.left(), 0.0, 1e-3);
    EXPECT_NEAR(bounds.right(), 40.0, 1e-3);
    EXPECT_NEAR(bounds.bottom(), 57.32, 1e-9) << "down to the tip";
    // (20, 55) lies just above the tip on the axis, inside; (5, 50) lies beside the narrowing
    // body, outside.
    EXPECT_TRUE(path.contains(QPointF(20.0, 55.0)));
    EXPECT_FALSE(path.contains(QPointF(5.0, 50.0)));
}

TEST(MarkerShapes, ContentColourTurnsBlackAboveHalfLuminance)
{
    // The switch is strictly above 0.5: exactly 0.5 still gives white, 0.5000001 gives black.
    EXPECT_EQ(markerContentColorForLuminance(0.5), QColor(Qt::white));
    EXPECT_EQ(markerContentColorForLuminance(0.5000001), QColor(Qt::black));
    EXPECT_EQ(markerContentColor(QColor(0xFF, 0xF0, 0x80)), QColor(Qt::black));
    EXPECT_EQ(markerContentColor(QColor(0x30, 0x20, 0xA0)), QColor(Qt::white));
    EXPECT_NEAR(relativeLuminance(Qt::white), 1.0, 1e-12);
    // 0.2140 is what 0.5 gives through the sRGB linearising curve, so luminance is taken from
    // linear channel values rather than raw ones.
    EXPECT_NEAR(relativeLuminance(QColor::fromRgbF(0.5, 0.5, 0.5)), 0.2140, 1e-3);
}

TEST(MarkerShapes, TeardropsDrawTheirFillOutlineAndContent)
{
    const QColor pale(0xFF, 0xF3, 0xB0);
    const QColor dark(0x3A, 0x1E, 0x9C);
    // Each call paints a 60 × 80 logical teardrop with its tip at (30, 70); an empty QImage means
    // no icon, and the third argument is false in every call here.
    auto teardrop = [](const QColor& fill, std::optional<QString> label, QImage icon) {
        return picture(QSize(60, 80), [&](QPainter& p) {
            TeardropShape(QPointF(30.0, 70.0), fill, false, label, icon).draw(p);
        });
    };
    const QImage paleIcon = teardrop(pale, std::nullopt, iconImage());
    const QImage darkLabel = teardrop(dark, QStringLiteral("3"), {});
    const QImage darkPlain = teardrop(dark, std::nullopt, {});
    const QImage darkIcon = teardrop(dark, std::nullopt, iconImage());
    const QImage darkBoth = teardrop(dark, QStringLiteral("3"), iconImage());
    keep(paleIcon, QStringLiteral("teardrop_pale_icon"));
    keep(darkLabel, QStringLiteral("teardrop_dark_label"));
    keep(darkIcon, QStringLiteral("teardrop_dark_icon"));

    // Head centre (30, 32.68) at twice the size.
    const QRect head(60 - 16, 65 - 16, 32, 32);
    // Pixel (60, 35) is logical (30, 17.5), about 15 above the head centre and well inside the 20
    // radius, clear of outline and content.
    EXPECT_EQ(darkPlain.pixelColor(60, 65 - 30), dark) << "the body in its fill";
    // The plain marker has no white within 16 logical units of the head centre, so white found in
    // the labelled picture comes from the label alone.
    EXPECT_EQ(countNear(darkPlain, head, Qt::white), 0);
    EXPECT_GT(countNear(darkLabel, head, Qt::white), 20) << "a white label on a dark fill";
    EXPECT_GT(countNear(paleIcon, head, Qt::black), 100) << "a black icon on a pale fill";
    // Whole-image equality: adding a label to a marker that already has an icon changes no pixel.
    EXPECT_EQ(darkBoth, darkIcon) << "the icon wins over the label";
    // The outline: white just inside the head's edge, above the centre.
    EXPECT_GT(darkPlain.pixelColor(60, 65 - 40).lightness(), 180);
    // The shadow falls below: darker than the background under the tip.
    EXPECT_LT(darkPlain.pixelColor(60, 146).lightness(), QColor(0x20, 0x23, 0x2A).lightness());
}

TEST(MarkerShapes, CircleAndSplitMarkers)
{
    const QColor fill(0x10, 0xC0, 0x60);
    // Both pictures are centred in their own logical squares: the circle at (12, 12) in 24 × 24,
    // the split member at (18, 18) in 36 × 36.
    const QImage circle = picture(QSize(24, 24), [&](QPainter& p) { TeardropCircleShape(fill).draw(p); });
    const QImage split = picture(QSize(36, 36), [&](QPainter& p) { drawSplitMemberCircle(p, fill, iconImage()); });
    keep(circle, QStringLiteral("circle"));
    keep(split, QStringLiteral("split_member"));
    // Pixel (14, 24) is logical (7, 12), 5 left of the circle's centre, inside the fill; pixel
    // (24, 1) is logical (12, 0.5), 11.5 above the centre, on the outline.
    EXPECT_EQ(circle.pixelColor(14, 24), fill);
    EXPECT_GT(circle.pixelColor(24, 1).lightness(), 200) << "white outline at radius 11.25";
    EXPECT_GT(split.pixelColor(36, 1).lightness(), 200) << "the ring's outer half";
    EXPECT_EQ(split.pixelColor(12, 36), fill);
    // The centre pixel (36, 36) lands on the icon's opaque bar, whose centre is covered, so it
    // shows the icon tinted in the content colour.
    EXPECT_EQ(split.pixelColor(36, 36), markerContentColor(fill)) << "the icon in the content colour";
    EXPECT_EQ(markerContentColor(fill), QColor(Qt::white));
}

TEST(HueWheelPicture, RimShowsTheTableClockwiseAndTheCentreIsWhite)
{
    // A 380 logical picture is 760 pixels, so the disc's centre is pixel (380, 380) and its radius
    // 380 pixels.
    const double size = 380.0;
    const QImage wheel = picture(QSize(380, 380), [&](QPainter& p) {
        HueVectorColorWheel::paintWheel(p, size, HueVectorColorWheel::standardRimColors());
    });
    keep(wheel, QStringLiteral("standard_wheel"));
    const QList<QColor>& table = HueVectorColorWheel::standardRimColors();
    ASSERT_EQ(table.size(), 20);
    const double r = size; // twice the size: radius 190 logical is 380 pixels
    // 19 stops are spread over the full turn and only entries 0–18 of the 20-entry table are
    // checked; entry 19 is not sampled.
    for (int k = 0; k < 19; ++k) {
        SCOPED_TRACE(k);
        // With y pointing down, a positive angle turns clockwise on screen, and the extra 0.004
        // rad moves the sample just past each stop's start.
        const double angle = kTwoPi * k / 19.0 + 0.004; // just clockwise of the stop
        // The 0.995 factor samples about 1.9 pixels inside the rim, away from its antialiased
        // edge.
        const QPoint at(int(std::lround(r + 0.995 * r * std::cos(angle))),
                        int(std::lround(r + 0.995 * r * std::sin(angle))));
        EXPECT_LE(channelGap(wheel.pixelColor(at), table[k]), 14) << wheel.pixelColor(at).name().toStdString();
    }
    EXPECT_EQ(wheel.pixelColor(380, 380), QColor(Qt::white));
    // Pixel (2, 2) lies far outside the 380-pixel radius, so it must keep the fill colour from
    // picture().
    EXPECT_EQ(wheel.pixelColor(2, 2), QColor(0x20, 0x23, 0x2A)) << "nothing outside the disc";
}

TEST(HueWheelPicture, SpecialRimSamplingFromAnchorColours)
{
    // Every stop shares the point (0.5, 0), so only the colours feed the sampling.
    auto stop = [](QColor c) { return HuePaletteStop(QPointF(0.5, 0.0), c); };
    auto hueAngle = [](const QColor& c) {
        const OklabColor lab = OklabColor::fromColor(c);
        const double h = std::atan2(lab.b(), lab.a());
        return h < 0 ? h + kTwoPi : h;
    };
    // The rim holds 97 samples for 96 steps over the turn; index round(angle/2π·96) can reach 96
    // for angles near 2π, which is still in range.
    auto sampleAt = [](const QList<QColor>& rim, double angle) { return rim[qsizetype(std::lround(angle / kTwoPi * 96.0))]; };

    // Nearly equal stops sample as one colour.
    const QColor base(200, 40, 40);
    const QList<QColor> nearlyOne = HueVectorColorWheel::sampleSpecialRimColors(
        {stop(base), stop(QColor(203, 42, 41))});
    // Two stops at most 3 apart per channel give a 97-entry rim whose every sample stays within 3
    // of the first colour.
    ASSERT_EQ(nearlyOne.size(), 97);
    for (const QColor& c : nearlyOne)
        EXPECT_LE(channelGap(c, base), 3);

    // Hues whose largest gap stays within 1.3π sit at their own angles ...
    const QColor red(230, 30, 30), green(40, 200, 50), blue(40, 90, 240), orange(240, 150, 20);
    const QList<QColor> own = HueVectorColorWheel::sampleSpecialRimColors({stop(red), stop(green), stop(blue)});
    for (const QColor& c : {red, green, blue})
        EXPECT_LE(channelGap(sampleAt(own, hueAngle(c)), c), 12) << c.name().toStdString();
    // ... but are spread evenly from the smallest hue when a gap exceeds it.
    const QColor pink(240, 60, 140), red2(235, 40, 60);
    // Red2 and pink have close hues, so the way round the wheel between them exceeds 1.3π and they
    // are spread; with two stops, the second sits π after the smaller hue, wrapped by fmod.
    const QList<QColor> spread = HueVectorColorWheel::sampleSpecialRimColors({stop(red2), stop(pink)});
    const double first = std::min(hueAngle(red2), hueAngle(pink));
    const QColor firstColor = hueAngle(red2) < hueAngle(pink) ? red2 : pink;
    const QColor secondColor = firstColor == red2 ? pink : red2;
    EXPECT_LE(channelGap(sampleAt(spread, first), firstColor), 12);
    EXPECT_LE(channelGap(sampleAt(spread, std::fmod(first + std::numbers::pi, kTwoPi)), secondColor), 12);

    // With a grey among them, stops sit in order at 2π·i/n.
    const QColor grey(128, 128, 128);
    // With three stops, 2π·i/3 maps to rim index 96·i/3 = 32·i: grey at 0, red at 32, orange at
    // 64.
    const QList<QColor> ordered = HueVectorColorWheel::sampleSpecialRimColors({stop(grey), stop(red), stop(orange)});
    EXPECT_EQ(ordered[0], grey);
    EXPECT_LE(channelGap(ordered[32], red), 2);
    EXPECT_LE(channelGap(ordered[64], orange), 2);

    // An empty stop list still yields 97 entries, all transparent, rather than an empty list.
    EXPECT_EQ(HueVectorColorWheel::sampleSpecialRimColors({}), QList<QColor>(97, QColor(Qt::transparent)));
}

TEST(HueWheelPicture, DegenerateRimsAndTheFallbackFromANativeOne)
{
    struct Case {
        const char* name;
        QList<QColor> colors;
        bool degenerate;
    };
    // The degenerate cases cover one colour, near-identical reds, one vivid colour among greys,
    // and two vivid hues 15° apart.
    const Case cases[] = {
        {"one colour", {Qt::red}, true},
        {"all within 0.05", {QColor(200, 0, 0), QColor(203, 2, 0), QColor(201, 1, 2)}, true},
        {"one vivid colour among greys", {Qt::red, QColor(40, 40, 40), Qt::white}, true},
        {"vivid hues within 20 degrees", {QColor::fromHsv(10, 255, 255), QColor::fromHsv(25, 255, 255)}, true},
        {"two distinct hues", {Qt::red, Qt::blue}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HueVectorColorWheel::isDegenerateSingleHue(c.colors), c.degenerate) << c.name;

    // A session whose own rim is all one hue: the wheel samples its anchors.
    const QString token = QStringLiteral("special-session:v1:test-single-hue");
    // Registers a session on the shared mapper with two nearly equal reds, so its own rim is
    // expected to be all one hue; the call reports success as a bool.
    ASSERT_TRUE(HueCppPickerMapper::instance().registerSpecialSession(
        token, {{QPointF(0.5, 0.0), QColor(220, 20, 20)}, {QPointF(-0.5, 0.0), QColor(222, 22, 20)}}));
    const QList<QColor> native = HueVectorColorWheel::resolveCppRimColors(true, token);
    ASSERT_EQ(native.size(), 97);
    ASSERT_TRUE(HueVectorColorWheel::isDegenerateSingleHue(native));
    const QList<HuePaletteStop> anchors{{QPointF(0.5, 0.0), Qt::red}, {QPointF(-0.5, 0.0), Qt::blue}};
    // With the special flag set and the session's rim degenerate, the sweep comes from the anchors
    // passed in (red and blue), not from the session.
    EXPECT_EQ(HueVectorColorWheel::sweepColors(true, anchors, token),
              HueVectorColorWheel::sampleSpecialRimColors(anchors));
    // Without the special flag the token is not used and the standard 20-colour table comes back.
    EXPECT_EQ(HueVectorColorWheel::sweepColors(false, anchors, token), HueVectorColorWheel::standardRimColors());
    EXPECT_TRUE(HueVectorColorWheel::resolveCppRimColors(true, QStringLiteral("special-session:v1:unknown")).isEmpty());
}

TEST(HueWheelPicture, HaloAroundTheWheel)
{
    const QImage halo = HueWheelGlow::paint(100.0, HueVectorColorWheel::standardRimColors());
    // For radius 100 the width is ceil(2 · (100 + 115 + 112.5)) = ceil(655) = 655 pixels.
    ASSERT_EQ(halo.width(), int(std::ceil(2.0 * (100.0 + 115.0 + 112.5))));
    QImage shown(halo.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(QColor(0x20, 0x23, 0x2A));
    QPainter(&shown).drawImage(0, 0, halo);
    keep(shown, QStringLiteral("standard_halo"));
    // Integer division gives c = 327, the pixel column and row nearest the halo's centre.
    const int c = halo.width() / 2;
    // Brightest just outside the rim, fading outwards, in the rim's hue there.
    const QColor nearRim = halo.pixelColor(c + 110, c);
    EXPECT_GT(nearRim.alpha(), 20);
    EXPECT_LT(halo.pixelColor(c + 300, c).alpha(), nearRim.alpha());
    EXPECT_EQ(halo.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(nearRim.red() + nearRim.green(), 4 * nearRim.blue()) << "yellow-green at 3 o'clock";
    // A zero radius gives a null image rather than an empty transparent one.
    EXPECT_TRUE(HueWheelGlow::paint(0.0, HueVectorColorWheel::standardRimColors()).isNull());
}

TEST(StaticPickerRasterCache, KeysCapturesAndEviction)
{
    // The key is "wheel:", the size with one decimal, the special flag and each anchor as x and y
    // with four decimals then r, g, b; with no anchors it ends in a colon.
    EXPECT_EQ(HueVectorColorWheel::cacheKey(300.0, false, {}, std::nullopt), QStringLiteral("wheel:300.0:false:"));
    EXPECT_EQ(HueVectorColorWheel::cacheKey(310.5, true, {{QPointF(0.25, -0.5), QColor(255, 128, 0)}}, std::nullopt),
              QStringLiteral("wheel:310.5:true:0.2500,-0.5000,255,128,0"));
    // The glow key uses 1.15 × 188 = 216.2 formatted through keyNumber, so its text follows the
    // wheel key's number format.
    EXPECT_EQ(HueWheelGlow::cacheKey(188.0, true, {}, QStringLiteral("special-session:v1:x")),
              QStringLiteral("glow:188.0:") + HueVectorColorWheel::keyNumber(1.15 * 188.0)
                  + QStringLiteral(":75.0:0.18:true:special-session:v1:x"));

    // A local cache, separate from the shared instance() used by the item tests below.
    StaticPickerRasterCache cache;
    const StaticPickerRasterCache::Entry picture{QImage(4, 4, QImage::Format_ARGB32), QSizeF(2, 2)};
    // Two wheels with one key: one capture, the second waits for it.
    int rebuilt = 0;
    // The first caller of a key gets true and must capture; a second caller of that key while it
    // is in flight gets false and leaves a callback, which finishCapture runs once.
    EXPECT_TRUE(cache.beginCapture(QStringLiteral("a")));
    EXPECT_FALSE(cache.beginCapture(QStringLiteral("a"), [&] { ++rebuilt; }));
    cache.finishCapture(QStringLiteral("a"), picture);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(cache.hasCached(QStringLiteral("a")));
    // Once the key is cached, beginCapture returns false because nothing is left to capture.
    EXPECT_FALSE(cache.beginCapture(QStringLiteral("a")));

    // A failed capture is logged and frees the key for another try.
    test::LogCapture log;
    EXPECT_TRUE(cache.beginCapture(QStringLiteral("b")));
    // A nullopt picture with a reason logs under the cache's tag and clears the in-flight mark, so
    // the key can be captured again.
    cache.finishCapture(QStringLiteral("b"), std::nullopt, QStringLiteral("zero size"));
    EXPECT_TRUE(log.contains(QStringLiteral("[StaticPickerRasterCache] toImage failed for b: zero size")));
    EXPECT_FALSE(cache.isInFlight(QStringLiteral("b")));

    // The 13th key drops the least recently shown picture.
    for (int i = 1; i < 12; ++i)
        cache.store(QString::number(i), picture);
    EXPECT_TRUE(cache.show(QStringLiteral("a")));
    cache.store(QStringLiteral("13th"), picture);
    EXPECT_EQ(cache.size(), 12);
    EXPECT_FALSE(cache.hasCached(QStringLiteral("1")));
    EXPECT_TRUE(cache.hasCached(QStringLiteral("a")));

    // 376 × 2 = 752 pixels keeps the ratio 2; 1033 × 2 is too large, so 1024/1033 brings it to
    // 1024 pixels; for 4000 × 100, 1024/4000 would be 0.256 but the result is held at 0.5.
    EXPECT_DOUBLE_EQ(StaticPickerRasterCache::captureRatio(QSizeF(376, 376), 2.0), 2.0);
    EXPECT_DOUBLE_EQ(StaticPickerRasterCache::captureRatio(QSizeF(1033, 1033), 2.0), 1024.0 / 1033.0);
    EXPECT_DOUBLE_EQ(StaticPickerRasterCache::captureRatio(QSizeF(4000, 100), 1.0), 0.5);
}

TEST(BezierCurve, EqualityFollowsThePointOrder)
{
    // The two curves differ only in the order of their inner points; equal lists must hash
    // equally.
    const BezierCurve a{{0, 0}, {1, 0}, {{0.1, 0.1}, {0.2, 0.2}}};
    const BezierCurve b{{0, 0}, {1, 0}, {{0.2, 0.2}, {0.1, 0.1}}};
    EXPECT_EQ(a, (BezierCurve{{0, 0}, {1, 0}, {{0.1, 0.1}, {0.2, 0.2}}}));
    EXPECT_EQ(qHash(a), qHash(BezierCurve{{0, 0}, {1, 0}, {{0.1, 0.1}, {0.2, 0.2}}}));
    EXPECT_NE(a, b);
}

TEST(BezierCurve, DrawnThroughItsPointsElseItsEndsNeverThroughOnePoint)
{
    const BezierCurve onePoint{{-0.5, 0}, {0.5, 0}, {{0.1, 0.1}}};
    const BezierCurve ends{{-0.5, 0}, {0.5, 0}, {}};
    // A single inner point gives an empty polyline, so nothing is drawn; no inner points gives the
    // straight segment between the ends.
    EXPECT_TRUE(BezierCurvesComponent::polyline(onePoint).isEmpty());
    EXPECT_EQ(BezierCurvesComponent::polyline(ends), (QList<QPointF>{{-0.5, 0}, {0.5, 0}}));

    // Maps [−1, 1] to [0, 100] logical; the end segment runs from (25, 50) to (75, 50), through
    // pixel (100, 100).
    const auto toWidget = [](QPointF p) { return QPointF(p.x() * 50 + 50, p.y() * 50 + 50); };
    auto drawn = [&](const BezierCurve& curve) {
        return picture(QSize(100, 100), [&](QPainter& p) { BezierCurvesComponent::drawCurves(p, {curve}, toWidget); },
                       Qt::white);
    };
    const QImage blank = picture(QSize(100, 100), [](QPainter&) {}, Qt::white);
    EXPECT_EQ(drawn(onePoint), blank);
    EXPECT_LT(drawn(ends).pixelColor(100, 100).lightness(), 255) << "a faint black line";
}

namespace {

// setParentItem sets only the visual parent, so the returned pointer owns the wheel; the tests
// declare it after the window so it is destroyed first.
std::unique_ptr<HueVectorColorWheel> wheelIn(QQuickWindow& window, double size)
{
    auto wheel = std::make_unique<HueVectorColorWheel>();
    wheel->setSize(size);
    wheel->setWidth(size);
    wheel->setHeight(size);
    wheel->setParentItem(window.contentItem());
    return wheel;
}

// Paints the item as the scene graph would.
void paintItem(QQuickPaintedItem& item)
{
    // The 64 × 64 target is never filled or read; painting only drives paint() so the static
    // vector paint count can be checked.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    item.paint(&painter);
}

} // namespace

TEST(StaticPickerRasterItem, OneCapturePerKeyAndNoVectorsOnceCached)
{
    QQuickWindow window;
    // Size 201 is used by no other test in this file, so its key is not already in the shared
    // cache when this test starts.
    auto first = wheelIn(window, 201.0);
    auto second = wheelIn(window, 201.0);
    const int before = StaticPickerRasterItem::vectorPaintCount();
    // afterAnimating is the end of a frame for the raster items; both wheels share one key, so one
    // capture serves both.
    Q_EMIT window.afterAnimating(); // the frame ends
    EXPECT_EQ(StaticPickerRasterItem::vectorPaintCount(), before + 1) << "one capture for two wheels";
    ASSERT_TRUE(StaticPickerRasterCache::instance().hasCached(QStringLiteral("wheel:201.0:false:")));
    paintItem(*first);
    paintItem(*second);

    // A wheel opened again with a cached key paints no vector at all.
    auto reopened = wheelIn(window, 201.0);
    Q_EMIT window.afterAnimating();
    paintItem(*reopened);
    // The reopened wheel finds its key cached and blits it, leaving the vector count unchanged.
    EXPECT_EQ(StaticPickerRasterItem::vectorPaintCount(), before + 1);
}

TEST(StaticPickerRasterItem, AZeroSizeStopsRetryingAfterEightFrames)
{
    QQuickWindow window;
    auto wheel = std::make_unique<HueVectorColorWheel>();
    wheel->setSize(202.0);
    wheel->setWidth(0.0); // laid out later: no width or height yet
    wheel->setHeight(0.0);
    wheel->setParentItem(window.contentItem());
    // Twelve frames, more than the limit, show the count stops at kMaxCaptureAttempts instead of
    // growing with each frame.
    for (int frame = 0; frame < 12; ++frame)
        Q_EMIT window.afterAnimating();
    EXPECT_EQ(wheel->captureAttempts(), StaticPickerRasterCache::kMaxCaptureAttempts);
    EXPECT_FALSE(StaticPickerRasterCache::instance().hasCached(wheel->cacheKey()));

    // Laid out at last, it captures on the next frame.
    wheel->setWidth(202.0);
    wheel->setHeight(202.0);
    // A non-zero size lets the next frame capture again even after the attempts ran out.
    Q_EMIT window.afterAnimating();
    EXPECT_TRUE(StaticPickerRasterCache::instance().hasCached(wheel->cacheKey()));
}

TEST(TeardropShapeItem, RepaintsOnAppearanceNeverOnMoves)
{
    TeardropShapeItem item;
    QSignalSpy appearance(&item, &TeardropShapeItem::appearanceChanged);
    // Colour, selection and label each emit once; x and y moves emit nothing, and setting the same
    // colour again emits nothing, giving 3.
    item.setColor(QColor(0x3A, 0x1E, 0x9C));
    item.setSelected(true);
    item.setLabel(QStringLiteral("2"));
    item.setX(50);
    item.setY(80);
    item.setColor(QColor(0x3A, 0x1E, 0x9C));
    EXPECT_EQ(appearance.count(), 3);
    // The implicit size matches the 40 × 57.32 teardrop bounds from TeardropGeometry.
    EXPECT_EQ(item.implicitWidth(), 40.0);
    EXPECT_EQ(item.implicitHeight(), 57.32);
}

TEST(ColorWheelQml, TheWheelAndMarkersEmbeddedInAPage)
{
    registerColorWheelQmlTypes();
    QQuickView view;
    view.setColor(QColor(0x20, 0x23, 0x2A));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // The QML comes from an inline data URL; registerColorWheelQmlTypes must run first so the
    // module's imports resolve.
    view.setSource(QUrl(QStringLiteral("data:text/plain,") + QStringLiteral(R"(
import QtQuick
import Quorvel.ColorWheel
Item {
    width: 360; height: 360
    HueVectorColorWheel { x: 25; y: 25; size: 310; width: 310; height: 310 }
    TeardropShape { x: 160; y: 60; color: "#3A1E9C"; label: "3"; selected: true }
    TeardropShape { x: 90; y: 150; color: "#FFF3B0" }
})")));
    // value(0) gives an empty error when the list is empty, so the failure message works either
    // way.
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.resize(360, 360);
    view.show();
    const QImage shot = view.grabWindow();
    keep(shot, QStringLiteral("qml_wheel_and_markers"));
    // The wheel's centre is 25 + 310/2 = 180, the centre of the 360 window, and it must be pure
    // white.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).lightness(), 255) << "the wheel's white centre";
    // The marker at (160, 60) is 40 wide, so its head centre is (180, 80); pixel (180, 85) lies 5
    // below it, inside the head.
    EXPECT_EQ(shot.pixelColor(180, 65 + 20), QColor(0x3A, 0x1E, 0x9C).toRgb()) << "a marker's head above the wheel";
}
