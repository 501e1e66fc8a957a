// The shared backgrounds: the scene gradient's cycle on the driven clock, the
// atmosphere's colours, the audio background's easing, and the page
// background the scan page sits on.
#include "support/eventually.h"
#include "widget_test_support.h"

#include "core/registries/scene_view_model.h"
#include "core/utils/manual_clock.h"
#include "shared/widgets/atmosphere_palette.h"
#include "shared/widgets/gradient_animation.h"
#include "shared/widgets/hue_visualizer_state.h"
#include "shared/widgets/window_watch.h"

#include <cmath>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

const QColor kRed(0xFFFF0000u);
const QColor kGreen(0xFF00FF00u);
const QColor kBlue(0xFF0000FFu);

// All three entries share the same xy values; each differs only in the RGBA value taken from its
// QColor.
SceneModel threeColourScene(int speed)
{
    QList<XyyColorData> colors;
    for (const QColor& color : {kRed, kGreen, kBlue})
        colors.append(XyyColorData(0.3, 0.3, color.rgba(), 0, 0));
    return SceneModel({.id = 7, .name = QStringLiteral("Walk"), .colorDataList = colors, .brightness = 1.0,
                       .speed = speed, .type = SceneType::gradient});
}

// Five blended colours, each between a colour and the next with wrap-around; for first = 1 the
// pairs are green-blue, blue-red, red-green, green-blue, blue-red, all at fraction f.
QList<QColor> blends(const QList<QColor>& colors, int first, double f)
{
    QList<QColor> expected;
    for (int k = 0; k < 5; ++k)
        expected.append(GradientAnimation::lerp(colors[(first + k) % 3], colors[(first + k + 1) % 3], f));
    return expected;
}

} // namespace

TEST(GradientAnimation, APlayingSceneWalksThroughItsColoursOncePerCycle)
{
    ManualClock clock;
    SceneViewModel scene(threeColourScene(5));
    GradientAnimation animation;
    animation.setSceneViewModel(&scene);
    animation.setSpeed(5);
    EXPECT_FALSE(animation.ticking());
    // Before playing, the animation shows the scene's own three colours, not the five blends.
    EXPECT_EQ(animation.currentColors(), (QList<QColor>{kRed, kGreen, kBlue})) << "still: the colours themselves";

    int redraws = 0;
    QObject::connect(&animation, &GradientAnimation::currentColorsChanged, [&] { ++redraws; });
    animation.setPlaying(true);
    ASSERT_TRUE(animation.ticking());
    // Times below are measured from this tick, not from the moment setPlaying was called.
    clock.advance(16ms); // the first tick marks the start
    EXPECT_EQ(animation.currentColors(), blends({kRed, kGreen, kBlue}, 0, 0.0));

    const struct {
        std::chrono::milliseconds at; // since the start
        int first;
        double fraction;
    } steps[] = {{1472ms, 0, 1472.0 / 8800 * 3}, {4400ms, 1, 0.5}, {7328ms, 2, 7328.0 / 8800 * 3 - 2}};
    std::chrono::milliseconds elapsed{0};
    for (const auto& step : steps) {
        clock.advance(step.at - elapsed);
        elapsed = step.at;
        EXPECT_NEAR(animation.progress(), double(step.at.count()) / 8800, 1e-9);
        EXPECT_EQ(animation.currentColors().size(), 5);
        EXPECT_EQ(animation.currentColors(), blends({kRed, kGreen, kBlue}, step.first, step.fraction))
            << step.at.count() << " ms";
    }
    clock.advance(8800ms - elapsed);
    // At the full cycle the progress wraps to exactly 0 instead of reaching 1.
    EXPECT_EQ(animation.progress(), 0.0) << "8800 ms (speed 5) ends the cycle and starts the next";
    clock.advance(4400ms);
    EXPECT_NEAR(animation.progress(), 0.5, 1e-9);
    // At one redraw per 16 ms, the 13200 ms advanced give about 825 redraws.
    EXPECT_GT(redraws, 500) << "a redraw every 16 ms";

    animation.setPlaying(false);
    EXPECT_FALSE(animation.ticking());
    // Stopping releases the clock's timer and does not just stop the redraws.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// Walking needs at least two colours; with fewer, the box is flat and no timer is taken.
TEST(GradientAnimation, OneColourOrNoneNeverTicks)
{
    ManualClock clock;
    GradientAnimation animation;
    animation.setColors({kGreen});
    animation.setPlaying(true);
    EXPECT_FALSE(animation.ticking());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_EQ(animation.currentColors(), QList<QColor>{kGreen});
    EXPECT_EQ(animation.fillColor(), kGreen) << "a flat box";

    animation.setColors({});
    EXPECT_EQ(animation.fillColor(), QColor(0xFF9E9E9Eu)) << "grey without colours";

    animation.setColors({kGreen, kBlue});
    EXPECT_TRUE(animation.ticking()) << "a second colour starts the walk";
    animation.setColors({kBlue});
    EXPECT_FALSE(animation.ticking());
}

TEST(AtmospherePalette, ColoursForNoneOneAndSeveralAtBothIntensities)
{
    const auto alphas = [](const QList<QColor>& colors) {
        QList<int> list;
        for (const QColor& color : colors)
            list.append(color.alpha());
        return list;
    };
    const QList<QColor> defaults = AtmospherePalette::processedColors({}, 0.22);
    EXPECT_EQ(defaults, (QList<QColor>{QColor::fromRgba(0x3B3B82F6u), QColor::fromRgba(0x338B5CF6u),
                                       QColor::fromRgba(0x3BEC4899u), QColor::fromRgba(0x3B3B82F6u)}));
    const QList<QColor> dimDefaults = AtmospherePalette::processedColors({}, 0.12);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dimDefaults[i].rgb(), defaults[i].rgb());
        // The dimmer intensity keeps the RGB values and scales each alpha by 12/22, within one
        // step of 255.
        EXPECT_NEAR(dimDefaults[i].alphaF(), defaults[i].alphaF() * 12 / 22, 1.0 / 255);
    }

    for (double intensity : {0.22, 0.12}) {
        const QList<QColor> one = AtmospherePalette::processedColors({kRed}, intensity);
        ASSERT_EQ(one.size(), 4);
        // At 0.22 the four alphas are 0.22, 0.1386, 0.0792 and 0.22; at 0.12 they are 0.12,
        // 0.0756, 0.0432 and 0.12.
        const double expected[] = {intensity, 0.63 * intensity, 0.36 * intensity, intensity};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(one[i].rgb(), kRed.rgb());
            EXPECT_NEAR(one[i].alphaF(), expected[i], 1.0 / 255) << intensity << " step " << i;
        }
        const QList<QColor> several = AtmospherePalette::processedColors({kRed, kGreen, kBlue}, intensity);
        EXPECT_EQ(several.size(), 5);
        // Three colours become five stops with one alpha: round(0.22 × 255) = 56, and round(0.12 ×
        // 255) = 31.
        EXPECT_EQ(alphas(several), QList<int>(5, qRound(intensity * 255))) << intensity;
    }

    // The layers take the processed colours at their own opacities.
    AtmospherePalette palette;
    palette.setColors({kRed});
    const QVariantList linear = palette.linearColors();
    ASSERT_EQ(linear.size(), 4);
    // The linear layer's first stop takes 1.8 times the 0.22 intensity, an alpha of 0.396.
    EXPECT_NEAR(linear[0].value<QColor>().alphaF(), 1.8 * 0.22, 1.0 / 255);
    // The linear layer's last stop is the base colour at alpha 0.1, whatever the chosen colours.
    EXPECT_EQ(linear[3].value<QColor>().rgba(), QColor::fromRgbF(0x20 / 255.f, 0x23 / 255.f, 0x2A / 255.f, 0.1f).rgba());
    EXPECT_EQ(palette.key().count(QLatin1Char('-')), 3);
    EXPECT_EQ(AppVisualTokens::buildAtmosphere({}).value(QStringLiteral("intensity")).toDouble(), 0.22);
    EXPECT_FALSE(AppVisualTokens::buildAtmosphere({}).value(QStringLiteral("enabled")).toBool())
        << "the home page's layer ignores the pointer";
}

