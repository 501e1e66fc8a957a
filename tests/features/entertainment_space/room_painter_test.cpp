// The room painter drawn on images, read at sample pixels: shadows, stems,
// markers, the selected strip's colours and its cable end.
#include "features/entertainment_space/models/isometric_projection.h"
#include "features/entertainment_space/models/spatial_calibration_calculator.h"
#include "features/entertainment_space/views/isometric_room_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace quorvel;

namespace room_painter_test {

// One canvas is used for every paint and every projection, so projected points land on the painted
// pixels.
const QSizeF kCanvas(1200, 874);

IsometricLightNode node(const QString& id, LightDeviceKind kind, Vector3D position,
                        LayoutMountingPose pose = LayoutMountingPose::planar)
{
    IsometricLightNode::Fields f;
    // Each test light has three segments, and its name equals its id.
    f.device = {id, id, 3, 0};
    f.kind = kind;
    f.position = position;
    f.mountingPose = pose;
    return IsometricLightNode(f);
}

// Repaired as the controller repairs a light it places: default channels and
// the segment they span.
IsometricLightNode placed(const IsometricLightNode& n)
{
    // Two copies are needed because segmentEndpoints is derived from the channels: the second copy
    // reads the defaults at ±0.4 set by the first and stores ±0.6.
    const IsometricLightNode withChannels = n.copyWith({.channelLocations = n.generateDefaultChannels()});
    return withChannels.copyWith({.serviceGeometry = withChannels.segmentEndpoints()});
}

// A strip lying along x from -0.6 to 0.6 at height 0, its three channels in
// the middle of their cells, the cable at either end.
IsometricLightNode stripAlongX(bool cableNear)
{
    IsometricLightNode::Fields f;
    f.device = {QStringLiteral("strip"), QStringLiteral("Strip"), 3, 0};
    f.kind = LightDeviceKind::lightstrip;
    f.serviceGeometry = LightSegment{{-0.6, 0, 0}, {0.6, 0, 0}};
    f.isCableNear = cableNear;
    // The node is built once so generateDefaultChannels sees the stored segment and puts the three
    // channels in its cells of 0.4, at −0.4, 0 and 0.4.
    IsometricLightNode n(f);
    f.channelLocations = n.generateDefaultChannels();
    return IsometricLightNode(f);
}

struct Painted {
    QImage image;
    // Flooring maps a continuous point to the pixel that contains it.
    QColor at(QPointF p) const { return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y()))); }
    // The strongest pixel of a short horizontal run around p.
    QColor strongestNear(QPointF p, int reach = 4) const
    {
        // Starting fully transparent means any visible pixel wins; the strict > keeps the first on
        // ties. A thin stem may miss the exact projected pixel, hence the search.
        QColor best(0, 0, 0, 0);
        for (int dx = -reach; dx <= reach; ++dx) {
            const QColor c = at(p + QPointF(dx, 0));
            if (c.alpha() > best.alpha())
                best = c;
        }
        return best;
    }
    // The middle of the run of pixels in row y that pass `test`.
    double runCentre(int y, const std::function<bool(const QColor&)>& test) const
    {
        double sum = 0;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (test(image.pixelColor(x, y))) {
                // Pixel centres are at x + 0.5. The −1 for an empty run lets tests assert that a
                // colour is absent.
                sum += x + 0.5;
                ++count;
            }
        }
        return count ? sum / count : -1;
    }
};

Painted paint(std::vector<IsometricLightNode> nodes, const QString& selected = {}, bool heightMode = false,
              double shake = 0)
{
    IsometricRoomPainter painter;
    painter.setNodes(std::move(nodes));
    painter.setSelectedNodeId(selected);
    painter.setHeightMode(heightMode);
    painter.setShakeOffset(shake);
    // The fill matters because a fresh QImage's pixels are not initialized, and the empty-room
    // test expects alpha 0 everywhere.
    Painted out{QImage(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied)};
    out.image.fill(Qt::transparent);
    QPainter p(&out.image);
    painter.paintRoom(p, kCanvas);
    return out;
}

QPointF at(const Vector3D& v)
{
    // Uses the painter's own projection with the shared canvas, so expected points match drawn
    // ones.
    return IsometricRoomPainter::project3DTo2D(v, kCanvas);
}

