// A photo picked on the home tab, through the image palette package and the
// real colour engine, to the creation page's colours.
#include "home_test_support.h"

#include "features/home/advanced_color_extractor.h"
#include "packages/hue_image_to_colors/hue_image_palette_extraction.h"
#include "packages/hue_image_to_colors/hue_image_to_colors.h"
#include "route/app_navigator.h"

#include <QImage>
#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;
using namespace quorvel::hue_image_to_colors;

namespace {

// Fixture that registers the palette extraction service, then builds a navigator with the routes
// "/" and "/finish-create-scene" and opens the home page on "/", so the flow has a real route to
// move to when the colours are confirmed.
class PhotoToScene : public HomeFixture {
protected:
    PhotoToScene()
    {
        HueImagePaletteExtraction::registerService();
        navigator = std::make_shared<AppNavigator>(
            QList<RoutePage>{{QStringLiteral("/"), {}, nullptr}, {QStringLiteral("/finish-create-scene"), {}, nullptr}},
            std::vector<NavigatorObserver*>{});
        // The registry gets the same navigator the test reads at the end, so the route the flow
        // pushes is visible through `navigator`.
        ServiceRegistry::instance().put<AppNavigator>(navigator);
        navigator->pushNamed(QStringLiteral("/"));
        openHome();
    }

    std::shared_ptr<AppNavigator> navigator;
};

// Runs the event loop until the flow shows its dialog or gives up; the
// package works on a worker thread.
void waitForTheFlow(const QSignalSpy& dialog, const LogCapture& logs)
{
    // Stops on the dialog signal or on either logged error prefix. Without the two log checks, a
    // failed extraction would block here for good, because WaitForMoreEvents sleeps until
    // something arrives.
    while (dialog.count() == 0 && logs.count(QStringLiteral("颜色提取失败: ")) == 0
           && logs.count(QStringLiteral("Error selecting image: ")) == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
}

TEST_F(PhotoToScene, ThePhotosColoursReachTheCreationPage)
{
    // Four broad bands of clearly different colours.
    QImage image(800, 600, QImage::Format_RGB32);
    // Band index is x * 4 / 800: x from 0 to 199 gives 0, 200 to 399 gives 1, 400 to 599 gives 2
    // and 600 to 799 gives 3, so the index never reaches 4.
    const QRgb bands[] = {qRgb(210, 40, 30), qRgb(30, 150, 60), qRgb(40, 70, 220), qRgb(240, 200, 50)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, bands[x * 4 / image.width()]);
    const QString photo = dirs.appDataDir() + QStringLiteral("/photo.png");
    ASSERT_TRUE(image.save(photo));

    QSignalSpy dialog(home.get(), &HomeController::colorSelectionRequested);
    home->imagePicked(QUrl::fromLocalFile(photo));
    waitForTheFlow(dialog, logs);
    ASSERT_EQ(dialog.count(), 1);

    // What the package gives the picture the flow passed on.
    auto extraction = HueImageToColors::extract({home->pendingImageFile()}, AdvancedColorExtractor::kMaxColors);
    auto outcome = runTask(std::move(extraction));
    while (!outcome->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_FALSE(outcome->error);
    const HueExtractionResult& expected = *outcome->value;
    QList<QColor> colours;
    for (const HuePaletteColor& c : expected.colors)
        colours.append(QColor(c.r, c.g, c.b));
    ASSERT_FALSE(colours.isEmpty());
    EXPECT_LE(colours.size(), AdvancedColorExtractor::kMaxColors);
    // The comparison is exact and ordered: the flow must pass on every package colour as plain
    // RGB, in the package's order.
    EXPECT_EQ(home->pendingColors(), colours);
    EXPECT_EQ(home->pendingKelvin(), AdvancedColorExtractor::normalizedKelvin(expected.whiteKelvin, expected.whiteMired));

    home->confirmColorSelection();
    ASSERT_EQ(navigator->currentRoute(), QStringLiteral("/finish-create-scene"));
    const QVariantMap arguments = navigator->stack().last().arguments;
    EXPECT_EQ(arguments.value("colors").value<QList<QColor>>(), colours);
    // The creation page gets the same colours and the same normalised kelvin that the home page
    // was holding before confirmation.
    EXPECT_EQ(arguments.value("colorTemperature").toInt(), home->pendingKelvin());
}

} // namespace