TEST(HueVisualizerState, LevelsEaseTowardsTheirTargetsOnlyWhileActive)
{
    ManualClock clock;
    HueVisualizerState state;
    state.setColors({kRed, kBlue});
    state.setLevel1(1.0);
    state.setLevel5(1.0);
    state.setActive(true);
    // Ticking needs both an active state and a loaded program.
    EXPECT_FALSE(state.ticking()) << "no shader yet";
    state.setProgramLoaded(true);
    ASSERT_TRUE(state.ticking());

    clock.advance(16ms); // the first tick has no step
    EXPECT_EQ(state.smoothed()[0], 0.0);
    clock.advance(16ms);
    // Easing is exponential, with rate 32 per second for level 1: after one 16 ms step the value
    // is 1 - e^-0.512, about 0.401; level 5 at rate 48 reaches about 0.536.
    EXPECT_NEAR(state.smoothed()[0], 1 - std::exp(-32 * 0.016), 1e-9) << "rising";
    EXPECT_NEAR(state.smoothed()[4], 1 - std::exp(-48 * 0.016), 1e-9) << "level 5 rises faster";
    // Time counts only the stepped tick, so two ticks give 0.016 s.
    EXPECT_NEAR(state.time(), 0.016, 1e-9);

    state.setLevel1(0.0);
    const double before = state.smoothed()[0];
    clock.advance(16ms);
    // Falling uses rate 14, so each 16 ms keeps a factor of e^-0.224, about 0.80, of the value.
    EXPECT_NEAR(state.smoothed()[0], before * std::exp(-14 * 0.016), 1e-9) << "falling is slower";

    // A stall counts as 50 ms at most.
    const double time = state.time();
    // Calling tick directly with 10 s shows the clamp: the step taken is 0.05 s.
    state.tick(10.0);
    EXPECT_NEAR(state.time() - time, 0.05, 1e-9);

    // Inactive: values stay; active again: smoothing resumes from them.
    state.setActive(false);
    EXPECT_FALSE(state.ticking());
    const auto kept = state.smoothed();
    const QList<QColor> keptColors = state.shownColors();
    state.setLevel2(1.0);
    clock.advance(500ms);
    EXPECT_EQ(state.smoothed(), kept);
    EXPECT_EQ(state.shownColors(), keptColors);
    state.setActive(true);
    clock.advance(32ms);
    // The first 32 ms after reactivation is one unstepped tick and one step, so level 2 rises from
    // its kept value of 0 as from a fresh start.
    EXPECT_NEAR(state.smoothed()[1], 1 - std::exp(-32 * 0.016), 1e-9) << "from the kept value, first tick unstepped";
    EXPECT_NEAR(state.smoothed()[4], kept[4] + (1 - kept[4]) * (1 - std::exp(-48 * 0.016)), 1e-9);
}

TEST(HueVisualizerState, TheShaderTakesTwentyThreeValuesInOrder)
{
    ManualClock clock;
    HueVisualizerState state;
    state.setColors({kRed});
    const QVariantList before = state.uniforms(420, 780, QPointF(10, 20));
    // Indices 11 to 22 hold four RGB triplets; with only red set, all four are red.
    ASSERT_EQ(before.size(), HueVisualizerState::kUniformCount);
    EXPECT_EQ(before.mid(0, 5), (QVariantList{420.0, 780.0, 10.0, 20.0, 0.0}));
    for (int i = 11; i < 23; i += 3)
        EXPECT_EQ((QVariantList{before[i], before[i + 1], before[i + 2]}), (QVariantList{1.0, 0.0, 0.0}))
            << "before the first tick the targets: one colour resampled to four";

    state.setLevel3(0.5);
    state.setBrightness(0.8);
    state.setProgramLoaded(true);
    state.setActive(true);
    // Three ticks, the first unstepped, give two easing steps, so the third level is above zero.
    clock.advance(48ms);
    const QVariantList after = state.uniforms(420, 780, QPointF(10, 20));
    // Index 4 carries the time, index 7 the third smoothed level and index 10 the smoothed
    // brightness.
    EXPECT_DOUBLE_EQ(after[4].toDouble(), state.time());
    EXPECT_DOUBLE_EQ(after[7].toDouble(), state.smoothed()[2]);
    EXPECT_DOUBLE_EQ(after[10].toDouble(), state.smoothedBrightness());
    EXPECT_GT(after[7].toDouble(), 0.0);
}

