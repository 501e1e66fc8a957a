// The Rhythm page at rest, as a machine without a GPU driver draws it: GL on
// Mesa's software rasteriser, in a real X window (its own Xvfb when no
// display is given). Lights chosen, no sync running. For each window state,
// the process's CPU per second of wall time, the frames swapped and the
// background's ticks per second. Budget: at most a quarter of a core while
// shown, and no ticks while the window is unmapped or minimised.
#include "rhythm_bench_support.h"

#include "log/app_log.h"
#include "main/qml_registration.h"
#include "shared/widgets/hue_visualizer_state.h"
#include "support/quick_test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace quorvel::bench;

namespace {

constexpr double kBudgetCores = 0.25;
constexpr int kMeasureMs = 5000;

enum class Shown { normal = 0, unmapped = 1, minimised = 2 };

void BM_RhythmPageAtRest(benchmark::State& state)
{
    const auto shown = Shown(state.range(0));
    registerQmlTypes();
    RhythmSession s;
    for (BleDevice* device : s.devices)
        device->setPowerOnOff(true);
    auto& c = s.open(s.ids());
    // The page's own timers run on real time, as in the application.
    Clock::setInstance(nullptr);
    {
        RhythmPageView page(c);
        QQuickView& view = page.view;
        QPointer<QQuickItem> visualizer = findItem(view.rootObject(), QStringLiteral("rhythmVisualizer"));
        if (!visualizer || !visualizer->isVisible()) {
            state.SkipWithError("the page shows no background: no light is on");
            return;
        }
        auto* smoothing = qobject_cast<HueVisualizerState*>(visualizer->property("smoothing").value<QObject*>());
        if (!smoothing) {
            state.SkipWithError("the background has no clock");
            return;
        }
        // Settled: the renderer read and the shader compiled or refused.
        spinFor(1500);
        int ticks = 0;
        int frames = 0;
        QObject::connect(smoothing, &HueVisualizerState::frameChanged, &view, [&] { ++ticks; });
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++frames; }, Qt::DirectConnection);
        if (shown == Shown::unmapped) {
            view.hide();
        } else if (shown == Shown::minimised) {
            view.showMinimized();
            if (!spinUntil([&] { return view.visibility() == QWindow::Minimized; }, 3000)) {
                state.SkipWithError("no window manager here minimises the window");
                return;
            }
        }
        spinFor(500);
        double cores = 0;
        double ticksPerSecond = 0;
        double framesPerSecond = 0;
        for (auto _ : state) {
            ticks = 0;
            frames = 0;
            QElapsedTimer wall;
            wall.start();
            const double cpu0 = processCpuSeconds();
            spinFor(kMeasureMs);
            const double seconds = double(wall.nsecsElapsed()) / 1e9;
            cores = (processCpuSeconds() - cpu0) / seconds;
            ticksPerSecond = ticks / seconds;
            framesPerSecond = frames / seconds;
            state.SetIterationTime(seconds);
        }
        state.counters["cpu_cores"] = cores;
        state.counters["frames_per_s"] = framesPerSecond;
        state.counters["ticks_per_s"] = ticksPerSecond;
        state.counters["budget_cores"] = kBudgetCores;
        QString label = visualizer->property("shaderRuns").toBool() ? QStringLiteral("shader")
                                                                     : QStringLiteral("plain box");
        if (cores > kBudgetCores)
            label += QStringLiteral(", OVER BUDGET: more than a quarter of a core");
        if (shown != Shown::normal && ticksPerSecond > 0)
            label += QStringLiteral(", TICKED while not shown");
        state.SetLabel(label.toStdString());
    }
}
BENCHMARK(BM_RhythmPageAtRest)
    ->ArgName("unmapped_minimised")
    ->Arg(int(Shown::normal))
    ->Arg(int(Shown::unmapped))
    ->Arg(int(Shown::minimised))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// An X server of our own when none is given: the bench needs real GL.
// Returns its pid, or 0 when a display was given or none could start.
pid_t startOwnDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return 0;
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch = 0;
    while (pid > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    if (pid <= 0 || number.empty())
        return 0;
    qputenv("DISPLAY", QByteArray(":") + number.c_str());
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    qputenv("QUORVEL_BLE_BACKEND", "simulated");
    quorvel::test::isolateProcessFolders();
    const pid_t xvfb = startOwnDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_QUICK_BACKEND");
    // Mesa's CPU rasteriser even where a GPU driver is installed.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
