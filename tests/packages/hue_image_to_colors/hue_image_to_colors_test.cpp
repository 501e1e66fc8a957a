/*
 * Tests the path from a picture file to a palette: the file is written into a temporary folder,
 * decoded by HueQtDecodePlatform, passed as packed blue-green-red bytes to HueNativeExtractor, and
 * the engine's record is read back into a HueExtractionResult. The extractor's symbol lookup
 * resolves only hue_recovered_process_image, to standInProcessImage, which copies its request and
 * pixels into the global g_engine and answers with whatever g_engine holds. SetUp resets g_engine
 * before each test and TearDown checks that no NativeHeap allocation is still live. The last test
 * uses the two-argument extract and compares it with a direct call to hue_recovered_process_image.
 */
#include "packages/hue_image_to_colors/hue_extract_records.h"
#include "packages/hue_image_to_colors/hue_image_to_colors.h"
#include "packages/hue_image_to_colors/hue_native_decode_platform.h"
#include "packages/hue_image_to_colors/hue_native_extractor.h"

#include "core/color/native_record.h"
#include "hue_recovered_palette.h"
#include "support/async_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::hue_image_to_colors;

namespace {

// What the stand-in engine was sent and what it answers.
struct StandInEngine {
    // Counts engine calls; the decode-failure test expects it to stay 0.
    int calls = 0;
    HueExtractRequestRecord request{};
    std::vector<unsigned char> pixels;
    // The thread the call ran on, checked to be set and not the application's main thread.
    QThread* thread = nullptr;
    // A nonzero status is returned before anything is written to the output record, so the
    // extractor must report a failure.
    int status = 0;
    // Written to out->count whatever the size of colors, so tests can send counts that are
    // negative or above the palette limit.
    int count = 2;
    // Two colours, red then blue, which the first test expects back as {255, 0, 0} and {0, 0,
    // 255}.
    std::vector<HueRgbRecord> colors{{1.0, 0.0, 0.0, 0.7}, {0.0, 0.0, 1.0, 0.3}};
};
// A global because the engine is reached through a plain function pointer with no context
// argument.
StandInEngine g_engine;

// The request and its rowBytes × height pixel bytes are copied before the status check, so a
// failing call still records its input. For the 2 × 1 test picture that is 6 × 1 = 6 bytes.
std::int32_t standInProcessImage(const HueExtractRequestRecord* request, HueRecoveredPackageRecord* out)
{
    ++g_engine.calls;
    g_engine.thread = QThread::currentThread();
    g_engine.request = *request;
    const auto* first = request->pixels;
    g_engine.pixels.assign(first, first + std::size_t(request->rowBytes) * std::size_t(request->height));
    if (g_engine.status)
        return g_engine.status;
    out->count = g_engine.count;
    // Bounded by both colors.size() and kMaxPaletteColors, so the output array is never overrun
    // even when count is larger.
    for (std::size_t i = 0; i < g_engine.colors.size() && i < kMaxPaletteColors; ++i)
        out->colors[i] = g_engine.colors[i];
    // Fixed white values that the first test expects to pass through unchanged.
    out->whiteKelvin = 5200.5;
    out->whiteMired = 192.29;
    out->whiteBrightness = 0.875;
    return 0;
}

// The optional counter is raised on every lookup, which lets a test prove the extractor searches
// only once.
NativeSymbolLookup standInLookup(int* searches = nullptr)
{
    return [searches](const char* name) -> void* {
        if (searches)
            ++*searches;
        // Every other name resolves to null.
        return std::string(name) == "hue_recovered_process_image" ? reinterpret_cast<void*>(&standInProcessImage)
                                                                   : nullptr;
    };
}

// Runs the task with test::runTask and pumps the Qt event loop until it finishes, so work posted
// back to this thread can complete. WaitForMoreEvents blocks between events instead of spinning. A
// stored exception is rethrown, so failures reach the caller.
template <typename T>
T await(QCoro::Task<T> task)
{
    auto outcome = test::runTask(std::move(task));
    while (!outcome->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return *outcome->value;
}

// The message extract fails with, or "(no error)".
std::string extractError(QCoro::Task<HueExtractionResult> task)
{
    // Only std::exception is caught; any other thrown type propagates out of the test.
    try {
        await(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

class HueImageToColorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // g_engine is global and outlives each test, so it is reset to its defaults here.
        g_engine = StandInEngine{};
    }
    void TearDown() override { EXPECT_EQ(NativeHeap::liveAllocations(), 0) << "a native allocation outlived its call"; }

    // A null format lets Qt choose the format from the file suffix. The path is returned even if
    // saving failed; that failure is reported as a non-fatal expectation.
    QString save(const QImage& image, const QString& name, const char* format = nullptr, int quality = -1)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, quality)) << name.toStdString();
        return path;
    }
    // Writes raw bytes, used to make empty, truncated or non-image files.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QCoro::Task<HueExtractionResult> extract(const QString& path, int maxColors = 5)
    {
        return HueImageToColors::extract({path}, maxColors, m_decoder, m_extractor);
    }