bool isWhite(const QColor& c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}
bool isIdleRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 90 && c.blue() < 130 && c.blue() > 40;
}
bool isAccentBlue(const QColor& c)
{
    return c.alpha() == 255 && c.red() < 30 && std::abs(c.green() - 0x7A) < 20 && c.blue() > 230;
}
// Compares only red, green and blue; alpha is checked separately where it matters.
void expectColor(const QColor& seen, QRgb expected, int tolerance, const char* what)
{
    const QColor e = QColor::fromRgba(expected);
    EXPECT_NEAR(seen.red(), e.red(), tolerance) << what;
    EXPECT_NEAR(seen.green(), e.green(), tolerance) << what;
    EXPECT_NEAR(seen.blue(), e.blue(), tolerance) << what;
}

}  // namespace room_painter_test

using namespace room_painter_test;

TEST(IsometricRoomPainter, AnEmptyRoomDrawsNothing)
{
    const Painted p = paint({});
    // Every seventh pixel in both directions keeps the scan short; ASSERT stops at the first
    // painted one.
    for (int y = 0; y < p.image.height(); y += 7)
        for (int x = 0; x < p.image.width(); x += 7)
            ASSERT_EQ(p.image.pixelColor(x, y).alpha(), 0) << x << "," << y;
}

// A TV strip's marker stays at its anchor, so its shadow, which follows the
// stored position, can be read alone.
TEST(IsometricRoomPainter, ShadowsGrowWithHeightAndFadeAndTheSelectedOneIsLargerAndBlue)
{
    // inside and outside bracket the shadow's radius in pixels. The idle radius is between 10 and
    // 14 on the floor and between 14 and 18 at the ceiling. The selected radius is between 24 and
    // 28 on the floor and between 31 and 35 at the ceiling. At the ceiling the alpha is 0.7 of the
    // floor value.
    const struct {
        const char* what;
        bool selected;
        double z;
        double alpha;
        double inside, outside;  // horizontal offsets from the centre
    } cases[] = {
        {"idle on the floor", false, -1, 0.35, 10, 14},
        {"idle at the ceiling", false, 1, 0.35 * 0.7, 14, 18},
        {"selected on the floor", true, -1, 0.85, 24, 28},
        {"selected at the ceiling", true, 1, 0.85 * 0.7, 31, 35},
    };
    for (const auto& c : cases) {
        // x and y at −0.6 keep the shadow clear of the marker at the TV anchor.
        const Vector3D stored{-0.6, -0.6, c.z};
        const Painted p = paint({node("tv", LightDeviceKind::tvLightstrip, stored)}, c.selected ? "tv" : "");
        // The shadow is centred where the stored x and y meet the floor at z = −1, whatever the
        // stored height.
        const QPointF centre = at({stored.x, stored.y, -1});
        const QColor middle = p.at(centre);
        EXPECT_NEAR(middle.alphaF(), c.alpha, 0.03) << c.what;
        if (c.selected)
            EXPECT_GT(middle.blue(), middle.red() + 100) << c.what;
        else
            EXPECT_GT(middle.red(), middle.blue() + 100) << c.what;
        EXPECT_GT(p.at(centre + QPointF(c.inside, 0)).alpha(), 0) << c.what;
        EXPECT_EQ(p.at(centre + QPointF(c.outside, 0)).alpha(), 0) << c.what;
        EXPECT_EQ(p.at(centre - QPointF(c.outside, 0)).alpha(), 0) << c.what;
        // Nothing where a raised stored point itself projects.
        if (c.z > -1)
            EXPECT_EQ(p.at(at(stored)).alpha(), 0) << c.what;
    }
}

TEST(IsometricRoomPainter, ATvStripSitsAtItsAnchorAndOnlyTheSelectedOneShakes)
{
    const IsometricLightNode tv = node("tv", LightDeviceKind::tvLightstrip, {-0.5, -0.5, 0});
    const QPointF anchor = at(IsometricLightNode::kTvStripAnchor);
    // Selected markers are read 10 pixels below the anchor and idle ones 6 below. The run's centre
    // moves by the shake only when selected, in either direction.
    const int row = int(anchor.y() + 10);
    const struct {
        const char* what;
        QString selected;
        double shake;
        double centre;
        std::function<bool(const QColor&)> fill;
    } cases[] = {
        {"idle", "", 0, anchor.x(), [](const QColor& c) { return c.alpha() == 255 && isIdleRed(c); }},
        {"idle, shake ignored", "", 8, anchor.x(), [](const QColor& c) { return c.alpha() == 255 && isIdleRed(c); }},
        {"selected", "tv", 0, anchor.x(), isAccentBlue},
        {"selected and shaken", "tv", 8, anchor.x() + 8, isAccentBlue},
        {"selected, shaken the other way", "tv", -5.5, anchor.x() - 5.5, isAccentBlue},
    };
    for (const auto& c : cases) {
        const Painted p = paint({tv}, c.selected, false, c.shake);
        EXPECT_NEAR(p.runCentre(c.selected.isEmpty() ? int(anchor.y() + 6) : row, c.fill), c.centre, 1.0) << c.what;
        // No stem: nothing between the anchor and the floor below it.
        EXPECT_EQ(p.at(at({0, 0.8, -0.6})).alpha(), 0) << c.what;
    }
}