TEST(UnifiedBackground, FillsItsAreaWithThePageColour)
{
    WidgetScene scene(R"(Item {
        UnifiedBackground { objectName: "page"; anchors.fill: parent
            Rectangle { x: 10; y: 10; width: 20; height: 20; color: "red" } }
    })", {60, 60});
    const QImage grab = scene.grab();
    // This point lies outside the red child, so it shows the page colour.
    EXPECT_EQ(grab.pixelColor(45, 45).rgba(), 0xFF252628u);
    EXPECT_EQ(grab.pixelColor(15, 15).rgba(), 0xFFFF0000u) << "children on top";
}

TEST(AtmosphereBackground, LaysTheLightsColoursOverItsBase)
{
    WidgetScene scene(R"(Item {
        AtmosphereBackground { objectName: "atmosphere"; anchors.fill: parent; colors: ["#ff4060", "#40a0ff"] }
    })");
    const QImage grab = scene.grab();
    // Setting QUORVEL_GRAB_DIR saves the grab for inspection; the checks do not depend on it.
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (!folder.isEmpty())
        grab.save(folder + QStringLiteral("/atmosphere.png"));
    const QColor topLeft = grab.pixelColor(20, 20);
    EXPECT_GT(topLeft.red(), topLeft.blue()) << "the first colour leads at the top-left";
    EXPECT_EQ(grab.pixelColor(415, 775).rgb(), QColor(0xFF20232Au).rgb()) << "the vignette's end is the base";

    // New colours go to the idle set of layers, keyed by them, which fades in.
    QQuickItem* atmosphere = scene.item(QStringLiteral("atmosphere"));
    // Layers come in two sets: new colours load into the set not shown, and shownSet switches to
    // it.
    const int shown = atmosphere->property("shownSet").toInt();
    atmosphere->setProperty("colors", QVariantList{QColor(Qt::green)});
    const QString key = AtmospherePalette::layerKey(AtmospherePalette::processedColors({QColor(Qt::green)}, 0.22));
    EXPECT_NE(atmosphere->property("shownSet").toInt(), shown);
    // The set is found by an object name built from the key of the colours processed at the
    // default 0.22 intensity.
    QQuickItem* layers = scene.item(QStringLiteral("atm_layers_") + key);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->property("layers").toList().size(), 4) << "linear, two radial, vignette";
}

TEST(GpuHueBackgroundVisualizer, DrawsTheShaderWhereShadersRunAndTheFlatBoxElsewhere)
{
    WidgetScene scene(R"(Item {
        GpuHueBackgroundVisualizer { objectName: "visualizer"; anchors.fill: parent; isActive: true
            colors: ["#ff3050", "#30a0ff", "#40ff90"]; level1: 0.9; level2: 0.7; level3: 0.8; level4: 0.6
            level5: 0.5; brightness: 1.0; focusPoint: Qt.point(210, 200) }
    })");
    QQuickItem* visualizer = scene.item(QStringLiteral("visualizer"));
    // Several rounds of posted events let the item find out whether shaders run before the first
    // grab.
    deliverPostedEvents({.rounds = 3});
    const QImage grab = scene.grab();
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (!folder.isEmpty())
        grab.save(folder + QStringLiteral("/visualizer.png"));
    if (!visualizer->property("shaderRuns").toBool()) {
        // Without shaders only the flat fill is checked, then the test is skipped.
        EXPECT_EQ(grab.pixelColor(200, 300).rgba(), 0xFF0B131Cu);
        GTEST_SKIP() << "no shaders on this renderer: the flat box was checked";
    }
    // Rendered by the graphics stack in its own time: wait for frames.
    ASSERT_EVENTUALLY(visualizer->property("programLoaded").toBool(), 5000);
    ASSERT_TRUE(waitForFrame(scene.window));
    ASSERT_TRUE(waitForFrame(scene.window));
    const QImage drawn = scene.grab();
    if (!folder.isEmpty())
        drawn.save(folder + QStringLiteral("/visualizer_shader.png"));
    int distinct = 0;
    // Nineteen samples down the column at x = 210; more than five must differ from the flat fill
    // for the shader to count as drawn.
    for (int y = 20; y < 760; y += 40) {
        if (drawn.pixelColor(210, y).rgba() != 0xFF0B131Cu)
            ++distinct;
    }
    EXPECT_GT(distinct, 5) << "the curtains are drawn";
}

// The background on a window: its clock stops while the window is hidden or
// minimised and takes up again where the eased values were when it shows.
TEST(GpuHueBackgroundVisualizer, TicksOnlyWhileItsWindowIsShown)
{
    ManualClock clock;
    WidgetScene scene(R"(Item {
        GpuHueBackgroundVisualizer { objectName: "visualizer"; anchors.fill: parent; isActive: true
            colors: ["#ff3050", "#30a0ff"]; level1: 1.0; level5: 1.0 }
    })");
    QPointer<QQuickItem> visualizer = scene.item(QStringLiteral("visualizer"));
    ASSERT_TRUE(visualizer);
    auto* state = visualizer->property("smoothing").value<HueVisualizerState*>();
    ASSERT_TRUE(state);
    // Whether the shader compiles depends on the renderer; the clock's rule
    // does not, so the state is told the program is there.
    state->setProgramLoaded(true);
    ASSERT_TRUE(state->shown());
    ASSERT_TRUE(state->ticking());
    // Three ticks, two of them stepped, move the eased level above zero before any hiding.
    clock.advance(48ms);
    const auto eased = state->smoothed();
    ASSERT_GT(eased[0], 0.0);

    // Both ways of hiding must stop the clock, freeze the eased values and time, and resume from
    // them.
    const auto hideAndShow = [&](const char* how, const std::function<void()>& hide) {
        SCOPED_TRACE(how);
        hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state->shown(); }, 5000));
        EXPECT_FALSE(state->ticking());
        const auto kept = state->smoothed();
        const double time = state->time();
        clock.advance(500ms);
        EXPECT_EQ(state->smoothed(), kept) << "nothing moves while hidden";
        EXPECT_EQ(state->time(), time);

        scene.window.showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->shown(); }, 5000));
        EXPECT_TRUE(state->ticking());
        clock.advance(16ms);
        // A pause resets the tick baseline, so the 500 ms spent hidden is not counted as a step.
        EXPECT_EQ(state->smoothed(), kept) << "the first tick after a pause takes no step";
        clock.advance(16ms);
        EXPECT_NEAR(state->smoothed()[0], kept[0] + (1 - kept[0]) * (1 - std::exp(-32 * 0.016)), 1e-9)
            << "eased on from the kept value";
    };
    hideAndShow("hidden", [&] { scene.window.hide(); });
    hideAndShow("minimised", [&] { scene.window.setWindowStates(Qt::WindowMinimized); });
}

TEST(WindowWatch, MesasCpuRasterisersAreSoftware)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    // Only the CPU rasterisers count as software; hardware names that merely mention Mesa or LLVM,
    // and an empty name, do not.
    for (const auto& c : cases)
        EXPECT_EQ(WindowWatch::isSoftwareRendererName(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}