    QTemporaryDir m_dir;
    HueQtDecodePlatform m_decoder;
    // Built with the lookup that knows only hue_recovered_process_image, without a search counter.
    HueNativeExtractor m_extractor{standInLookup()};
};

// Red then blue, so the expected bytes in blue-green-red order are 00 00 FF then FF 00 00.
QImage redBlue()
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    return image;
}

TEST_F(HueImageToColorsTest, SendsTheDecodedPixelsAsBlueGreenRed)
{
    const QString path = save(redBlue(), "red_blue.png");
    const HueExtractionResult result = await(extract(path, 5));

    ASSERT_EQ(g_engine.calls, 1);
    // The red pixel becomes blue 0, green 0, red FF; the blue pixel becomes FF 00 00. The rows are
    // packed with no padding, so rowBytes is 2 × 3 = 6.
    EXPECT_EQ(g_engine.pixels, (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(g_engine.request.width, 2);
    EXPECT_EQ(g_engine.request.height, 1);
    EXPECT_EQ(g_engine.request.rowBytes, 6);
    EXPECT_EQ(g_engine.request.pixelFormat, 1);
    EXPECT_EQ(g_engine.request.padding, 0);
    EXPECT_NE(g_engine.thread, nullptr);
    EXPECT_NE(g_engine.thread, QCoreApplication::instance()->thread()) << "the engine ran on the UI thread";

    // Channel values of 1.0 come back as 255 and 0.0 as 0.
    EXPECT_EQ(result.colors, (QList<HuePaletteColor>{{255, 0, 0}, {0, 0, 255}}));
    EXPECT_DOUBLE_EQ(result.whiteKelvin, 5200.5);
    EXPECT_DOUBLE_EQ(result.whiteMired, 192.29);
    EXPECT_DOUBLE_EQ(result.whiteBrightness, 0.875);

    // The decoder's own asynchronous operation gives the same picture.
    const NativeDecodedImage decoded = await(m_decoder.decodeFile(path));
    EXPECT_EQ(decoded.width, 2);
    EXPECT_EQ(decoded.rowBytes, 6);
    EXPECT_EQ(decoded.bytes, QByteArray::fromHex("0000ffff0000"));
}

TEST_F(HueImageToColorsTest, AsksForOneToSixteenColours)
{
    const QString path = save(redBlue(), "red_blue.png");
    // Pairs of requested and sent palette sizes: anything below 1 is sent as 1 and anything above
    // 16 as 16.
    const int cases[][2] = {{0, 1}, {-7, 1}, {1, 1}, {5, 5}, {16, 16}, {40, 16}};
    for (const auto& c : cases) {
        await(extract(path, c[0]));
        EXPECT_EQ(g_engine.request.maxColors, c[1]) << c[0];
    }
}

TEST_F(HueImageToColorsTest, ReadsTheEnginesCountAndChannels)
{
    const QString path = save(redBlue(), "red_blue.png");
    struct Case {
        int count;
        qsizetype colours;
    };
    // Every slot is filled, so the number of colours returned depends only on count.
    g_engine.colors.assign(kMaxPaletteColors, {0.25, 0.5, 0.75, 0.1});
    // Negative counts give no colours, and counts above 16 are capped at 16.
    for (const Case c : {Case{-3, 0}, Case{0, 0}, Case{3, 3}, Case{16, 16}, Case{20, 16}}) {
        g_engine.count = c.count;
        EXPECT_EQ(await(extract(path)).colors.size(), c.colours) << c.count;
    }

    // Rounded half away from zero, clamped to a byte.
    g_engine.count = 2;
    // Traced: 1.002 × 255 = 255.51 clamps to 255; −0.01 gives 0; 0.5 × 255 = 127.5 rounds to 128;
    // 0.998 × 255 = 254.49 gives 254; NaN gives 0; 0.2 × 255 = 51.
    g_engine.colors = {{1.002, -0.01, 0.5, 1.0}, {0.998, std::nan(""), 0.2, 1.0}};
    EXPECT_EQ(await(extract(path)).colors, (QList<HuePaletteColor>{{255, 0, 128}, {254, 0, 51}}));
}

TEST_F(HueImageToColorsTest, EngineFailureReachesTheCaller)
{
    const QString path = save(redBlue(), "red_blue.png");
    // The status number appears in the error message.
    g_engine.status = 3;
    EXPECT_EQ(extractError(extract(path)), "hue_recovered_process_image failed with code 3");
    g_engine.status = 1;
    EXPECT_EQ(extractError(extract(path)), "hue_recovered_process_image failed with code 1");
}

// A half-transparent pixel keeps its raw channels 10, 200, 30, and a fully transparent one keeps
// 250, 20, 90 instead of going to black.
TEST_F(HueImageToColorsTest, AlphaIsDroppedWithoutBlending)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 200, 30, 128));
    image.setPixel(1, 0, qRgba(250, 20, 90, 0));
    await(extract(save(image, "translucent.png")));
    EXPECT_EQ(g_engine.pixels, (std::vector<unsigned char>{30, 200, 10, 90, 20, 250}));
}

