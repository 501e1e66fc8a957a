// A scene's 40-point picture: its bytes read from storage once per scene and
// shared by every widget, cleared when the scene is removed, the preset
// picture and colour-fill rules, and the circle offscreen.
#include "core/registries/registries_test_support.h"

#include "core/registries/image_cache_manager.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model.h"
#include "core/utils/service_registry.h"
#include "l10n/l10n_qml.h"
#include "shared/widgets/scene_thumbnail_cache.h"
#include "shared/widgets/scene_thumbnail_model.h"
#include "shared/widgets/widgets_qml.h"
#include "support/async_test_support.h"
#include "support/eventually.h"
#include "support/quick_test_support.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QFile>
#include <QThread>
#include <QMutex>

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Builds a scene with the name "Scene <id>" whose colours are display RGB values converted to xyY
// colour data; an empty list gives a scene with no colours, which the "no colours" case relies on.
SceneModel scene(int id, SceneType type, std::optional<int> presetID, QList<QColor> colors)
{
    QList<XyyColorData> data;
    for (const QColor& color : colors)
        data.append(XYYColor::fromDisplayRgb(color).colorData());
    return SceneModel({.id = id, .name = QStringLiteral("Scene %1").arg(id), .colorDataList = data,
                       .type = type, .presetID = presetID});
}

// Counts the pictures the views ask for.
class CountingProvider : public SceneThumbnailImageProvider {
public:
    // Counts each request for a scene picture and records the size it was asked at, then lets the
    // real provider produce the image, so the views behave exactly as they would without the
    // counter.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        // The shared shadow is no scene's picture.
        if (!id.startsWith(QLatin1String("shadow/"))) {
            ++requests;
            lastSize = requestedSize;
        }
        return SceneThumbnailImageProvider::requestImage(id, size, requestedSize);
    }
    // Static, so the count outlives the provider instance the engine owns and carries over between
    // tests; tests therefore compare deltas against a baseline taken before showing anything.
    // Atomic because image requests may arrive off the test thread.
    static inline std::atomic<int> requests{0};
    static inline QSize lastSize;
};

// Each test gets its own engine with the widget and localisation QML types registered and the
// counting provider installed. It also gets a white window and a root item built from inline QML,
// which receives the test's view models through a required property.
class SceneThumbnails : public ::testing::Test {
protected:
    SceneThumbnails()
    {
        // A thumbnail shows a library scene's name in the user's language.
        L10nQml::registerQmlTypes();
        registerWidgetQmlTypes();
        // The engine takes ownership of the provider and deletes it with itself.
        engine.addImageProvider(QLatin1String(SceneThumbnailImageProvider::kName), new CountingProvider);
    }
    ~SceneThumbnails() override
    {
        // Deleting the root first and then flushing deferred deletes lets QML objects queued with
        // deleteLater go away while the engine and window still exist.
        root.reset();
        deliverPostedEvents({.rounds = 5, .deferredDeletes = true});
    }

