// Budget: extracting the palette of a 12-megapixel JPEG (read, decode, copy,
// engine) takes at most 500 ms and raises the peak resident memory by at most
// 128 MB. Its two halves are timed apart: Decode12MpJpeg (read, decode, BGR
// bytes) and CopyAndEngine12Mp (the native copy and the engine call).
// peak_rss_growth_mb is the rise of the process's peak resident set over one
// extraction.

#include "packages/hue_image_to_colors/hue_image_to_colors.h"
#include "packages/hue_image_to_colors/hue_native_decode_platform.h"
#include "packages/hue_image_to_colors/hue_native_extractor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "support/process_memory.h"

#include <algorithm>
#include <cmath>

using namespace quorvel::hue_image_to_colors;
using quorvel::bench::resetPeakRss;
using quorvel::bench::statusKb;

namespace {

// A 4000 × 3000 photo-like JPEG: soft colour fields, a sky gradient and
// fine texture, so the decoder and the engine both have real work.
const QString& photo12Mp()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const double u = x / 4000.0;
                const double v = y / 3000.0;
                const int texture = int(12 * std::sin(x * 0.37) * std::cos(y * 0.23));
                int r = int(60 + 150 * v + 40 * std::sin(6 * u));
                int g = int(90 + 80 * std::cos(4 * u + 3 * v));
                int b = int(200 - 140 * v + 30 * std::sin(9 * v));
                if ((x / 500 + y / 600) % 3 == 0)
                    r = std::min(255, r + 70);
                row[x] = qRgb(std::clamp(r + texture, 0, 255), std::clamp(g + texture, 0, 255),
                              std::clamp(b + texture, 0, 255));
            }
        }
        const QString file = dir.filePath("photo.jpg");
        image.save(file, "JPG", 90);
        return file;
    }();
    return path;
}

QCoro::Task<> extractInto(QString path, int* colours, bool* done)
{
    try {
        auto extraction = HueImageToColors::extract({path}, 5);
        const HueExtractionResult result = co_await extraction;
        *colours = int(result.colors.size());
    } catch (const std::exception& error) {
        qFatal("extraction failed: %s", error.what());
    }
    *done = true;
}

void BM_Extract12MpJpeg(benchmark::State& state)
{
    const QString path = photo12Mp();
    long growthKb = 0;
    int colours = 0;
    for (auto _ : state) {
        resetPeakRss();
        const long before = statusKb("VmHWM");
        bool done = false;
        extractInto(path, &colours, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        growthKb = std::max(growthKb, statusKb("VmHWM") - before);
    }
    state.counters["peak_rss_growth_mb"] = growthKb / 1024.0;
    state.counters["colours"] = colours;
}
BENCHMARK(BM_Extract12MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_Decode12MpJpeg(benchmark::State& state)
{
    const QString path = photo12Mp();
    const HueQtDecodePlatform decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.decode(path).bytes.size());
}
BENCHMARK(BM_Decode12MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_CopyAndEngine12Mp(benchmark::State& state)
{
    const HueQtDecodePlatform decoder;
    const NativeDecodedImage decoded = decoder.decode(photo12Mp());
    HueNativeExtractor extractor;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            extractor.extractFromBgrBytes(decoded.bytes, decoded.width, decoded.height, decoded.rowBytes, 5)
                .colors.size());
    }
}
BENCHMARK(BM_CopyAndEngine12Mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace
