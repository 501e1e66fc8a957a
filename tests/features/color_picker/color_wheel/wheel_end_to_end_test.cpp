// The wheel writing a simulated light through the real adapter on a driven
// clock: what leaves the wheel, what reaches the light, and what comes back.

#include "core/ble_protocol/ble_command.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/color_wheel_scene.h"
#include "features/color_picker/color_wheel/views/color_wheel_view.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "features/color_picker/temperature/color_temperature_view.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "support/qt_printers.h"
#include "support/simulated_light_link.h"
#include "support/temp_app_dirs.h"

#include <QMouseEvent>
#include <QQuickView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class WheelOnSimulatedLight : public ::testing::Test {
protected:
    // Five colour points by default; the device starts in temperature mode so tests can see the
    // switch to colour mode on the light.
    explicit WheelOnSimulatedLight(int colorPoints = 5)
        : link(profile(colorPoints)), coordinator(link.device.get())
    {
        BleDevice& light = *link.device;
        light.setDeviceInfo(DeviceInfo{.colorPoints = colorPoints});
        light.setLightMode(LightMode::temperature);
        // Colour changes count as wheel writes only inside wheelCall, so changes caused by the
        // light's replies are left out.
        QObject::connect(&light, &BleDevice::xyYColorsChanged, &light, [this] {
            if (m_inWheelCall)
                wheelWrites.append(link.clock.monotonic());
        });
        // Only colour command frames are kept, stamped with the simulated clock at arrival.
        QObject::connect(link.light, &SimulatedLight::frameReceived, link.light,
                         [this](CommandType type, const QByteArray& payload) {
                             if (type == CommandType::color)
                                 colorFrames.append({link.clock.monotonic(), payload});
                         });
    }

    static SimulatedLightProfile profile(int colorPoints)
    {
        // The simulated light and the device get the same colour point count.
        SimulatedLightProfile profile = SimulatedLightProfile::forIndex(1);
        profile.colorPoints = colorPoints;
        return profile;
    }

    std::unique_ptr<ColorWheelViewController> openWheel()
    {
        auto wheel = std::make_unique<ColorWheelViewController>(&coordinator, PalettePresentationMode::standard,
                                                                coordinator.standardSession());
        wheel->updateSize(QSizeF(400, 500));
        wheel->onInit();
        settle();
        return wheel;
    }

    // The wheel's own calls: only their writes count as the wheel's.
    template <typename F>
    void wheelCall(F&& call)
    {
        m_inWheelCall = true;
        call();
        m_inWheelCall = false;
    }

    // Ten rounds of posted events, enough for queued writes and replies to land.
    static void settle() { test::deliverPostedEvents({.rounds = 10}); }

    // A drag of bubble 0 along an arc, one step per 1/120 s for a second.
    void drag120Hz(ColorWheelViewController& wheel)
    {
        wheelCall([&] { wheel.beginInteraction(); });
        int elapsedMs = 0;
        for (int step = 0; step < 120; ++step) {
            // 0.02 rad per step at radius 0.6: 120 steps sweep about 2.4 rad.
            const double angle = 0.02 * step;
            wheelCall([&] {
                wheel.updateTeardropPosition(*wheel.teardrops().value(0),
                                             QPointF(0.6 * std::cos(angle), 0.6 * std::sin(angle)));
            });
            // Integer division spreads the second over the steps: 8, 8, 9, ... ms, summing to
            // exactly 1000 ms with no drift.
            const int next = (step + 1) * 1000 / 120;
            link.clock.advance(std::chrono::milliseconds(next - elapsedMs));
            elapsedMs = next;
        }
        wheelCall([&] { wheel.endInteraction(); });
    }

    // Concatenates each colour's Bluetooth bytes in order, the payload a colour frame is expected
    // to carry.
    static QByteArray payloadOf(const QList<XYYColor>& colors)
    {
        QByteArray bytes;
        for (const XYYColor& color : colors) {
            for (std::uint8_t byte : color.toBluetoothBytes())
                bytes.append(char(byte));
        }
        return bytes;
    }

    test::TempAppDirs dirs;
    test::SimulatedLightLink link;
    ColorPickerCoordinatorController coordinator;
    QList<std::chrono::milliseconds> wheelWrites;
    QList<std::pair<std::chrono::milliseconds, QByteArray>> colorFrames;

