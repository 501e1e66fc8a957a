// The picker page in the application's real shell, offscreen, on lights of
// every kind: its panels and their warm-up, the bottom bar, the brightness
// overlay and slider, saving under a name, and the point-style dialog. Set
// QUORVEL_GRAB_DIR to a folder to keep a picture of each screen.
#include "picker_test_support.h"

#include "app_library.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/models/scene_pod_data_source.h"
#include "core/registries/registries_test_support.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/color_wheel_scene.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/color_picker/page/color_picker_binding.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/color_picker/page/effect_detail_controller.h"
#include "main/app_route_table.h"
#include "main/qml_registration.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "route/route_visibility_observer.h"
#include "support/eventually.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"
#include "support/key_input_support.h"
#include "support/route_host_support.h"
#include "support/simulated_light_set.h"

#include <QDir>
#include <QLineF>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// One window for the whole suite, as the application has: the translation
// singleton serves one engine.
class PickerPageTest : public ::testing::Test {
protected:
    struct Shell {
        std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
        std::shared_ptr<AppNavigator> navigator =
            std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{observer.get()});
        QQuickView view;
    };
    static inline Shell* s_shell = nullptr;

    static void SetUpTestSuite()
    {
        // Pictures in other languages: QUORVEL_GRAB_LOCALE=zh_CN or ar_AE.
        useLocale(qEnvironmentVariable("QUORVEL_GRAB_LOCALE", QStringLiteral("en_US")));
        registerQmlTypes();
        s_shell = new Shell;
        installShellContext(*s_shell->view.engine(), s_shell->navigator.get());
        s_shell->view.setResizeMode(QQuickView::SizeRootObjectToView);
        s_shell->view.resize(420, 780);
        ServiceRegistry::instance().put<AppNavigator>(s_shell->navigator, {}, true);
        ServiceRegistry::instance().put<RouteVisibilityObserver>(s_shell->observer, {}, true);
        s_shell->view.setSource(mainQmlUrl());
        s_shell->view.show();
    }
    static void TearDownTestSuite()
    {
        delete s_shell;
        s_shell = nullptr;
        ServiceRegistry::instance().reset();
    }

    PickerPageTest()
    {
        BleDeviceScenes::install();
        startDevices();
        SceneManager::instance().initialize(database.db());
        repository = EffectPresetRepository::create(database.db());
        await(repository->initialize());
        ServiceRegistry::instance().put<EffectPresetRepository>(repository, {}, true);
        ServiceRegistry::instance().put<AppNavigator>(s_shell->navigator, {}, true);
        ServiceRegistry::instance().put<RouteVisibilityObserver>(s_shell->observer, {}, true);
        EXPECT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    ~PickerPageTest() override
    {
        while (navigator->pop()) {
        }
        // The popped pages have slid out and gone.
        EXPECT_TRUE(waitUntil([&] { return routesAtRest(view.rootObject(), *navigator); }, 5000));
        EXPECT_TRUE(waitForRest(view));
        settle();
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    // The device registry anew, with no lights.
    void startDevices()
    {
        DeviceManager::resetForTesting();
        await(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database.db()))));
    }
    BleDevice* add(const QString& id, int points, std::optional<LightMode> mode)
    {
        BleDevice* light = mockLight(id, points, mode).release();
        await(DeviceManager::instance().addDevice(light));
        return light;
    }
    // The set's first light, with five colour points in colour mode, handed
    // to the device registry.
    BleDevice* addFivePointLight(SimulatedLightSet& set)
    {
        BleDevice* light = set.take(0);
        light->setDeviceInfo(DeviceInfo{.colorPoints = 5});
        light->setLightMode(LightMode::color);
        await(DeviceManager::instance().addDevice(light));
        return light;
    }
    void bind(BleDevice& light, const SceneModel& scene)
    {
        views.push_back(std::make_unique<SceneViewModel>(scene));
        light.setSceneViewModel(views.back().get());
    }

    QQuickItem* page() const
    {
        QQuickItem* found = nullptr;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            if (at->objectName() == QLatin1String("colorPickerPage"))
                found = at;
            for (QQuickItem* child : at->childItems())
                visit(child);
        };
        visit(view.rootObject());
        return found;
    }
    QQuickItem* item(const QString& name) const { return findItem(page(), name); }
    ColorPickerController* controller() const { return ServiceRegistry::instance().find<ColorPickerController>().get(); }

    // Opens the page for the light and lets it slide in and warm up.
    void open(BleDevice* light)
    {
        ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/color-picker"), ColorPickerBinding::arguments(*light)));
        ASSERT_EVENTUALLY(page() && qFuzzyIsNull(page()->mapToScene(QPointF(0, 0)).x()), 5000);
        ASSERT_EVENTUALLY(warmedUp(), 5000);
        ASSERT_TRUE(waitForRest(view));
    }
    // The panels the page builds after its first frame have been built.
    bool warmedUp() const
    {
        QQuickItem* host = item(QStringLiteral("colorPickerPanelHost"));
        if (!host || !host->property("deferredWarmUpScheduled").toBool())
            return false;
        const QObjectList children = host->children();
        return std::none_of(children.cbegin(), children.cend(), [](const QObject* child) {
            return child->inherits("QQmlTimer") && child->property("running").toBool();
        });
    }
    QList<int> builtPanels() const
    {
        QList<int> built;
        for (int mode = 0; mode < 4; ++mode) {
            QQuickItem* loader = item(QStringLiteral("pickerPanel%1").arg(mode));
            if (loader && loader->property("item").value<QQuickItem*>())
                built << mode;
        }
        return built;
    }
    QQuickItem* panel(int mode) const
    {
        QQuickItem* loader = item(QStringLiteral("pickerPanel%1").arg(mode));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    int modeButtons() const
    {
        int n = 0;
        for (int mode = 0; mode < 4; ++mode)
            n += item(QStringLiteral("pickerModeButton%1").arg(mode)) ? 1 : 0;
        return n;
    }
    bool shows(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    void click(QQuickItem* target, QPointF at = QPointF(-1, -1))
    {
        ASSERT_TRUE(target);
        const QPointF local = at.x() < 0 ? QPointF(target->width() / 2, target->height() / 2) : at;
        QTest::mouseClick(&view, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
        settle();
    }
    // A drag on the window: a press, a move in `steps` steps of 20 ms on the
    // driven clock, a release, and time for the light's throttles to let out
    // what they held.
    void drag(ManualClock& clock, QPointF from, QPointF to, int steps)
    {
        QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
        for (int step = 1; step <= steps; ++step) {
            clock.advance(20ms);
            settle();
            QTest::mouseMove(&view, (from + (to - from) * step / steps).toPoint());
        }
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to.toPoint());
        clock.advance(300ms);
        settle();
    }
    void grab(const QString& name)
    {
        EXPECT_TRUE(waitForRest(view)) << "the page at rest for its picture";
        const QImage image = view.grabWindow();
        EXPECT_FALSE(image.isNull());
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    LogCapture logs;
    TempAppDirs dirs;
    TestDatabase database{dirs};
    std::shared_ptr<EffectPresetRepository> repository;
    std::vector<std::unique_ptr<SceneViewModel>> views;
    std::shared_ptr<AppNavigator> navigator = s_shell->navigator;
    QQuickView& view = s_shell->view;
};


// A colour as a light holds it: x and y in 16 bits each.
QPointF wireXy(const std::array<std::uint8_t, 4>& wire)
{
    return QPointF(((wire[0] << 8) | wire[1]) / 65535.0, ((wire[2] << 8) | wire[3]) / 65535.0);
}

// The shown scene of `wheel` on the page: the page holds one for each wheel.
QPointer<ColorWheelComponent> shownWheelScene(QQuickItem* page, const ColorWheelViewController* wheel)
{
    ColorWheelComponent* component = nullptr;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
        if (auto* found = qobject_cast<ColorWheelComponent*>(at); found && found->controller() == wheel && found->isVisible())
            component = found;
        for (QQuickItem* child : at->childItems())
            visit(child);
    };
    visit(page);
    return component;
}

// The marker that takes hits for a stack of points on one colour.
TeardropMarkerItem* stackedGroupOf(ColorWheelComponent* scene)
{
    for (TeardropMarkerItem* item : scene->teardrops()) {
        if (item->takesHits())
            return item;
    }
    return nullptr;
}

// Pixels of `box` that `item` changes: the window grabbed with it and without
// it (a grab renders the scene as it stands, so no frame is waited for).
int pixelsDrawnBy(QQuickWindow& window, QQuickItem* item, const QRect& box)
{
    const QImage with = window.grabWindow();
    item->setVisible(false);
    const QImage without = window.grabWindow();
    item->setVisible(true);
    int changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor a = with.pixelColor(x, y), b = without.pixelColor(x, y);
            changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24;
        }
    }
    return changed;
}

} // namespace

