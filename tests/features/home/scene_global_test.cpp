// The header over all lights with three simulated lights through the real
// adapter: what it shows in each state of the lights, the mean brightness,
// the gradient and its text colour, one refresh per turn, and the switch and
// slider reaching every connected light.
#include "home_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/color/hue_cpp_smooth_gradient.h"
#include "core/color/xyy_color.h"
#include "features/home/home_page_state.h"
#include "l10n/translator.h"
#include "support/driven_time.h"

#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Fixture over the three simulated lights, with helpers to set one light's colour, brightness and
// power, and to let the header catch up.
class Header : public HomeWithLights {
protected:
    // The colour is applied as one uniform xyY value converted from display RGB, and the
    // brightness is stored directly. Power goes through the ability call, whose task run() waits
    // for.
    void color(int i, const QColor& c, double brightness = 0.8, bool on = true)
    {
        BleDevice& device = *devices[std::size_t(i)];
        BleDeviceAbilities::applyUniformColor(device, XYYColor::fromDisplayRgb(c));
        device.setBrightness(brightness);
        run(BleDeviceAbilities::switchPowerOnOff(device, on));
    }
    // flush delivers the lights' pending work and settle drains the events that follow. Reading
    // the header before both can show the previous state.
    void refreshed()
    {
        flush();
        settle();
    }
};

// The plain HomeFixture has no lights. 0.01 is the brightness the header reports when nothing can
// be averaged, the same floor the later tests expect.
TEST_F(HomeFixture, WithoutLightsTheHeaderIsBlueAndDisabled)
{
    openHome();
    header->onFirstFrame();
    settle();
    EXPECT_EQ(header->totalCount(), 0);
    EXPECT_TRUE(header->statusText().isEmpty());
    EXPECT_FALSE(header->hasConnectedDevices());
    EXPECT_FALSE(header->isAnyLightOn());
    EXPECT_DOUBLE_EQ(header->brightness(), 0.01);
    EXPECT_TRUE(header->gradientColors().isEmpty());
    EXPECT_EQ(header->foregroundColor(), QColor(Qt::white));
}

TEST_F(Header, WhatTheHeaderShowsByTheStateOfTheLights)
{
    for (int i = 0; i < 3; ++i)
        color(i, QColor(255, 80, 0), 0.5);
    openHome();
    header->onFirstFrame();
    refreshed();

    // `connected` is how many of the three lights are put in the ready phase, while the rest stay
    // connecting. `status` is the expected translated text, which is empty when none are
    // connected.
    struct Row {
        const char* state;
        int connected;
        bool allOff;
        QString status;
        bool enabled, switchOn, gradient;
    };
    const QList<Row> rows{
        {"none connected", 0, false, QString(), false, false, false},
        {"some connected", 2, false, trArgs(QStringLiteral("lightsConnected"), {QStringLiteral("2")}), true, true, true},
        {"all connected", 3, false, quorvel::tr(QStringLiteral("allLightsConnected")), true, true, true},
        {"connected, all off", 3, true, quorvel::tr(QStringLiteral("allLightsConnected")), true, false, false},
    };
    // The rows run in turn on the same lights. The "all off" row switches all three off, and since
    // it is the last row nothing turns them back on.
    for (const Row& row : rows) {
        for (int i = 0; i < 3; ++i) {
            setPhase(devices[std::size_t(i)],
                     i < row.connected ? DeviceConnectionPhase::ready : DeviceConnectionPhase::connecting);
            if (row.allOff)
                run(BleDeviceAbilities::switchPowerOnOff(*devices[std::size_t(i)], false));
        }
        refreshed();
        SCOPED_TRACE(row.state);
        EXPECT_EQ(header->totalCount(), 3);
        EXPECT_EQ(header->connectedCount(), row.connected);
        EXPECT_EQ(header->statusText(), row.status);
        EXPECT_EQ(header->hasConnectedDevices(), row.enabled);
        EXPECT_EQ(header->isAnyLightOn(), row.switchOn);
        EXPECT_EQ(!header->gradientColors().isEmpty(), row.gradient);
        // Without a gradient the header falls back to the 0.01 floor, the same value it shows with
        // no lights at all.
        if (!row.gradient)
            EXPECT_DOUBLE_EQ(header->brightness(), 0.01);
    }
}

