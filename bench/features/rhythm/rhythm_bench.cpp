// The Rhythm page's budgets: one pump tick for 3 lights of 7 channels with
// the renderer excluded, one music event, a PCM block to its frame at the
// lights, a screen frame to its last write, and a whole session's CPU.
#include "rhythm_bench_support.h"

#include "core/services/hue_spatial_native_ffi.h"
#include "core/services/log_utils.h"
#include "features/rhythm/rhythm_wave_painter.h"
#include "log/app_log.h"
#include "main/qml_registration.h"
#include "hue_recovered_screen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <ctime>

using namespace quorvel;
using namespace quorvel::test;
using namespace quorvel::bench;

namespace {

// A renderer that only names its outputs: the page's own work alone.
int32_t nameOnly(const void*, const void* in, int32_t n, void* out)
{
    // Copies each input's name into its output and fills in fixed colour and brightness values.
    // This gives the session n outputs with no rendering cost, so the timing covers only the
    // page's own work.
    const auto* inputs = static_cast<const HueRecoveredSpatialLightInput*>(in);
    auto* outputs = static_cast<HueRecoveredSpatialLightOutput*>(out);
    for (int32_t i = 0; i < n; ++i) {
        // Copies the whole fixed-size name buffer, not just the characters up to the terminator.
        std::memcpy(outputs[i].name, inputs[i].name, sizeof outputs[i].name);
        outputs[i].r = 1.0;
        outputs[i].x = 0.6;
        outputs[i].y = 0.3;
        outputs[i].brightness = 0.8;
    }
    return 0;
}
// Ignores the audio argument and answers like nameOnly.
int32_t nameOnlyWithAudio(const void* f, const void* in, int32_t n, const void*, void* out)
{
    return nameOnly(f, in, n, out);
}

HueSpatialNativeFfi& nameOnlyRenderer()
{
    // The resolver returns the audio variant for any name that contains "with_audio", and nameOnly
    // for every other name. The renderer is static, so it is built once for the whole program.
    static HueSpatialNativeFfi renderer([](const char* name) -> void* {
        if (std::strstr(name, "with_audio"))
            return reinterpret_cast<void*>(&nameOnlyWithAudio);
        return reinterpret_cast<void*>(&nameOnly);
    });
    return renderer;
}

CaptureFrameStats screenEvent(qint64 frameNumber)
{
    CaptureFrameStats e;
    e.isCapturing = true;
    e.processedFrames = frameNumber;
    // A 640 × 360 frame at 4 bytes per pixel with a row stride of 2560 bytes, every byte 0x40.
    e.hueVideoFrame = HueVideoFramePacket{QByteArray(640 * 360 * 4, '\x40'), 640, 360, 640 * 4, 0};
    return e;
}

void BM_PumpTick3Lights7Channels(benchmark::State& state)
{
    // Three lights, with seven channels each.
    RhythmSession s({7, 7, 7});
    auto& c = s.open(s.ids(), &nameOnlyRenderer());
    // The game category makes screen events drive the lights.
    c.setSelectedCategoryIndex(DesktopRhythmSyncController::kGame);
    if (!s.start()) {
        state.SkipWithError("no session");
        return;
    }
    CaptureFrameStats e = screenEvent(1);
    for (auto _ : state) {
        // The frame number rises with every send, so each event counts as a new frame.
        ++e.processedFrames;
        c.sendMireluneFrame(e);
        state.PauseTiming();
        // The pending writes are finished with the clock paused, so only the send is timed.
        RhythmSession::settle();  // the writes complete
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PumpTick3Lights7Channels)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MusicEvent(benchmark::State& state)
{
    RhythmSession s;
    auto& c = s.open(s.ids());
    if (!s.start()) {
        state.SkipWithError("no session");
        return;
    }
    CaptureFrameStats e;
    e.isCapturing = true;
    e.nativeDspValid = true;
    e.seg1Brightness = 0.7;
    for (auto _ : state) {
        // The sequence number rises with every send, so no event repeats the one before.
        ++e.nativeRhythmFrameSequence;
        c.sendMireluneFrame(e);
        state.PauseTiming();
        RhythmSession::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MusicEvent)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Real clocks on both sides from here on.
struct LiveSession {
    // Lights with 1, 3 and 5 channels, on a steady capture clock. setInstance(nullptr) takes the
    // test clock away, so the application side runs in real time too.
    explicit LiveSession(bool stepDriven)
        : s({1, 3, 5}, settings(stepDriven), std::make_shared<mirelune::SteadyCaptureClock>())
    {
        Clock::setInstance(nullptr);
    }
    static mirelune::SyntheticCaptureSettings settings(bool stepDriven)
    {
        auto st = RhythmSession::defaultSettings();
        st.stepDriven = stepDriven;
        return st;
    }
    // Totals the rhythm writes of the three lights.
    int writes() const { return s.rhythmWrites(0) + s.rhythmWrites(1) + s.rhythmWrites(2); }
    // True only when every light's count has passed its earlier value. One light that lags keeps
    // the wait going.
    bool allAbove(const std::array<int, 3>& before) const
    {
        for (int i = 0; i < 3; ++i)
            if (s.rhythmWrites(i) <= before[std::size_t(i)])
                return false;
        return true;
    }
    std::array<int, 3> counts() const { return {s.rhythmWrites(0), s.rhythmWrites(1), s.rhythmWrites(2)}; }
    RhythmSession s;
};

void reportLatencies(benchmark::State& state, std::vector<double> ms)
{
    // The list is empty when the loop stopped in its first iteration.
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    // For an even count this takes the upper middle value: with 60 samples, index 30.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}

// Each iteration: wait `offsetMs` (landing anywhere within a tick), feed the
// source, and time until every light has taken a new frame.
void measureToLights(benchmark::State& state, int mode, int offsetMs, const std::function<void(LiveSession&)>& feed)
{
    // Driven by steps, so each feed is followed by the session's next tick.
    LiveSession live(true);
    auto& c = live.s.open(live.s.ids());
    c.setSelectedCategoryIndex(mode);
    if (!live.s.start()) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        // Waiting first places the feed at a different point within a tick. The counts are taken
        // just after the wait, so earlier writes do not count.
        spinFor(offsetMs);
        const auto before = live.counts();
        QElapsedTimer timer;
        timer.start();
        feed(live);
        // Waits at most 500 ms for every light to take a frame.
        if (!spinUntil([&] { return live.allAbove(before); }, 500)) {
            state.SkipWithError("no frame reached the lights");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        latencies.push_back(ms);
        // Manual time is given in seconds, so the milliseconds are divided by 1000.
        state.SetIterationTime(ms / 1000.0);
    }
    reportLatencies(state, latencies);
}

void BM_MusicPcmToLights(benchmark::State& state)
{
    // The wait is 7 ms before each audio block.
    measureToLights(state, DesktopRhythmSyncController::kMusic, 7,
                    [](LiveSession& live) { live.s.source->latestStream()->deliverAudio(960); });
}
BENCHMARK(BM_MusicPcmToLights)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_GameFrameToLastWrite(benchmark::State& state)
{
    bool redLeft = true;
    measureToLights(state, DesktopRhythmSyncController::kGame, 11, [&](LiveSession& live) {
        // The split frame alternates sides, so each frame differs from the last.
        live.s.deliverSplitFrame(redLeft);
        redLeft = !redLeft;
    });
}
BENCHMARK(BM_GameFrameToLastWrite)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);


void BM_SessionCpu(benchmark::State& state)
{
    // Not driven by steps: the session runs on its own for the whole window.
    LiveSession live(false);
    auto& c = live.s.open(live.s.ids());
    c.setSelectedCategoryIndex(DesktopRhythmSyncController::kGame);
    if (!live.s.start()) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        const int before = live.writes();
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // A five-second window, so dividing the write count by 5.0 gives writes per second.
        spinFor(5000);
        const double cpu = processCpuSeconds() - cpu0;
        // CPU seconds over wall seconds: for example, 0.5 s of CPU in 5 s gives 10% of one core.
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9);
        state.counters["writes_per_s"] = (live.writes() - before) / 5.0;
        state.counters["events_fps"] = c.fps();
    }
}
BENCHMARK(BM_SessionCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// One capture event shown on the page: the state update, then a frame drawn
// by the software renderer.
void BM_PageUpdateForCaptureEvent(benchmark::State& state)
{
    registerQmlTypes();
    RhythmSession s;
    auto& c = s.open(s.ids());
    {
        RhythmPageView page(c);
        QQuickView& view = page.view;
        (void)view.grabWindow();
        CaptureFrameStats e;
        e.isCapturing = true;
        e.fps = 30;
        double cpu = 0;
        for (auto _ : state) {
            // The peak alternates between 0.1 and 0.9, so every event changes what the page draws.
            e.audioPeakLevel = e.audioPeakLevel > 0.5 ? 0.1 : 0.9;
            // The test clock moves 100 ms for each event.
            s.clock.advance(std::chrono::milliseconds(100));
            const double cpu0 = processCpuSeconds();
            c.handleCaptureFrame(e);
            const QImage frame = view.grabWindow();
            cpu += processCpuSeconds() - cpu0;
            benchmark::DoNotOptimize(frame.constBits());
        }
        // kAvgIterations divides the total by the iteration count, so the counter is CPU per
        // event.
        state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(BM_PageUpdateForCaptureEvent)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_WavePaint(benchmark::State& state)
{
    RhythmWavePainter wave;
    wave.setSize(QSizeF(48, 22));
    // The level comes from the argument, 1 or 4.
    wave.setLevel(int(state.range(0)));
    wave.setSelected(true);
    QImage image(48, 22, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The image is cleared every iteration, so each paint starts from a transparent image.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        wave.paint(&painter);
    }
}
BENCHMARK(BM_WavePaint)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    // These variables are set before the application object is created: simulated lights, the
    // offscreen platform and the software renderer.
    qputenv("QUORVEL_BLE_BACKEND", "simulated");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    quorvel::test::isolateProcessFolders();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));
    // Every printed line reaches the day's log file, as in the application.
    LogUtils::init();
    LogUtils::installDebugPrintCapture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LogUtils::shutdown();
    return 0;
}
