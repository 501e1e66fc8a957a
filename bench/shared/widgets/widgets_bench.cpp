#include "core/ble/ble_device.h"
#include "core/registries/image_processor.h"
#include "core/utils/manual_clock.h"
#include "log/app_log.h"
#include "shared/widgets/gradient_animation.h"
#include "shared/widgets/scene_thumbnail_cache.h"
#include "shared/widgets/tile_brightness_drag.h"

#include <QFile>
#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Budget: one drag step (the session's update and the light's brightness
// setter with its throttle) in at most 20 µs.
void BM_TileDragStep(benchmark::State& state)
{
    ManualClock clock;
    BleDevice light(1, QStringLiteral("mock-bench"), QStringLiteral("Bench"));
    TileBrightnessDrag drag;
    drag.setDevice(&light);
    drag.setCanControl(true);
    drag.handleLongPressStart(400, true);
    double y = 400;
    double step = 1;
    for (auto _ : state) {
        // Back and forth over the whole track, so every step writes a new value.
        y += step;
        if (y > 620 || y < 180)
            step = -step;
        drag.updateBrightnessFromGlobalDy(y);
    }
    benchmark::DoNotOptimize(light.brightness());
}
BENCHMARK(BM_TileDragStep);

// Budget: one 16 ms tick of 50 tiles playing five-colour scenes in at most 0.5 ms.
void BM_FiftyPlayingTilesTick(benchmark::State& state)
{
    ManualClock clock;
    std::vector<std::unique_ptr<GradientAnimation>> tiles;
    int redraws = 0;
    for (int i = 0; i < 50; ++i) {
        auto animation = std::make_unique<GradientAnimation>();
        animation->setColors({QColor(0xFFFF0000u), QColor(0xFFFFA000u), QColor(0xFF00FF40u), QColor(0xFF0080FFu),
                              QColor(0xFFB000FFu)});
        animation->setSpeed(1 + i % 12);
        // What a view does on each redraw: reads the colours it draws.
        QObject::connect(animation.get(), &GradientAnimation::currentColorsChanged, animation.get(),
                         [&redraws, raw = animation.get()] { redraws += int(raw->currentColors().size()); });
        animation->setPlaying(true);
        tiles.push_back(std::move(animation));
    }
    for (auto _ : state)
        clock.advance(16ms);
    benchmark::DoNotOptimize(redraws);
}
BENCHMARK(BM_FiftyPlayingTilesTick)->Unit(benchmark::kMicrosecond);

// Budget: a stored thumbnail (a catalogue photo made into the registry's
// 200-pixel square PNG, as scene creation stores it) decoded to its 40-point
// circle in at most 1 ms.
void BM_ThumbnailDecode200To40(benchmark::State& state)
{
    QFile photo(QStringLiteral(":/assets/images/scene_pod/present_scene/prescene_3.jpg"));
    if (!photo.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no bundled photo");
        return;
    }
    const QByteArray bytes = ImageProcessor::squareThumbnail(photo.readAll(), ImageProcessor::kThumbnailSize);
    for (auto _ : state) {
        const QImage picture = SceneThumbnailCache::circle(SceneThumbnailCache::decode(bytes, {40, 40}), {40, 40});
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_ThumbnailDecode200To40)->Unit(benchmark::kMicrosecond);


} // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
