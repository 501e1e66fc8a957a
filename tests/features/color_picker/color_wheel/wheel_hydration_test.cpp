// The wheel controller on real lights ("mock-" ids send nothing) and the real
// colour engine: binding, hydration, colour resolution and point modes.

#include "core/ble/ble_device.h"
#include "core/color/gamut_constrainer.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_standard_scene_inverse.h"
#include "core/color/native_color_library.h"
#include "core/color/native_session_path_records.h"
#include "core/registries/scene_view_model.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "support/async_test_support.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace quorvel;

namespace {

// Flushes queued Qt events in the support code's settling mode. The hydration test shows that
// onInit leaves the session idle until this runs, so each test calls it after onInit and before
// reading any result.
void settle()
{
    test::deliverPostedEvents(test::Settling{});
}

// The shared mapper instance, used here only to work out the expected points and colours
// independently of the controller.
HueCppPickerMapper& mapper()
{
    return HueCppPickerMapper::instance();
}

// A light colour as the wheel itself shows it at a point.
XYYColor wheelColor(QPointF point)
{
    // Builds a stored colour from the wheel's own mapping of one point: the point's xy, the point
    // itself, and its display colour. A light seeded this way holds colours whose own points can
    // be predicted from the mapper.
    return XYYColor::fromComponents(mapper().displayPointToXy(point), point,
                                    mapper().displayPointToDisplayColor(point, false));
}

// Maps each point in order, so the result has exactly as many colours as there are points; an
// empty list gives an empty palette.
QList<XYYColor> wheelColors(const QList<QPointF>& points)
{
    QList<XYYColor> colors;
    for (QPointF point : points)
        colors.append(wheelColor(point));
    return colors;
}

// Compares per axis. The default tolerance of 1e-9 only passes for values computed the same way;
// callers pass 1e-6 or 0.01 where the value goes through further conversion.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

SceneModel gradientScene(int colorCount, int id = 130)
{
    QList<XyyColorData> colors;
    for (int i = 0; i < colorCount; ++i) {
        const XYYColor c = wheelColor(QPointF(0.6 * std::cos(1.2 * i), 0.6 * std::sin(1.2 * i)));
        colors.append(c.colorData());
    }
    return SceneModel({.id = id, .name = QStringLiteral("Aurora"), .colorDataList = colors, .type = SceneType::gradient});
}

// Every test starts from one light holding the five colours of kFivePoints. The members are built
// in declaration order: the temp dirs first, then the light, then a coordinator that points at the
// light. They are destroyed in reverse, so the coordinator goes away before the light it refers
// to.
class WheelTest : public ::testing::Test {
protected:
    WheelTest() { light.storeXyYColors(wheelColors(kFivePoints)); }

    // A standard-page wheel laid out in a 400 × 500 panel (radius 188).
    std::unique_ptr<ColorWheelViewController> wheel(PalettePresentationMode mode = PalettePresentationMode::standard,
                                                    ColorWheelBridges bridges = ColorWheelBridges::process())
    {
        // Only the special mode uses the coordinator's special session; standard and automatic
        // wheels both share the standard session.
        PaletteSessionVM* session = mode == PalettePresentationMode::special ? coordinator.specialSession()
                                                                             : coordinator.standardSession();
        auto controller = std::make_unique<ColorWheelViewController>(&coordinator, mode, session, bridges);
        // The size is set before onInit can run, so any work onInit starts already sees a laid-out
        // wheel with a 376 px frame.
        controller->updateSize(QSizeF(400, 500));
        return controller;
    }

    std::unique_ptr<ColorWheelViewController> openWheel(PalettePresentationMode mode = PalettePresentationMode::standard,
                                                        ColorWheelBridges bridges = ColorWheelBridges::process())
    {
        // Returns a wheel whose hydration has already run. Tests that need to see the state
        // between onInit and settling build the wheel with wheel() and call onInit themselves.
        auto controller = wheel(mode, bridges);
        controller->onInit();
        settle();
        return controller;
    }

    // Five normalized points inside the unit disc, far enough apart that none of them merge in
    // bracket mode.
    static inline const QList<QPointF> kFivePoints{{0.5, 0.0}, {0.3, 0.5}, {-0.4, 0.4}, {-0.5, -0.3}, {0.2, -0.6}};

