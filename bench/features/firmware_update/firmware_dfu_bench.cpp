// Budgets: a 256 KB image through the secure DFU client and the real adapter
// to a simulated light on the driven clock takes within 1 % of what the
// pacing allows (400 ms before each 4 KB object; the simulated writes take no
// time); the client's CPU per 4 KB object at MTU 247 at most 1 ms (the
// simulated boot loader's own work included); downloading and verifying a
// 64 MB archive from an https server in another process grows the peak RSS
// by at most 16 MB.

#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/utils/manual_clock.h"
#include "features/firmware_update/dfu_test_firmware.h"
#include "features/firmware_update/services/firmware_archive_downloader.h"
#include "features/firmware_update/services/secure_dfu_service.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Returns the CPU time of the whole process in seconds, counting every thread, not only the one
// running the benchmark.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Holds the result or the exception of a task that no one awaits; done is set last, after one of
// the other two fields.
template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        // An exception is stored instead of thrown, so the polling loops always see done and stop.
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <typename T>
std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    // The caller and the coroutine share ownership of out, so the caller can poll it while the
    // coroutine still writes to it.
    capture(std::move(task), out);
    return out;
}

void BM_DfuTransfer256KB(benchmark::State& state)
{
    QTemporaryDir folder;
    // The image is 256 KiB. The 95 passed here is the version checked on the light after the
    // transfer.
    const QByteArray image = test::firmwareImage(256 * 1024, 95);
    const QString path = folder.path() + QStringLiteral("/fw.zip");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(test::firmwareArchive(image, false, 95));
    }
    // Ceiling division into 4 KiB objects: (262,144 + 4,095) / 4,096 gives 64 objects.
    const int objects = int((image.size() + 4095) / 4096);
    double pacedSeconds = 0;
    double cpuPerObject = 0;
    for (auto _ : state) {
        ManualClock clock;
        auto* central = new SimulatedBleCentral(0);
        ReactiveBleAdapter adapter(central);
        SimulatedLightProfile profile = SimulatedLightProfile::forIndex(1);
        profile.mtu = 247;
        SimulatedLight* light = central->addLight(profile);
        SecureDfuService service(&adapter);
        std::chrono::milliseconds started{0};
        std::chrono::milliseconds finished{0};
        DfuEventHandlers handlers;
        // The handlers read the driven clock, so paced_s measures simulated time, not wall time.
        handlers.onDfuProcessStarted = [&](const QString&) { started = clock.monotonic(); };
        handlers.onDfuCompleted = [&](const QString&) { finished = clock.monotonic(); };
        const double cpuStart = cpuSeconds();
        auto outcome = launch(service.startDfu(light->id(), path, handlers, DfuParameters{}));
        // Everything is driven by hand: posted events and other events are delivered, then the
        // clock advances 10 ms only if the transfer is not done. The 400 ms pacing before each
        // object therefore passes in 40 steps, with no real waiting.
        while (!outcome->done) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (!outcome->done)
                clock.advance(10ms);
        }
        // CPU time per object in milliseconds: for example, 0.032 s over 64 objects gives 0.5 ms.
        cpuPerObject = (cpuSeconds() - cpuStart) * 1000.0 / objects;
        // A stored exception, or a light not reporting version 95 afterwards, counts as a failed
        // transfer.
        if (outcome->error || light->profile().softwareVersion != 95)
            state.SkipWithError("the transfer did not complete");
        // From the boot loader's first answer to the light's restart.
        pacedSeconds = double((finished - started).count()) / 1000.0;
    }
    // These counters come from the last iteration only.
    state.counters["objects"] = objects;
    state.counters["paced_s"] = pacedSeconds;
    // The pacing floor is 64 objects × 0.4 s = 25.6 s.
    state.counters["pacing_s"] = objects * 0.4;
    // For example, a transfer paced at 25.8 s gives (25.8 / 25.6 - 1) × 100 ≈ 0.78 %, within the 1
    // % budget.
    state.counters["over_pacing_pct"] = (pacedSeconds / (objects * 0.4) - 1.0) * 100.0;
    state.counters["cpu_ms_per_object"] = cpuPerObject;
}
BENCHMARK(BM_DfuTransfer256KB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The key passed in must include its colon, as "VmHWM:" does. The number after it is read in kB,
// and the result is -1 if the key is absent.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    }
    return -1;
}

