// The round wheel icon of each kind: which picture it shows, that a special
// one follows its anchors and key, and that it draws a disc offscreen.
#include "shared/widgets/widget_test_support.h"
#include "support/eventually.h"

#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/page/color_picker_qml.h"
#include "features/color_picker/page/hue_palette_image.h"
#include "features/color_picker/temperature/temperature_pictures.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The icon's disc in a grab: opaque at the centre, empty at the corners.
void expectDisc(const QImage& grab, QPoint centre, int side, const char* what)
{
    const QColor middle = grab.pixelColor(centre);
    EXPECT_NE(middle, QColor(Qt::black)) << what << ": something drawn at the centre";
    const QColor corner = grab.pixelColor(centre - QPoint(side / 2 - 1, side / 2 - 1));
    EXPECT_EQ(corner, QColor(Qt::black)) << what << ": the corner stays outside the circle";
}

} // namespace

TEST(HuePaletteImage, EachKindShowsItsWheelAndASpecialOneFollowsItsPalette)
{
    registerColorPickerQmlTypes();
    WidgetScene scene(R"(import Quorvel.ColorPicker
Rectangle {
    color: "black"
    property alias special: special
    Row {
        HuePaletteImage { objectName: "standardIcon"; kind: 0 }
        HuePaletteImage {
            id: special
            objectName: "specialIcon"
            kind: 1
            paletteAnchors: [{x: 0.5, y: 0.0, color: "#ff0000"}, {x: -0.5, y: 0.0, color: "#0000ff"}, {x: 0, y: 0, color: "bogus"}]
        }
        HuePaletteImage { objectName: "temperatureIcon"; kind: 2 }
    }
}
)");
    auto* standard = qobject_cast<HuePaletteImage*>(scene.item(QStringLiteral("standardIcon")));
    auto* special = qobject_cast<HuePaletteImage*>(scene.item(QStringLiteral("specialIcon")));
    auto* temperature = qobject_cast<HuePaletteImage*>(scene.item(QStringLiteral("temperatureIcon")));
    ASSERT_TRUE(standard && special && temperature);

    const struct {
        HuePaletteImage* icon;
        bool wheel;
        bool special;
        int anchors;
    } cases[] = {{standard, true, false, 0}, {special, true, true, 2}, {temperature, false, false, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.icon->width(), 30.0);
        auto* wheel = qobject_cast<HueVectorColorWheel*>(c.icon->picture());
        auto* disc = qobject_cast<TemperatureVectorWheel*>(c.icon->picture());
        ASSERT_EQ(bool(wheel), c.wheel) << c.icon->objectName().toStdString();
        ASSERT_EQ(bool(disc), !c.wheel);
        if (wheel) {
            EXPECT_EQ(wheel->size(), 30.0);
            EXPECT_EQ(wheel->isSpecial(), c.special);
            EXPECT_EQ(wheel->anchors().size(), c.anchors) << "an anchor without a valid colour is dropped";
            EXPECT_FALSE(wheel->sessionToken()) << "no key: no session";
        } else {
            EXPECT_EQ(disc->size(), 30.0);
        }
    }

    // A new key redraws the special wheel under that key; the same picture
    // item stays while the kind stays a colour wheel.
    QQuickItem* before = special->picture();
    special->setPaletteKey(QStringLiteral("special-session:v1:0.5000,0.0000,255,0,0"));
    auto* wheel = qobject_cast<HueVectorColorWheel*>(special->picture());
    ASSERT_EQ(wheel, before);
    EXPECT_EQ(wheel->sessionToken(), QStringLiteral("special-session:v1:0.5000,0.0000,255,0,0"));
    EXPECT_TRUE(wheel->cacheKey().contains(QStringLiteral("special-session:v1")));

    // Turning the standard icon into the temperature one swaps the picture;
    // a special icon turned standard drops its palette.
    standard->setKind(HuePaletteImageKind::temperature);
    EXPECT_TRUE(qobject_cast<TemperatureVectorWheel*>(standard->picture()));
    special->setKind(HuePaletteImageKind::standard);
    EXPECT_FALSE(wheel->isSpecial());
    EXPECT_TRUE(wheel->anchors().isEmpty());
    EXPECT_FALSE(wheel->sessionToken());
    special->setKind(HuePaletteImageKind::special);

    deliverPostedEvents({.rounds = 3});
    ASSERT_EVENTUALLY(!scene.grab().isNull(), 2000);
    const QImage grab = scene.grab();
    expectDisc(grab, QPoint(15, 15), 30, "temperature (was standard)");
    expectDisc(grab, QPoint(45, 15), 30, "special");
    expectDisc(grab, QPoint(75, 15), 30, "temperature");
}