    test::TempAppDirs dirs;
    BleDevice light{1, QStringLiteral("mock-wheel"), QStringLiteral("Lamp")};
    ColorPickerCoordinatorController coordinator{&light};
};

} // namespace

// The case table shows the order of precedence. A reported point count decides first (3 and 0 give
// 1, 8 gives 5) whatever the scene and own colours are. Without one, a bound scene decides (2
// gives 1, 5 gives 5). Without either, the light's own colour count decides.
TEST_F(WheelTest, ColourCountComesFromTheLightsInformationThenItsSceneThenItsColours)
{
    struct Case {
        const char* name;
        std::optional<int> reportedPoints;
        int sceneColors; // 0: none bound
        int ownColors;
        int expected;
    };
    const Case cases[] = {
        {"3 reported points", 3, 5, 5, 1},
        {"8 reported points", 8, 0, 1, 5},
        {"0 reported points", 0, 0, 5, 1},
        {"bound 2-colour scene", std::nullopt, 2, 5, 1},
        {"bound 5-colour scene", std::nullopt, 5, 1, 5},
        {"own single colour", std::nullopt, 0, 1, 1},
        {"own five colours", std::nullopt, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use one id, and the coordinator is re-pointed at each new lamp, so nothing
        // carries over from the previous case except what the lamp itself stores.
        BleDevice lamp(1, QStringLiteral("mock-count"), QStringLiteral("Lamp"));
        // Simulated lights start with reported information; forget it where
        // the case has none.
        lamp.setDeviceInfo(c.reportedPoints ? std::optional(DeviceInfo{.colorPoints = *c.reportedPoints})
                                            : std::nullopt);
        // first(n) keeps the first n of the five points, so ownColors must be between 0 and 5.
        lamp.storeXyYColors(wheelColors(kFivePoints.first(c.ownColors)));
        std::unique_ptr<SceneViewModel> scene;
        if (c.sceneColors > 0) {
            scene = std::make_unique<SceneViewModel>(gradientScene(c.sceneColors));
            lamp.setSceneViewModel(scene.get());
        }
        coordinator.selectDevice(&lamp);
        auto controller = openWheel();
        EXPECT_EQ(controller->colorsCount(), c.expected);
        // A one-colour wheel has a single marker, 0. Otherwise bracket mode shows markers at the
        // two ends and the middle of the five slots.
        EXPECT_EQ(controller->teardrops().keys(), c.expected == 1 ? QList<int>{0} : (QList<int>{0, 2, 4}));
        if (c.expected == 1) {
            EXPECT_EQ(controller->topology(), ColorWheelBubbleTopology::default1Point());
        }
        // The wheel's palette stays at five entries even when it shows a single marker.
        EXPECT_EQ(controller->deviceColors().size(), 5) << "the palette is always five colours";
        // The lamp is unbound here because the scene, declared after the lamp, is destroyed before
        // it at the end of the iteration.
        lamp.setSceneViewModel(nullptr);
    }

    // Nothing known at all: the light's own colour point count decides.
    BleDevice bare(1, QStringLiteral("mock-bare"), QStringLiteral("Lamp"));
    bare.setDeviceInfo(std::nullopt);
    coordinator.selectDevice(&bare);
    // A bare light with no reported info, no scene and default colours falls back to
    // effectiveColorPoints(), with the same threshold of 5 as in the table.
    EXPECT_EQ(wheel()->colorsCount(), bare.effectiveColorPoints() >= 5 ? 5 : 1);
}

TEST_F(WheelTest, HydrationPlacesTheLightsColoursAndStartsCloseMarkersMerged)
{
    // Bubbles 0 and 2 lie 0.07 apart, 13 px on a wheel of radius 188.
    light.storeXyYColors(wheelColors({{0.5, 0.0}, {0.3, 0.5}, {0.55, 0.05}, {-0.5, -0.3}, {-0.5, 0.3}}));
    test::LogCapture log;
    auto controller = wheel();
    // The spy is attached before onInit so that the first marker build is counted too. The count
    // of 1 further down shows hydration builds the markers exactly once.
    QSignalSpy generation(controller.get(), &ColorWheelViewController::teardropGenerationChanged);
    controller->onInit();
    // Right after onInit the session is still idle; the posted preference read must run first,
    // which is what settle() does.
    EXPECT_EQ(coordinator.standardSession()->lifecycle(), PaletteSessionLifecycle::idle)
        << "the light's preferences are read first";
    settle();

    EXPECT_EQ(coordinator.standardSession()->lifecycle(), PaletteSessionLifecycle::ready);
    EXPECT_EQ(controller->sessionPhase(), ColorWheelSessionPhase::idle);
    EXPECT_EQ(generation.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("_teardrops.keys = (0, 2, 4)")));
    // Bubbles 0 and 2 form one group led by 0, while 4 at (-0.5, 0.3) is about 0.5 from 0 (roughly
    // 94 px) and stays alone.
    EXPECT_EQ(controller->topology(), ColorWheelBubbleTopology({{0, {0, 2}}, {4, {4}}}));

    const auto& markers = controller->teardrops();
    ASSERT_EQ(markers.keys(), (QList<int>{0, 2, 4}));
    EXPECT_EQ(markers[0]->mergedState(), MergedState::main);
    EXPECT_EQ(markers[0]->mergedMembers().keys(), QList<int>{2});
    EXPECT_EQ(markers[2]->mergedState(), MergedState::merged);
    EXPECT_EQ(markers[4]->mergedState(), MergedState::none);

    // Bubbles 0, 2 and 4 land where their display colours lie on the wheel;
    // 1 and 3 follow the path between them. Every bubble keeps the light's
    // display colour.
    const QList<XYYColor> colors = *light.xyYColors();
    // The even slots carry markers and keep their own points; the odd slots are placed on the path
    // between the markers.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QPointF own = mapper().displayColorToDisplayPoint(colors[i].rgbColor());
        const QPointF shown = controller->displayValues()[i].normalizedPoint;
        if (i % 2 == 0) {
            expectNear(shown, own);
            // The xy checks use a tolerance of 0.01 because the device colour is recomputed from
            // the displayed point, not copied from the stored xy.
            EXPECT_NEAR(controller->deviceColors()[i].xy().x(), colors[i].x(), 0.01);
            EXPECT_NEAR(controller->deviceColors()[i].xy().y(), colors[i].y(), 0.01);
        } else {
            EXPECT_GT(std::hypot(shown.x() - own.x(), shown.y() - own.y()), 0.1) << "moved onto the path";
        }
        EXPECT_EQ(controller->displayValues()[i].displayColor, colors[i].rgbColor());
        EXPECT_EQ(controller->colorPoints()[i].rgbColor(), colors[i].rgbColor());
        // All five slots, markers included, are tagged as coming from the path rebuild after
        // hydration.
        EXPECT_EQ(controller->deviceColors()[i].source(), ColorPointSource::pathRebuild);
    }
    // The single curve runs from the first marker to the last one. The merged bubble 2 adds no
    // segment of its own.
    ASSERT_EQ(controller->curves().size(), 1);
    EXPECT_EQ(controller->curves()[0].start, controller->displayValues()[0].normalizedPoint);
    EXPECT_EQ(controller->curves()[0].end, controller->displayValues()[4].normalizedPoint);
    EXPECT_GE(controller->curves()[0].points.size(), 2);
    EXPECT_EQ(markers[4]->position(), controller->normalizedToWidget(controller->displayValues()[4].normalizedPoint));
    // The marker's tip sits on the point: its widget position equals the mapped point and it is
    // anchored at the bottom centre.
    EXPECT_EQ(markers[4]->anchor(), TeardropAnchor::bottomCenter);
}