TEST_F(PickerPageTest, AFivePointLightOpensOnTheWheelAndWarmsUpTheOtherPanels)
{
    BleDevice* light = add(QStringLiteral("mock-desk"), 5, LightMode::color);
    add(QStringLiteral("mock-shelf"), 1, LightMode::temperature);
    open(light);
    ASSERT_TRUE(page());
    EXPECT_EQ(controller()->pageMode(), ColorPickerPageMode::standardPage);
    EXPECT_TRUE(shows(QStringLiteral("pickerPanel1")));
    ASSERT_EVENTUALLY_EQ(builtPanels(), (QList<int>{0, 1, 3}), 3000);
    EXPECT_FALSE(shows(QStringLiteral("pickerPanel0")));
    EXPECT_FALSE(shows(QStringLiteral("pickerPanel3")));
    EXPECT_EQ(modeButtons(), 3);
    EXPECT_TRUE(shows(QStringLiteral("pickerPointStyleButton")));
    EXPECT_TRUE(shows(QStringLiteral("pickerSaveButton")));
    EXPECT_TRUE(item(QStringLiteral("stripItem:mock-shelf")));
    grab(QStringLiteral("picker_five_point"));

    // A switch shows the panel built already; coming back shows the same one.
    const QPointer<QQuickItem> wheel = panel(1);
    const QPointer<QQuickItem> temperature = panel(0);
    click(item(QStringLiteral("pickerModeButton0")));
    EXPECT_EQ(controller()->pageMode(), ColorPickerPageMode::temperature);
    EXPECT_TRUE(shows(QStringLiteral("pickerPanel0")));
    EXPECT_FALSE(shows(QStringLiteral("pickerPanel1")));
    EXPECT_FALSE(shows(QStringLiteral("pickerSaveButton")));
    EXPECT_FALSE(shows(QStringLiteral("pickerPointStyleButton")));
    click(item(QStringLiteral("pickerModeButton1")));
    ASSERT_TRUE(wheel && temperature) << "a panel was built anew";
    EXPECT_EQ(panel(1), wheel.data());
    EXPECT_EQ(panel(0), temperature.data());
    grab(QStringLiteral("picker_after_switch"));
}

TEST_F(PickerPageTest, WhatEachKindOfLightOffers)
{
    BleDevice* white = add(QStringLiteral("mock-white"), 0, LightMode::temperature);
    BleDevice* bulb = add(QStringLiteral("mock-bulb"), 1, LightMode::color);
    BleDevice* strip = add(QStringLiteral("mock-strip"), 5, LightMode::color);
    BleDevice* flame = add(QStringLiteral("mock-flame"), 5, LightMode::effect);
    bind(*strip, pickerScene(101, QStringLiteral("Dusk")));

    open(white);
    EXPECT_EQ(modeButtons(), 1);
    EXPECT_EQ(builtPanels(), QList<int>{0}) << "nothing more to warm up";
    grab(QStringLiteral("picker_temperature_only"));

    // The strip switches the page to another light.
    click(item(QStringLiteral("stripItem:mock-bulb")));
    EXPECT_EQ(controller()->device(), bulb);
    EXPECT_EQ(controller()->pageMode(), ColorPickerPageMode::standardPage);
    EXPECT_FALSE(shows(QStringLiteral("pickerPointStyleButton"))) << "one point has no style";
    EXPECT_EQ(modeButtons(), 3);

    controller()->selectDevice(strip);
    settle();
    EXPECT_EQ(controller()->pageMode(), ColorPickerPageMode::specialPage);
    EXPECT_EQ(modeButtons(), 4);
    EXPECT_TRUE(shows(QStringLiteral("pickerPointStyleButton")));
    ASSERT_EVENTUALLY(panel(2), 3000);
    grab(QStringLiteral("picker_gradient"));

    controller()->selectDevice(flame);
    settle();
    EXPECT_EQ(controller()->pageMode(), ColorPickerPageMode::effect);
    ASSERT_EVENTUALLY(shows(QStringLiteral("effectsPanel")), 3000);
    EXPECT_TRUE(item(QStringLiteral("effectCard:candle-default")));
    EXPECT_FALSE(item(QStringLiteral("effectCard:fireplace-custom")));
    click(findItem(item(QStringLiteral("effectCard:candle-orange")), QStringLiteral("effectCardBody")));
    ASSERT_TRUE(flame->effectData());
    EXPECT_EQ(flame->effectData()->type, EffectType::candle);
    EXPECT_EQ(controller()->selectedEffectPresetId(), QStringLiteral("candle-orange"));
    ASSERT_TRUE(waitForRest(view));
    QQuickItem* edit = findItem(item(QStringLiteral("effectCard:candle-orange")), QStringLiteral("effectCardEdit"));
    EXPECT_TRUE(edit && edit->isVisible());
    grab(QStringLiteral("picker_effects"));
}

TEST_F(PickerPageTest, TheBrightnessSliderRunsFromFullToTheDimmestAtTheLinksPace)
{
    ManualClock clock;
    SimulatedLightSet set({SimulatedLightProfile::forIndex(1)});
    BleDevice* light = addFivePointLight(set);
    open(light);

    click(item(QStringLiteral("pickerBrightnessButton")));
    QPointer<QQuickItem> overlay = item(QStringLiteral("brightnessOverlay"));
    ASSERT_TRUE(overlay && overlay->isVisible());
    ASSERT_EVENTUALLY_EQ(overlay->property("progress").toDouble(), 1.0, 3000);
    grab(QStringLiteral("picker_brightness"));
    const QPointer<QQuickItem> slider = item(QStringLiteral("brightnessSlider"));
    ASSERT_TRUE(slider);
    EXPECT_DOUBLE_EQ(slider->height(), 180.0);

    std::vector<std::chrono::milliseconds> frames;
    QObject::connect(set.lights[0], &SimulatedLight::frameReceived, page(), [&](CommandType type, const QByteArray&) {
        if (type == CommandType::brightness)
            frames.push_back(clock.monotonic());
    });
    const QPointF top = slider->mapToScene(QPointF(slider->width() / 2, 0));
    const QPointF bottom = slider->mapToScene(QPointF(slider->width() / 2, slider->height()));
    QTest::mousePress(&view, Qt::LeftButton, {}, top.toPoint());
    EXPECT_DOUBLE_EQ(light->brightness(), 1.0);
    for (int step = 1; step <= 20; ++step) {
        clock.advance(20ms);
        settle();
        QTest::mouseMove(&view, QPointF(top.x(), top.y() + (bottom.y() - top.y()) * step / 20.0 + 1).toPoint());
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, bottom.toPoint() + QPoint(0, 1));
    EXPECT_DOUBLE_EQ(light->brightness(), 0.001);
    clock.advance(300ms);
    settle();
    EXPECT_NEAR(set.lights[0]->state().brightness, 0.001, 0.001);
    // The link's throttle: at most two frames (a window's trailing one and
    // the next window's first) in any 100 ms.
    ASSERT_GE(frames.size(), 3u);
    for (std::size_t i = 2; i < frames.size(); ++i)
        EXPECT_GE(frames[i] - frames[i - 2], 100ms) << i;
    EXPECT_LE(frames.size(), 10u) << "400 ms of dragging";

    // A tap on the mask while the slider rises turns it back from where it is.
    ASSERT_TRUE(overlay);
    QMetaObject::invokeMethod(overlay, "hide");
    ASSERT_EVENTUALLY(!overlay->isVisible(), 3000);
    click(item(QStringLiteral("pickerBrightnessButton")));
    overlay = item(QStringLiteral("brightnessOverlay"));
    ASSERT_TRUE(overlay);
    // Tapped as soon as it has started to rise; from there it only sinks.
    ASSERT_EVENTUALLY(overlay->property("progress").toDouble() > 0, 3000);
    const double risen = overlay->property("progress").toDouble();
    click(item(QStringLiteral("brightnessMaskArea")), QPointF(5, 5));
    double highest = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!overlay)
                return true;
            highest = std::max(highest, overlay->property("progress").toDouble());
            return !overlay->isVisible();
        },
        3000));
    EXPECT_LE(highest, risen);
    EXPECT_LT(risen, 1.0);
    DeviceManager::resetForTesting();
    settle();
}

