/*
 * Measures the mirelune capture plug-in on a synthetic backend: a frame's reduction and copy, one
 * audio buffer through conversion and analysis, one tick with its event map, and the live
 * plug-in's CPU per wall second. The first three use the Capturing fixture, a step-driven stream
 * on a manual clock whose frames and sound are delivered by hand, with settle() flushing posted
 * events. The live benchmark instead builds its own plug-in on a steady clock and lets the main
 * thread sleep in its event loop.
 */
#include "capture/synthetic_capture_backend.h"
#include "bench_support.h"
#include "mirelune_plugin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

using namespace mirelune;
using namespace mirelune::bench;

namespace {

void settle()
{
    // Handling a posted event can post more, so the queue is flushed in six rounds; this is a
    // fixed bound, not a check that the queue is empty.
    for (int round = 0; round < 6; ++round)
        QCoreApplication::sendPostedEvents();
}

// A plug-in capturing from a step-driven source on a manual clock.
struct Capturing {
    quorvel::Messenger messenger;
    // Shared with the plug-in; nothing in these benchmarks advances it.
    std::shared_ptr<ManualCaptureClock> clock = std::make_shared<ManualCaptureClock>();
    // Borrowed: the owning unique_ptr is moved into registerWith, and this pointer is kept only to
    // reach latestStream().
    SyntheticCaptureBackend* backend = nullptr;
    MirelunePlugin* plugin = nullptr;
    std::shared_ptr<SyntheticCaptureStream> stream;

    explicit Capturing(bool includeScreen, int fixtures = 0)
    {
        SyntheticCaptureSettings s;
        s.stepDriven = true;
        auto made = std::make_unique<SyntheticCaptureBackend>(s);
        backend = made.get();
        plugin = MirelunePlugin::registerWith(messenger, std::move(made), clock, {});
        CaptureTarget target;
        target.includeScreen = includeScreen;
        plugin->startCaptureWithTarget(target);
        // The stream exists only after startCaptureWithTarget, so it is fetched afterwards and its
        // start is completed by hand.
        stream = backend->latestStream();
        stream->completeStart();
        settle();
        if (fixtures > 0) {
            QVariantList list;
            // Fixture i spans x from i·0.1 to i·0.1 + 0.05; with 24 fixtures the last spans 2.3 to
            // 2.35.
            for (int i = 0; i < fixtures; ++i)
                list.append(QVariantMap{{"deviceId", QStringLiteral("light-%1").arg(i)},
                                        {"segmentCount", 1},
                                        {"startX", i * 0.1},
                                        {"endX", i * 0.1 + 0.05}});
            plugin->handle({QStringLiteral("setSpatialFixtures"), list},
                           quorvel::MethodResult([](const quorvel::MethodReply&) {}));
        }
        // Some sound, so that ticks have output.
        for (int i = 0; i < 20; ++i)
            stream->deliverAudio(480);
    }
    ~Capturing()
    {
        // The plug-in goes first so that events posted by its teardown are flushed while the
        // member messenger, destroyed after this body, still exists.
        delete plugin;
        settle();
    }
};

std::vector<uint8_t> letterboxedFrame(int width, int height)
{
    // All zero, then rows from height/8 to height − height/8 − 1 are filled, leaving black bars;
    // for 360 rows that is rows 45 to 314.
    std::vector<uint8_t> bytes(static_cast<size_t>(4 * width * height), 0);
    for (int y = height / 8; y < height - height / 8; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bytes.data() + 4 * (static_cast<size_t>(y) * width + x);
            // Values wrap through the uint8_t cast, so x = 300 stores 44.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 0xFF;
        }
    return bytes;
}

// Reduction to the colour field plus the frame copy, published.
void BM_FrameReductionAndCopy(benchmark::State& state)
{
    Capturing capture(true);
    const auto frame = letterboxedFrame(640, 360);
    // 640 pixels at 4 bytes each give a 2560-byte row stride.
    const CaptureVideoFrame view{frame.data(), 640, 360, 2560};
    for (auto _ : state)
        capture.stream->deliverFrame(view);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameReductionAndCopy)->Unit(benchmark::kMicrosecond);

// One 10 ms buffer of float stereo through conversion, the analyser (screen
// captures) and the hops to the rhythm engine.
void BM_AudioBuffer480Stereo(benchmark::State& state)
{
    // Argument 0 or 1 sets whether the capture includes the screen.
    Capturing capture(state.range(0) != 0);
    std::vector<float> samples(2 * 480);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    CaptureAudioBuffer buffer;
    buffer.format = AudioStreamDescription::float32(48000, 2);
    // 960 interleaved floats, 3840 bytes: 480 stereo frames, 10 ms at 48 kHz.
    buffer.buffers.push_back({samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float))});
    for (auto _ : state)
        capture.stream->deliverAudioBuffer(buffer);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AudioBuffer480Stereo)->ArgNames({"screen"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One tick and the delivery of its event map; with a new frame the map
// carries it (shared, not copied). The frame's own reduction is left out.
void BM_TickAndEventMap(benchmark::State& state)
{
    const bool newFrame = state.range(0) != 0;
    Capturing capture(true, static_cast<int>(state.range(1)));
    const auto frame = letterboxedFrame(640, 360);
    const CaptureVideoFrame view{frame.data(), 640, 360, 2560};
    for (auto _ : state) {
        if (newFrame) {
            // Delivering the frame and settling are excluded from timing, so only the tick and the
            // event delivery are measured.
            state.PauseTiming();
            capture.stream->deliverFrame(view);
            settle();
            state.ResumeTiming();
        }
        capture.plugin->interpolationTick();
        capture.plugin->deliverLatestCaptureEvent();
    }
}
BENCHMARK(BM_TickAndEventMap)
    ->ArgNames({"frame", "fixtures"})
    ->Args({0, 0})
    ->Args({0, 24})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

// The whole plug-in fed 30 frames and 100 buffers a second, ticking at
// 50 Hz and delivering to a listener: process CPU per wall second.
void BM_PluginFedLive(benchmark::State& state)
{
    // Each iteration builds a fresh messenger and plug-in; Iterations(1) makes it a single run.
    for (auto _ : state) {
        quorvel::Messenger messenger;
        SyntheticCaptureSettings s;
        s.signal.kind = SyntheticSignal::Kind::clicks;
        auto* plugin = MirelunePlugin::registerWith(messenger, std::make_unique<SyntheticCaptureBackend>(s),
                                                    std::make_shared<SteadyCaptureClock>(), {});
        const quorvel::EventChannel events(messenger, QString::fromLatin1(MirelunePlugin::kEventChannel));
        int64_t received = 0;
        // Counts every event on the plug-in's channel; the subscription is held until the
        // iteration ends, covering the measured window.
        auto subscription = events.listen({}, [&](const quorvel::ChannelEvent&) { ++received; });
        CaptureTarget target;
        target.includeScreen = true;
        plugin->startCaptureWithTarget(target);
        // Warm up, then measure; the main thread sleeps in its event loop.
        runFor(500);
        QElapsedTimer wall;
        // Sampled after the 500 ms warm-up, so start-up is not counted.
        const double cpu0 = processCpuSeconds();
        const int64_t events0 = received;
        wall.start();
        runFor(4000);
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        const double cpu = processCpuSeconds() - cpu0;
        // For example, 0.2 s of CPU over 4 s of wall time reports 5.
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / seconds;
        state.counters["events_per_second"] = static_cast<double>(received - events0) / seconds;
        plugin->stopCapture();
        delete plugin;
    }
}
BENCHMARK(BM_PluginFedLive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