TEST_F(WheelTest, StandardPageResolvesPreferredColoursNearTheCentreThroughTheSceneInverse)
{
    auto controller = openWheel();
    const QPointF xy(0.33, 0.36);

    // The colour drawn at the very centre maps back to within 0.01 of the centre. The assertions
    // below make that a precondition for the case under test.
    const QColor central = mapper().displayPointToDisplayColor(QPointF(0.0, 0.0), false);
    const QPointF centralPoint = mapper().displayColorToDisplayPoint(central);
    ASSERT_LT(std::abs(centralPoint.x()), 0.01);
    ASSERT_LT(std::abs(centralPoint.y()), 0.01);
    // A separately built inverse solves the same xy and central colour with the service's config.
    // The controller must land on exactly the same point.
    const HueStandardSceneInverseLocalRuntime inverse;
    const QPointF solved = inverse
                               .resolve(HueStandardSceneInverseEnvironment::forPickerMapper(mapper()),
                                        {xy, central, HueStandardSceneInverseService::kConfig})
                               .best.point;
    const PaletteDisplayValue atCentre = controller->displayValueFromCieXY(xy, central);
    expectNear(atCentre.normalizedPoint, solved);
    // The solved point is off the exact centre, so the controller does not simply reuse the
    // preferred colour's own point when that point lies in the central square.
    EXPECT_GT(std::hypot(solved.x(), solved.y()), 0.0);
    EXPECT_EQ(atCentre.displayColor, central) << "drawn in its own colour";

    // The colour nearest the centre whose own point lies just outside the
    // central square keeps that point (8-bit colours round the nearest ones
    // onto the centre).
    QColor offCentre;
    QPointF offCentrePoint;
    // Steps x by 0.002 from 0.02, stopping at the first colour whose own point has |x| ≥ 0.01 or
    // when x reaches 0.1. offCentrePoint starts at (0, 0), so the loop always runs at least once.
    for (double x = 0.02; x < 0.1 && std::abs(offCentrePoint.x()) < 0.01; x += 0.002) {
        offCentre = mapper().displayPointToDisplayColor(QPointF(x, 0.0), false);
        offCentrePoint = mapper().displayColorToDisplayPoint(offCentre);
    }
    ASSERT_GE(std::abs(offCentrePoint.x()), 0.01);
    ASSERT_LT(std::abs(offCentrePoint.x()), 0.1);
    expectNear(controller->displayValueFromCieXY(xy, offCentre).normalizedPoint, offCentrePoint);

    // Without a preferred colour: where the xy lies, in the wheel's colour.
    const PaletteDisplayValue plain = controller->displayValueFromCieXY(xy, std::nullopt);
    // With no preferred colour, the point comes straight from the xy mapping and the colour is
    // whatever the wheel draws there.
    expectNear(plain.normalizedPoint, mapper().xyToDisplayPoint(xy, false));
    EXPECT_EQ(plain.displayColor, mapper().displayPointToDisplayColor(plain.normalizedPoint, false));
}

