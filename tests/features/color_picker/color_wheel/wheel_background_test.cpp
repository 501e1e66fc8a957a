// The still wheel behind the markers, placed around a real controller's frame
// on the standard and the special page.

#include "core/ble/ble_device.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/color_wheel_qml.h"
#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"
#include "features/color_picker/color_wheel/views/native_picker_background.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_cache.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/controllers/color_picker_page_mode.h"
#include "support/async_test_support.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QQuickView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

namespace wheel_background_test {

namespace {

// Takes a point in the wheel's display coordinates and fills the colour's xy and display colour
// from the shared HueCppPickerMapper, keeping the point itself as the third component.
XYYColor wheelColor(QPointF point)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    return XYYColor::fromComponents(mapper.displayPointToXy(point), point, mapper.displayPointToDisplayColor(point, false));
}

// The item's rectangle in its parent's coordinates, built from position and size so it can be
// compared with the controller's frame.
QRectF geometry(const QQuickItem* item)
{
    return QRectF(item->position(), QSizeF(item->width(), item->height()));
}

class PickerBackgroundTest : public ::testing::Test {
protected:
    // Stores five colours from points spread around the disc on the light, so the wheel opens with
    // stored colours.
    PickerBackgroundTest()
    {
        QList<XYYColor> colors;
        for (QPointF p : {QPointF(0.5, 0.0), QPointF(0.3, 0.5), QPointF(-0.4, 0.4), QPointF(-0.5, -0.3), QPointF(0.2, -0.6)})
            colors.append(wheelColor(p));
        light.storeXyYColors(colors);
    }

    // Picks the session that matches the mode, sizes the controller before onInit, then delivers
    // posted events so work started by onInit has run before the test reads the frame.
    std::unique_ptr<ColorWheelViewController> openWheel(PalettePresentationMode mode, QSizeF size = {400, 500})
    {
        PaletteSessionVM* session = mode == PalettePresentationMode::special ? coordinator.specialSession()
                                                                             : coordinator.standardSession();
        auto controller = std::make_unique<ColorWheelViewController>(&coordinator, mode, session);
        controller->updateSize(size);
        controller->onInit();
        test::deliverPostedEvents(test::Settling{});
        return controller;
    }

    test::TempAppDirs dirs;
    BleDevice light{1, QStringLiteral("mock-background"), QStringLiteral("Lamp")};
    // Declared after light because it takes the light's address at construction.
    ColorPickerCoordinatorController coordinator{&light};
};

} // namespace

TEST_F(PickerBackgroundTest, TheStandardDiscAndHaloSitOnTheFrame)
{
    auto controller = openWheel(PalettePresentationMode::standard);
    const QRectF frame = controller->frame();
    ASSERT_GT(frame.width(), 0.0);

    NativePickerBackground background;
    background.setController(controller.get());
    EXPECT_EQ(background.surfaceKey(), QStringLiteral("standard:") + HueVectorColorWheel::keyNumber(frame.width()));
    // The surface reaches 0.625 of the frame width past each edge: a frame 320 wide gives a pad of
    // 200 and a surface 720 wide.
    const double pad = 0.625 * frame.width();
    EXPECT_EQ(background.surfaceRect(), frame.adjusted(-pad, -pad, pad, pad));
    ASSERT_TRUE(background.wheel());
    ASSERT_TRUE(background.glow());
    EXPECT_EQ(geometry(background.wheel()), frame);
    EXPECT_FALSE(background.wheel()->isSpecial());
    // The halo's radius is half the frame width and its centre the frame's, so it rings the disc's
    // rim.
    EXPECT_EQ(background.glow()->radius(), frame.width() / 2.0);
    EXPECT_EQ(geometry(background.glow()).center(), frame.center());
    EXPECT_EQ(background.glow()->rimColors(), HueVectorColorWheel::standardRimColors());
    // Accepting no buttons means presses pass through the halo.
    EXPECT_EQ(background.glow()->acceptedMouseButtons(), Qt::NoButton);

    // Another panel of the page hides it; its own panel shows it again.
    background.setPageMode(int(ColorPickerPageMode::temperature));
    // Leaving the standard page clears the key and removes the wheel item.
    EXPECT_TRUE(background.surfaceKey().isEmpty());
    EXPECT_FALSE(background.wheel());
    background.setPageMode(int(ColorPickerPageMode::specialPage));
    // The special page does not show a standard controller's wheel either.
    EXPECT_TRUE(background.surfaceKey().isEmpty());
    background.setPageMode(int(ColorPickerPageMode::standardPage));
    EXPECT_TRUE(background.wheel());

    // A new frame moves the surface; a new width replaces its items.
    QPointer<HueVectorColorWheel> before = background.wheel();
    // Same width, taller frame: the wheel is expected to move to the new frame.
    controller->updateSize(QSizeF(400, 700));
    EXPECT_EQ(geometry(background.wheel()), controller->frame());
    controller->updateSize(QSizeF(300, 500));
    // A narrower frame changes the width in the key, so the old wheel item is deleted.
    EXPECT_FALSE(before) << "a new surface for a new width";
    EXPECT_EQ(background.wheel()->size(), controller->frame().width());
}