// Lights at 0.2 and 0.6 are on and the one at 0.9 is off, so the mean is (0.2 + 0.6) / 2 = 0.4.
// With light 1 off only 0.2 is left. With light 0 uncontrollable no light counts, giving 0.01.
TEST_F(Header, BrightnessIsTheMeanOfTheControllableLightsThatAreOn)
{
    color(0, QColor(255, 0, 0), 0.2);
    color(1, QColor(255, 0, 0), 0.6);
    color(2, QColor(255, 0, 0), 0.9, false);
    openHome();
    header->onFirstFrame();
    refreshed();
    // The lights report their brightness in steps of 1/255.
    EXPECT_NEAR(header->brightness(), 0.4, 0.005);
    run(BleDeviceAbilities::switchPowerOnOff(*devices[1], false));
    refreshed();
    EXPECT_NEAR(header->brightness(), 0.2, 0.005);
    // A light that cannot be controlled does not count.
    setPhase(devices[0], DeviceConnectionPhase::connecting);
    refreshed();
    EXPECT_DOUBLE_EQ(header->brightness(), 0.01);
}

TEST_F(Header, OneColourGivesFiveCopiesAndSeveralASmoothGradient)
{
    for (int i = 0; i < 3; ++i)
        color(i, QColor(0, 90, 255));
    openHome();
    header->onFirstFrame();
    refreshed();
    const QList<QColor> single = header->gradientColors();
    // When all lights share one colour, that colour is repeated to fill five points and is
    // compared with the light's first display colour.
    ASSERT_EQ(single.size(), 5);
    for (const QColor& c : single)
        EXPECT_EQ(c, devices[0]->displayColors().first());
    EXPECT_EQ(header->foregroundColor(), QColor(Qt::white));

    color(1, QColor(255, 40, 0));
    refreshed();
    QList<QColor> flat;
    for (BleDevice* device : devices)
        flat += device->displayColors();
    // Once light 1 differs, the header equals the five-point smooth gradient built from every
    // light's display colours, concatenated in device order.
    EXPECT_EQ(header->gradientColors(), HueCppSmoothGradient::build(flat, 5));
    // Five colours joined by '|' give four separators.
    EXPECT_EQ(SceneGlobalController::gradientSignature(header->gradientColors()).count(QLatin1Char('|')), 4);
}

TEST(HeaderColours, OptimisedPointsSignatureAndForeground)
{
    // Both an empty list and a list of two empty entries collapse to a single black point.
    EXPECT_EQ(SceneGlobalController::getOptimizedColorPoints({}), QList<QColor>{QColor(0, 0, 0)});
    EXPECT_EQ(SceneGlobalController::getOptimizedColorPoints({{}, {}}), QList<QColor>{QColor(0, 0, 0)});
    EXPECT_EQ(SceneGlobalController::gradientSignature({}), QStringLiteral("empty"));
    // Each colour is written as r,g,b,a with alpha included, and colours are joined by '|'. An
    // empty list gives the literal "empty".
    EXPECT_EQ(SceneGlobalController::gradientSignature({QColor(255, 0, 10), QColor(1, 2, 3, 128)}),
              QStringLiteral("255,0,10,255|1,2,3,128"));
    // Pale yellow first: dark text.
    EXPECT_EQ(SceneGlobalController::foregroundFor({QColor(255, 245, 157), QColor(0, 0, 80)}), QColor(Qt::black));
    // Only the first colour decides the text colour: swapping the same two colours turns black
    // text to white.
    EXPECT_EQ(SceneGlobalController::foregroundFor({QColor(0, 0, 80), QColor(255, 245, 157)}), QColor(Qt::white));
    EXPECT_EQ(SceneGlobalController::foregroundFor({}), QColor(Qt::white));
}

TEST_F(Header, APaleYellowLightTurnsTheTextBlack)
{
    for (int i = 0; i < 3; ++i)
        color(i, QColor(255, 245, 157));
    openHome();
    header->onFirstFrame();
    refreshed();
    ASSERT_FALSE(header->gradientColors().isEmpty());
    EXPECT_EQ(header->foregroundColor(), QColor(Qt::black));
}