void BM_Download64MB(benchmark::State& state)
{
    QTemporaryDir folder;
    // Set before any download, so Qt's cache location on Linux resolves under the temporary
    // folder.
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toUtf8());
    const QString served = folder.path() + QStringLiteral("/www");
    QDir().mkpath(served);
    // The 64 MiB body is written for the server and hashed for the model. It is then freed, so its
    // memory is not counted in the process's RSS.
    QByteArray body = test::firmwareImage(64 * 1024 * 1024, 7);
    {
        QFile file(served + QStringLiteral("/fw.zip"));
        file.open(QIODevice::WriteOnly);
        file.write(body);
    }
    FirmwareModel firmware;
    firmware.fileSize = body.size();
    firmware.sha512 = test::sha512Hex(body);
    body = QByteArray(); // the file is served by another process
    // The certificate and key are written as files, because the Python server loads them from
    // disk.
    for (const auto& [name, bytes] : {std::pair{"cert.pem", test::kLoopbackCertificate}, std::pair{"key.pem", test::kLoopbackKey}}) {
        QFile file(folder.path() + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Trusts the loopback certificate, so the https download from the local server verifies.
    configuration.addCaCertificate(QSslCertificate(test::kLoopbackCertificate, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(configuration);

    QProcess server;
    server.setWorkingDirectory(served);
    // The script listens on a free port, wraps its socket in TLS with the written files, prints
    // the port, then serves files from the working directory set above.
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import http.server, ssl, sys\n"
                                 "s = http.server.HTTPServer(('127.0.0.1', 0), http.server.SimpleHTTPRequestHandler)\n"
                                 "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                                 "c.load_cert_chain('%1/cert.pem', '%1/key.pem')\n"
                                 "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
                                 "print(s.server_address[1], flush=True)\n"
                                 "s.serve_forever()\n")
                      .arg(folder.path())});
    // Waits up to 10 s for the port line; without it, the benchmark is skipped before its loop
    // runs.
    if (!server.waitForReadyRead(10'000)) {
        state.SkipWithError("no https server");
        return;
    }
    const int port = server.readLine().trimmed().toInt();
    firmware.url = QStringLiteral("https://127.0.0.1:%1/fw.zip").arg(port);

    long growthKb = 0;
    for (auto _ : state) {
        // The cached copy is removed each iteration, so every fetch really downloads the file.
        QFile::remove(FirmwareArchiveDownloader::cacheFolder() + QStringLiteral("/fw.zip"));
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        // Taken right after the reset, this equals the current resident size.
        const long before = statusKb("VmHWM:");
        FirmwareArchiveDownloader downloader;
        auto outcome = launch(downloader.fetch(firmware, QStringLiteral("fw.zip")));
        // A two-minute cap on the wait; if it runs out, done stays false and the iteration is
        // marked as failed.
        QDeadlineTimer limit(120'000);
        while (!outcome->done && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!outcome->done || outcome->error)
            state.SkipWithError("the download failed");
        // The growth is in kB; only the last iteration's value is reported.
        growthKb = statusKb("VmHWM:") - before;
    }
    state.counters["peak_rss_growth_mb"] = double(growthKb) / 1024.0;
    // The server process would otherwise serve forever, so it is killed and reaped.
    server.kill();
    server.waitForFinished();
}
BENCHMARK(BM_Download64MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    AppLog::setDebugEnabled(false);
    AppLog::setConsoleEnabled(false);
    // Set before the application object is created, so data locations resolve under a folder that
    // lasts until main returns.
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