// At full brightness the slider's white fill fills its rounded track: the
// corners of its box outside the round ends stay dark.
TEST_F(PickerPageTest, TheBrightnessSlidersFillKeepsTheTracksRoundEnds)
{
    BleDevice* light = add(QStringLiteral("mock-round"), 5, LightMode::color);
    light->setBrightness(1.0);
    open(light);
    click(item(QStringLiteral("pickerBrightnessButton")));
    QQuickItem* overlay = item(QStringLiteral("brightnessOverlay"));
    ASSERT_TRUE(overlay);
    ASSERT_EVENTUALLY_EQ(overlay->property("progress").toDouble(), 1.0, 3000);
    QQuickItem* slider = item(QStringLiteral("brightnessSlider"));
    ASSERT_TRUE(slider);
    ASSERT_TRUE(waitForRest(view));
    const QImage image = view.grabWindow();
    const auto at = [&](qreal x, qreal y) { return image.pixelColor(slider->mapToScene(QPointF(x, y)).toPoint()); };
    const qreal w = slider->width(), h = slider->height();
    EXPECT_GT(at(w / 2, h / 2).lightness(), 230) << "the fill";
    EXPECT_GT(at(w / 2, 3).lightness(), 230) << "the fill up to the top";
    for (const QPointF corner : {QPointF(2, 2), QPointF(w - 3, 2), QPointF(2, h - 3), QPointF(w - 3, h - 3)})
        EXPECT_LT(at(corner.x(), corner.y()).lightness(), 120) << corner.x() << ", " << corner.y();
    QMetaObject::invokeMethod(overlay, "dismiss");
    settle();
}

// The slider's fill stands where the pointer left it, on the same two-part
// track the pointer sets the brightness by (a drag to 52 px above the bottom
// once set 12 % and drew the fill 22 px high), and the page's own percentage
// under the translucent track is gone while the slider stands over it.
TEST_F(PickerPageTest, TheBrightnessFillStandsWhereThePointerIs)
{
    BleDevice* light = add(QStringLiteral("mock-fill"), 5, LightMode::color);
    light->setBrightness(0.5);
    open(light);
    click(item(QStringLiteral("pickerBrightnessButton")));
    const QPointer<QQuickItem> overlay = item(QStringLiteral("brightnessOverlay"));
    ASSERT_TRUE(overlay);
    ASSERT_EVENTUALLY_EQ(overlay->property("progress").toDouble(), 1.0, 3000);
    const QPointer<QQuickItem> slider = item(QStringLiteral("brightnessSlider"));
    const QPointer<QQuickItem> fill = item(QStringLiteral("brightnessFill"));
    ASSERT_TRUE(slider && fill);

    // Pixels above the track's bottom: the upper segment, the breakpoint at
    // a fifth of the height, the dim segment, the very bottom.
    for (const double above : {52.0, 130.0, 36.0, 12.0, 0.0}) {
        const QPoint start = slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2)).toPoint();
        const QPoint end = slider->mapToScene(QPointF(slider->width() / 2, slider->height() - above)).toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(&view, start + (end - start) * step / 5);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, end);
        settle();
        ASSERT_TRUE(fill);
        const double pointerAbove = slider->height() - slider->mapFromScene(QPointF(end)).y();
        EXPECT_NEAR(fill->height(), pointerAbove, 0.01) << above << " px above: brightness " << light->brightness();
    }

    // The fill is at the bottom now: where the button's percentage lies
    // under the track, the track is one plain colour.
    QQuickItem* percent = item(QStringLiteral("pickerBrightnessText"));
    ASSERT_TRUE(percent);
    ASSERT_TRUE(waitForRest(view));
    const QImage image = view.grabWindow();
    const QRect glyphs = percent->mapRectToScene(QRectF(0, 0, percent->width(), percent->height())).toAlignedRect();
    ASSERT_TRUE(slider->mapRectToScene(QRectF(0, 0, slider->width(), slider->height())).contains(glyphs));
    int darkest = 255, lightest = 0;
    for (int y = glyphs.top(); y <= glyphs.bottom(); ++y) {
        for (int x = glyphs.left(); x <= glyphs.right(); ++x) {
            darkest = std::min(darkest, image.pixelColor(x, y).lightness());
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
        }
    }
    EXPECT_LE(lightest - darkest, 4) << "the button's percentage shows through the track";
    QMetaObject::invokeMethod(overlay, "dismiss");
    settle();
}

// Tapping from a five-colour light to a one-colour bulb on the strip leaves
// no connecting curve beside the bulb's one marker; back on the first light
// its markers stand where they stood.
TEST_F(PickerPageTest, SwitchingLightsOnTheStripLeavesNoStaleCurveAndKeepsTheMarkers)
{
    BleDevice* strip = add(QStringLiteral("mock-strip"), 5, LightMode::color);
    add(QStringLiteral("mock-bulb"), 1, LightMode::color);
    open(strip);
    auto wheel = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    ASSERT_TRUE(wheel);
    ASSERT_EVENTUALLY(!wheel->curves().isEmpty() && wheel->teardrops().size() > 1, 3000);
    const auto markers = [&] {
        QMap<int, QPointF> at;
        for (auto it = wheel->teardrops().cbegin(); it != wheel->teardrops().cend(); ++it)
            at.insert(it.key(), it.value()->position());
        return at;
    };
    const QMap<int, QPointF> before = markers();

    click(item(QStringLiteral("stripItem:mock-bulb")));
    ASSERT_EQ(controller()->device()->id(), QStringLiteral("mock-bulb"));
    settle();
    EXPECT_EQ(wheel->teardrops().size(), 1);
    EXPECT_TRUE(wheel->curves().isEmpty()) << "the first light's curve is gone";
    grab(QStringLiteral("picker_bulb_after_strip"));

    click(item(QStringLiteral("stripItem:mock-strip")));
    settle();
    ASSERT_EQ(controller()->device(), strip);
    const QMap<int, QPointF> after = markers();
    ASSERT_EQ(after.keys(), before.keys());
    for (int key : before.keys()) {
        const QPointF moved = after[key] - before[key];
        EXPECT_LT(std::hypot(moved.x(), moved.y()), 1.0) << "marker " << key << " moved by " << moved.x() << ", " << moved.y();
    }
    EXPECT_FALSE(wheel->curves().isEmpty());
}

