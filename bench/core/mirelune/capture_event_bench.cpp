#include "core/mirelune/mirelune_models.h"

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
    event.insert("hueVideoFrame", QByteArray(2560 * 360, '\x40'));
    event.insert("hueVideoWidth", QVariant::fromValue<qint64>(640));
    event.insert("hueVideoHeight", QVariant::fromValue<qint64>(360));
    event.insert("hueVideoBytesPerRow", QVariant::fromValue<qint64>(2560));
    event.insert("hueVideoCapturedAtMs", QVariant::fromValue<qint64>(1700000000000));
    QVariantList spatial;
    for (int i = 0; i < segments; ++i)
        spatial.append(QVariantMap{{"deviceId", QStringLiteral("light-%1").arg(i)}, {"segmentIndex", i},
                                   {"brightness", 0.5}, {"transitionCode", 64}, {"x", 0.3}, {"y", 0.3},
                                   {"r", 1.0}, {"g", 0.5}, {"b", 0.2}});
    event.insert("spatialSegments", spatial);
    return event;
}

void BM_CaptureFrameStatsFromMap(benchmark::State& state)
{
    const QVariantMap event = screenEvent(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CaptureFrameStats stats = CaptureFrameStats::fromMap(event, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_CaptureFrameStatsFromMap)->ArgName("segments")->Arg(0)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