TEST_F(Header, ManyLightChangesInOneTurnMakeOneRefresh)
{
    openHome();
    header->onFirstFrame();
    refreshed();
    QSignalSpy gradients(header.get(), &SceneGlobalController::gradientColorsChanged);
    const int before = header->refreshCount();
    // Thirty brightness and colour changes (ten steps over three lights), all made before the
    // event loop runs.
    for (int step = 0; step < 10; ++step) {
        for (BleDevice* device : devices) {
            device->storeBrightness(0.1 + 0.05 * step);
            BleDeviceAbilities::applyUniformColor(*device, XYYColor::fromDisplayRgb(QColor(20 * step, 0, 255)));
        }
    }
    // One turn of the event loop: the changes above were all made in it.
    deliverPostedEvents({.rounds = 1, .otherEvents = false});
    EXPECT_EQ(header->refreshCount(), before + 1);
    EXPECT_EQ(gradients.count(), 1);
    settle();
    // The same colours again: no new gradient is published.
    const int published = gradients.count();
    for (BleDevice* device : devices)
        device->storeBrightness(0.3);
    settle();
    EXPECT_EQ(gradients.count(), published);
}

TEST_F(Header, TheSwitchPowersEveryConnectedLight)
{
    openHome();
    header->onFirstFrame();
    // Light 2 is left in the connecting phase, so the switch must skip it and it keeps the power
    // it had.
    setPhase(devices[2], DeviceConnectionPhase::connecting);
    refreshed();
    header->setDevicesOnOff(false);
    flush();
    EXPECT_FALSE(shown(0).power);
    EXPECT_FALSE(shown(1).power);
    EXPECT_TRUE(shown(2).power) << "not connected: left alone";
    EXPECT_FALSE(header->isAnyLightOn());
    header->setDevicesOnOff(true);
    flush();
    EXPECT_TRUE(shown(0).power);
    EXPECT_TRUE(shown(1).power);
    EXPECT_TRUE(header->isAnyLightOn());
    // One log line for each of the two setDevicesOnOff calls.
    EXPECT_EQ(logs.count(QStringLiteral("[SceneGlobalController] setDevicesOnOff: ")), 2);
}

TEST_F(Header, TheSliderReachesEachLightThroughItsThrottleAndShowsThePercentage)
{
    openHome();
    header->onFirstFrame();
    refreshed();
    std::array<int, 3> frames{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Counts only brightness frames, separately for each light, to check the throttle later.
        QObject::connect(lights.lights[i], &SimulatedLight::frameReceived, [&frames, i](CommandType type, const QByteArray&) {
            if (type == CommandType::brightness)
                ++frames[i];
        });
    }
    // A drag of twenty steps, 10 ms apart.
    for (int step = 1; step <= 20; ++step) {
        // The values go from 0.025 up to 0.5 in steps of 0.025. At 10 ms apart that makes a 200 ms
        // drag, and the page stays in brightness mode during each step.
        header->sliderChanged(step / 20.0 * 0.5);
        EXPECT_EQ(home->mode(), HomePageMode::brightness);
        settle();
        clock.advance(10ms);
    }
    header->sliderReleased();
    // 250 ms after release the mode is still brightness, and after 350 ms it is normal. The
    // switch-back therefore lands between the two, which agrees with the 300 ms in the message.
    DrivenTime{clock, settle, 10ms}.runFor(250ms);
    EXPECT_EQ(home->mode(), HomePageMode::brightness) << "the percentage stays until 300 ms after release";
    DrivenTime{clock, settle, 10ms}.runFor(100ms);
    EXPECT_EQ(home->mode(), HomePageMode::normal);
    flush();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(shown(int(i)).brightness, 0.5, 0.01);
        // At most one write per 100 ms of the drag, plus the trailing one.
        EXPECT_GE(frames[i], 2);
        // A 200 ms drag at most one write per 100 ms allows about three writes, plus the trailing
        // one carrying the final 0.5, hence 2 to 4.
        EXPECT_LE(frames[i], 4);
    }
    EXPECT_NEAR(header->brightness(), 0.5, 0.01);
}

TEST_F(Header, ALightLeavingTheListLosesItsSubscriptions)
{
    openHome();
    const QString gone = devices[1]->id();
    // The header keeps per-device workers for each listed light. Removing the light drops them,
    // and the total falls from 3 to 2.
    EXPECT_TRUE(header->hasDeviceWorkers(gone));
    run(DeviceManager::instance().removeDevice(devices[1]));
    flush();
    EXPECT_FALSE(header->hasDeviceWorkers(gone));
    EXPECT_EQ(header->totalCount(), 2);
}

} // namespace