TEST_F(WheelTest, APointOutsideTheGamutGivesTheClampedXyAndKeepsThePoint)
{
    auto controller = openWheel();
    const GamutConstrainer gamut;
    std::optional<QPointF> outside;
    // Sweeps the rim at radius 0.99 in one-degree steps and keeps the first point whose xy falls
    // outside the gamut.
    for (int step = 0; step < 360 && !outside; ++step) {
        const double angle = step * M_PI / 180.0;
        const QPointF rim(0.99 * std::cos(angle), 0.99 * std::sin(angle));
        if (!gamut.isInGamut(mapper().displayPointToXy(rim)))
            outside = rim;
    }
    ASSERT_TRUE(outside) << "the standard wheel's rim reaches beyond the lights' gamut";

    const DeviceColorValue dropped = controller->deviceColorFromNormalized(*outside);
    const QPointF raw = mapper().displayPointToXy(*outside);
    // Only the xy is clamped through the constrainer. The point and the display colour stay those
    // of the dropped position, and the source marks it as user interaction.
    EXPECT_EQ(dropped.xy(), gamut.constrain(raw));
    EXPECT_NE(dropped.xy(), raw);
    EXPECT_EQ(dropped.normalizedPoint(), *outside);
    EXPECT_EQ(dropped.displayRgb(), mapper().displayPointToDisplayColor(*outside, false));
    EXPECT_EQ(dropped.source(), ColorPointSource::interaction);
}

