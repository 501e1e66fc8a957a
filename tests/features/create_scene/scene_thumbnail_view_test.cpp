// The creation page's header circle offscreen: which picture it draws for a
// photo, an edited scene and plain colours, and what it falls back to.
#include "core/registries/image_cache_manager.h"
#include "features/create_scene/create_scene_qml.h"
#include "support/log_capture.h"
#include "support/quick_test_support.h"
#include "support/temp_app_dirs.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// The constructor writes a decodable green photo and a file that is not an image. It also caches a
// decodable yellow PNG under key "150" and undecodable bytes under "151". Key "152" is never
// stored. Each case picks one of these by path or scene id.
class HeaderThumbnail : public ::testing::Test {
protected:
    HeaderThumbnail()
    {
        // The widget's QML types must be registered before any component is loaded.
        registerCreateSceneQmlTypes();
        writeFile(photo, test::filledPng(Qt::green, {200, 120}));
        writeFile(broken, "not a picture");
        ImageCacheManager::saveImageToCacheByKey(test::filledPng(Qt::yellow, {200, 120}), QStringLiteral("150"));
        ImageCacheManager::saveImageToCacheByKey("garbage", QStringLiteral("151"));
    }

    // A failed ASSERT_TRUE here returns only from this helper, and the constructor goes on.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Each call builds a new root, and the reset deletes the previous one. colors, imageFile and
    // sceneId are set as initial properties, so they are in place when the widget is created,
    // before any later change.
    QQuickItem* show(const QVariantList& colors, const QString& imageFile, int sceneId)
    {
        QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(QUORVEL_CREATE_SCENE_VIEWS)
                                                             + QStringLiteral("/CreateSceneThumbnailWidget.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("colors"), colors}, {QStringLiteral("imageFile"), imageFile},
             {QStringLiteral("sceneId"), sceneId}})));
        // On a load failure, the component's error text is printed with the failure.
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root)
            return nullptr;
        // A 32x32 window on black, so any pixel outside the drawn circle reads black.
        window.resize(32, 32);
        window.setColor(Qt::black);
        root->setParentItem(window.contentItem());
        window.show();
        // Waits until the window is exposed, so grab returns a drawn frame.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return root.get();
    }
    QImage grab() { return window.grabWindow(); }

    test::TempAppDirs dirs;
    test::LogCapture logs;
    // Declared before photo and broken, because those two members are built from its paths and
    // members are built in declaration order.
    QTemporaryDir files;
    const QString photo = files.filePath(QStringLiteral("photo.png"));
    const QString broken = files.filePath(QStringLiteral("broken.jpg"));
    QQmlEngine engine;
    QQuickWindow window;
    // Declared last, so it is destroyed before the window and the engine.
    std::unique_ptr<QQuickItem> root;
};

} // namespace

TEST_F(HeaderThumbnail, DrawsThePhotoTheStoredThumbnailOrTheColours)
{
    const QVariantList palette{QColor(Qt::red), QColor(Qt::blue)};
    // strategy is the kind that was chosen, and shown is what was actually drawn. A chosen
    // strategy can still end on the gradient. For example, the broken photo with id 150 reports
    // imageFile but shows the gradient instead of the cached thumbnail.
    const struct {
        const char* what;
        QVariantList colors;
        QString imageFile;
        int sceneId;
        const char* strategy;
        const char* shown;
        QColor centre; // what the middle of the circle shows (a gradient's middle is skipped)
        // A log prefix expected when decoding fails, or null when the case checks no log.
        const char* logged;
    } cases[] = {
        {"a new scene's photo", palette, photo, -1, "imageFile", "photo", Qt::green, nullptr},
        {"the photo wins over the edited scene", palette, photo, 150, "imageFile", "photo", Qt::green, nullptr},
        {"a missing photo file", palette, files.filePath(QStringLiteral("gone.png")), -1, "gradient", "gradient", {}, nullptr},
        {"an edited scene's thumbnail", palette, {}, 150, "scene", "thumbnail", Qt::yellow, nullptr},
        {"an edited scene without one", palette, {}, 152, "scene", "gradient", {}, nullptr},
        {"a thumbnail that does not decode", palette, {}, 151, "scene", "gradient", {},
         "SceneThumbnailStrategy: 缩略图显示失败 - "},
        {"a photo that does not decode", palette, broken, 150, "imageFile", "gradient", {},
         "ImageFileThumbnailStrategy: 图片文件加载失败 - "},
        {"only colours", palette, {}, -1, "gradient", "gradient", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a line logged by an earlier case cannot satisfy this one.
        logs.lines.clear();
        QQuickItem* view = show(c.colors, c.imageFile, c.sceneId);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->width(), 32);
        EXPECT_EQ(view->property("strategy").toString(), QString::fromLatin1(c.strategy));
        EXPECT_EQ(view->property("shown").toString(), QString::fromLatin1(c.shown));
        const QImage picture = grab();
        // Only pictures are checked at the centre, since the gradient has no single expected
        // colour there.
        if (c.centre.isValid())
            EXPECT_EQ(picture.pixelColor(16, 16).rgb(), c.centre.rgb());
        // Pixel (1, 1) lies outside a circle inscribed in 32x32, so it must show the black window.
        EXPECT_EQ(picture.pixelColor(1, 1).rgb(), QColor(Qt::black).rgb()) << "clipped to the circle";
        if (c.logged)
            EXPECT_TRUE(logs.contains(QString::fromUtf8(c.logged)));
    }
}

TEST_F(HeaderThumbnail, TheGradientRunsCornerToCornerAndFollowsTheColours)
{
    // Two colours, no photo and no id, so the gradient strategy draws.
    QQuickItem* view = show({QColor(Qt::red), QColor(Qt::blue)}, {}, -1);
    ASSERT_TRUE(view);
    QImage picture = grab();
    // Near the top-left end red, near the bottom-right end blue.
    EXPECT_GT(picture.pixelColor(8, 8).red(), picture.pixelColor(8, 8).blue());
    EXPECT_GT(picture.pixelColor(24, 24).blue(), picture.pixelColor(24, 24).red());

    // A change to colors after creation redraws the widget. The one colour is used for both stops,
    // so the whole circle is that colour.
    view->setProperty("colors", QVariantList{QColor(Qt::green)});
    picture = grab();
    EXPECT_EQ(picture.pixelColor(8, 8).rgb(), QColor(Qt::green).rgb()) << "one colour fills the circle";
    EXPECT_EQ(picture.pixelColor(24, 24).rgb(), QColor(Qt::green).rgb());

    view->setProperty("colors", QVariantList{});
    picture = grab();
    // No colours: blue #2196F3 into purple #9C27B0.
    EXPECT_LT(std::abs(picture.pixelColor(7, 7).hue() - QColor(0x21, 0x96, 0xF3).hue()), 25);
    EXPECT_LT(std::abs(picture.pixelColor(25, 25).hue() - QColor(0x9C, 0x27, 0xB0).hue()), 25);
    // A picture is saved only when QUORVEL_GRAB_DIR names a folder.
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/create_scene_thumbnail.png"));
}