// Simulated lights answer every colour write with the colours they now hold,
// as real ones do: the answer must not move a dragged marker when the light
// is shown again.
TEST_F(PickerPageTest, ADraggedMarkerIsWhereItWasLeftAfterSwitchingLightsAndBack)
{
    ManualClock clock;
    SimulatedLightSet set({SimulatedLightProfile::forIndex(1), SimulatedLightProfile::forIndex(2)});
    BleDevice* strip = set.take(0);
    BleDevice* bulb = set.take(1);
    for (auto [light, points] : {std::pair{strip, 5}, std::pair{bulb, 1}}) {
        light->setDeviceInfo(DeviceInfo{.colorPoints = points});
        light->setLightMode(LightMode::color);
        light->storeXyYColors(mockLight(QStringLiteral("mock-x"), points, LightMode::color)->xyYColors());
        await(DeviceManager::instance().addDevice(light));
    }
    open(strip);
    auto wheel = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    ASSERT_TRUE(wheel);
    ASSERT_EVENTUALLY(!wheel->curves().isEmpty() && wheel->teardrops().size() == 3, 3000);
    const auto wheelScene = [&] {
        ColorWheelComponent* component = nullptr;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            if (auto* found = qobject_cast<ColorWheelComponent*>(at); found && found->controller() == wheel.get())
                component = found;
            for (QQuickItem* child : at->childItems())
                visit(child);
        };
        visit(page());
        return component;
    };
    // Held across the light switches, to tell whether the page kept it.
    const QPointer<ColorWheelComponent> component = wheelScene();
    ASSERT_TRUE(component);
    const auto markers = [&] {
        QMap<int, QPointF> at;
        ColorWheelComponent* shown = wheelScene();
        if (!shown)
            return at;
        for (auto it = wheel->teardrops().cbegin(); it != wheel->teardrops().cend(); ++it)
            at.insert(it.key(), shown->mapToScene(it.value()->position()));
        return at;
    };

    // Marker 0 is dragged towards the rim, outside what the lights can show.
    TeardropMarkerItem* dragged = component->itemFor(0);
    ASSERT_TRUE(dragged && dragged->takesHits());
    const QPointF from = dragged->mapToScene(QPointF(dragged->width() / 2, dragged->height() / 2));
    const QPointF by(0.45 * wheel->wheelRadius(), -0.35 * wheel->wheelRadius());
    int colourFrames = 0;
    QObject::connect(set.lights[0], &SimulatedLight::frameReceived, page(), [&](CommandType type, const QByteArray&) {
        colourFrames += type == CommandType::color;
    });
    drag(clock, from, from + by, 30);
    const QMap<int, QPointF> dropped = markers();
    const QPointF moved = dropped[0] - from;
    ASSERT_GT(std::hypot(moved.x(), moved.y()), 0.3 * wheel->wheelRadius()) << "the drag reached the marker";
    ASSERT_GT(colourFrames, 0) << "the light got the dragged colours";

    click(item(QStringLiteral("stripItem:") + bulb->id()));
    ASSERT_EQ(controller()->device(), bulb);
    clock.advance(300ms);
    settle();
    EXPECT_EQ(wheel->teardrops().size(), 1);
    click(item(QStringLiteral("stripItem:") + strip->id()));
    ASSERT_EQ(controller()->device(), strip);
    clock.advance(300ms);
    settle();
    // Nothing about the wheel itself changed: the same scene shows it.
    ASSERT_TRUE(component) << "the wheel's scene was built anew";
    EXPECT_EQ(wheelScene(), component.data());
    const QMap<int, QPointF> back = markers();
    ASSERT_EQ(back.keys(), dropped.keys());
    for (int key : dropped.keys()) {
        const QPointF off = back[key] - dropped[key];
        // A marker is placed back from its 8-bit display colour: a pixel or
        // two of rounding, never the tens an xy-only colour moves it by.
        EXPECT_LT(std::hypot(off.x(), off.y()), 3.0) << "marker " << key << " is off by " << off.x() << ", " << off.y();
    }
    DeviceManager::resetForTesting();
    settle();
}

TEST_F(PickerPageTest, SavingUnderANameFromTheSheet)
{
    BleDevice* light = add(QStringLiteral("mock-desk"), 5, LightMode::color);
    bind(*light, pickerScene(101, QStringLiteral("Dusk")));
    open(light);
    const QPointer<QQuickItem> sheet = item(QStringLiteral("saveSceneSheet"));
    ASSERT_TRUE(sheet);
    const auto names = [] {
        QStringList list;
        for (const SceneModel& scene : SceneManager::instance().scenes())
            list << scene.name();
        return list;
    };
    const auto saveAs = [&](const QString& typed, bool confirm) {
        click(item(QStringLiteral("pickerSaveButton")));
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(shows(QStringLiteral("modifySceneAction")));
        click(item(QStringLiteral("saveAsNewSceneAction")));
        QQuickItem* field = item(QStringLiteral("saveSceneNameField"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->property("text").toString(), controller()->defaultSaveName());
        if (!typed.isNull())
            field->setProperty("text", typed);
        click(item(confirm ? QStringLiteral("saveSceneConfirm") : QStringLiteral("saveSceneCancel")));
        // The dialog stays until the scene is stored.
        ASSERT_EVENTUALLY(sheet && !sheet->isVisible(), 3000);
    };
    EXPECT_EQ(controller()->defaultSaveName(), QStringLiteral("Dusk"));
    saveAs({}, true);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Dusk 2")});
    saveAs(QStringLiteral("   "), true);
    saveAs(QStringLiteral("Never"), false);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Dusk 2")});
    saveAs(QStringLiteral("  Evening  "), true);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Dusk 2"), QStringLiteral("Evening")}));

    // Refused (a full disk): the error is told and the dialog stays with the
    // name as typed; once there is room the same Save stores it.
    database.exec("CREATE TRIGGER refuse BEFORE INSERT ON scenes BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    click(item(QStringLiteral("pickerSaveButton")));
    click(item(QStringLiteral("saveAsNewSceneAction")));
    QQuickItem* field = item(QStringLiteral("saveSceneNameField"));
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("Harbour"));
    click(item(QStringLiteral("saveSceneConfirm")));
    ASSERT_EVENTUALLY(logs.contains(QStringLiteral("[ColorPickerController] save failed")) && !controller()->isSaving(),
                      3000);
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(shows(QStringLiteral("saveSceneNameDialog")));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Harbour"));
    database.exec("DROP TRIGGER refuse;");
    click(item(QStringLiteral("saveSceneConfirm")));
    ASSERT_EVENTUALLY(sheet && !sheet->isVisible(), 3000);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Dusk 2"), QStringLiteral("Evening"), QStringLiteral("Harbour")}));
}

// A colour dragged on the wheel, saved as a new scene and played: the light
// gets back the colours it showed when they were saved. Stored through
// their 8-bit display colours they once came back paler, by up to 0.025 in
// x or y.
TEST_F(PickerPageTest, ASavedSceneReplaysTheColoursTheLightShowed)
{
    ManualClock clock;
    SimulatedLightSet set({SimulatedLightProfile::forIndex(1)});
    BleDevice* strip = set.take(0);
    strip->setDeviceInfo(DeviceInfo{.colorPoints = 5});
    strip->setLightMode(LightMode::color);
    strip->storeXyYColors(mockLight(QStringLiteral("mock-x"), 5, LightMode::color)->xyYColors());
    await(DeviceManager::instance().addDevice(strip));
    open(strip);
    auto wheel = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    ASSERT_TRUE(wheel);
    ASSERT_EVENTUALLY(!wheel->curves().isEmpty() && !wheel->teardrops().isEmpty(), 3000);
    ColorWheelComponent* component = nullptr;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
        if (auto* found = qobject_cast<ColorWheelComponent*>(at); found && found->controller() == wheel.get())
            component = found;
        for (QQuickItem* child : at->childItems())
            visit(child);
    };
    visit(page());
    ASSERT_TRUE(component);
    TeardropMarkerItem* marker = component->itemFor(0);
    ASSERT_TRUE(marker && marker->takesHits());

    // A bluish colour near the middle, where the 8-bit form drifted most.
    const QPointF from = marker->mapToScene(QPointF(marker->width() / 2, marker->height() / 2));
    const QPointF centre = component->mapToScene(QPointF(component->width() / 2, component->height() / 2));
    const QPointF to = centre + QPointF(-0.12, 0.2) * wheel->wheelRadius();
    drag(clock, from, to, 20);
    const SimulatedLight::State& shown = set.lights[0]->state();
    ASSERT_FALSE(shown.scenePlaying);
    const auto dragged = shown.colors;
    ASSERT_NE(dragged, decltype(dragged){}) << "the drag reached the light";

    click(item(QStringLiteral("pickerSaveButton")));
    click(item(QStringLiteral("saveAsNewSceneAction")));
    QQuickItem* field = item(QStringLiteral("saveSceneNameField"));
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("Harbour"));
    click(item(QStringLiteral("saveSceneConfirm")));
    ASSERT_EVENTUALLY(SceneManager::instance().scenes().size() == 1, 3000);

    SceneManager reloaded;
    reloaded.initialize(database.db());
    ASSERT_EQ(reloaded.scenes().size(), 1);
    const SceneModel saved = reloaded.scenes().first();
    EXPECT_EQ(saved.name(), QStringLiteral("Harbour"));
    // Played as Home plays a scene: bound to the light.
    BleDeviceScenes::bindScene(*strip, SceneViewModelFactory::instance().getOrCreate(saved).get());
    clock.advance(300ms);
    settle();
    ASSERT_TRUE(shown.scenePlaying);
    for (std::size_t i = 0; i < dragged.size(); ++i) {
        const QPointF off = wireXy(shown.colors[i]) - wireXy(dragged[i]);
        EXPECT_LT(std::max(std::abs(off.x()), std::abs(off.y())), 0.001)
            << "point " << i << " off by " << off.x() << ", " << off.y();
    }
    BleDeviceScenes::bindScene(*strip, nullptr);
    DeviceManager::resetForTesting();
    settle();
}