namespace {

// The real engine, with its special-session registration counted per token
// and refused on request.
struct SessionRegistrations {
    // How many times each session token reached the upsert entry point.
    std::map<std::string, int> perToken;
    // When set, the upsert returns 2 without calling the library.
    bool refuse = false;
};
// Kept global because countingUpsert is a plain function pointer with no context. SpecialWheelTest
// resets it before every test.
SessionRegistrations g_registrations;
using UpsertFn = std::int32_t (*)(const native::HueRecoveredSpecialSessionDescriptor*);

// Counts the call before deciding, so refused registrations are counted as well. Otherwise it
// resolves the library's own upsert once, in a function-local static, and forwards the descriptor
// to it.
std::int32_t countingUpsert(const native::HueRecoveredSpecialSessionDescriptor* descriptor)
{
    ++g_registrations.perToken[descriptor->token];
    if (g_registrations.refuse)
        return 2;
    static const auto real
        = reinterpret_cast<UpsertFn>(lookupNativeSymbol(HueFfiLibrary::open(), "hue_recovered_special_session_upsert"));
    return real(descriptor);
}

// Swaps in only the upsert symbol; every other name resolves from the opened library as usual.
void* countingLookup(const char* name)
{
    if (std::strcmp(name, "hue_recovered_special_session_upsert") == 0)
        return reinterpret_cast<void*>(&countingUpsert);
    return lookupNativeSymbol(HueFfiLibrary::open(), name);
}

class SpecialWheelTest : public WheelTest {
protected:
    SpecialWheelTest() { g_registrations = {}; }

    // Starts from the process bridges and replaces only the mapper and the session runtime, so the
    // special session registers through countingUpsert.
    ColorWheelBridges bridges()
    {
        ColorWheelBridges b = ColorWheelBridges::process();
        b.pickerMapper = &countingMapper;
        b.sessionRuntime = &runtime;
        return b;
    }

    // Declared before runtime, so it is fully built when runtime is constructed from it.
    HueCppPickerMapper countingMapper{countingLookup};
    SpecialPaletteSessionRuntime runtime{countingMapper};
};

} // namespace

TEST_F(SpecialWheelTest, EachSessionTokenIsRegisteredOnce)
{
    test::LogCapture log;
    auto controller = openWheel(PalettePresentationMode::special, bridges());
    EXPECT_EQ(controller->backgroundMode(), PaletteBackgroundMode::specialPage);
    EXPECT_TRUE(controller->isSpecialPaletteActive());
    EXPECT_EQ(coordinator.specialSession()->lifecycle(), PaletteSessionLifecycle::ready);
    // No line with the controller's log prefix means no failure was logged; on failure the message
    // prints the captured log.
    EXPECT_FALSE(log.contains(QStringLiteral("[ColorVC] "))) << log.lines.join(u'\n').toStdString();
    ASSERT_EQ(controller->teardrops().size(), 3);

    const auto session = controller->specialPaletteSession();
    ASSERT_TRUE(session);
    ASSERT_FALSE(g_registrations.perToken.empty());
    EXPECT_EQ(g_registrations.perToken.count(session->token().toStdString()), 1u);
    // Counting every token, not just the session's own, shows that hydration registers nothing
    // twice.
    for (const auto& [token, count] : g_registrations.perToken)
        EXPECT_EQ(count, 1) << token;
    EXPECT_EQ(log.count(QStringLiteral("[SPC_RT_DIAG][init][seed] xy=")), 5);

    // Colours come from the session, and the anchors are its stops.
    const QList<PaletteDisplayValue>& values = controller->displayValues();
    EXPECT_EQ(values[4].displayColor, session->pointToDisplayColor(values[4].normalizedPoint));
    EXPECT_EQ(controller->specialPaletteAnchors().size(), 5);

    // A reload of the same palette registers nothing again, and keeps the
    // markers of an unchanged grouping.
    const auto before = g_registrations.perToken;
    // A device-info change reloads the wheel. The unchanged registration map and the generation
    // still at 1 show that the same palette neither registers again nor rebuilds its markers.
    Q_EMIT light.deviceInfoChanged();
    EXPECT_EQ(g_registrations.perToken, before);
    EXPECT_EQ(controller->teardropGeneration(), 1);
}

