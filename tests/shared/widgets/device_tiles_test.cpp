// The three light tiles offscreen: how each looks for a light that is on,
// off, out of reach or locked by its own microphone; and the live tile over
// a simulated light on the real adapter (brightness drag, tap, switch, lock).
#include "widget_test_support.h"

#include "core/ble_replies/replies_test_support.h"
#include "shared/widgets/device_tile_model.h"
#include "support/qt_printers.h"

#include <QQmlProperty>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Saves a grab for looking at when QUORVEL_GRAB_DIR names a folder.
void keepGrab(WidgetScene& scene, const QString& name)
{
    // Without the variable nothing is written, so ordinary runs do neither the wait nor the file
    // output.
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (folder.isEmpty())
        return;
    EXPECT_TRUE(waitForRest(scene.window)); // the switch's thumb at the end of its slide
    scene.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Gives upper-case #AARRGGBB text, the form the expected colours in the tables use.
QString colorName(const QVariant& color)
{
    return color.value<QColor>().name(QColor::HexArgb).toUpper();
}

// light() builds a device for each of these states; failure labels print them as 0 to 3, in this
// order.
enum class LightState { on, off, unreachable, locked };

// Colours the light shows: a bright yellow first, so lit content turns black.
const QList<QColor> kShown{QColor(0xFFFFFF00u), QColor(0xFF0000FFu)};

class TileLooks : public ::testing::Test {
protected:
    // The source is set before any device is made, so refreshDisplayColors in light() returns
    // yellow and blue for a powered light and dark grey for one that is off. The destructor hands
    // back an empty source when the fixture goes.
    TileLooks()
    {
        widgetEngine(); // the texts of the environment's language first
        BleDevice::setDisplayColorSource([](const BleDevice& device) {
            return device.powerOnOff() ? kShown : QList<QColor>{QColor(0xFF333333u), QColor(0xFF333333u)};
        });
    }
    ~TileLooks() override { BleDevice::setDisplayColorSource({}); }

    // A mock light (connected and authorised at once) in the given state.
    std::unique_ptr<BleDevice> light(LightState state, const QString& id)
    {
        auto device = std::make_unique<BleDevice>(1, id, QStringLiteral("Desk lamp"));
        device->setBrightness(0.5);
        device->setPowerOnOff(state != LightState::off);
        // Run after the power is set, because the source reads powerOnOff.
        device->refreshDisplayColors();
        // A light out of reach is modelled as one still connecting; every other state is ready.
        setConnectionPhase(device.get(), state == LightState::unreachable ? DeviceConnectionPhase::connecting
                                                                           : DeviceConnectionPhase::ready);
        // A locked light keeps its power on and has its hardware rhythm active, so any off reading
        // must come from the tile.
        if (state == LightState::locked)
            device->setHardwareRhythmActive(true);
        return device;
    }

    ManualClock clock;
};

// Filled by read() and compared field by field with one row of the table; status is the text the
// status line shows.
struct Look {
    std::string body; // the visible body's colour, "gradient" for a gradient
    std::string name; // the name's colour
    int maskAlpha;    // -1: no mask shown
    int switchOn;     // -1: no switch
    QString status;
};

// The tile's look read from its items.
Look read(WidgetScene& scene, const QString& kind)
{
    // Each kind keeps its body in a differently named item, so the kind passed in must match the
    // tile type the scene was built with.
    Look look;
    QQuickItem* tile = scene.item(QStringLiteral("tile"));
    if (kind == QLatin1String("static")) {
        QQuickItem* fill = scene.item(QStringLiteral("tileBody"), tile);
        look.body = fill->property("colors").toList().size() >= 2 ? "gradient"
                                                                  : colorName(fill->property("baseColor")).toStdString();
    } else if (kind == QLatin1String("animated")) {
        // The animated tile holds three bodies and shows one of them. If none is visible, body
        // stays empty; if more than one were visible, the last in this order would be kept.
        for (const char* part : {"lockedBody", "gradientBody", "offBody"}) {
            QQuickItem* shown = scene.item(QString::fromLatin1(part), tile);
            if (shown->isVisible())
                look.body = std::string(part) == "gradientBody" ? "gradient"
                                                                : colorName(shown->property("color")).toStdString();
        }
    } else {
        look.body = colorName(scene.item(QStringLiteral("editCard"), tile)->property("color")).toStdString();
    }
    look.name = colorName(scene.item(QStringLiteral("tileName"), tile)->property("color")).toStdString();
    look.status = scene.item(QStringLiteral("tileStatus"), tile)->property("text").toString();
    QQuickItem* mask = scene.item(QStringLiteral("tileMask"), tile);
    // Alpha 0 to 1 becomes 0 to 255 with rounding, so an alpha of 0.15 reads as 38. A missing or
    // hidden mask gives −1.
    look.maskAlpha = mask && mask->isVisible() ? qRound(mask->property("color").value<QColor>().alphaF() * 255) : -1;
    QQuickItem* toggle = scene.item(QStringLiteral("tileSwitch"), tile);
    // No switch item, as on the editable tile, gives −1; otherwise the result is 0 or 1.
    look.switchOn = toggle ? int(toggle->property("checked").toBool()) : -1;
    return look;
}

// The expected text comes from the store's own snapshot for a bare phase, so the tests follow its
// wording in any language rather than a literal.
QString statusTextOf(DeviceConnectionPhase phase)
{
    return DeviceConnectionStore::buildSnapshot({QString(), phase, std::nullopt, QDateTime(), std::nullopt}).statusText;
}

} // namespace