TEST_F(PickerPageTest, ThePointStyleDialogChangesTheFrontWheel)
{
    BleDevice* light = add(QStringLiteral("mock-desk"), 5, LightMode::color);
    open(light);
    click(item(QStringLiteral("pickerPointStyleButton")));
    const QPointer<QQuickItem> dialog = item(QStringLiteral("colorWheelStyleDialog"));
    ASSERT_TRUE(dialog && dialog->isVisible());
    auto wheel = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    click(item(QStringLiteral("pointModeOption1")));
    EXPECT_EQ(wheel->pointMode(), ColorWheelPointMode::scatter);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EVENTUALLY(!findItem(dialog, QStringLiteral("styleDialogBlur"))->property("source").isNull(), 3000);
    grab(QStringLiteral("picker_style_dialog"));
    click(item(QStringLiteral("styleDialogDone")));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(PickerPageTest, SettingsAsksForTheLightsSettingsPage)
{
    BleDevice* light = add(QStringLiteral("mock-desk"), 5, LightMode::color);
    open(light);
    QSignalSpy requests(controller(), &ColorPickerController::deviceSettingsRequested);
    click(item(QStringLiteral("pickerSettingsButton")));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][0].toMap().value(QStringLiteral("deviceId")).toString(), QStringLiteral("mock-desk"));
}

// Right to left, an effect row starts on the right: its title, then its
// presets from the right edge with the gaps between them, then the add card
// (the gaps once fell on the wrong side of each card, so the first card stood
// off the edge and the add card against the last, and the title stayed on
// the left).
TEST_F(PickerPageTest, RightToLeftTheEffectRowsStartOnTheRight)
{
    const test::LocaleGuard restoreEnglish;
    useLocale(QStringLiteral("ar_AE"));
    BleDevice* light = add(QStringLiteral("mock-flame"), 5, LightMode::effect);
    open(light);
    ASSERT_EVENTUALLY(shows(QStringLiteral("effectsPanel")), 3000);
    grab(QStringLiteral("effects_panel_rtl"));
    const auto left = [](QQuickItem* it) { return it->mapToScene(QPointF(0, 0)).x(); };
    const auto right = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width(), 0)).x(); };
    QQuickItem* row = item(QStringLiteral("effectPresetRow1"));
    ASSERT_TRUE(row);
    QQuickItem* strip = findItem(row, QStringLiteral("effectRow"));
    QQuickItem* title = findItem(row, QStringLiteral("effectRowTitle"));
    QQuickItem* first = findItem(row, QStringLiteral("effectCard:candle-default"));
    QQuickItem* add = findItem(row, QStringLiteral("effectAddCard"));
    ASSERT_TRUE(strip && title && first && add);
    EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    EXPECT_NEAR(right(title), right(row), 0.5);
    EXPECT_NEAR(right(first), right(strip), 0.5);
    // Every card keeps its gap towards the next one, the add card last.
    QList<QQuickItem*> cards;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
        if (at->objectName().startsWith(QLatin1String("effectCard:")))
            cards << at;
        for (QQuickItem* child : at->childItems())
            visit(child);
    };
    visit(strip);
    ASSERT_GE(cards.size(), 2);
    std::sort(cards.begin(), cards.end(), [&](QQuickItem* a, QQuickItem* b) { return right(a) > right(b); });
    for (qsizetype i = 1; i < cards.size(); ++i)
        EXPECT_NEAR(right(cards[i]), left(cards[i - 1]) - 12, 0.5) << i;
    // The add card stands apart by the last card's gap and its own, as left
    // to right.
    EXPECT_NEAR(right(add), left(cards.last()) - 24, 0.5);
}

// Right to left the preset page mirrors as the panel does: the preview and
// the settings caption at the right edge, the colour row's chevron pointing
// left, the sliders filled from the right (they once stayed on the left, the
// chevron pointed right and a slider at 26 % was filled over 74 % of its
// track from the left).
TEST_F(PickerPageTest, RightToLeftThePresetPageMirrors)
{
    const test::LocaleGuard restoreEnglish;
    useLocale(QStringLiteral("ar_AE"));
    BleDevice* light = add(QStringLiteral("mock-flame"), 5, LightMode::effect);
    open(light);
    ASSERT_EVENTUALLY(shows(QStringLiteral("effectsPanel")), 3000);
    click(findItem(item(QStringLiteral("effectCard:candle-default")), QStringLiteral("effectCardBody")));
    ASSERT_TRUE(waitForRest(view)); // the card's edit button in place
    click(findItem(item(QStringLiteral("effectCard:candle-default")), QStringLiteral("effectCardEdit")));
    ASSERT_EVENTUALLY(navigator->currentRoute() == EffectDetailController::kRoute, 3000);
    ASSERT_EVENTUALLY(routesAtRest(view.rootObject(), *navigator), 5000);
    ASSERT_TRUE(waitForRest(view));
    const QPointer<QQuickItem> detail = findItem(view.rootObject(), QStringLiteral("effectDetailPage"));
    ASSERT_TRUE(detail);
    grab(QStringLiteral("effect_detail_rtl"));
    const auto left = [](QQuickItem* it) { return it->mapToScene(QPointF(0, 0)).x(); };
    const auto right = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width(), 0)).x(); };
    const qreal edge = right(detail) - 16;
    for (const char* name : {"effectDetailPreview", "effectDetailCaption", "effectDetailClose"}) {
        QQuickItem* placed = findItem(detail, QLatin1String(name));
        ASSERT_TRUE(placed) << name;
        EXPECT_NEAR(right(placed), edge, 0.5) << name;
    }

    // The chevron's tip, on its middle row, lies on its left half.
    QQuickItem* chevron = findItem(detail, QStringLiteral("effectColorChevron"));
    ASSERT_TRUE(chevron);
    const QImage image = view.grabWindow();
    const QPointF middle = chevron->mapToScene(QPointF(chevron->width() / 2, chevron->height() / 2));
    double leftInk = 0;
    double rightInk = 0;
    for (int dx = 1; dx < int(chevron->width() / 2); ++dx) {
        leftInk += image.pixelColor(int(middle.x()) - dx, int(middle.y())).lightnessF();
        rightInk += image.pixelColor(int(middle.x()) + dx, int(middle.y())).lightnessF();
    }
    EXPECT_GT(leftInk, rightInk + 0.5) << "the chevron points left";

    // At 26 % the brightness fill covers the right quarter of the track.
    QQuickItem* slider = findItem(detail, QStringLiteral("effectBrightnessSlider"));
    ASSERT_TRUE(slider);
    auto* track = slider->property("background").value<QQuickItem*>();
    ASSERT_TRUE(track && !track->childItems().isEmpty());
    QQuickItem* fill = track->childItems().first();
    const double position = slider->property("position").toDouble();
    EXPECT_NEAR(position, 0.26, 0.01);
    EXPECT_NEAR(right(fill), right(track), 0.5);
    EXPECT_NEAR(fill->width(), position * track->width(), 0.5);
    EXPECT_GT(left(fill), left(track) + track->width() / 2);
}