TEST_F(SpecialWheelTest, ARefusedSessionIsLoggedAndTheWheelStillEndsReady)
{
    g_registrations.refuse = true;
    test::LogCapture log;
    auto controller = openWheel(PalettePresentationMode::special, bridges());
    EXPECT_FALSE(g_registrations.perToken.empty());
    // The refused upsert shows up as at least one controller log line, but the session still
    // reaches ready and the wheel goes back to idle.
    EXPECT_GE(log.count(QStringLiteral("[ColorVC] ")), 1) << log.lines.join(u'\n').toStdString();
    EXPECT_EQ(coordinator.specialSession()->lifecycle(), PaletteSessionLifecycle::ready);
    EXPECT_EQ(controller->sessionPhase(), ColorWheelSessionPhase::idle);
    const QList<HueSpecialPaletteAnchor> anchors = controller->specialPaletteAnchors();
    const QList<HueSpecialPaletteAnchor>& defaults = HueSpecialPaletteAnchor::defaultAnchors();
    // After a refusal the anchors match the default anchors entry by entry, both in point and in
    // colour.
    ASSERT_EQ(anchors.size(), defaults.size()) << "the wheel picture falls back to the default rim";
    for (qsizetype i = 0; i < anchors.size(); ++i) {
        EXPECT_EQ(anchors[i].point, defaults[i].point);
        EXPECT_EQ(anchors[i].color, defaults[i].color);
    }
}

TEST_F(WheelTest, OfTwoLightsChosenInOneTurnOnlyTheSecondIsShown)
{
    BleDevice first(1, QStringLiteral("mock-first"), QStringLiteral("First"));
    BleDevice second(1, QStringLiteral("mock-second"), QStringLiteral("Second"));
    first.storeXyYColors(wheelColors({{0.7, 0.0}}));
    second.storeXyYColors(wheelColors(kFivePoints));
    // The first light is given a saved scatter mode. The test then checks that it never takes
    // effect, because that light is replaced before any settling.
    QSettings().setValue(devicePointModeKey(first.id()), QStringLiteral("scatter"));

    auto controller = openWheel();
    QList<QColor> shown;
    // Records the colour of slot 0 each time the standard session becomes ready. The connection
    // uses the controller as context, so it ends with the wheel.
    QObject::connect(coordinator.standardSession(), &PaletteSessionVM::lifecycleChanged, controller.get(), [&] {
        if (coordinator.standardSession()->isReady())
            shown.append(controller->displayValues().value(0).displayColor);
    });
    QSignalSpy pointMode(controller.get(), &ColorWheelViewController::pointModeChanged);

    coordinator.selectDevice(&first);
    coordinator.selectDevice(&second);
    settle();

    // Both selections happen before settle(), and only one hydration completes: the second
    // light's.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], second.xyYColors()->at(0).rgbColor());
    EXPECT_EQ(controller->pointMode(), ColorWheelPointMode::bracket);
    EXPECT_EQ(pointMode.count(), 0) << "the first light's scatter mode is never taken";

    // The first light's signals no longer reach the wheel.
    const qsizetype hydrations = shown.size();
    // After the switch, device-info changes on the first light cause no hydration, while the same
    // change on the second light causes exactly one.
    first.setDeviceInfo(DeviceInfo{.colorPoints = 8});
    EXPECT_EQ(shown.size(), hydrations);
    second.setDeviceInfo(DeviceInfo{.colorPoints = 8});
    EXPECT_EQ(shown.size(), hydrations + 1);
}