TEST_F(TileLooks, EachTileShowsOnOffUnreachableAndLockedLights)
{
    const QString connected = statusTextOf(DeviceConnectionPhase::ready);
    const QString connecting = statusTextOf(DeviceConnectionPhase::connecting);
    const struct Case {
        const char* tile;
        LightState state;
        const char* body;
        const char* name;
        int maskAlpha;
        int switchOn;
        QString status;
    } cases[] = {
        // The static tile's body is dark while locked, but gradient and mask follow on/off.
        {"static", LightState::on, "gradient", "#FF000000", 38, 1, connected},
        {"static", LightState::off, "#DD000000", "#FFFFFFFF", -1, 0, connected},
        {"static", LightState::unreachable, "#DD000000", "#FFFFFFFF", -1, 0, connecting},
        {"static", LightState::locked, "gradient", "#8AFFFFFF", 38, 0, DeviceTileModel::syncEnabledText()},
        // The live tile never shows a locked light as on.
        {"animated", LightState::on, "gradient", "#FF000000", 38, 1, connected},
        {"animated", LightState::off, "#FF242830", "#FFFFFFFF", -1, 0, connected},
        {"animated", LightState::unreachable, "#FF242830", "#FFFFFFFF", -1, 0, connecting},
        {"animated", LightState::locked, "#FF232832", "#8AFFFFFF", -1, 0, DeviceTileModel::syncEnabledText()},
        {"editable", LightState::on, "#FF454952", "#FFFFFFFF", -1, -1, connected},
        {"editable", LightState::off, "#FF454952", "#FFFFFFFF", -1, -1, connected},
        {"editable", LightState::unreachable, "#FF454952", "#FFFFFFFF", -1, -1, connecting},
        {"editable", LightState::locked, "#FF454952", "#FFFFFFFF", -1, -1, connected},
    };
    // n keeps each device's id distinct across the twelve cases.
    int n = 0;
    for (const Case& c : cases) {
        const QString kind = QString::fromLatin1(c.tile);
        const QString type = kind == QLatin1String("static") ? QStringLiteral("StaticDeviceWidget")
            : kind == QLatin1String("animated")              ? QStringLiteral("AnimatedDeviceWidget")
                                                             : QStringLiteral("EditableDeviceWrapper");
        auto device = light(c.state, QStringLiteral("mock-look-%1").arg(n++));
        // Each case gets a fresh scene, so no tile carries state over from the previous case.
        WidgetScene scene(("Item {\n " + type + " { objectName: \"tile\"; x: 40; y: 60; width: 160; height: 200 }\n}")
                              .toUtf8());
        scene.item(QStringLiteral("tile"))->setProperty("device", QVariant::fromValue(device.get()));
        // Two rounds of posted events let the device's properties reach the tile's items before
        // they are read.
        deliverPostedEvents({.rounds = 2});
        const Look look = read(scene, kind);
        const std::string label = std::string(c.tile) + " tile, state " + std::to_string(int(c.state));
        EXPECT_EQ(look.body, c.body) << label;
        EXPECT_EQ(look.name, c.name) << label;
        EXPECT_EQ(look.maskAlpha, c.maskAlpha) << label;
        EXPECT_EQ(look.switchOn, c.switchOn) << label;
        EXPECT_EQ(look.status, c.status) << label;
        keepGrab(scene, QStringLiteral("tile_%1_%2").arg(kind).arg(int(c.state)));
    }
}