TEST_F(PickerPageTest, ThePresetPageFromTheEffectsPanel)
{
    BleDevice* light = add(QStringLiteral("mock-flame"), 5, LightMode::effect);
    open(light);
    ASSERT_EVENTUALLY(shows(QStringLiteral("effectsPanel")), 3000);
    click(findItem(item(QStringLiteral("effectCard:candle-default")), QStringLiteral("effectCardBody")));
    ASSERT_TRUE(waitForRest(view)); // the card's edit button in place
    click(findItem(item(QStringLiteral("effectCard:candle-default")), QStringLiteral("effectCardEdit")));
    ASSERT_EVENTUALLY(navigator->currentRoute() == EffectDetailController::kRoute, 3000);
    ASSERT_EVENTUALLY(routesAtRest(view.rootObject(), *navigator), 5000);
    ASSERT_TRUE(waitForRest(view));
    QPointer<QQuickItem> detail = findItem(view.rootObject(), QStringLiteral("effectDetailPage"));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(findItem(detail, QStringLiteral("effectResetButton")));
    EXPECT_FALSE(findItem(detail, QStringLiteral("effectDetailRename"))->isVisible()) << "built-in: no renaming";
    EXPECT_EQ(findItem(detail, QStringLiteral("effectBrightnessText"))->property("text").toString(), QStringLiteral("26%"));
    grab(QStringLiteral("effect_detail_builtin"));

    click(findItem(detail, QStringLiteral("effectColorRow")));
    const QPointer<QQuickItem> sheet = findItem(detail, QStringLiteral("effectColorSheet"));
    ASSERT_TRUE(sheet && sheet->isVisible());
    QQuickItem* wheelArea = findItem(detail, QStringLiteral("effectColorWheelArea"));
    ASSERT_TRUE(wheelArea);
    EXPECT_GT(wheelArea->width(), 200);
    const auto before = light->effectData()->color.toBluetoothBytes();
    click(wheelArea, QPointF(wheelArea->width() * 0.9, wheelArea->height() / 2));
    EXPECT_NE(light->effectData()->color.toBluetoothBytes(), before);
    grab(QStringLiteral("effect_detail_colour_sheet"));
    click(findItem(detail, QStringLiteral("effectColorSheetClose")));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(light->effectData()->color.toBluetoothBytes(), before);

    click(findItem(detail, QStringLiteral("effectDetailClose")));
    ASSERT_EVENTUALLY_EQ(navigator->currentRoute(), QStringLiteral("/color-picker"), 3000);

    // A new preset: its name can be changed under the literal "Rename".
    controller()->addEffectPreset(int(EffectType::fireplace));
    ASSERT_EVENTUALLY(navigator->currentRoute() == EffectDetailController::kRoute, 3000);
    ASSERT_EVENTUALLY(routesAtRest(view.rootObject(), *navigator), 5000);
    ASSERT_TRUE(waitForRest(view));
    detail.clear();
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
        if (at->objectName() == QLatin1String("effectDetailPage") && at->isVisible())
            detail = at;
        for (QQuickItem* child : at->childItems())
            visit(child);
    };
    visit(view.rootObject());
    ASSERT_TRUE(detail);
    ASSERT_EVENTUALLY(findItem(detail, QStringLiteral("effectDetailRename"))->opacity() > 0.99, 3000);
    click(findItem(detail, QStringLiteral("effectDetailRename")));
    QQuickItem* dialog = findItem(detail, QStringLiteral("effectRenameDialog"));
    ASSERT_TRUE(dialog && dialog->isVisible());
    findItem(detail, QStringLiteral("effectRenameField"))->setProperty("text", QStringLiteral("  Hearth  "));
    grab(QStringLiteral("effect_detail_rename"));
    click(findItem(detail, QStringLiteral("effectRenameDone")));
    EXPECT_EQ(findItem(detail, QStringLiteral("effectDetailTitle"))->property("text").toString(), QStringLiteral("Hearth"));
    click(findItem(detail, QStringLiteral("effectDetailDone")));
    ASSERT_EVENTUALLY_EQ(navigator->currentRoute(), QStringLiteral("/color-picker"), 3000);
    EXPECT_EQ(controller()->effectPresetsForType(EffectType::fireplace).last().title, QStringLiteral("Hearth"));
}

// Escape closes what is on top of the picker as its close control does: the
// save sheet, its name dialog (nothing saved), the point-style dialog, the
// brightness overlay, the light's settings sheet. With nothing open it
// leaves the page where it is.
TEST_F(PickerPageTest, EscapeClosesThePickersSheetsAndOverlays)
{
    BleDevice* light = add(QStringLiteral("mock-desk"), 5, LightMode::color);
    bind(*light, pickerScene(101, QStringLiteral("Dusk")));
    open(light);
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const struct {
        const char* what;
        std::vector<const char*> taps;
        const char* shows;
    } cases[] = {
        {"save sheet", {"pickerSaveButton"}, "saveSceneSheet"},
        {"name dialog", {"pickerSaveButton", "saveAsNewSceneAction"}, "saveSceneNameDialog"},
        {"point style", {"pickerPointStyleButton"}, "colorWheelStyleDialog"},
        {"brightness", {"pickerBrightnessButton"}, "brightnessOverlay"},
    };
    for (const auto& each : cases) {
        for (const char* tap : each.taps)
            click(item(QString::fromLatin1(tap)));
        const QPointer<QQuickItem> shown = item(QString::fromLatin1(each.shows));
        ASSERT_TRUE(shown && shown->isVisible()) << each.what;
        QTest::keyClick(&view, Qt::Key_Escape);
        ASSERT_EVENTUALLY(!shown || !shown->isVisible(), 3000) << each.what;
        EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/color-picker")) << each.what;
    }
    EXPECT_EQ(SceneManager::instance().scenes().size(), 0) << "the name dialog saved nothing";
    EXPECT_FALSE(shows(QStringLiteral("saveSceneSheet")));

    // The light's settings, a bottom sheet route: Escape closes it as a tap
    // on its barrier does.
    click(item(QStringLiteral("pickerSettingsButton")));
    ASSERT_EVENTUALLY(navigator->currentRoute() == QStringLiteral("/device-setting")
                          && routesAtRest(view.rootObject(), *navigator),
                      5000);
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_EVENTUALLY_EQ(navigator->currentRoute(), QStringLiteral("/color-picker"), 3000);

    QTest::keyClick(&view, Qt::Key_Escape);
    settle();
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/color-picker")) << "a full page has its own Done";
}

