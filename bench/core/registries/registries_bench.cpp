// Budgets: SceneViewModel::updateAnimation at most 0.2 µs a frame; the
// thumbnail of a 12-megapixel photo at most 250 ms, made off the UI thread.
#include "core/registries/image_processor.h"
#include "core/registries/scene_view_model.h"
#include "core/utils/manual_clock.h"
#include "log/app_log.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QCoroTask>

using namespace quorvel;

namespace {

SceneModel fiveColourScene()
{
    QList<XyyColorData> colours;
    for (int i = 0; i < 5; ++i)
        colours.append(XyyColorData(0.2 + 0.05 * i, 0.3, 0xFF000000 + i, 0, 0));
    return SceneModel({.id = 100, .name = QStringLiteral("Bench"), .colorDataList = colours, .brightness = 1.0,
                       .sortOrder = 1, .speed = 12, .type = SceneType::gradient});
}

void BM_SceneViewModelUpdateAnimation(benchmark::State& state)
{
    // Console logging is switched off so that any log output stays out of the timings.
    AppLog::setConsoleEnabled(false);
    SceneViewModel viewModel(fiveColourScene());
    // Playing starts before the loop, so every timed `updateAnimation` call sees a playing scene.
    viewModel.startPlaying();
    for (auto _ : state)
        benchmark::DoNotOptimize(viewModel.updateAnimation());
    // Reading the index after the loop keeps the animation state in use, so the compiler cannot
    // discard it.
    benchmark::DoNotOptimize(viewModel.currentColorIndex());
}
BENCHMARK(BM_SceneViewModelUpdateAnimation);

// A 4000 × 3000 photo-like JPEG: smooth gradients with detail, as a camera writes.
QString makePhoto(const QTemporaryDir& dir)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(0.5, QColor(240, 180, 60));
    gradient.setColorAt(1, QColor(20, 120, 60));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i)
        painter.fillRect((i * 97) % 3900, (i * 61) % 2900, 40 + i % 60, 30 + i % 50, QColor::fromHsv(i % 360, 200, 220));
    painter.end();
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    image.save(path, "JPG", 90);
    return path;
}

void BM_ThumbnailOf12MegapixelPhoto(benchmark::State& state)
{
    AppLog::setConsoleEnabled(false);
    QTemporaryDir dir;
    const QString path = makePhoto(dir);
    for (auto _ : state) {
        // `waitFor` blocks until the coroutine finishes, so each iteration holds one whole
        // thumbnail.
        const QByteArray png = QCoro::waitFor(ImageProcessor::processToSquareThumbnail(path));
        benchmark::DoNotOptimize(png.data());
    }
}
// Real time is measured because the work can run off this thread, where this thread's CPU time
// would miss it.
BENCHMARK(BM_ThumbnailOf12MegapixelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is chosen unless the caller set one, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
