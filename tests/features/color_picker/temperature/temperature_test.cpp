// The white-temperature panel: its controller on a real light ("mock-" ids
// send nothing), the disc's pictures, and the marker dragged with pointer
// events through a real window.

#include "core/ble/ble_device.h"
#include "core/color/hue_temperature_mapper.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_cache.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/controllers/color_picker_page_mode.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "features/color_picker/temperature/color_temperature_view.h"
#include "features/color_picker/temperature/temperature_pictures.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QMouseEvent>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

namespace {

// Fixture for the panel's tests. The declaration order matters: the coordinator is given `&light`
// and the controller is given `&coordinator`, so each member must be declared after the object it
// points to. Destruction runs in reverse, so the view and window go before the controller they
// use.
class TemperaturePanel : public ::testing::Test {
protected:
    TemperaturePanel()
    {
        // The 2700..6500 K range is set before any test runs, so a normalized 0.0 writes 2700 and
        // 1.0 writes 6500. The light starts in colour mode so tests can see it switch to
        // temperature mode once a value is written.
        light.updateTemperatureRange(2700, 6500);
        light.setLightMode(LightMode::color);
    }

    // The controller is initialized before the view is given it. The view is created only here, so
    // tests that call `marker()` or `grip()` must call `open()` first, or `view` is still null.
    void open()
    {
        controller.onInit();
        window.setColor(QColor(0x20, 0x23, 0x2A));
        window.resize(400, 500);
        // The view is parented to the window's content item, so the window owns it and deletes it.
        // `view` is only a borrowed pointer.
        view = new ColorTemperatureView(window.contentItem());
        view->setSize(QSizeF(400, 500));
        view->setController(&controller);
        window.show();
        Q_EMIT window.afterAnimating(); // the frame ends
    }

    ColorTemperatureTeardrop* marker() const { return view->scene()->teardrop(); }
    // Presses land at an offset of (20, 20) from the marker's position, so a drag starts on the
    // marker rather than on empty disc.
    QPointF grip() const { return marker()->position() + QPointF(20.0, 20.0); }