    void show(const QByteArray& body, QSize size = {200, 80})
    {
        QQmlComponent component(&engine);
        // The base URL puts the inline component inside the widget views folder, so
        // SceneThumbnailWidget and SceneCell resolve through the folder's implicit import.
        component.setData("import QtQuick\n" + body,
                          QUrl::fromLocalFile(QStringLiteral(QUORVEL_WIDGET_VIEWS) + QStringLiteral("/scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The required property models must be given at creation, not set afterwards; a root that
        // is not a QQuickItem casts to null and fails the next assertion.
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("models"), models}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(size);
        // White is the reference for pixel checks: anything untouched by a widget or its shadow
        // reads 255 in every channel.
        window.setColor(Qt::white);
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Pumps posted events so that image loads and bindings settle before a test grabs the
        // window.
        deliverPostedEvents({.rounds = 5});
    }

    LogCapture logs;
    TempAppDirs dirs;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QVariantList models;
};

} // namespace

TEST_F(SceneThumbnails, TwoWidgetsOfOneSceneReadStorageAndDecodeOnce)
{
    // The stored picture is red while the scene's colours are blue and green, so red pixels prove
    // the picture won over the colour fill.
    ImageCacheManager::saveImageToCacheByKey(filledPng(Qt::red), QStringLiteral("301"));
    SceneViewModel viewModel(scene(301, SceneType::gradient, std::nullopt, {Qt::blue, Qt::green}));
    SceneThumbnailCache& cache = SceneThumbnailCache::instance();
    // The cache is a process-wide singleton whose counters keep growing across tests, hence the
    // baselines.
    const int readsBefore = cache.storageReads();
    const int requestsBefore = CountingProvider::requests;
    // The same view model twice: two widgets of one scene.
    models = {QVariant::fromValue<QObject*>(&viewModel), QVariant::fromValue<QObject*>(&viewModel)};
    show(R"(Item {
        required property var models
        Row {
            spacing: 20; x: 20; y: 20
            SceneThumbnailWidget { objectName: "first"; viewModel: models[0] }
            SceneThumbnailWidget { objectName: "second"; viewModel: models[1] }
        }
    })");
    EXPECT_EQ(cache.storageReads() - readsBefore, 1);
    EXPECT_EQ(CountingProvider::requests - requestsBefore, 1) << "the second widget decodes nothing";
    // The widget is 40 points square, so the provider is asked for 40×40 even though the window is
    // 200 wide.
    EXPECT_EQ(CountingProvider::lastSize, QSize(40, 40)) << "decoded at the displayed size, not at 200";
    const QImage picture = window.grabWindow();
    for (const char* name : {"first", "second"}) {
        QQuickItem* widget = findItem(root.get(), QString::fromLatin1(name));
        ASSERT_TRUE(widget);
        // (20, 20) is the centre of the 40-point widget.
        const QPoint centre = widget->mapToScene(QPointF(20, 20)).toPoint();
        EXPECT_EQ(picture.pixelColor(centre).rgb(), QColor(Qt::red).rgb()) << name;
        const QPoint corner = widget->mapToScene(QPointF(1, 1)).toPoint();
        // (1, 1) lies outside the circle inscribed in the 40-point square, so it must not be red.
        EXPECT_NE(picture.pixelColor(corner).rgb(), QColor(Qt::red).rgb()) << "a circle, " << name;
    }
    // When the environment variable names a folder, the grab is saved there for inspection;
    // otherwise nothing is written.
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/scene_thumbnails.png"));
}

TEST_F(SceneThumbnails, ARemovedSceneLeavesTheCache)
{
    TestDatabase database{dirs};
    SceneManager manager;
    manager.initialize(database.db());
    const SceneModel created = await(manager.createCustomScene(
        {.name = QStringLiteral("Kept"), .colors = {XYYColor::fromDisplayRgb(Qt::red), XYYColor::fromDisplayRgb(Qt::blue)}}));
    ImageCacheManager::saveImageToCacheByKey(filledPng(Qt::yellow), QString::number(created.id()));
    SceneThumbnailCache& cache = SceneThumbnailCache::instance();
    // Asking for the bytes loads them, which is what makes the scene present in the cache before
    // removal.
    ASSERT_TRUE(cache.bytesFor(created.id()));
    ASSERT_TRUE(cache.contains(created.id()));
    const int generation = cache.generation(created.id());

    // Removing the scene must both drop its cached bytes and raise its generation, so a value tied
    // to the old generation no longer matches.
    manager.removeScene(created);
    EXPECT_FALSE(cache.contains(created.id()));
    EXPECT_GT(cache.generation(created.id()), generation);
    // A later scene reuses nothing of it.
    const SceneModel next = await(manager.createCustomScene(
        {.name = QStringLiteral("Next"), .colors = {XYYColor::fromDisplayRgb(Qt::green), XYYColor::fromDisplayRgb(Qt::blue)}}));
    ImageCacheManager::saveImageToCacheByKey(filledPng(Qt::green), QString::number(next.id()));
    const std::optional<QByteArray> bytes = cache.bytesFor(next.id());
    ASSERT_TRUE(bytes);
    // Decoding at 4×4 and sampling (2, 2) checks the new scene's colour; yellow would mean bytes
    // of the removed scene were reused.
    EXPECT_EQ(SceneThumbnailCache::decode(*bytes, {4, 4}).pixelColor(2, 2).rgb(), QColor(Qt::green).rgb());
}

