/*
 * Times two capture paths: turning one screen-capture event map into `CaptureFrameStats`, and the
 * spatial binding's own work for one video frame. `screenEvent` builds the event once, before the
 * timed loop, so only `fromMap` is measured. It is measured with no spatial segments and with 24.
 * The binding is built with a symbol lookup that answers every name with `noRender`, so its timing
 * covers the binding's checks and record handling but no real rendering.
 */
#include "core/mirelune/mirelune_models.h"
#include "core/services/hue_spatial_native_ffi.h"

#include <cstring>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// A screen capture's event as the plug-in sends it: the 25 keys, the colour
// field, the graphics-audio levels, a new 640 × 360 frame and `segments`
// spatial outputs.
QVariantMap screenEvent(int segments)
{
    QVariantMap event;
    event.insert("isCapturing", true);
    for (const char* key : {"fps", "audioPeakLevel", "bassLevel", "midLevel", "trebleLevel", "bassOnset",
                            "seg1Brightness", "seg2Brightness", "seg3Brightness", "seg1X", "seg1Y", "seg2X", "seg2Y",
                            "seg3X", "seg3Y", "graphicsAudioLeft", "graphicsAudioRight"})
        event.insert(key, 0.5);
    for (const char* key : {"transitionCode", "seg1TransitionCode", "seg2TransitionCode", "seg3TransitionCode"})
        event.insert(key, QVariant::fromValue<qint64>(64));
    event.insert("isBeat", true);
    event.insert("nativeDspValid", true);
    event.insert("nativeRhythmFrameSequence", QVariant::fromValue<quint64>(1000));
    event.insert("processedFrames", QVariant::fromValue<qint64>(500));
    event.insert("graphicsAudioCapturedAtNs", QVariant::fromValue<qint64>(123456789));
    QVariantList colours;
    for (int i = 0; i < 9; ++i)
        colours.append(QVariant::fromValue<qint64>(0xFF336699LL));
    event.insert("screenColorField", QVariantMap{{"version", 1}, {"columns", 3}, {"rows", 3}, {"colors", colours}});
    // 2560 × 360 bytes is 640 pixels × 4 bytes per row over 360 rows, which matches the width,
    // height and bytes-per-row keys below.
    event.insert("hueVideoFrame", QByteArray(2560 * 360, '\x40'));
    event.insert("hueVideoWidth", QVariant::fromValue<qint64>(640));
    event.insert("hueVideoHeight", QVariant::fromValue<qint64>(360));
    event.insert("hueVideoBytesPerRow", QVariant::fromValue<qint64>(2560));
    event.insert("hueVideoCapturedAtMs", QVariant::fromValue<qint64>(1700000000000));
    QVariantList spatial;
    // Each segment gets its own `deviceId` ("light-0", "light-1", …) and index, so 24 segments
    // give 24 distinct records to parse.
    for (int i = 0; i < segments; ++i)
        spatial.append(QVariantMap{{"deviceId", QStringLiteral("light-%1").arg(i)}, {"segmentIndex", i},
                                   {"brightness", 0.5}, {"transitionCode", 64}, {"x", 0.3}, {"y", 0.3},
                                   {"r", 1.0}, {"g", 0.5}, {"b", 0.2}});
    event.insert("spatialSegments", spatial);
    return event;
}

void BM_CaptureFrameStatsFromMap(benchmark::State& state)
{
    // `range(0)` is 0 or 24, as registered below.
    const QVariantMap event = screenEvent(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Both optional arguments are passed empty, so the timing covers the map alone.
        CaptureFrameStats stats = CaptureFrameStats::fromMap(event, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_CaptureFrameStatsFromMap)->ArgName("segments")->Arg(0)->Arg(24)->Unit(benchmark::kMicrosecond);

// The spatial binding's own work for one frame and `lights` channels: checks,
// records in and results out, with a renderer that does nothing.
int32_t noRender(const void*, const void*, int32_t, const void*, void*)
{
    return 0;
}

void BM_SpatialBindingOwnWork(benchmark::State& state)
{
    // Whatever name is asked for, the lookup returns `noRender`, a function that returns 0 at
    // once.
    HueSpatialNativeFfi binding([](const char* name) -> void* {
        if (!std::strcmp(name, "hue_recovered_render_video_bgra_with_audio"))
            return reinterpret_cast<void*>(&noRender);
        return reinterpret_cast<void*>(&noRender);
    });
    const SpatialVideoFrame frame{QByteArray(2560 * 360, '\x40'), 640, 360, 2560};
    QList<SpatialLightTarget> lights;
    for (int i = 0; i < state.range(0); ++i)
        lights.append({QStringLiteral("light-%1-segment").arg(i), -1.0 + i * 0.08, 0, 0.2});
    for (auto _ : state) {
        // The frame, the light list and the options are the same on every call, so each iteration
        // repeats identical work.
        auto out = binding.renderVideoBgra(frame, lights, {true, 0.4, 0.6, 1});
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SpatialBindingOwnWork)->ArgName("lights")->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