// A light strip lying along x at height 0: its stem runs from the floor to
// it; on the height tab the selected one also shows the guide up to the
// ceiling, with dots at both ends.
TEST(IsometricRoomPainter, StemsFollowTheTabAndTheSelection)
{
    const IsometricLightNode strip = placed(node("s", LightDeviceKind::lightstrip, {0, 0, 0}));
    // below is on the stem between the floor and the strip at z = 0. above is on the height guide
    // between the strip and the ceiling, which is visible only for the selected strip on the
    // height tab.
    const QPointF below = at({0, 0, -0.6});
    const QPointF above = at({0, 0, 0.5});
    const struct {
        const char* what;
        bool heightMode, selected;
        std::function<bool(const QColor&)> belowLooks;
        double belowAlphaMin, belowAlphaMax, aboveAlphaMin, aboveAlphaMax;
    } cases[] = {
        {"position tab, idle", false, false, isIdleRed, 0.1, 0.32, 0, 0},
        {"position tab, selected", false, true, isWhite, 0.8, 0.96, 0, 0},
        {"height tab, idle", true, false, isIdleRed, 0.08, 0.27, 0, 0},
        {"height tab, selected", true, true, isWhite, 0.75, 0.95, 0.1, 0.21},
    };
    for (const auto& c : cases) {
        const Painted p = paint({strip}, c.selected ? "s" : "", c.heightMode);
        const QColor low = p.strongestNear(below);
        EXPECT_TRUE(c.belowLooks(low)) << c.what;
        EXPECT_GE(low.alphaF(), c.belowAlphaMin) << c.what;
        EXPECT_LE(low.alphaF(), c.belowAlphaMax) << c.what;
        const QColor high = p.strongestNear(above);
        EXPECT_GE(high.alphaF(), c.aboveAlphaMin) << c.what;
        EXPECT_LE(high.alphaF(), c.aboveAlphaMax) << c.what;
        if (c.heightMode && c.selected) {
            EXPECT_TRUE(isAccentBlue(p.at(at({0, 0, -1})))) << "floor dot";
            const QColor ceiling = p.at(at({0, 0, 1}));
            // The ceiling dot is half transparent, while the floor dot is an opaque accent.
            EXPECT_NEAR(ceiling.alphaF(), 0.5, 0.05) << "ceiling dot";
            EXPECT_GT(ceiling.blue(), 230);
        }
    }
}

TEST(IsometricRoomPainter, ASelectedStripWithoutALineOrLengthIsTheLargeDot)
{
    // Both ends of its segment in one point; and only two stored channels.
    IsometricLightNode::Fields meeting;
    meeting.device = {QStringLiteral("s"), QStringLiteral("s"), 3, 0};
    meeting.kind = LightDeviceKind::lightstrip;
    meeting.position = {0.2, -0.3, 0};
    meeting.serviceGeometry = LightSegment{{0.2, -0.3, 0}, {0.2, -0.3, 0}};
    // Two channels are too few for a channel line, so this node falls back to the dot like the
    // zero-length segment.
    IsometricLightNode::Fields twoChannels = meeting;
    twoChannels.serviceGeometry.reset();
    twoChannels.channelLocations = {{"s", "s:0", 0, {0.1, -0.3, 0}, {}}, {"s", "s:1", 1, {0.3, -0.3, 0}, {}}};
    for (const IsometricLightNode& n : {IsometricLightNode(meeting), IsometricLightNode(twoChannels)}) {
        const Painted p = paint({n}, "s");
        const QPointF anchor = at(n.position());
        EXPECT_TRUE(isWhite(p.at(anchor))) << "white core";
        EXPECT_TRUE(isAccentBlue(p.at(anchor + QPointF(6, 0)))) << "blue ring";
        const QColor glow = p.at(anchor + QPointF(20, 0));
        EXPECT_GT(glow.alpha(), 20) << "glow";
        EXPECT_LT(glow.alpha(), 200) << "glow";
        // No strip colours and no cable marker.
        EXPECT_LT(p.runCentre(int(anchor.y()), [](const QColor& c) { return c.alpha() == 255 && c.red() > 200 && c.blue() < 150; }), 0);
        EXPECT_LT(p.runCentre(int(anchor.y()), [](const QColor& c) { return c.alpha() == 255 && c.green() > 200 && c.red() < 40; }), 0);
    }
}