TEST_F(PickerBackgroundTest, NothingWithoutAFrame)
{
    // A zero size gives an empty frame, so no key and no items are built.
    auto controller = openWheel(PalettePresentationMode::standard, QSizeF(0, 0));
    NativePickerBackground background;
    background.setController(controller.get());
    EXPECT_TRUE(background.surfaceKey().isEmpty());
    EXPECT_FALSE(background.wheel());
    EXPECT_FALSE(background.glow());
}

TEST_F(PickerBackgroundTest, TheSpecialWheelTakesTheSessionTokenAndAnchors)
{
    auto controller = openWheel(PalettePresentationMode::special);
    const std::optional<QString> token = controller->specialPaletteSessionToken();
    ASSERT_TRUE(token);
    // Only the prefix is fixed; the rest of the token varies per session.
    EXPECT_TRUE(token->startsWith(QStringLiteral("special-session:v1:")));

    NativePickerBackground background;
    background.setController(controller.get());
    // The key appends the session token after the width, so a new token yields a new surface.
    EXPECT_EQ(background.surfaceKey(),
              QStringLiteral("special:") + HueVectorColorWheel::keyNumber(controller->frame().width()) + u':' + *token);
    HueVectorColorWheel* wheel = background.wheel();
    ASSERT_TRUE(wheel);
    EXPECT_TRUE(wheel->isSpecial());
    EXPECT_EQ(wheel->sessionToken(), token);
    EXPECT_EQ(wheel->anchors().size(), controller->specialPaletteAnchors().size());
    EXPECT_EQ(background.glow()->sessionToken(), token);
    EXPECT_EQ(background.glow()->rimColors(), HueVectorColorWheel::resolveCppRimColors(true, token));
    // The special rim is sampled at exactly kRimSamples colours.
    EXPECT_EQ(background.glow()->rimColors().size(), HueVectorColorWheel::kRimSamples);
    EXPECT_TRUE(wheel->cacheKey().endsWith(u':' + *token));

    // The standard page of the same light has no token.
    auto standard = openWheel(PalettePresentationMode::standard);
    EXPECT_FALSE(standard->specialPaletteSessionToken());
}

TEST_F(PickerBackgroundTest, ShownInAWindowOnBothPages)
{
    registerColorWheelQmlTypes();
    auto standard = openWheel(PalettePresentationMode::standard, QSizeF(420, 420));
    auto special = openWheel(PalettePresentationMode::special, QSizeF(420, 420));
    // Grabs are saved under the working directory for inspection by eye.
    QDir().mkpath(QStringLiteral("wheel_pictures"));
    for (auto* controller : {standard.get(), special.get()}) {
        QQuickView view;
        view.setColor(QColor(0x20, 0x23, 0x2A));
        view.resize(420, 420);
        // Parented to the view's content item and deleted explicitly before the view leaves scope
        // at the end of each pass.
        auto* background = new NativePickerBackground(view.contentItem());
        background->setController(controller);
        view.show();
        const QImage first = view.grabWindow();
        // Emitting afterAnimating by hand ends the first frame; by then both items' rasters are
        // expected in the shared cache.
        Q_EMIT view.afterAnimating(); // the first frame ends
        EXPECT_TRUE(StaticPickerRasterCache::instance().hasCached(background->wheel()->cacheKey()));
        EXPECT_TRUE(StaticPickerRasterCache::instance().hasCached(background->glow()->cacheKey()));
        const QImage cached = view.grabWindow(); // the captured pictures
        const bool isSpecial = controller == special.get();
        cached.save(QStringLiteral("wheel_pictures/background_%1.png").arg(isSpecial ? "special" : "standard"));
        const QPointF c = controller->frame().center();
        // Lightness 255 means the pixel at the frame centre is pure white.
        EXPECT_EQ(cached.pixelColor(c.toPoint()).lightness(), 255) << "the white centre";
        // Ten pixels beyond the rim on the horizontal line through the centre.
        const QPoint outside(int(c.x() + controller->frame().width() / 2 + 10), int(c.y()));
        EXPECT_NE(cached.pixelColor(outside), QColor(0x20, 0x23, 0x2A)) << "the halo outside the rim";
        // The red channel of the first grab and of the grab from cached pictures differ by at most
        // 6, so the cached picture matches the live one.
        EXPECT_LE(std::abs(first.pixelColor(outside).red() - cached.pixelColor(outside).red()), 6);
        delete background;
    }
}

} // namespace wheel_background_test