// A quick double click on the preset page's Done stores once and leaves the
// picker open: the second click, on the page sliding away, reaches nothing
// (it once reached the picker's own Done below and closed it too). Escape
// closes the page's colour sheet (the colour goes back) and its rename
// dialog (the name stays) as their close controls do.
TEST_F(PickerPageTest, ThePresetPagesDoneTwiceLeavesThePickerOpenAndEscapeClosesItsSheets)
{
    BleDevice* light = add(QStringLiteral("mock-flame"), 5, LightMode::effect);
    open(light);
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_EVENTUALLY(shows(QStringLiteral("effectsPanel")), 3000);
    controller()->addEffectPreset(int(EffectType::fireplace));
    ASSERT_EVENTUALLY(navigator->currentRoute() == EffectDetailController::kRoute
                          && routesAtRest(view.rootObject(), *navigator),
                      5000);
    const QPointer<QQuickItem> detail = findItem(topRouteHost(view.rootObject(), *navigator),
                                                 QStringLiteral("effectDetailPage"));
    ASSERT_TRUE(detail);
    ASSERT_EVENTUALLY(findItem(detail, QStringLiteral("effectDetailRename"))->opacity() > 0.99, 3000);

    click(findItem(detail, QStringLiteral("effectColorRow")));
    const QPointer<QQuickItem> sheet = findItem(detail, QStringLiteral("effectColorSheet"));
    ASSERT_TRUE(sheet && sheet->isVisible());
    const auto before = light->effectData()->color.toBluetoothBytes();
    QQuickItem* wheelArea = findItem(detail, QStringLiteral("effectColorWheelArea"));
    click(wheelArea, QPointF(wheelArea->width() * 0.9, wheelArea->height() / 2));
    ASSERT_NE(light->effectData()->color.toBluetoothBytes(), before);
    QTest::keyClick(&view, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(light->effectData()->color.toBluetoothBytes(), before);

    const QString title = findItem(detail, QStringLiteral("effectDetailTitle"))->property("text").toString();
    click(findItem(detail, QStringLiteral("effectDetailRename")));
    QQuickItem* rename = findItem(detail, QStringLiteral("effectRenameDialog"));
    ASSERT_TRUE(rename && rename->isVisible());
    typeText(view, QStringLiteral("Hearth"));
    QTest::keyClick(&view, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(rename->isVisible());
    EXPECT_EQ(findItem(detail, QStringLiteral("effectDetailTitle"))->property("text").toString(), title);
    EXPECT_EQ(navigator->currentRoute(), EffectDetailController::kRoute) << "the page has its own close";

    // A slow double click: its second click comes once the page has slid
    // away (where it once met the picker's Done), still within the system's
    // double-click time.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(2000);
    const int presets = int(controller()->effectPresetsForType(EffectType::fireplace).size());
    QQuickItem* done = findItem(detail, QStringLiteral("effectDetailDone"));
    ASSERT_TRUE(done);
    const QPoint at = done->mapToScene(QPointF(done->width() / 2, done->height() / 2)).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    ASSERT_EVENTUALLY_EQ(navigator->currentRoute(), QStringLiteral("/color-picker"), 3000);
    ASSERT_EVENTUALLY(!detail || detail->mapToScene(QPointF(0, 0)).x() >= view.width(), 3000);
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    ASSERT_EVENTUALLY(routesAtRest(view.rootObject(), *navigator), 5000);
    hints->setMouseDoubleClickInterval(interval);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/color-picker"));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(int(controller()->effectPresetsForType(EffectType::fireplace).size()), presets + 1) << "stored once";
}

TEST_F(PickerPageTest, TheWheelAndALabelledTeardropDrawFromQml)
{
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Quorvel.ColorWheel\nItem { width: 320; height: 320\n"
                      "  HueVectorColorWheel { objectName: 'wheel'; width: 310; height: 310; size: 310 }\n"
                      "  TeardropShape { objectName: 'pin'; x: 140; y: 100; width: 40; height: 57.32; "
                      "color: 'orange'; label: '1' } }",
                      QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/wheel_probe.qml")));
    std::unique_ptr<QQuickItem> probe(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    probe->setParentItem(view.contentItem());
    probe->setZ(1000);
    ASSERT_TRUE(waitForRest(view));
    const QImage image = view.grabWindow();
    // The rim's colours at 3 o'clock and the pin's fill.
    const QColor rim = image.pixelColor(300, 155);
    EXPECT_GT(std::max({rim.red(), rim.green(), rim.blue()}) - std::min({rim.red(), rim.green(), rim.blue()}), 60);
    const QColor pin = image.pixelColor(160, 115);
    EXPECT_GT(pin.red(), 180);
    grab(QStringLiteral("wheel_and_teardrop"));
}

// The slider grows up from the brightness button, so a second tap on the
// button lands on the slider's foot: it puts the slider away as a tap on the
// mask does and sends the light nothing (it once set 0.4 %). A press there
// that moves still sets the brightness, down to the dimmest.
TEST_F(PickerPageTest, ASecondTapOnTheBrightnessButtonPutsTheSliderAwayAndSendsNothing)
{
    ManualClock clock;
    SimulatedLightSet set({SimulatedLightProfile::forIndex(1)});
    BleDevice* light = addFivePointLight(set);
    light->setBrightness(0.6);
    clock.advance(300ms);
    settle();
    ASSERT_NEAR(set.lights[0]->state().brightness, 0.6, 0.01);
    const double before = light->brightness(); // as the light reports it
    open(light);

    std::vector<QByteArray> brightnessFrames;
    QObject::connect(set.lights[0], &SimulatedLight::frameReceived, page(),
                     [&](CommandType type, const QByteArray& payload) {
                         if (type == CommandType::brightness)
                             brightnessFrames.push_back(payload);
                     });
    const QPointer<QQuickItem> button = item(QStringLiteral("pickerBrightnessButton"));
    ASSERT_TRUE(button);
    const QPoint onButton = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    const auto openSlider = [&] {
        QTest::mouseClick(&view, Qt::LeftButton, {}, onButton);
        const QPointer<QQuickItem> overlay = item(QStringLiteral("brightnessOverlay"));
        ASSERT_TRUE(overlay && overlay->isVisible());
        ASSERT_EVENTUALLY_EQ(overlay->property("progress").toDouble(), 1.0, 3000);
        const QPointer<QQuickItem> slider = item(QStringLiteral("brightnessSlider"));
        ASSERT_TRUE(slider);
        ASSERT_TRUE(slider->mapRectToScene(QRectF(0, 0, slider->width(), slider->height())).contains(onButton))
            << "the slider stands over the button";
    };

    ASSERT_NO_FATAL_FAILURE(openSlider());
    QTest::mouseClick(&view, Qt::LeftButton, {}, onButton);
    const QPointer<QQuickItem> overlay = item(QStringLiteral("brightnessOverlay"));
    ASSERT_EVENTUALLY(overlay && !overlay->isVisible(), 3000);
    clock.advance(300ms);
    settle();
    EXPECT_DOUBLE_EQ(light->brightness(), before);
    EXPECT_TRUE(brightnessFrames.empty()) << brightnessFrames.size() << " brightness frames";
    EXPECT_NEAR(set.lights[0]->state().brightness, 0.6, 0.01);

    // Pressed on the button's place and dragged down past the bottom.
    ASSERT_NO_FATAL_FAILURE(openSlider());
    QTest::mousePress(&view, Qt::LeftButton, {}, onButton);
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(&view, onButton + QPoint(0, 4 * step));
        clock.advance(20ms);
        settle();
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, onButton + QPoint(0, 32));
    clock.advance(300ms);
    settle();
    EXPECT_DOUBLE_EQ(light->brightness(), 0.001);
    EXPECT_FALSE(brightnessFrames.empty());
    EXPECT_NEAR(set.lights[0]->state().brightness, 0.001, 0.001);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible()) << "a drag leaves the slider up";
    QMetaObject::invokeMethod(overlay, "dismiss");
    DeviceManager::resetForTesting();
    settle();
}

// A light on a one-colour palette: its five points stand as one "3" group.
// Dragged on the palette wheel (the first drag takes the light off its
// scene), the group's marker is drawn where the light's colour is after every
// drag, and the standard wheel, chosen afterwards, shows the light's colour
// too, not what the light showed when that wheel last looked.
TEST_F(PickerPageTest, AStackedGroupIsDrawnWhereTheLightsColourIsAfterEveryDragOnEitherWheel)
{
    ManualClock clock;
    SimulatedLightSet set({SimulatedLightProfile::forIndex(1)});
    BleDevice* light = set.take(0);
    light->setDeviceInfo(DeviceInfo{.colorPoints = 5});
    light->setLightMode(LightMode::preScene);
    const XYYColor one = wheelColor(QPointF(0.2, 0.3));
    light->storeXyYColors(QList<XYYColor>(5, one));
    await(DeviceManager::instance().addDevice(light));
    bind(*light, SceneModel({.id = 7, .name = QStringLiteral("One"), .colorDataList = QList<XyyColorData>(5, one.colorData()),
                             .type = SceneType::gradient}));
    open(light);
    ASSERT_EQ(controller()->pageMode(), ColorPickerPageMode::specialPage);
    auto palette = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kSpecialWheelTag);
    auto standard = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    ASSERT_TRUE(palette && standard);

    const auto sceneOf = [&](const ColorWheelViewController* wheel) { return shownWheelScene(page(), wheel); };
    const auto groupItem = stackedGroupOf;
    const auto drawnPixels = [&](ColorWheelComponent* scene, TeardropMarkerItem* item) {
        return pixelsDrawnBy(view, scene, item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect());
    };
    // The group is one marker, drawn as a "3", standing where the light's
    // colour is on that wheel.
    const auto expectDrawnAtTheLightsColour = [&](ColorWheelViewController& wheel, const char* when) {
        SCOPED_TRACE(when);
        QPointer<ColorWheelComponent> scene;
        ASSERT_EVENTUALLY((scene = sceneOf(&wheel)) && groupItem(scene), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::none_of(scene->teardrops(), [](TeardropMarkerItem* item) {
            return item->animation().isRunning(); }), 2000);
        TeardropMarkerItem* item = groupItem(scene);
        ASSERT_TRUE(item && item->marker());
        EXPECT_TRUE(item->isVisible() && item->drawsSomething());
        EXPECT_EQ(item->drawnLabel(), QStringLiteral("3"));
        const QPointF tip = item->marker()->position();
        EXPECT_LT(QLineF(tip, QPointF(item->x() + item->width() / 2, item->y() + item->height())).length(), 1.0);
        // A one-colour palette shows that colour all over; the standard
        // wheel has one place for it.
        if (!wheel.isSpecialPaletteActive()) {
            const QPointF xy = HueCppPickerMapper::instance().displayPointToXy(wheel.widgetToNormalized(tip));
            const QPointF shown = light->xyYColors()->first().toCieXY();
            EXPECT_LT(QLineF(xy, shown).length(), 0.006) << "the marker stands at (" << xy.x() << ", " << xy.y()
                                                         << "), the light shows (" << shown.x() << ", " << shown.y() << ")";
        }
        EXPECT_GT(drawnPixels(scene, item), 300) << "the marker's pixels are on the window";
    };
    const auto dragGroup = [&](QPointF by) {
        QPointer<ColorWheelComponent> scene = sceneOf(palette.get());
        ASSERT_TRUE(scene);
        TeardropMarkerItem* item = groupItem(scene);
        ASSERT_TRUE(item);
        const QPointF from = item->mapToScene(QPointF(item->width() / 2, item->height() / 3));
        drag(clock, from, from + by * palette->wheelRadius(), 30);
    };

    expectDrawnAtTheLightsColour(*palette, "opened");
    dragGroup(QPointF(-0.3, -0.4));
    ASSERT_EQ(light->sceneViewModel(), nullptr) << "the drag took the light off its scene";
    expectDrawnAtTheLightsColour(*palette, "first drag");
    dragGroup(QPointF(0.1, 0.5));
    expectDrawnAtTheLightsColour(*palette, "second drag");
    grab(QStringLiteral("picker_group_dragged_on_palette"));

    click(item(QStringLiteral("pickerModeButton1")));
    ASSERT_EQ(controller()->pageMode(), ColorPickerPageMode::standardPage);
    expectDrawnAtTheLightsColour(*standard, "standard wheel chosen");
    grab(QStringLiteral("picker_group_on_standard_after_palette"));
    DeviceManager::resetForTesting();
    settle();
}

// A light just taken off a one-colour scene keeps that colour as its own:
// its five points stand as one "3" group. A drag that starts at the group's
// point, where the light's colour is, or just beside its head, misses the
// marker's box: it moves nothing, and the group stays drawn as a "3" at the
// light's colour. Such a drag once ended as a tap on the wheel, which shrank
// every marker into a preview circle, and only a ring was left.
TEST_F(PickerPageTest, ADragBesideAStackedGroupLeavesItDrawnWhereTheLightsColourIs)
{
    ManualClock clock;
    SimulatedLightSet set({SimulatedLightProfile::forIndex(1)});
    BleDevice* light = set.take(0);
    light->setDeviceInfo(DeviceInfo{.colorPoints = 5});
    light->setLightMode(LightMode::color);
    light->storeXyYColors(QList<XYYColor>(5, wheelColor(QPointF(-0.1, -0.35))));
    await(DeviceManager::instance().addDevice(light));
    open(light);
    auto wheel = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    ASSERT_TRUE(wheel);
    ASSERT_EVENTUALLY(wheel->teardrops().size() == 3, 3000);
    const QPointer<ColorWheelComponent> scene = shownWheelScene(page(), wheel.get());
    ASSERT_TRUE(scene);
    const auto group = [&]() { return QPointer<TeardropMarkerItem>(stackedGroupOf(scene)); };
    QTRY_VERIFY_WITH_TIMEOUT(group() && !group()->animation().isRunning(), 2000);
    const QPointF colourAt = group()->marker()->position();

    struct Case {
        const char* name;
        QPointF from; // from the group's point, in the marker's box terms
    };
    const Case cases[] = {
        {"at the group's point", QPointF(0, 2)},
        {"beside the group's head", QPointF(-TeardropComponent::kTeardropSize.width() / 2 - 2, -40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF from = scene->mapToScene(colourAt + c.from);
        const QPointF by(0.25 * wheel->wheelRadius(), 0.3 * wheel->wheelRadius());
        QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
        for (int step = 1; step <= 20; ++step) {
            clock.advance(20ms);
            QTest::mouseMove(&view, (from + by * step / 20.0).toPoint());
        }
        QTest::mouseRelease(&view, Qt::LeftButton, {}, (from + by).toPoint());
        clock.advance(300ms);
        settle();

        EXPECT_EQ(wheel->mode(), ColorWheelMode::edit) << "the drag was taken as a tap on the wheel";
        const QPointer<TeardropMarkerItem> item = group();
        ASSERT_TRUE(item && item->marker());
        EXPECT_EQ(item->marker()->state(), TeardropState::teardrop);
        EXPECT_TRUE(item->isVisible() && item->drawsSomething());
        EXPECT_EQ(item->drawnLabel(), QStringLiteral("3"));
        EXPECT_LT(QLineF(item->marker()->position(), colourAt).length(), 1.0) << "the light's colour did not move";
        // Its pixels in the teardrop's box standing on the light's colour.
        const QSizeF size = TeardropComponent::kTeardropSize;
        const QRect box = scene->mapRectToScene(QRectF(colourAt - QPointF(size.width() / 2, size.height()), size))
                              .toAlignedRect();
        const int changed = pixelsDrawnBy(view, scene, box);
        // A teardrop covers most of its box; a preview circle a fifth of it.
        EXPECT_GT(changed, box.width() * box.height() / 2) << changed << " of " << box.width() * box.height();
        grab(QStringLiteral("picker_group_after_drag_beside"));
        // Back in edit mode for the next case, as a tap on the circle would.
        if (wheel->mode() != ColorWheelMode::edit)
            click(item);
    }
    DeviceManager::resetForTesting();
    settle();
}

// A light on a scene from the library, its picker opened on either wheel and
// one marker dragged: the light takes the dragged colour, and every marker
// the drag did not touch keeps the colour the light has. The first drag once
// sent those too, moved by the wheel's round trip from the scene's colour to
// a place on the wheel and back.
TEST_F(PickerPageTest, AFirstDragAfterASceneSendsTheUntouchedMarkersTheColoursTheLightHas)
{
    struct Case {
        const char* name;
        const char* scene;
        std::optional<int> modeButton; // the wheel chosen before the drag, else the one the page opens on
    };
    const Case cases[] = {
        {"Color burst on the palette wheel", "Color burst", std::nullopt},
        {"Jolly on the palette wheel", "Jolly", std::nullopt},
        {"Color burst on the standard wheel", "Color burst", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevices();
        ManualClock clock;
        SimulatedLightSet set({SimulatedLightProfile::forIndex(1)});
        BleDevice* light = addFivePointLight(set);
        // As the library's Use This Scene stores it.
        const QList<ScenePodModel>& pods = ScenePodDataSource::extremeScenes();
        const auto pod = std::find_if(pods.cbegin(), pods.cend(),
                                      [&](const ScenePodModel& p) { return p.name() == QLatin1String(c.scene); });
        ASSERT_TRUE(pod != pods.cend());
        const SceneModel scene
            = SceneModel::createGradientScene(pod->colorTemperature(), 6, pod->colors(), pod->brightness());
        const std::shared_ptr<SceneViewModel> played = SceneViewModelFactory::instance().getOrCreate(scene);
        BleDeviceScenes::bindScene(*light, played.get());
        clock.advance(300ms);
        settle();
        const SimulatedLight::State& shown = set.lights[0]->state();
        ASSERT_TRUE(shown.scenePlaying);
        const auto before = shown.colors;

        open(light);
        if (c.modeButton)
            click(item(QStringLiteral("pickerModeButton%1").arg(*c.modeButton)));
        const bool palette = controller()->pageMode() == ColorPickerPageMode::specialPage;
        auto wheel = ServiceRegistry::instance().find<ColorWheelViewController>(
            palette ? ColorPickerController::kSpecialWheelTag : ColorPickerController::kStandardWheelTag);
        ASSERT_TRUE(wheel);
        ASSERT_EVENTUALLY(wheel->teardrops().size() > 1, 3000);
        const QPointer<ColorWheelComponent> component = shownWheelScene(page(), wheel.get());
        ASSERT_TRUE(component);
        ASSERT_TRUE(waitForRest(view));
        TeardropMarkerItem* dragged = component->itemFor(0);
        ASSERT_TRUE(dragged && dragged->takesHits());
        QList<int> untouched = wheel->teardrops().keys();
        untouched.removeAll(0);
        for (int member : wheel->teardrops().value(0)->mergedMembers().keys())
            untouched.removeAll(member);
        ASSERT_FALSE(untouched.isEmpty()) << "the scene's markers start apart";

        QList<std::array<std::array<std::uint8_t, 4>, 5>> frames;
        QObject::connect(set.lights[0], &SimulatedLight::frameReceived, component,
                         [&](CommandType type, const QByteArray&) {
                             if (type == CommandType::color)
                                 frames.append(set.lights[0]->state().colors);
                         });
        const QPointF from = dragged->mapToScene(QPointF(dragged->width() / 2, dragged->height() / 2));
        drag(clock, from, from + QPointF(-0.2, 0.25) * wheel->wheelRadius(), 20);
        ASSERT_FALSE(frames.isEmpty()) << "the drag reached the light";
        EXPECT_NE(frames.last()[0], before[0]) << "the dragged colour reached the light";
        for (int slot : untouched) {
            const auto changed = std::find_if(frames.cbegin(), frames.cend(),
                                              [&](const auto& frame) { return frame[slot] != before[slot]; });
            EXPECT_TRUE(changed == frames.cend())
                << "marker " << slot << ": the light's (" << wireXy(before[slot]).x() << ", " << wireXy(before[slot]).y()
                << ") sent as (" << wireXy((*changed)[slot]).x() << ", " << wireXy((*changed)[slot]).y() << ") in frame "
                << changed - frames.cbegin()
                << " of " << frames.size();
        }
        while (navigator->pop()) {
        }
        ASSERT_TRUE(waitUntil([&] { return routesAtRest(view.rootObject(), *navigator); }, 5000));
        DeviceManager::resetForTesting();
        settle();
    }
}