TEST_F(SceneThumbnails, StoredPicturePresetPictureOrColours)
{
    ImageCacheManager::saveImageToCacheByKey(filledPng(Qt::red), QStringLiteral("402"));
    // Bytes stored under 403 are not an image, so decoding them fails.
    ImageCacheManager::saveImageToCacheByKey("not a picture", QStringLiteral("403"));
    const struct {
        const char* what;
        SceneModel scene;
        bool picture;
        QString placeholder;
        int fillColours;
    } cases[] = {
        {"stored thumbnail", scene(402, SceneType::gradient, std::nullopt, {Qt::red, Qt::blue}), true, {}, 2},
        {"preset by its preset id", scene(120, SceneType::preset, 4, {Qt::red}), false, "image://scenethumb/preset/4", 1},
        {"preset by its own id", scene(7, SceneType::preset, 30, {Qt::red}), false, "image://scenethumb/preset/7", 1},
        {"preset outside 1..9", scene(121, SceneType::preset, 12, {Qt::red}), false, {}, 1},
        {"gradient without a picture", scene(122, SceneType::gradient, std::nullopt, {Qt::red, Qt::blue, Qt::green}),
         false, {}, 3},
        {"no colours", scene(123, SceneType::gradient, std::nullopt, {}), false, {}, 0},
    };
    // Worked cases: preset id 4 is within 1..9 and names the placeholder. Preset id 30 is outside
    // it, so the scene's own id 7 is used. With 12 and 121 neither fits and there is no
    // placeholder. Fill colours always equal the scene's colour count.
    for (const auto& c : cases) {
        SceneViewModel viewModel(c.scene);
        SceneThumbnailModel model;
        model.setViewModel(&viewModel);
        // Only scene 402 has stored bytes, so only it gets a picture source.
        EXPECT_EQ(!model.source().isEmpty(), c.picture) << c.what;
        EXPECT_EQ(model.placeholderSource(), c.placeholder) << c.what;
        EXPECT_EQ(model.fillColors().size(), c.fillColours) << c.what;
    }

    // Offscreen: a preset's picture, a fill, and bytes that do not decode.
    SceneViewModel preset(scene(124, SceneType::preset, 2, {Qt::red}));
    SceneViewModel fill(scene(125, SceneType::gradient, std::nullopt, {Qt::blue}));
    SceneViewModel broken(scene(403, SceneType::gradient, std::nullopt, {Qt::green}));
    models = {QVariant::fromValue<QObject*>(&preset), QVariant::fromValue<QObject*>(&fill),
              QVariant::fromValue<QObject*>(&broken)};
    show(R"(Item {
        required property var models
        Row {
            spacing: 20; x: 20; y: 20
            SceneThumbnailWidget { objectName: "preset"; viewModel: models[0] }
            SceneThumbnailWidget { objectName: "fill"; viewModel: models[1] }
            SceneThumbnailWidget { objectName: "broken"; viewModel: models[2] }
        }
    })");
    // A preset scene shows its preset picture and hides the colour fill.
    EXPECT_TRUE(findItem(findItem(root.get(), QStringLiteral("preset")), QStringLiteral("thumbnailPreset"))->isVisible());
    EXPECT_FALSE(findItem(findItem(root.get(), QStringLiteral("preset")), QStringLiteral("thumbnailFill"))->isVisible());
    const QImage picture = window.grabWindow();
    EXPECT_EQ(picture.pixelColor(findItem(root.get(), QStringLiteral("fill"))->mapToScene(QPointF(20, 20)).toPoint()).rgb(),
              QColor(Qt::blue).rgb());
    // Undecodable bytes fall back to the colour fill and log the failure.
    EXPECT_TRUE(findItem(findItem(root.get(), QStringLiteral("broken")), QStringLiteral("thumbnailFill"))->isVisible());
    EXPECT_TRUE(logs.contains(QStringLiteral("显示缩略图失败: ")));
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/scene_thumbnail_kinds.png"));
}