TEST_F(HueImageToColorsTest, WideChannelsAreBroughtToEightBits)
{
    QImage image(2, 1, QImage::Format_RGBA64);
    image.setPixelColor(0, 0, QColor::fromRgba64(0x1234, 0xABCD, 0xFFFF, 0x8000));
    image.setPixelColor(1, 0, QColor::fromRgba64(0x0000, 0x7F80, 0x0101, 0xFFFF));
    const QString path = save(image, "wide.png");
    // Guards the test against a build whose PNG writer drops to 8 bits, which would make the check
    // below meaningless.
    ASSERT_EQ(QImage(path).depth(), 64) << "the file is not a 16-bit PNG";
    await(extract(path));
    // 16-bit to 8-bit by dividing by 257 and rounding: 0xFFFF gives 255 and 0x0101 gives 1.
    auto byte = [](int wide) { return static_cast<unsigned char>(std::lround(wide / 257.0)); };
    EXPECT_EQ(g_engine.pixels, (std::vector<unsigned char>{byte(0xFFFF), byte(0xABCD), byte(0x1234), byte(0x0101),
                                                          byte(0x7F80), 0}));
}

TEST_F(HueImageToColorsTest, PhotoFormatsDecode)
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(200, 120, 40));
    const QString jpeg = save(photo, "photo.jpg", "JPG", 95);
    await(extract(jpeg));
    ASSERT_EQ(g_engine.calls, 1);
    EXPECT_EQ(g_engine.request.width, 64);
    EXPECT_EQ(g_engine.request.height, 48);
    // 64 pixels × 3 bytes = 192; no row padding is sent.
    EXPECT_EQ(g_engine.request.rowBytes, 192);
    // Lossy, but a flat colour stays close to itself.
    EXPECT_NEAR(g_engine.pixels[0], 40, 3);
    EXPECT_NEAR(g_engine.pixels[1], 120, 3);
    EXPECT_NEAR(g_engine.pixels[2], 200, 3);

    // Grey and indexed pictures read as colours.
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(7, 7, 7));
    grey.setPixel(1, 0, qRgb(200, 200, 200));
    await(extract(save(grey, "grey.png")));
    EXPECT_EQ(g_engine.pixels, (std::vector<unsigned char>{7, 7, 7, 200, 200, 200}));
    // An indexed picture is resolved through its colour table to the same bytes as redBlue.
    QImage indexed = redBlue().convertToFormat(QImage::Format_Indexed8);
    await(extract(save(indexed, "indexed.png")));
    EXPECT_EQ(g_engine.pixels, (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST_F(HueImageToColorsTest, UnreadableFilesFailClearlyWithoutTheEngine)
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(20, 90, 160));
    // A valid JPEG that the cases below cut short.
    QFile jpeg(save(photo, "whole.jpg", "JPG", 90));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray whole = jpeg.readAll();

    // A 20000 × 20000 24-bit BMP header without its pixels: 400 megapixels.
    QByteArray hugeBmp = QByteArray::fromHex("424d") + QByteArray(12, '\0');
    QByteArray info = QByteArray::fromHex("28000000" "204e0000" "204e0000" "0100" "1800" "00000000")
                      + QByteArray(20, '\0');
    hugeBmp += info;
    hugeBmp[10] = char(54);

    struct Case {
        const char* name;
        QString path;
        std::string error;
    };
    const QString missing = m_dir.filePath("missing.png");
    const QString folder = m_dir.filePath("folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty expected error stands for the decoder's "returned no data" message for that path.
    const Case cases[] = {
        {"empty", write("empty.png", {}), ""},
        {"not a picture", write("notes.png", "just some words"), ""},
        {"header only", write("short.jpg", whole.left(100)), ""},
        {"truncated", write("truncated.jpg", whole.left(whole.size() * 2 / 3)), ""},
        {"over the limit", write("huge.bmp", hugeBmp), ""},
        {"missing", missing, "Cannot open file '" + missing.toStdString() + "'"},
        {"folder", folder, "Cannot open file '" + folder.toStdString() + "'"},
    };
    for (const Case& c : cases) {
        const std::string error = extractError(extract(c.path));
        const std::string expected = c.error.empty() ? "QImageReader decode returned no data for " + c.path.toStdString()
                                                     : c.error;
        // Only the prefix is compared, so the decoder may add detail after it.
        EXPECT_EQ(error.substr(0, expected.size()), expected) << c.name << ": " << error;
    }
    // The engine is not reached for any unreadable file.
    EXPECT_EQ(g_engine.calls, 0);
}

TEST_F(HueImageToColorsTest, ExtractorChecksItsInputAndSearchesOnce)
{
    int searches = 0;
    HueNativeExtractor extractor(standInLookup(&searches));
    try {
        // 5 bytes is fewer than rowBytes × height = 6 × 1, so the input is rejected before the
        // engine runs.
        extractor.extractFromBgrBytes(QByteArray(5, '\0'), 2, 1, 6, 5);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "pixel bytes (5) fewer than rowBytes × height (6)");
    }
    EXPECT_EQ(g_engine.calls, 0);
    // The second, valid call succeeds, and there is one search in all across the rejected and the
    // accepted call.
    EXPECT_EQ(extractor.extractFromBgrBytes(QByteArray(6, '\0'), 2, 1, 6, 5).colors.size(), 2);
    EXPECT_EQ(searches, 1);

    int missingSearches = 0;
    // A lookup that never finds anything and counts how often it is asked.
    HueNativeExtractor missing([&missingSearches](const char*) -> void* {
        ++missingSearches;
        return nullptr;
    });
    for (int i = 0; i < 2; ++i) {
        try {
            missing.extractFromBgrBytes(QByteArray(6, '\0'), 2, 1, 6, 5);
            FAIL();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Failed to look up symbol 'hue_recovered_process_image'");
        }
    }
    // Two failing calls make a single search, so a failed lookup is remembered rather than
    // retried.
    EXPECT_EQ(missingSearches, 1);
}

