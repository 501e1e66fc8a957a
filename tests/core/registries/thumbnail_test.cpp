/*
 * Tests the square thumbnail maker and the on-disk thumbnail cache. Thumbnails are checked by
 * decoding the returned PNG and sampling pixels of a synthetic picture. Its side bands are red and
 * its centre square holds four coloured quadrants, so a correct centre crop shows no red at its
 * edges. The cache tests run in temporary application folders and under a manual clock, so the
 * paths under the app data folder and the timestamps written to the metadata file are known
 * exactly.
 */
#include "registries_test_support.h"

#include "core/registries/image_cache_manager.h"
#include "core/registries/image_processor.h"
#include "core/utils/manual_clock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Encodes into memory at quality 95; the quality value matters only for lossy formats such as
// JPEG.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// Red side bands that a centre crop must drop, and four quadrant colours
// inside the centre square.
QImage landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The centre square is as tall as the picture. For 400 by 300, side is 300 and left is 50,
    // leaving a 50-pixel red band on each side.
    const int side = height, left = (width - side) / 2;
    QPainter painter(&image);
    painter.fillRect(left, 0, side / 2, side / 2, Qt::blue);
    // Using side - side / 2 covers the odd pixel when the height is odd, so the quadrants fill the
    // square exactly.
    painter.fillRect(left + side / 2, 0, side - side / 2, side / 2, Qt::green);
    painter.fillRect(left, side / 2, side / 2, side - side / 2, Qt::yellow);
    painter.fillRect(left + side / 2, side / 2, side - side / 2, side - side / 2, Qt::white);
    return image;
}

// Compares red, green and blue within a per-channel tolerance, ignoring alpha.
bool near(QRgb a, QColor b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// A missing file, or one not holding a JSON object, gives an empty object, which the tests then
// see as missing keys.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(SquareThumbnail, KeepsTheCentreSquare)
{
    struct Case {
        const char* format;
        QSize size;
        int tolerance;
    };
    // PNG decodes whole; the large JPEG is scaled while decoding.
    const Case cases[] = {{"PNG", {400, 300}, 2}, {"JPG", {1600, 1200}, 40}};
    // PNG is lossless, so a tolerance of 2 allows only for blending while scaling; JPEG
    // compression needs 40.
    for (const Case& c : cases) {
        const QImage thumbnail = QImage::fromData(
            ImageProcessor::squareThumbnail(encode(landscape(c.size.width(), c.size.height()), c.format), 200), "PNG");
        // Each quadrant of the 300-pixel centre square becomes 100 by 100, so points 10 pixels in
        // from each corner fall inside a single quadrant.
        ASSERT_EQ(thumbnail.size(), QSize(200, 200)) << c.format;
        EXPECT_TRUE(near(thumbnail.pixel(10, 10), Qt::blue, c.tolerance)) << c.format;
        EXPECT_TRUE(near(thumbnail.pixel(190, 10), Qt::green, c.tolerance)) << c.format;
        EXPECT_TRUE(near(thumbnail.pixel(10, 190), Qt::yellow, c.tolerance)) << c.format;
        EXPECT_TRUE(near(thumbnail.pixel(190, 190), Qt::white, c.tolerance)) << c.format;
        for (int x : {0, 199}) {
            for (int y : {0, 100, 199}) {
                const QRgb edge = thumbnail.pixel(x, y);
                // Red has no green or blue, while every quadrant colour has 255 in at least one of
                // them. A sum above 128 therefore shows that no red band survived at the left or
                // right edge.
                EXPECT_GT(qGreen(edge) + qBlue(edge), 128) << c.format << " no red band at " << x << "," << y;
            }
        }
    }
}

TEST(SquareThumbnail, TinyPicturesGrowAndGarbageFails)
{
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::magenta);
    // A 1 by 1 picture is scaled up to the full 200 by 200 rather than left small.
    const QImage grown = QImage::fromData(ImageProcessor::squareThumbnail(encode(dot, "PNG"), 200), "PNG");
    EXPECT_EQ(grown.size(), QSize(200, 200));
    EXPECT_TRUE(near(grown.pixel(100, 100), Qt::magenta, 1));

    try {
        // Bytes that no image reader accepts throw with a fixed message.
        ImageProcessor::squareThumbnail("definitely not a picture", 200);
        FAIL() << "expected a decode failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Can not decode image");
    }
}

TEST(SquareThumbnail, RunsOffTheCallerThread)
{
    TempAppDirs dirs;
    LogCapture logs;
    const QString path = dirs.root() + QStringLiteral("/p.png");
    ASSERT_TRUE(landscape(80, 60).save(path));
    // The returned future yields the PNG bytes; an 80 by 60 picture is also grown to 200 by 200.
    const QByteArray png = await(ImageProcessor::processToSquareThumbnail(path));
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(200, 200));

    // A missing file surfaces as an exception rethrown by await, along with a logged failure.
    EXPECT_THROW(await(ImageProcessor::processToSquareThumbnail(dirs.root() + QStringLiteral("/missing.png"))),
                 std::runtime_error);
    EXPECT_TRUE(logs.contains("图片处理失败: "));
}

