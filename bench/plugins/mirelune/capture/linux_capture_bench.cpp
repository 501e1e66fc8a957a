// The X11 and monitor-source paths on private servers: grab, scale and
// reduce one 1080p frame (and convert one of the portal's PipeWire frames);
// the plug-in capturing a 1080p display at 30 fps with sound; and sound
// entering the sink to its capture event.

#include "bench_support.h"
#include "capture/frame_scaler.h"
#include "capture/pipewire_video_stream.h"
#include "capture/video_frame_reduction.h"
#include "capture/x11_capture_backend.h"
#include "capture/x11_frame_grabber.h"
#include "linux_capture_servers.h"
#include "mirelune_plugin.h"
#include "x11_test_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace mirelune;
using namespace mirelune::test;
using namespace mirelune::bench;

namespace {

std::vector<uint8_t> busyFrame(int width, int height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(4 * width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bytes.data() + 4 * (static_cast<size_t>(y) * width + x);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = 0;
        }
    return bytes;
}

// Scale of a 1920 × 1080 frame to 640 × 360 and its reduction.
void BM_Scale1080pAndReduce(benchmark::State& state)
{
    const auto frame = busyFrame(1920, 1080);
    FrameScaler scaler;
    for (auto _ : state) {
        scaler.scale(frame.data(), 1920, 1080, 4 * 1920);
        const ContentBox box = detectActiveContentView(scaler.data(), 640, 360, scaler.bytesPerRow());
        benchmark::DoNotOptimize(screenCellColours(scaler.data(), 640, 360, scaler.bytesPerRow(), box));
    }
}
BENCHMARK(BM_Scale1080pAndReduce)->Unit(benchmark::kMillisecond);

// A 1920 × 1080 frame of the portal's PipeWire stream (BGRx, or RGBx whose
// channels are swapped) converted, scaled to 640 × 360 and reduced.
void BM_PipeWire1080pConvertScaleAndReduce(benchmark::State& state)
{
    const auto frame = busyFrame(1920, 1080);
    const auto order = state.range(0) ? PipeWireFrameConverter::Order::rgb : PipeWireFrameConverter::Order::bgr;
    PipeWireFrameConverter converter;
    for (auto _ : state) {
        converter.convert(order, frame.data(), 1920, 1080, 4 * 1920);
        const CaptureVideoFrame out = converter.frame();
        const ContentBox box = detectActiveContentView(out.data, out.width, out.height, out.bytesPerRow);
        benchmark::DoNotOptimize(screenCellColours(out.data, out.width, out.height, out.bytesPerRow, box));
    }
}
BENCHMARK(BM_PipeWire1080pConvertScaleAndReduce)->ArgNames({"rgb"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with the grab of the 1080p root window of a private Xvfb.
void BM_X11Grab1080pScaleAndReduce(benchmark::State& state)
{
    XvfbServer xvfb(1920, 1080);
    if (!xvfb.isRunning()) {
        state.SkipWithError(("no private X server: " + xvfb.error()).toStdString().c_str());
        return;
    }
    X11TestClient client(xvfb.display());
    client.paintRoot(0x3366CC);
    client.sync();
    QString error;
    auto x = X11Connection::open(xvfb.display(), &error);
    auto grabber = X11FrameGrabber::forArea(*x, {0, 0, 1920, 1080}, &error);
    FrameScaler scaler;
    for (auto _ : state) {
        CaptureVideoFrame grabbed;
        grabber->grab(grabbed, &error);
        scaler.scale(grabbed.data, grabbed.width, grabbed.height, grabbed.bytesPerRow);
        const ContentBox box = detectActiveContentView(scaler.data(), 640, 360, scaler.bytesPerRow());
        benchmark::DoNotOptimize(screenCellColours(scaler.data(), 640, 360, scaler.bytesPerRow(), box));
    }
}
BENCHMARK(BM_X11Grab1080pScaleAndReduce)->Unit(benchmark::kMillisecond);

// A plug-in on the X11 backend of `xvfb`, and a listener for its events.
struct ListenedPlugin {
    quorvel::Messenger messenger;
    MirelunePlugin* plugin = nullptr;
    quorvel::EventChannel events{messenger, QString::fromLatin1(MirelunePlugin::kEventChannel)};
    quorvel::EventSubscription subscription;

    ListenedPlugin(const XvfbServer& xvfb, std::function<void(const QVariantMap&)> onEvent)
    {
        plugin = MirelunePlugin::registerWith(messenger, std::make_unique<X11CaptureBackend>(xvfb.display()),
                                              std::make_shared<SteadyCaptureClock>(), {});
        subscription = events.listen({}, [onEvent = std::move(onEvent)](const quorvel::ChannelEvent& event) {
            onEvent(event.value.toMap());
        });
    }
    ~ListenedPlugin()
    {
        plugin->stopCapture();
        delete plugin;
    }
};

// The plug-in capturing a 1080p display at 30 fps with the monitor source,
// delivering to a listener: this process's CPU per wall second (the X and
// sound servers run apart).
void BM_X11DisplayCaptureWithSound(benchmark::State& state)
{
    XvfbServer xvfb(1920, 1080);
    PulseServer pulse;
    if (!xvfb.isRunning() || !pulse.isRunning()) {
        state.SkipWithError("no private X or sound server");
        return;
    }
    for (auto _ : state) {
        ListenedPlugin listened(xvfb, [](const QVariantMap&) {});
        MirelunePlugin* plugin = listened.plugin;
        CaptureTarget target;
        plugin->startCaptureWithTarget(target);
        runFor(500);
        QElapsedTimer wall;
        const double cpu0 = processCpuSeconds();
        const auto frames0 = plugin->snapshot().frameCount;
        wall.start();
        runFor(4000);
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.counters["cpu_percent_of_one_core"] = 100.0 * (processCpuSeconds() - cpu0) / seconds;
        state.counters["frames_per_second"] = double(plugin->snapshot().frameCount - frames0) / seconds;
    }
}
BENCHMARK(BM_X11DisplayCaptureWithSound)->Iterations(1)->Unit(benchmark::kMillisecond);

// A click played into the sink to the first capture event that hears it
// (its peak level jumps): the median over the clicks.
void BM_SoundIntoSinkToEvent(benchmark::State& state)
{
    XvfbServer xvfb(320, 240);
    PulseServer pulse;
    if (!xvfb.isRunning() || !pulse.isRunning()) {
        state.SkipWithError("no private X or sound server");
        return;
    }
    for (auto _ : state) {
        std::vector<ClickTrack::Clock::time_point> loud;
        double previous = 0;
        ListenedPlugin listened(xvfb, [&](const QVariantMap& event) {
            const double peak = event.value(QStringLiteral("audioPeakLevel")).toDouble();
            // The level decays between clicks; a jump is a new click.
            if (peak > 0.2 && peak > 2 * previous)
                loud.push_back(ClickTrack::Clock::now());
            previous = peak;
        });
        CaptureTarget target;
        target.includeScreen = false;
        listened.plugin->startCaptureWithTarget(target);
        ClickTrack clicks(0.5, 5.0, 0.8f);
        clicks.start();
        while (!clicks.finished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clicks.join();
        std::vector<double> delays;
        for (const auto click : clicks.clickTimes()) {
            for (const auto heard : loud)
                if (heard >= click - std::chrono::milliseconds(20) && heard < click + std::chrono::milliseconds(400)) {
                    delays.push_back(std::chrono::duration<double, std::milli>(heard - click).count());
                    break;
                }
        }
        std::sort(delays.begin(), delays.end());
        state.counters["clicks_heard"] = double(delays.size());
        state.counters["median_ms"] = delays.empty() ? -1 : delays[delays.size() / 2];
        state.counters["max_ms"] = delays.empty() ? -1 : delays.back();
    }
}
BENCHMARK(BM_SoundIntoSinkToEvent)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