    void mouse(QEvent::Type type, QPointF p)
    {
        // A move carries no triggering button, while a press or release carries the left one. The
        // held buttons are the left one except on release, when nothing is held any more.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // The local and scene positions are both `p` because the view fills the window from its
        // origin. Only the global position needs mapping.
        QMouseEvent event(type, p, p, window.mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    // Sends `steps` evenly spaced moves and then the release at the end point. For `by` = (-90, 0)
    // and 4 steps, the moves go to -22.5, -45, -67.5 and -90 px, so the last move and the release
    // share a point.
    void drag(QPointF from, QPointF by, int steps = 4)
    {
        mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= steps; ++i)
            mouse(QEvent::MouseMove, from + by * (double(i) / steps));
        mouse(QEvent::MouseButtonRelease, from + by);
    }

    test::TempAppDirs dirs;
    BleDevice light{1, QStringLiteral("mock-temperature"), QStringLiteral("Lamp")};
    ColorPickerCoordinatorController coordinator{&light};
    ColorTemperatureController controller{&coordinator};
    QQuickView window;
    ColorTemperatureView* view = nullptr;
};

} // namespace

TEST_F(TemperaturePanel, TheTopOfTheDiscIsTheLightsWarmestWhite)
{
    controller.onInit();
    // No temperature has been stored on the light yet, so the controller reports the middle of the
    // range.
    EXPECT_EQ(controller.normalizedValue(), 0.5) << "no temperature reported yet";
    EXPECT_EQ(controller.minTemperature(), 2700);
    EXPECT_EQ(controller.maxTemperature(), 6500);
    EXPECT_EQ(controller.temperatureToNormalized(2700), 0.0);
    EXPECT_EQ(controller.temperatureToNormalized(6500), 1.0);

    // Writing a normalized value goes through to the light. 0.0 sets its temperature to the
    // range's lower bound and changes its mode as well.
    controller.updateNormalizedValue(0.0);
    EXPECT_EQ(light.temperature(), 2700);
    EXPECT_EQ(light.lightMode(), LightMode::temperature) << "the light switched to temperature mode";
    controller.updateNormalizedValue(1.0);
    EXPECT_EQ(light.temperature(), 6500);

    // The top's colour is the warmest: more red than blue, unlike the bottom.
    const QColor top = controller.colorAtWheelPoint(QPointF(0.5, 0.0));
    // Wheel points are normalized to 0..1 on each axis: (0.5, 0) is the top centre of the disc and
    // (0.5, 1) is the bottom centre.
    const QColor bottom = controller.colorAtWheelPoint(QPointF(0.5, 1.0));
    EXPECT_GT(top.red() - top.blue(), bottom.red() - bottom.blue());
    // The gradient has 65 stops. The first stop's colour is the temperature mapper's colour at (0,
    // -1), and the last stop sits at position 1.0.
    const auto& stops = temperatureColorStops();
    ASSERT_EQ(stops.size(), 65);
    EXPECT_EQ(stops.front().second, HueTemperatureMapper::pointToDisplayColor(QPointF(0.0, -1.0)));
    EXPECT_EQ(stops.back().first, 1.0);

    // A reported temperature moves the value; a light without bounds uses
    // 1000..6500 K.
    light.storeTemperature(4000);
    // The range changes after the store. The expectation uses `temperatureToNormalized` itself, so
    // it holds for the new 2000..6500 bounds whatever the mapping is.
    light.updateTemperatureRange(2000, 6500);
    EXPECT_DOUBLE_EQ(controller.normalizedValue(), controller.temperatureToNormalized(4000));
    BleDevice plain{2, QStringLiteral("mock-plain"), QStringLiteral("Plain")};
    // Reselecting the fixture's light before the test ends keeps the coordinator from holding
    // `plain`, a local that is destroyed when this body returns.
    coordinator.selectDevice(&plain);
    EXPECT_EQ(controller.minTemperature(), 1000);
    EXPECT_EQ(controller.maxTemperature(), 6500);
    coordinator.selectDevice(&light);
}

TEST_F(TemperaturePanel, AZeroSizeLeavesTheFrameAtZeroAndDrawsNoBackground)
{
    // A zero width leaves the frame as an empty rectangle, even though the height is 500.
    controller.updateSize(QSizeF(0, 500));
    EXPECT_EQ(controller.frame(), QRectF());
    // The background is created while the frame is empty. It has no surface and an empty key until
    // a real size arrives.
    TemperatureNativeBackground background;
    background.setController(&controller);
    EXPECT_FALSE(background.surface());
    EXPECT_TRUE(background.surfaceKey().isEmpty());

    controller.updateSize(QSizeF(400, 500));
    ASSERT_TRUE(background.surface());
    // This key uses the frame width as a double, while the wheel's key below rounds it. A 400-wide
    // frame gives "temp_surface:400".
    EXPECT_EQ(background.surfaceKey(), QStringLiteral("temp_surface:") + QString::number(controller.frame().width()));
    // Any page mode other than the temperature one drops the surface. Switching back brings it
    // back.
    background.setPageMode(int(ColorPickerPageMode::standardPage));
    EXPECT_FALSE(background.surface()) << "another panel is shown";
    background.setPageMode(int(ColorPickerPageMode::temperature));
    ASSERT_TRUE(background.surface());
    EXPECT_EQ(background.surface()->wheel()->cacheKey(),
              QStringLiteral("temp_wheel:") + QString::number(std::lround(controller.frame().width())));
    // The glow key holds the rounded radius and 1.15 times it. A 400-wide frame gives r = 200 and
    // "temp_glow:200:230".
    const double r = controller.frame().width() / 2.0;
    EXPECT_EQ(background.surface()->glow()->cacheKey(),
              QStringLiteral("temp_glow:%1:%2").arg(std::lround(r)).arg(std::lround(1.15 * r)));
}

TEST_F(TemperaturePanel, ASidewaysDragMovesTheMarkerButNotTheKelvin)
{
    // The temperature is stored before `open()`, so the marker is placed at 4000 K's normalized
    // height from the start.
    light.storeTemperature(4000);
    open();
    ASSERT_GT(controller.frame().width(), 0.0);
    const QPointF startTip = marker()->tip();
    EXPECT_NEAR(marker()->normalizedPosition().y(), controller.temperatureToNormalized(4000), 1e-12);
    const QColor before = marker()->fillColor();
    // A purely horizontal drag of 90 px to the left, starting on the marker.
    drag(grip(), QPointF(-90.0, 0.0));
    EXPECT_NEAR(marker()->tip().x(), startTip.x() - 90.0, 1e-9);
    EXPECT_NEAR(marker()->tip().y(), startTip.y(), 1e-9);
    // Only the vertical position maps to kelvin, so 4000 K stays. The drag still writes to the
    // light, which is why its mode becomes temperature.
    EXPECT_EQ(light.temperature(), 4000);
    EXPECT_EQ(light.lightMode(), LightMode::temperature);
    // The engine's disc is uniform across each row inside the rim: the
    // marker still shows the colour it sets.
    EXPECT_EQ(marker()->fillColor(), before);
    // The fill equals the controller's colour at the disc's centre column at the marker's height,
    // because the colour does not vary across a row.
    EXPECT_EQ(marker()->fillColor(), controller.colorAtWheelPoint(QPointF(0.5, marker()->normalizedPosition().y())));
}

TEST_F(TemperaturePanel, TheRimClampsTheMarkerAndTheBottomIsTheCoolest)
{
    open();
    // The drag ends far outside the disc, 600 px down and 40 px right. The tip is held on the rim,
    // at a distance of exactly half the frame width from the centre.
    drag(grip(), QPointF(40.0, 600.0));
    const QRectF frame = controller.frame();
    const QPointF tip = marker()->tip();
    EXPECT_NEAR(std::hypot(tip.x() - frame.center().x(), tip.y() - frame.center().y()), frame.width() / 2.0, 1e-6);
    // Near the bottom the normalized height exceeds 0.95, which writes a temperature above 6000 K,
    // the cool end of the 2700..6500 range.
    EXPECT_GT(marker()->normalizedPosition().y(), 0.95);
    EXPECT_GT(*light.temperature(), 6000);

    // Looked at: the panel with its marker low on the disc.
    Q_EMIT window.afterAnimating();
    EXPECT_TRUE(StaticPickerRasterCache::instance().hasCached(view->background()->surface()->wheel()->cacheKey()));
    // The marker's animation is stopped before the grab, so the picture shows it at its place.
    marker()->animation().stop(true);
    QDir().mkpath(QStringLiteral("wheel_pictures"));
    const QImage shot = window.grabWindow();
    shot.save(QStringLiteral("wheel_pictures/temperature_panel.png"));
    // Both samples are taken inside the rim: 6 px below the top, and 40 px above the bottom and 60
    // px left of centre, away from the marker, which the drag moved right and down.
    const QColor topOfDisc = shot.pixelColor(frame.center().toPoint() - QPoint(0, int(frame.width() / 2) - 6));
    const QColor bottomOfDisc = shot.pixelColor(frame.center().toPoint() + QPoint(-60, int(frame.width() / 2) - 40));
    EXPECT_GT(topOfDisc.red() - topOfDisc.blue(), bottomOfDisc.red() - bottomOfDisc.blue()) << "warm at the top";
}