// The cut lies between grey BB and BC. BC and anything lighter, yellow included, take black; BB,
// pure blue and translucent black take white.
TEST_F(TileLooks, ContentTurnsBlackOnlyOverColoursLighterThanHalf)
{
    const struct {
        QRgb color;
        QRgb content;
    } cases[] = {{0xFFFFFFFF, 0xFF000000}, {0xFFFFFF00, 0xFF000000}, {0xFFBCBCBC, 0xFF000000},
                 {0xFFBBBBBB, 0xFFFFFFFF}, {0xFF0000FF, 0xFFFFFFFF}, {0xDD000000, 0xFFFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(DeviceTileModel::contrastColor(QColor::fromRgba(c.color)).rgba(), c.content) << std::hex << c.color;

    // The static tile's two-colour rule.
    EXPECT_EQ(DeviceTileModel::withTwoColors({}),
              (QList<QColor>{QColor(0xFF2196F3u), QColor(0xFF9C27B0u)}));
    // A single colour is doubled to fill both ends; an empty list, just above, gets the fixed blue
    // and purple pair.
    EXPECT_EQ(DeviceTileModel::withTwoColors({QColor(Qt::red)}), (QList<QColor>{QColor(Qt::red), QColor(Qt::red)}));
}

TEST_F(TileLooks, MaskFollowsBrightnessAndSelectionModeNeverSwitchesPower)
{
    auto device = light(LightState::on, QStringLiteral("mock-select"));
    // switchValue is fixed at false and the action only records what it is given, so the switch
    // stands for membership and not for the light's power.
    WidgetScene scene(R"(Item {
        id: root
        property var changes: []
        StaticDeviceWidget {
            objectName: "tile"; x: 40; y: 60; width: 112; height: 160
            switchValue: false
            switchChangedAction: function(value) { root.changes = root.changes.concat([value]) }
        }
    })");
    QQuickItem* tile = scene.item(QStringLiteral("tile"));
    tile->setProperty("device", QVariant::fromValue(device.get()));
    deliverPostedEvents({.rounds = 2});

    // Full brightness shows no mask, 1% gives alpha 75 and half gives 38. Each value is read from
    // the tile's model rather than from the drawn mask.
    for (const auto& [brightness, alpha] : {std::pair{1.0, 0}, {0.01, 75}, {0.5, 38}}) {
        device->setBrightness(brightness);
        EXPECT_EQ(tile->property("model").value<QObject*>()->property("maskAlpha").toInt(), alpha) << brightness;
    }

    QQuickItem* toggle = scene.item(QStringLiteral("tileSwitch"), tile);
    EXPECT_FALSE(toggle->property("checked").toBool()) << "the membership, not the power";
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.centre(toggle));
    deliverPostedEvents({.rounds = 2});
    // The click hands the action true, the opposite of the shown false, exactly once.
    EXPECT_EQ(scene.root->property("changes").toList(), QVariantList{true});
    EXPECT_TRUE(device->powerOnOff()) << "power untouched";
    keepGrab(scene, QStringLiteral("tile_selection"));
}