private:
    bool m_inWheelCall = false;
};

class OnePointSimulatedLight : public WheelOnSimulatedLight {
protected:
    OnePointSimulatedLight() : WheelOnSimulatedLight(1) {}
};

} // namespace

TEST_F(WheelOnSimulatedLight, ASecondsDragIsThrottledOnTheWheelAndOnTheLink)
{
    auto wheel = openWheel();
    QSignalSpy reloads(coordinator.standardSession(), &PaletteSessionVM::lifecycleChanged);
    drag120Hz(*wheel);
    // Read right after release, before the trailing write reaches the light.
    const QList<XYYColor> released = *link.device->xyYColors();
    // Advancing past the throttle lets the trailing frame go out.
    link.clock.advance(300ms);
    settle();

    // The wheel: at most one write per 48 ms, plus the trailing one.
    ASSERT_GE(wheelWrites.size(), 2);
    // The last gap is left out: the trailing write may follow sooner than 48 ms.
    for (qsizetype i = 1; i + 1 < wheelWrites.size(); ++i)
        EXPECT_GE(wheelWrites[i] - wheelWrites[i - 1], 48ms) << i;
    // 1000 / 48 + 2 = 22 at most: one per 48 ms over the second plus the first and the trailing
    // write.
    EXPECT_LE(wheelWrites.size(), 1000 / 48 + 2);
    // 1000 / 56 = 17 at least, so throttling does not starve the drag.
    EXPECT_GE(wheelWrites.size(), 1000 / 56) << "the light follows the finger";

    // The link: at most two colour frames in any 100 ms, the last one with
    // the colours at release.
    ASSERT_FALSE(colorFrames.isEmpty());
    // A window opens at each frame's time; frames in [at, at + 100 ms) are counted.
    for (const auto& [at, payload] : colorFrames) {
        int inWindow = 0;
        for (const auto& other : colorFrames)
            inWindow += other.first >= at && other.first < at + 100ms ? 1 : 0;
        EXPECT_LE(inWindow, 2) << at.count();
    }
    EXPECT_EQ(colorFrames.constLast().second, payloadOf(released));
    EXPECT_EQ(link.light->state().mode, 2) << "switched to colour mode";
    EXPECT_EQ(link.device->lightMode(), LightMode::color);

    // The light's replies change its colours, never the wheel.
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(OnePointSimulatedLight, GetsFiveEqualColours)
{
    auto wheel = openWheel();
    ASSERT_EQ(wheel->colorsCount(), 1);
    wheelCall([&] {
        wheel->beginInteraction();
        wheel->updateTeardropPosition(*wheel->teardrops().value(0), QPointF(-0.4, 0.5));
        wheel->endInteraction();
    });
    link.clock.advance(200ms);
    settle();
    const auto& colors = link.light->state().colors;
    for (const auto& color : colors)
        EXPECT_EQ(color, colors[0]);
    // 20 bytes fits five colours at four bytes each, the five equal colours the test name expects.
    EXPECT_EQ(colorFrames.constLast().second.size(), 20);
}

TEST_F(WheelOnSimulatedLight, ReopeningOnTheSameLightRestoresItsPointMode)
{
    {
        // Scoped so the first wheel is closed and destroyed before the reopen.
        auto wheel = openWheel();
        wheelCall([&] { wheel->setPointMode(ColorWheelPointMode::scatter); });
        // Switching the point mode is one write.
        EXPECT_EQ(wheelWrites.size(), 1);
        wheel->onClose();
    }
    auto reopened = openWheel();
    EXPECT_EQ(reopened->pointMode(), ColorWheelPointMode::scatter);
    // Scatter mode keeps all five markers and draws no curves.
    EXPECT_EQ(reopened->teardrops().size(), 5);
    EXPECT_TRUE(reopened->curves().isEmpty());

    BleDevice other(1, QStringLiteral("mock-other"), QStringLiteral("Other"));
    // Selecting a light with no saved mode falls back to bracket.
    coordinator.selectDevice(&other);
    settle();
    EXPECT_EQ(reopened->pointMode(), ColorWheelPointMode::bracket) << "another light has no entry yet";
}

namespace {

// The same light under a finger: pointer events through a real window.
class PointerOnSimulatedLight : public WheelOnSimulatedLight {
protected:
    void mouse(QEvent::Type type, QPointF p)
    {
        // Press and release carry the left button; moves carry none. The held buttons are left
        // except on release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // Local and scene positions are both p; the global one is mapped from the window.
        QMouseEvent event(type, p, p, window.mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }

    QQuickView window;
};

} // namespace

TEST_F(PointerOnSimulatedLight, ADragSendsColourFramesAtTheLinksPaceAndTheFinalColoursLast)
{
    auto wheel = openWheel();
    window.resize(400, 500);
    auto* view = new ColorWheelView(window.contentItem());
    view->setSize(QSizeF(400, 500));
    view->setController(wheel.get());
    window.show();
    // Emitted by hand before the scene is read, which the next line asserts.
    Q_EMIT window.afterAnimating();
    ASSERT_TRUE(view->scene());
    TeardropMarkerItem* marker = view->scene()->itemFor(0);
    ASSERT_TRUE(marker);
    // Offset from the marker's position so the press lands inside it.
    QPointF at = marker->position() + QPointF(20, 20);
    mouse(QEvent::MouseButtonPress, at);
    // Sixty moves of (-2, 1.5) px, 16 ms apart: about 120 px left and 90 px down in 960 ms.
    for (int step = 0; step < 60; ++step) {
        at += QPointF(-2.0, 1.5);
        mouse(QEvent::MouseMove, at);
        link.clock.advance(std::chrono::milliseconds(1000 / 60));
    }
    mouse(QEvent::MouseButtonRelease, at);
    const QList<XYYColor> released = *link.device->xyYColors();
    link.clock.advance(300ms);
    settle();

    ASSERT_GE(colorFrames.size(), 3);
    for (const auto& [sent, payload] : colorFrames) {
        int inWindow = 0;
        for (const auto& other : colorFrames)
            inWindow += other.first >= sent && other.first < sent + 100ms ? 1 : 0;
        EXPECT_LE(inWindow, 2) << sent.count();
    }
    EXPECT_EQ(colorFrames.constLast().second, payloadOf(released));
    EXPECT_EQ(link.light->state().mode, 2) << "colour mode";
    delete view;
}

TEST_F(PointerOnSimulatedLight, ATemperatureDragSwitchesTheLightToTemperatureMode)
{
    // Start in colour mode and let the light reach it, mode 2, before the drag.
    BleDevice& light = *link.device;
    light.setLightMode(LightMode::color);
    link.clock.advance(300ms);
    settle();
    ASSERT_EQ(link.light->state().mode, 2);
    ColorTemperatureController controller(&coordinator);
    controller.onInit();
    window.resize(400, 500);
    auto* view = new ColorTemperatureView(window.contentItem());
    view->setSize(QSizeF(400, 500));
    view->setController(&controller);
    window.show();
    Q_EMIT window.afterAnimating();
    QPointF at = view->scene()->teardrop()->position() + QPointF(20, 20);
    mouse(QEvent::MouseButtonPress, at);
    // Ten moves of 12 px up, 20 ms apart.
    for (int step = 0; step < 10; ++step) {
        at += QPointF(0.0, -12.0);
        mouse(QEvent::MouseMove, at);
        link.clock.advance(20ms);
    }
    mouse(QEvent::MouseButtonRelease, at);
    link.clock.advance(300ms);
    settle();
    EXPECT_EQ(light.lightMode(), LightMode::temperature);
    EXPECT_EQ(link.light->state().mode, 1) << "temperature mode on the light";
    // The kelvin on the light must equal the device's temperature after the drag.
    EXPECT_EQ(link.light->state().kelvin, *light.temperature());
    EXPECT_LT(*light.temperature(), 4000) << "dragged up: warmer";
    delete view;
}