TEST(IsometricRoomPainter, TheSelectedStripShowsItsChannelColoursAlongItsSegment)
{
    const IsometricLightNode strip = stripAlongX(true);
    const QPointF a = at({-0.6, 0, 0});
    const QPointF b = at({0.6, 0, 0});
    const auto along = [&](double f) { return a + (b - a) * f; };
    // Position tab: the three channels give the horizontal sweep's start, middle and end colours.
    const std::vector<quint32> sweep = SpatialCalibrationCalculator::calculatePointColors(strip, 0);
    ASSERT_EQ(sweep.size(), 3u);
    using SpatialCalibrationCalculator::lerpArgb;
    const Painted position = paint({strip}, "strip", false);
    // The stops are spread evenly at 0, 0.5 and 1, not at the channels' own places. A quarter of
    // the way along is halfway from stop 0 to stop 0.5, so t = 0.5. At 0.9, t = (0.9 − 0.5) / 0.5
    // = 0.8 between the last two colours.
    expectColor(position.at(along(0.25)), lerpArgb(sweep[0], sweep[1], 0.5), 8, "a quarter");
    expectColor(position.at(along(0.5)), sweep[1], 8, "middle");
    expectColor(position.at(along(0.9)), lerpArgb(sweep[1], sweep[2], 0.8), 8, "near the end");
    EXPECT_EQ(position.at(along(0.5)).alpha(), 255);
    // The glow reaches beyond the core's 8 pixels, softly.
    const QPointF normal(-(b - a).y(), (b - a).x());
    // A point 16 pixels off the segment along its normal, twice the core's width, must be partly
    // but not fully covered.
    const QPointF side = along(0.5) + normal / std::hypot(normal.x(), normal.y()) * 16;
    EXPECT_GT(position.at(side).alpha(), 30);
    EXPECT_LT(position.at(side).alpha(), 220);

    // The height tab samples the height: one colour all along at z = 0.
    const Painted height = paint({strip}, "strip", true);
    expectColor(height.at(along(0.25)), SpatialCalibrationCalculator::sampleVerticalColor(0), 8, "height tab");
    expectColor(height.at(along(0.9)), SpatialCalibrationCalculator::sampleVerticalColor(0), 8, "height tab");
}

// Stop i of n sits at i / (n − 1). A single colour gets one stop at 0, and an empty list gets
// none.
TEST(IsometricRoomPainter, GradientStopsSpreadEvenlyAndOneColourHasOneStop)
{
    const struct {
        std::vector<quint32> colors;
        std::vector<double> positions;
    } cases[] = {
        {{0xFF112233}, {0}},
        {{0xFF112233, 0xFF445566}, {0, 1}},
        {{1, 2, 3}, {0, 0.5, 1}},
        {{1, 2, 3, 4, 5}, {0, 0.25, 0.5, 0.75, 1}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const QGradientStops stops = IsometricRoomPainter::stripStops(c.colors);
        ASSERT_EQ(std::size_t(stops.size()), c.positions.size());
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_DOUBLE_EQ(stops[qsizetype(i)].first, c.positions[i]);
            EXPECT_EQ(stops[qsizetype(i)].second.rgba(), QColor::fromRgba(c.colors[i]).rgba());
        }
    }
}

TEST(IsometricRoomPainter, TheCableMarkerSitsAtTheCableEnd)
{
    const QPointF a = at({-0.6, 0, 0});
    const QPointF b = at({0.6, 0, 0});
    for (bool near : {true, false}) {
        const Painted p = paint({stripAlongX(near)}, "strip");
        // With the cable near, the marker is at the segment's start (−0.6), otherwise at its end
        // (0.6). The ring is read 4.5 pixels above and to the right of the core.
        const QPointF cable = near ? a : b;
        const QPointF other = near ? b : a;
        expectColor(p.at(cable), IsometricRoomPainter::kCableInner, 4, "core");
        expectColor(p.at(cable + QPointF(0, -4.5)), IsometricRoomPainter::kCableOuter, 20, "ring");
        expectColor(p.at(cable + QPointF(4.5, 0)), IsometricRoomPainter::kCableOuter, 20, "ring");
        // The far end's colour must stay well away from the marker colour.
        EXPECT_GT(std::abs(p.at(other).green() - 0xE5) + std::abs(p.at(other).red() - 0x00), 60) << "no marker";
        // Not for a light that is not selected.
        const Painted idle = paint({stripAlongX(near)});
        // An unselected strip draws no cable marker at all.
        EXPECT_NE(idle.at(cable).rgb(), QColor::fromRgba(IsometricRoomPainter::kCableInner).rgb());
    }
}