// A picture with areas of several colours, gradients and noise-free edges.
QImage scene(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int band = (x * 5) / width;
            const int shade = (y * 120) / height;
            static const QRgb bases[] = {qRgb(200, 40, 30), qRgb(30, 140, 60), qRgb(40, 70, 210), qRgb(230, 200, 60),
                                         qRgb(240, 235, 225)};
            const QRgb base = bases[band];
            row[x] = qRgb(std::max(0, qRed(base) - shade), std::max(0, qGreen(base) - shade / 2),
                          std::max(0, qBlue(base) - shade / 3));
        }
    }
    return image;
}

TEST_F(HueImageToColorsTest, RealEngineMatchesADirectCall)
{
    const QImage image = scene(320, 240);
    const QString path = save(image, "scene.png");

    // The same blue-green-red bytes the decoder should produce, built by hand from the pixels.
    std::vector<unsigned char> bgr;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            bgr.insert(bgr.end(), {uchar(qBlue(p)), uchar(qGreen(p)), uchar(qRed(p))});
        }
    HueExtractRequest request{};
    request.pixels = bgr.data();
    request.width = image.width();
    request.height = image.height();
    // Three bytes per pixel with no row padding.
    request.stride = image.width() * 3;
    request.pixelFormat = 1;
    request.paletteSize = 5;
    HueRecoveredPackage package{};
    ASSERT_EQ(hue_recovered_process_image(&request, &package), 0);
    ASSERT_GT(package.count, 0);

    HueExtractionResult direct;
    for (int i = 0; i < package.count; ++i) {
        // The same rounding as the extractor: round half away from zero, then clamp to 0–255.
        auto byte = [](double c) { return int(std::clamp(std::round(c * 255.0), 0.0, 255.0)); };
        direct.colors.append({byte(package.colors[i].r), byte(package.colors[i].g), byte(package.colors[i].b)});
    }
    direct.whiteKelvin = package.whiteKelvin;
    direct.whiteMired = package.whiteMired;
    direct.whiteBrightness = package.whiteBrightness;

    // The two-argument extract with the real decoder and engine. It runs twice, and the second
    // result must equal the first.
    const HueExtractionResult first = await(HueImageToColors::extract({path}, 5));
    const HueExtractionResult second = await(HueImageToColors::extract({path}, 5));
    EXPECT_EQ(first, direct);
    EXPECT_EQ(second, first);
}

} // namespace
