/*
 * Times the program from process launch to the output line that marks its first frame, over a
 * temporary home seeded with 50 lights and 200 scenes. SeededHome creates the folders and fills
 * the database once, and the XDG variables point the child process at those folders. Each
 * iteration starts the executable, reads its merged output until the marker appears, records the
 * wall time, adds the program's own reported figure to a counter, then terminates it.
 */
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/scene_dao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

constexpr int kLights = 50;
constexpr int kScenes = 200;

// Folders holding a database with the lights and scenes of a well-used home.
struct SeededHome {
    // Removed with the SeededHome; the static instance below keeps it until the process exits.
    QTemporaryDir root;

    SeededHome()
    {
        // The three roots the child's XDG variables name; the database lives under data/quorvel
        // inside the data root.
        for (const char* sub : {"/data/quorvel", "/config", "/cache"})
            QDir().mkpath(root.path() + sub);
        AppDatabase database({root.path() + "/data/quorvel/quorvel_app.db", {}});
        database.open();
        DriftDeviceDao devices(database);
        for (int i = 0; i < kLights; ++i) {
            DeviceRecord light;
            // Two hex digits each for i / 16 and i % 16, so i = 49 gives "AA:BB:CC:00:03:01"; ids
            // stay distinct for all 50 lights.
            light.id = QStringLiteral("AA:BB:CC:00:%1:%2").arg(i / 16, 2, 16, QLatin1Char('0')).arg(i % 16, 2, 16, QLatin1Char('0'));
            light.name = QStringLiteral("Light %1").arg(i + 1);
            light.sortOrder = i;
            // Cycles through 1 to 5 colour points.
            light.colorPointCount = 1 + i % 5;
            light.protocolVersion = 2;
            devices.upsertDevice(light);
        }
        DriftSceneDao scenes(database);
        for (int i = 0; i < kScenes; ++i) {
            SceneWithColorsRecord scene;
            // Scene ids run from 1000 to 1199.
            scene.scene.id = 1000 + i;
            scene.scene.name = QStringLiteral("Scene %1").arg(i + 1);
            scene.scene.sceneType = QStringLiteral("preset");
            scene.scene.brightness = 0.8;
            scene.scene.sortOrder = i;
            scene.scene.colorTemperature = 4000;
            for (int c = 0; c < 5; ++c) {
                SceneColorRecord colour;
                colour.position = c;
                colour.cieX = 0.2 + 0.05 * c;
                colour.cieY = 0.3 + 0.02 * c;
                // Opaque alpha ORed with c * 0x203040, so c = 2 gives 0xFF406080.
                colour.rgbValue = 0xFF000000 | (c * 0x203040);
                scene.colors.push_back(colour);
            }
            scenes.replaceScene(scene);
        }
    }
};

// Process start to the line that marks the first frame; the program's own
// launch tracker total for it goes into a counter.
void BM_ProcessStartToFirstFrame(benchmark::State& state)
{
    // Static, so the database is seeded only on the first run, and every iteration and repetition
    // starts the same home.
    static SeededHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", home.root.path() + "/data");
    environment.insert("XDG_CONFIG_HOME", home.root.path() + "/config");
    environment.insert("XDG_CACHE_HOME", home.root.path() + "/cache");
    // Keeps the caller's platform when one is set, otherwise offscreen.
    environment.insert("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen"));
    environment.insert("QT_QUICK_BACKEND", "software");
    // Captures the millisecond figure in "total NNNms] first_frame_rendered".
    static const QRegularExpression marker(QStringLiteral("total (\\d+)ms\\] first_frame_rendered"));

    double trackerMs = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(QUORVEL_EXECUTABLE, {});
        QString output;
        QRegularExpressionMatch match;
        // The whole accumulated output is matched before each read, so a marker split across two
        // reads is still found; the loop ends on a match or when no output arrives within 20 s.
        while (!(match = marker.match(output)).hasMatch() && process.waitForReadyRead(20000))
            output += QString::fromUtf8(process.readAll());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!match.hasMatch()) {
            state.SkipWithError("the program showed no first frame");
            break;
        }
        // Recorded before terminate, so the program's shutdown is not counted.
        state.SetIterationTime(seconds);
        trackerMs += match.captured(1).toDouble();
        process.terminate();
        process.waitForFinished(10000);
    }
    state.counters["lights"] = kLights;
    state.counters["scenes"] = kScenes;
    // The tracker's figure, averaged per iteration.
    state.counters["tracker_ttff_ms"] = benchmark::Counter(trackerMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProcessStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