TEST_F(WheelTest, PointModeIsReadPerLightUnderAnEscapedKey)
{
    struct Case {
        const char* id;
        std::optional<QString> stored;
        ColorWheelPointMode expected;
    };
    // The mode is read by exact text: "Scatter" with a capital letter falls back to bracket, as
    // does a missing entry. The last id contains a slash, a backslash and a literal "%2F" to test
    // the escaping.
    const Case cases[] = {
        {"mock-a", QStringLiteral("scatter"), ColorWheelPointMode::scatter},
        {"mock-b", QStringLiteral("Scatter"), ColorWheelPointMode::bracket},
        {"mock-c", std::nullopt, ColorWheelPointMode::bracket},
        {"mock-d/e\\f%2F", QStringLiteral("scatter"), ColorWheelPointMode::scatter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BleDevice lamp(1, QString::fromLatin1(c.id), QStringLiteral("Lamp"));
        lamp.storeXyYColors(wheelColors(kFivePoints));
        if (c.stored)
            QSettings().setValue(devicePointModeKey(lamp.id()), *c.stored);
        coordinator.selectDevice(&lamp);
        auto controller = openWheel();
        EXPECT_EQ(controller->pointMode(), c.expected);
        // Scatter shows one marker per slot (5); bracket shows three.
        EXPECT_EQ(controller->teardrops().size(), c.expected == ColorWheelPointMode::scatter ? 5 : 3);
    }

    // Characters outside the escaped set, such as colons, are kept as they are.
    EXPECT_EQ(devicePointModeKey(QStringLiteral("AA:BB:CC")), QStringLiteral("device_point_mode_AA:BB:CC"));
    // The escaped id is one top-level entry, not a group and a key, and it
    // cannot collide with an id that spells the escape itself.
    EXPECT_EQ(devicePointModeKey(QStringLiteral("mock-d/e\\f%2F")),
              QStringLiteral("device_point_mode_mock-d%2Fe%5Cf%252F"));
    EXPECT_TRUE(QSettings().childKeys().contains(QStringLiteral("device_point_mode_mock-d%2Fe%5Cf%252F")));
    // With no child groups, the slash in the id did not create a settings group.
    EXPECT_TRUE(QSettings().childGroups().isEmpty());
}

TEST_F(WheelTest, ScatterModeSpreadsFiveIndependentMarkers)
{
    // Slots 0 and 1 hold the same point, (0.5, 0.0). In scatter mode they must stay on top of each
    // other.
    light.storeXyYColors(wheelColors({{0.5, 0.0}, {0.5, 0.0}, {-0.4, 0.4}, {-0.5, -0.3}, {0.2, -0.6}}));
    QSettings().setValue(devicePointModeKey(light.id()), QStringLiteral("scatter"));
    auto controller = openWheel();
    ASSERT_EQ(controller->teardrops().keys(), (QList<int>{0, 1, 2, 3, 4}));
    for (TeardropComponent* marker : controller->teardrops())
        EXPECT_EQ(marker->mergedState(), MergedState::none);
    EXPECT_EQ(controller->topology().groups().size(), 5);
    // The light's own points are kept as placed, equal ones included: the
    // scatter layout moves only points it placed itself.
    expectNear(controller->displayValues()[0].normalizedPoint, QPointF(0.5, 0.0));
    expectNear(controller->displayValues()[1].normalizedPoint, QPointF(0.5, 0.0));
}

TEST_F(WheelTest, TheLightsSignalsReloadOrRecolourTheWheel)
{
    // An automatic wheel starts on the standard page because the light has no pre-scene mode yet.
    auto controller = openWheel(PalettePresentationMode::automatic);
    EXPECT_EQ(controller->backgroundMode(), PaletteBackgroundMode::standardPage);
    QSignalSpy lifecycle(coordinator.standardSession(), &PaletteSessionVM::lifecycleChanged);

    // Colours alone never reload the wheel.
    light.storeXyYColors(wheelColors(kFivePoints.first(2)));
    EXPECT_EQ(lifecycle.count(), 0);

    // A bound gradient scene reloads it, keeping the scene's colours on the
    // bubbles while 1 and 3 move onto the path.
    SceneViewModel scene(gradientScene(5));
    // Binding the scene reloads the wheel synchronously: the spy sees both transitions without
    // settle().
    light.setSceneViewModel(&scene);
    EXPECT_EQ(lifecycle.count(), 2) << "hydrating, then ready";
    const QList<QColor> sceneColors = scene.scene().displayOrderedColors();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(controller->displayValues()[i].displayColor, sceneColors[i]) << i;
    EXPECT_EQ(controller->curves().size(), 1);

    // In the pre-scene mode an automatic wheel turns special, recolouring its
    // points in place rather than rebuilding its markers.
    const int generation = controller->teardropGeneration();
    lifecycle.clear();
    test::LogCapture log;
    light.setLightMode(LightMode::preScene);
    EXPECT_EQ(controller->backgroundMode(), PaletteBackgroundMode::specialPage);
    EXPECT_EQ(controller->teardropGeneration(), generation);
    EXPECT_EQ(coordinator.standardSession()->lifecycle(), PaletteSessionLifecycle::ready);
    EXPECT_EQ(lifecycle.count(), 2) << "hydrating, then ready";
    // The standard page's executor keeps no special session: the recolouring
    // fails, is logged, and the wheel stays usable.
    EXPECT_TRUE(log.contains(QStringLiteral("[ColorVC] Missing special palette session for")))
        << log.lines.join(u'\n').toStdString();
    // Unbound before the local scene is destroyed at the end of the test, while the light lives on
    // in the fixture.
    light.setSceneViewModel(nullptr);
}

TEST_F(WheelTest, LayoutTakesOnlyANewNonEmptyFrame)
{
    auto controller = wheel();
    QSignalSpy frame(controller.get(), &ColorWheelViewController::frameChanged);
    // A zero width, the size already set by wheel(), and the small 20×57 panel all leave the frame
    // alone, so no frameChanged is emitted.
    controller->updateSize(QSizeF(0, 500));
    controller->updateSize(QSizeF(400, 500));
    controller->updateSize(QSizeF(20, 57));
    EXPECT_EQ(frame.count(), 0);
    EXPECT_EQ(controller->frame(), QRectF(12, 57.32, 376, 376));
    EXPECT_DOUBLE_EQ(controller->wheelRadius(), 188.0);

    // At 224 px wide the frame is 200 px square at (12, 57.32). Normalized -1 maps to the top-left
    // corner and +1 to 12 + 200 = 212 and 57.32 + 200 = 257.32.
    controller->updateSize(QSizeF(224, 500));
    EXPECT_EQ(frame.count(), 1);
    EXPECT_EQ(controller->coordinateMapper().size(), 200.0);
    EXPECT_EQ(controller->normalizedToWidget(QPointF(-1, -1)), QPointF(12, 57.32));
    EXPECT_EQ(controller->normalizedToWidget(QPointF(1, 1)), QPointF(212, 257.32));
}

TEST_F(WheelTest, ModeSwitchesReshapeAllButMergedMarkers)
{
    light.storeXyYColors(wheelColors({{0.5, 0.0}, {0.3, 0.5}, {0.55, 0.05}, {-0.5, -0.3}, {-0.5, 0.3}}));
    auto controller = openWheel();
    QSignalSpy updated(controller.get(), &ColorWheelViewController::updated);
    controller->switchToPreviewMode();
    // A repeated switch to preview is ignored, which gives exactly one updated signal.
    controller->switchToPreviewMode();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(controller->mode(), ColorWheelMode::preview);
    EXPECT_EQ(controller->teardrops()[0]->state(), TeardropState::circle);
    EXPECT_EQ(controller->teardrops()[0]->size(), TeardropComponent::kCircleSize);
    // Preview turns markers into circles but leaves merged bubble 2 as a teardrop.
    EXPECT_EQ(controller->teardrops()[2]->state(), TeardropState::teardrop) << "merged into 0";

    controller->switchToSplittingMode(0);
    EXPECT_EQ(controller->mode(), ColorWheelMode::splitting);
    EXPECT_EQ(controller->teardrops()[0]->state(), TeardropState::circle) << "the split overlay lays them out";

    test::LogCapture log;
    controller->switchToEditMode();
    // Unlike preview, every call to edit mode logs and emits updated. The total of 4 is one for
    // preview, one for splitting and two for edit.
    controller->switchToEditMode();
    EXPECT_EQ(log.count(QStringLiteral("[ColorVC] switchToEditMode")), 2);
    EXPECT_EQ(updated.count(), 4);
    EXPECT_EQ(controller->teardrops()[4]->state(), TeardropState::teardrop);

    // Closing ends the light subscriptions and the palette session.
    controller->onClose();
    EXPECT_EQ(coordinator.standardSession()->lifecycle(), PaletteSessionLifecycle::closed);
    QSignalSpy reloaded(coordinator.standardSession(), &PaletteSessionVM::lifecycleChanged);
    light.setDeviceInfo(DeviceInfo{.colorPoints = 8});
    EXPECT_EQ(reloaded.count(), 0);
}