TEST(ImageCache, KeysMustBeSceneIds)
{
    // Only plain decimal integers are keys. A leading minus is allowed, but a plus, a leading
    // zero, a space, an exponent, a prefix, a path or an empty string is not.
    const std::pair<const char*, bool> cases[] = {
        {"250", true},   {"-999999", true}, {"0", true},      {"gradient_-999999", false}, {"../250", false},
        {"01", false},   {"+1", false},     {"1 ", false},    {"", false},                 {"1e3", false},
    };
    for (const auto& [key, valid] : cases)
        EXPECT_EQ(ImageCacheManager::isValidKey(QString::fromLatin1(key)), valid) << key;
}

TEST(ImageCache, SavesLoadsAndRemovesPictures)
{
    TempAppDirs dirs;
    LogCapture logs;
    ManualClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    const QString folder = dirs.appDataDir() + QStringLiteral("/scene_thumbnails");

    EXPECT_TRUE(ImageCacheManager::saveImageToCacheByKey("png-bytes", QStringLiteral("250")));
    // Saved bytes come back unchanged and are stored as <key>_thumbnail.png in the
    // scene_thumbnails folder.
    EXPECT_EQ(ImageCacheManager::loadImageFromCacheByKey(QStringLiteral("250")), QByteArray("png-bytes"));
    QFile stored(folder + QStringLiteral("/250_thumbnail.png"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "png-bytes");
    // Metadata sits beside that folder under scene_<key>, with the byte count (9 for png-bytes)
    // and the clock's time in milliseconds.
    const QJsonObject entry = readJson(dirs.appDataDir() + QStringLiteral("/cache_metadata.json"))
                                  .value(QStringLiteral("scene_250"))
                                  .toObject();
    EXPECT_EQ(entry.value("size").toInt(), 9);
    EXPECT_EQ(entry.value("timestamp").toDouble(), 1'700'000'000'000.0);

    // A file written by an earlier run is read once and then served from memory.
    QFile earlier(folder + QStringLiteral("/77_thumbnail.png"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("old");
    earlier.close();
    EXPECT_EQ(ImageCacheManager::loadImageFromCacheByKey(QStringLiteral("77")), QByteArray("old"));
    // A key with no file yields an empty optional.
    EXPECT_FALSE(ImageCacheManager::loadImageFromCacheByKey(QStringLiteral("78")).has_value());

    // A removed picture takes its metadata entry along; the others stay.
    EXPECT_TRUE(ImageCacheManager::saveImageToCacheByKey("other", QStringLiteral("251")));
    EXPECT_TRUE(ImageCacheManager::removeImageFromCacheByKey(QStringLiteral("250")));
    // A second removal finds nothing and reports false.
    EXPECT_FALSE(ImageCacheManager::removeImageFromCacheByKey(QStringLiteral("250")));
    EXPECT_FALSE(ImageCacheManager::loadImageFromCacheByKey(QStringLiteral("250")).has_value());
    // File 77 never went through a save, so it has no metadata entry; only 251's entry is left.
    EXPECT_EQ(readJson(dirs.appDataDir() + QStringLiteral("/cache_metadata.json")).keys(), QStringList{"scene_251"});
    EXPECT_TRUE(ImageCacheManager::removeImageFromCacheByKey(QStringLiteral("251")));

    // Keys that are not scene ids never become files.
    EXPECT_FALSE(ImageCacheManager::saveImageToCacheByKey("x", QStringLiteral("gradient_-999999")));
    EXPECT_FALSE(ImageCacheManager::saveImageToCacheByKey("x", QStringLiteral("../../escape")));
    // Only the hand-written file remains: 250 and 251 were removed and the invalid keys wrote
    // nothing.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"77_thumbnail.png"});
}

TEST(ImageCache, MetadataThatIsNotAnObjectIsLeftAlone)
{
    TempAppDirs dirs;
    LogCapture logs;
    QDir().mkpath(dirs.appDataDir());
    const QString metadata = dirs.appDataDir() + QStringLiteral("/cache_metadata.json");
    QFile file(metadata);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A JSON array, not an object, is stored as the metadata.
    file.write("[1, 2]");
    file.close();

    // The picture is still saved; only the metadata update fails and is logged.
    EXPECT_TRUE(ImageCacheManager::saveImageToCacheByKey("bytes", QStringLiteral("5")));
    EXPECT_TRUE(logs.contains("更新缓存元数据失败: "));
    EXPECT_TRUE(ImageCacheManager::removeImageFromCacheByKey(QStringLiteral("5")));
    // Removal logs the same failure, once per call, and neither call rewrites the array.
    EXPECT_EQ(logs.count("更新缓存元数据失败: "), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[1, 2]");
}