namespace {

// The live tile over a simulated light on the real adapter, connected and
// ready, in a window of the application's size.
// Right to left a tile's switch reads as the page does: on at the left
// edge, off at the right, in both of its forms (the thumb once kept its left
// to right places, unlike every other switch of the mirrored pages).
TEST_F(TileLooks, TheSwitchIsMirroredRightToLeft)
{
    // thumbOnRight is where each form must place the thumb. Unmirrored, on puts it at the right;
    // mirrored, on puts it at the left, in both the material and the plain form.
    const struct {
        bool mirrored;
        bool checked;
        bool material;
        bool thumbOnRight;
    } cases[] = {{false, true, false, true},  {false, false, true, false}, {true, true, false, false},
                 {true, false, false, true},  {true, true, true, false},   {true, false, true, true}};
    for (const auto& c : cases) {
        // The whole tree inherits the mirroring from the root, as on a mirrored page.
        const QByteArray flag = c.mirrored ? "true" : "false";
        WidgetScene scene("Item {\n LayoutMirroring.enabled: " + flag
                          + "\n LayoutMirroring.childrenInherit: true\n"
                            " TileSwitch { objectName: 'toggle'; x: 100; y: 100; checked: "
                          + QByteArray(c.checked ? "true" : "false") + "; material: "
                          + QByteArray(c.material ? "true" : "false") + " }\n}");
        QQuickItem* thumb = scene.item(QStringLiteral("switchThumb"));
        QQuickItem* track = scene.item(QStringLiteral("switchTrack"));
        ASSERT_TRUE(thumb && track);
        // Both centres are in scene coordinates, so any mirroring of either item is already
        // applied.
        const qreal thumbMiddle = scene.centre(thumb).x();
        const qreal trackMiddle = scene.centre(track).x();
        EXPECT_EQ(thumbMiddle > trackMiddle, c.thumbOnRight)
            << "mirrored " << c.mirrored << ", on " << c.checked << ", material " << c.material;
    }
}

// Each brightness frame the simulated light receives is timed on the link's clock.
// brightnessWrites is declared after link, but it is filled only through this connection, which is
// made in the constructor body once every member exists.
class LiveTile : public ::testing::Test {
protected:
    LiveTile()
    {
        link.device->setPowerOnOff(true);
        setConnectionPhase(link.device.get(), DeviceConnectionPhase::ready);
        QObject::connect(link.light, &SimulatedLight::frameReceived, link.light,
                         [this](CommandType type, const QByteArray&) {
                             if (type == CommandType::brightness)
                                 brightnessWrites.push_back(link.clock.monotonic());
                         });
        // The device is given to the tile only after its power and phase are set, and settle runs
        // so that the first checks see a ready, lit tile.
        tile = scene.item(QStringLiteral("tile"));
        tile->setProperty("device", QVariant::fromValue(link.device.get()));
        replies::settle();
    }

    int taps() const { return scene.root->property("taps").toInt(); }
    // A point 60 px down the tile's centre line, mapped to scene coordinates for QTest.
    QPoint upperPart() const { return tile->mapToScene(QPointF(tile->width() / 2, 60)).toPoint(); }

    replies::SimulatedLightLink link{SimulatedLightProfile{.id = QStringLiteral("AA:00:00:00:25:01"),
                                                           .name = QStringLiteral("Shelf")}};
    WidgetScene scene{R"(Item {
        id: root
        property int taps: 0
        AnimatedDeviceWidget {
            objectName: "tile"; x: 40; y: 120; width: 170; height: 220
            tapAction: function() { root.taps++ }
        }
    })"};
    QQuickItem* tile = nullptr;
    std::vector<std::chrono::milliseconds> brightnessWrites;
};

} // namespace