// Pictures decoded ahead on a worker thread are served without a view
// waiting for them; one replaced meanwhile is not kept from its old bytes.
TEST_F(SceneThumbnails, PrefetchedPicturesAreReadyWhenAsked)
{
    ImageCacheManager::saveImageToCacheByKey(filledPng(Qt::red), QStringLiteral("501"));
    ImageCacheManager::saveImageToCacheByKey(filledPng(Qt::blue), QStringLiteral("502"));
    ImageCacheManager::saveImageToCacheByKey("not a picture", QStringLiteral("503"));
    QList<int> many;
    for (int id = 510; id < 550; ++id) {
        // Forty more 60×60 pictures in distinct hues; for id 510 the hue is 510*7 % 360 = 330.
        ImageCacheManager::saveImageToCacheByKey(filledPng(QColor::fromHsv(id * 7 % 360, 255, 255), {60, 60}), QString::number(id));
        many.append(id);
    }
    SceneThumbnailCache& cache = SceneThumbnailCache::instance();
    // 503 has bad bytes and 504 none at all, so prefetching has to get past both.
    cache.prefetch({501, 502, 503, 504}, {40, 40});
    cache.prefetch(many, {40, 40});
    // Prefetching runs in the background and is still busy right after being queued.
    EXPECT_TRUE(cache.isPrefetching());
    ImageCacheManager::saveImageToCacheByKey(filledPng(Qt::green), QStringLiteral("502"));
    // Replacing 502 and clearing its entry while the worker runs must keep the worker's blue
    // result out of the cache.
    cache.clearThumbnailCache(502);
    ASSERT_EVENTUALLY(!cache.isPrefetching(), 10000);

    // waitedDecodes counts decodes circleFor had to do itself because nothing prefetched was
    // ready.
    const int waited = cache.waitedDecodes();
    const QImage red = cache.circleFor(501, {40, 40});
    EXPECT_EQ(red.size(), QSize(40, 40));
    EXPECT_EQ(red.pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
    // Pixels outside the circle are transparent, not white.
    EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0) << "cut to a circle";
    for (int id : many)
        EXPECT_EQ(cache.circleFor(id, {40, 40}).pixelColor(20, 20).rgb(), QColor::fromHsv(id * 7 % 360, 255, 255).rgb());
    EXPECT_EQ(cache.waitedDecodes(), waited) << "every one decoded ahead";
    EXPECT_EQ(cache.circleFor(502, {40, 40}).pixelColor(20, 20).rgb(), QColor(Qt::green).rgb());
    // Exactly one extra decode: the cleared 502, now green from its new bytes.
    EXPECT_EQ(cache.waitedDecodes(), waited + 1) << "the replaced picture decoded when asked";
    QString error;
    // A failed decode returns a null image and reports why through the error argument.
    EXPECT_TRUE(cache.circleFor(503, {40, 40}, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(cache.circleFor(504, {40, 40}).isNull()) << "no picture";
    // Another size is decoded anew.
    EXPECT_EQ(cache.circleFor(501, {80, 80}).size(), QSize(80, 80));
}

// The prefetch reads the stored files on its worker: the UI thread reads
// none, and what was read is kept in memory as a load keeps it.
TEST_F(SceneThumbnails, PrefetchReadsStoredFilesOffTheUiThread)
{
    QList<int> ids;
    for (int id = 601; id < 641; ++id) {
        // Written straight to the file: nothing of it is in memory yet.
        QFile file(ImageCacheManager::filePathForKey(QString::number(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(filledPng(QColor::fromHsv(id * 11 % 360, 255, 255), {60, 60}));
        ids.append(id);
    }
    // The missing key still counts as one observed read attempt, so 41 reads are expected.
    ids.append(699);  // never written
    // The observer runs on the prefetch worker, so appends to the list are serialised.
    QMutex lock;
    QList<QThread*> readers;
    ImageCacheManager::setFileReadObserverForTesting([&](const QString&) {
        QMutexLocker locked(&lock);
        readers.append(QThread::currentThread());
    });
    SceneThumbnailCache& cache = SceneThumbnailCache::instance();
    cache.prefetch(ids, {40, 40});
    ASSERT_EVENTUALLY(!cache.isPrefetching(), 10000);
    // Cleared before the test ends, because the callback captures locals by reference.
    ImageCacheManager::setFileReadObserverForTesting(nullptr);

    // One read per id, the never-written 699 included.
    EXPECT_EQ(readers.size(), ids.size());
    EXPECT_EQ(readers.count(QThread::currentThread()), 0) << "a file was read on the UI thread";
    const int reads = cache.storageReads();
    const int waited = cache.waitedDecodes();
    for (int id = 601; id < 641; ++id) {
        EXPECT_EQ(cache.circleFor(id, {40, 40}).pixelColor(20, 20).rgb(), QColor::fromHsv(id * 11 % 360, 255, 255).rgb());
        EXPECT_TRUE(ImageCacheManager::heldImageByKey(QString::number(id))) << "kept in memory as a load keeps it";
    }
    // Nothing was re-read from storage and nothing decoded on demand; all 40 were ready from the
    // prefetch.
    EXPECT_EQ(cache.storageReads(), reads);
    EXPECT_EQ(cache.waitedDecodes(), waited);
    EXPECT_FALSE(ImageCacheManager::heldImageByKey(QStringLiteral("699"))) << "a key never written stays out of memory";
    EXPECT_TRUE(cache.circleFor(699, {40, 40}).isNull());
}

// Left of the circle on white: darker the nearer, gone 3 points out.
TEST_F(SceneThumbnails, TheShadowFadesOutThreePointsBeyondTheCircle)
{
    SceneViewModel fill(scene(127, SceneType::gradient, std::nullopt, {Qt::blue}));
    models = {QVariant::fromValue<QObject*>(&fill)};
    show(R"(Item {
        required property var models
        SceneThumbnailWidget { objectName: "thumb"; x: 20; y: 20; viewModel: models[0] }
    })");
    QQuickItem* thumb = findItem(root.get(), QStringLiteral("thumb"));
    ASSERT_TRUE(thumb);
    const QImage picture = window.grabWindow();
    // (0, 20) is the circle's left edge on the horizontal line through its centre.
    const QPoint edge = thumb->mapToScene(QPointF(0, 20)).toPoint();
    // Points out from the circle's left edge, along the row through its centre.
    const auto lightness = [&](int out) { return qRed(picture.pixel(edge - QPoint(out, 0))); };
    EXPECT_LT(lightness(1), lightness(2));
    EXPECT_LT(lightness(2), lightness(3));
    // Three points out the shadow still shows (below 250); four points out it is fully gone (255).
    EXPECT_LT(lightness(3), 250);
    EXPECT_GT(lightness(1), 160) << "half opacity at most, spread over the rings";
    EXPECT_EQ(lightness(4), 255);
    // Four points above the top edge is also pure white, so the shadow is not only to one side.
    EXPECT_EQ(qRed(picture.pixel(thumb->mapToScene(QPointF(20, -4)).toPoint())), 255) << "above it too";
}

TEST_F(SceneThumbnails, ASceneCellShowsThePictureAndTheNameAndTakesTaps)
{
    const SceneModel named({.id = 126, .name = QStringLiteral("A very long scene name that does not fit"),
                            .colorDataList = {XYYColor::fromDisplayRgb(Qt::red).colorData(),
                                              XYYColor::fromDisplayRgb(Qt::blue).colorData()},
                            .type = SceneType::gradient});
    SceneViewModel viewModel(named);
    models = {QVariant::fromValue<QObject*>(&viewModel)};
    show(R"(Rectangle {
        required property var models
        property int taps: 0
        color: "#101010"
        SceneCell { objectName: "cell"; x: 20; y: 10; viewModel: models[0]; onTapped: parent.taps += 1 }
    })", {160, 140});
    QQuickItem* cell = findItem(root.get(), QStringLiteral("cell"));
    ASSERT_TRUE(cell);
    // The cell has a fixed size of 104×116 points, whatever the name's length.
    EXPECT_EQ(cell->width(), 104);
    EXPECT_EQ(cell->height(), 116);
    QQuickItem* name = findItem(cell, QStringLiteral("sceneCellName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), named.name());
    // The long name stays on one line and is elided, which Text reports as truncated.
    EXPECT_TRUE(name->property("truncated").toBool()) << "one line, cut with an ellipsis";
    // (52, 100) is horizontally centred and near the bottom of the cell; one click must raise
    // exactly one tapped signal.
    QTest::mouseClick(&window, Qt::LeftButton, {}, cell->mapToScene(QPointF(52, 100)).toPoint());
    EXPECT_EQ(root->property("taps").toInt(), 1);
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (!folder.isEmpty())
        window.grabWindow().save(folder + QStringLiteral("/scene_cell.png"));
}