// The light's throttle sends the first value of a window at once and the
// latest at the window's end, which lets the next value go at once again:
// at most two writes in any 100 ms.
TEST_F(LiveTile, ALongPressDragReachesTheLightThroughItsThrottleEndingOnTheLastValue)
{
    QPoint at = upperPart();
    QTest::mousePress(&scene.window, Qt::LeftButton, {}, at);
    // Time runs on the link's manual clock. Holding for 500 ms turns the press into a brightness
    // drag, and another 240 ms passes before the bubble is checked.
    link.clock.advance(500ms);
    EXPECT_TRUE(tile->property("drag").value<QObject*>()->property("adjusting").toBool());
    link.clock.advance(240ms);
    keepGrab(scene, QStringLiteral("tile_drag_bubble"));
    EXPECT_TRUE(scene.item(QStringLiteral("percentBubble"), tile)->isVisible());
    EXPECT_FALSE(scene.item(QStringLiteral("switchStrip"), tile)->isVisible()) << "the drag replaces the content";

    // Down for half a second, then up, a move every 10 ms.
    const auto started = link.clock.monotonic();
    // Fifty moves of 2 px down, then fifty of 1 px up, 10 ms apart: 100 px down, 50 px back, one
    // second in all.
    for (int i = 0; i < 100; ++i) {
        at.ry() += i < 50 ? 2 : -1;
        QTest::mouseMove(&scene.window, at);
        link.clock.advance(10ms);
        if (i == 49)
            keepGrab(scene, QStringLiteral("tile_drag_lowest"));
    }
    // Read before the release, while the throttle may still be holding this value back from the
    // light.
    const double dragged = link.device->brightness();
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, at);
    // 300 ms lets the throttle's last window end and send the value it held.
    link.clock.advance(300ms);
    replies::settle();

    ASSERT_FALSE(brightnessWrites.empty());
    EXPECT_LE(brightnessWrites.size(), 22u) << "1 s of moves, at most two writes per window";
    EXPECT_GE(brightnessWrites.size(), 10u) << "the light follows during the drag";
    // At most two writes per 100 ms means any write and the one two places after it lie at least
    // 100 ms apart.
    for (std::size_t i = 2; i < brightnessWrites.size(); ++i)
        EXPECT_GE(brightnessWrites[i] - brightnessWrites[i - 2], 100ms) << "writes " << i - 2 << " to " << i;
    // No brightness write is sent during the long press itself, before the moves begin.
    EXPECT_GE(brightnessWrites.front(), started);
    EXPECT_NEAR(link.light->state().brightness, dragged, 0.001) << "the last value arrived";
    // A drag that ended at full would match the light through clamping alone, not because the last
    // write arrived.
    EXPECT_NE(dragged, 1.0);
    EXPECT_EQ(taps(), 0) << "a drag is no tap";
    EXPECT_FALSE(scene.item(QStringLiteral("percentBubble"), tile)->isVisible());
}

TEST_F(LiveTile, ATapOnTheUpperPartOpensAndTheSwitchPowersTheLight)
{
    // The clock does not advance during this click, so it counts as a tap and never reaches the
    // long press that starts a drag.
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, upperPart());
    replies::settle();
    EXPECT_EQ(taps(), 1);

    QQuickItem* toggle = scene.item(QStringLiteral("tileSwitch"), tile);
    ASSERT_TRUE(toggle->property("checked").toBool());
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.centre(toggle));
    // 50 ms on the link clock and a settle let the power command reach the simulated light.
    link.clock.advance(50ms);
    replies::settle();
    EXPECT_FALSE(link.device->powerOnOff());
    EXPECT_FALSE(link.light->state().power) << "the command reached the light";
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(taps(), 1) << "the switch strip keeps its taps";
    keepGrab(scene, QStringLiteral("tile_live_off"));
}

TEST_F(LiveTile, ALockedTileShakesInsteadOfOpeningAndReadsOff)
{
    link.device->capabilities()->markDeviceMicrophoneSupported();
    // With the rhythm active the tile is locked while the light stays powered, so every off
    // reading below belongs to the tile alone.
    link.device->setHardwareRhythmActive(true);
    replies::settle();
    QQuickItem* wrapper = scene.item(QStringLiteral("lockWrapper"), tile);
    EXPECT_TRUE(wrapper->property("breathing").toBool()) << "the halo breathes while locked";

    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, upperPart());
    replies::settle();
    EXPECT_EQ(taps(), 0);
    EXPECT_TRUE(wrapper->property("shaking").toBool());
    EXPECT_FALSE(scene.item(QStringLiteral("tileSwitch"), tile)->property("checked").toBool());
    EXPECT_TRUE(link.device->powerOnOff()) << "reads off, is not switched off";

    // A long press on a locked tile starts no drag.
    QTest::mousePress(&scene.window, Qt::LeftButton, {}, upperPart());
    // 800 ms is longer than the 500 ms that started a drag on an unlocked tile, so the missing
    // drag is not caused by too short a press.
    link.clock.advance(800ms);
    EXPECT_FALSE(tile->property("drag").value<QObject*>()->property("adjusting").toBool());
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, upperPart());
    keepGrab(scene, QStringLiteral("tile_live_locked"));

    // Turning the rhythm off undoes the lock: the halo stops breathing and the next tap counts.
    link.device->setHardwareRhythmActive(false);
    replies::settle();
    EXPECT_FALSE(wrapper->property("breathing").toBool());
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, upperPart());
    replies::settle();
    EXPECT_EQ(taps(), 1) << "unlocked, a tap opens";
}
