#include "bluez_lights.h"

#include "core/ble/ble_device.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_adapter/ble_backend_config.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_adapter/qt_ble_central.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/gatt_ids.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

// The real Bluetooth path, measured: one command written with a response
// through the program's central (Qt Bluetooth on its own thread), over the
// private bus to the BlueZ double, until the light's reply arrives as a
// notification. Each repetition is one round trip; median and p99 are over
// the repetitions.
//
// Then the window's thread while BlueZ is silent, and what handing every
// frame to the Bluetooth thread costs, each for the central on its own thread
// (argument 1, as the program runs it) and for Qt Bluetooth driven on the
// calling thread (argument 0).

namespace {

QString g_lightId;
test::BluezControl* g_control = nullptr;
QStringList g_lightIds;

template <typename Done>
bool spinUntil(Done done, std::chrono::milliseconds limit = 5s)
{
    // Sleeps between events rather than spinning: a busy waiter would take
    // the processor from the double it waits for.
    const QDeadlineTimer deadline(limit);
    QTimer wake; // lets the loop see the deadline
    wake.start(50);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

QByteArray frame(CommandType type)
{
    const auto bytes = BlePacket(type, {}).bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QCoro::Task<> runAndFlag(QCoro::Task<bool> task, bool* done, bool* result)
{
    try {
        *result = co_await task;
    } catch (...) {
        *result = false;
    }
    *done = true;
}

QCoro::Task<> writeAndFlag(QCoro::Task<> task, bool* done)
{
    try {
        co_await task;
    } catch (...) {
    }
    *done = true;
}

double percentile(const std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, std::size_t(fraction * double(sorted.size())))];
}

// Three lights linked and authenticated through an adapter of its own.
struct ThreeLights {
    std::unique_ptr<ReactiveBleAdapter> adapter;
    std::vector<std::unique_ptr<BleDevice>> devices;
    QString error;

    explicit ThreeLights(bool ownThread)
    {
        BleCentral* central = ownThread ? createBleCentral(BleBackendConfig{}).release() : new QtBleCentral;
        adapter = std::make_unique<ReactiveBleAdapter>(central);
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());
        QList<std::pair<bool, bool>> results(g_lightIds.size());
        for (int i = 0; i < g_lightIds.size(); ++i) {
            devices.push_back(std::make_unique<BleDevice>(1, g_lightIds[i], QStringLiteral("Simulated light %1").arg(i + 1)));
            runAndFlag(test::authenticateLight(devices.back().get()), &results[i].first, &results[i].second);
        }
        const bool done = spinUntil([&] {
            return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.first; });
        }, 30s);
        if (!done || !std::all_of(results.begin(), results.end(), [](const auto& r) { return r.second; }))
            error = QStringLiteral("the lights were not authenticated");
    }
    ~ThreeLights()
    {
        for (const auto& device : devices)
            device->disconnectLight();
        spinUntil([] { return false; }, 500ms);
        devices.clear();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        adapter.reset();
        spinUntil([] { return false; }, 200ms);
    }
};

std::unique_ptr<ThreeLights> g_roundTripLights;

qint64 processCpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

} // namespace

// The longest wait between ticks of a 10 ms timer on the calling thread while
// the double holds its answers for 10 s, with the three lights written to
// all along.
static void BM_WindowThreadGapWhileBlueZIsSilent(benchmark::State& state)
{
    const ThreeLights lights(state.range(0) != 0);
    if (!lights.error.isEmpty()) {
        state.SkipWithError(qPrintable(lights.error));
        return;
    }
    const AdapterQualifiedCharacteristic write{QString(), GattIds::lightService, GattIds::writeCharacteristic};
    const QByteArray query = frame(CommandType::brightness);
    for (auto _ : state) {
        QList<bool> written(g_lightIds.size(), true);
        QTimer writer; // each light gets its next write once the last one has ended
        QObject::connect(&writer, &QTimer::timeout, [&] {
            for (int i = 0; i < g_lightIds.size(); ++i) {
                if (!written[i])
                    continue;
                written[i] = false;
                AdapterQualifiedCharacteristic target = write;
                target.deviceId = g_lightIds[i];
                writeAndFlag(lights.adapter->writeCharacteristicWithResponse(target, query), &written[i]);
            }
        });
        writer.start(20);
        spinUntil([] { return false; }, 200ms);
        g_control->holdReplies(10s);
        qint64 longest = 0;
        qint64 longestHeld = 0; // less the time spent waiting for a processor
        qint64 runQueueWait = test::runQueueWaitMs();
        QElapsedTimer sinceTick;
        const auto tick = [&] {
            const qint64 gap = sinceTick.restart();
            const qint64 waited = test::runQueueWaitMs();
            longest = std::max(longest, gap);
            longestHeld = std::max(longestHeld, gap - (waited - runQueueWait));
            runQueueWait = waited;
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, tick);
        sinceTick.start();
        ticker.start(10);
        spinUntil([] { return false; }, 9900ms);
        ticker.stop();
        tick();
        writer.stop();
        state.SetIterationTime(double(longest) / 1000);
        state.counters["longest_gap_ms"] = double(longest);
        state.counters["longest_held_ms"] = double(longestHeld);
        g_control->releaseHeldReplies();
        spinUntil([&] { return std::all_of(written.begin(), written.end(), [](bool w) { return w; }); }, 30s);
    }
}
BENCHMARK(BM_WindowThreadGapWhileBlueZIsSilent)
    ->ArgName("own_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The processor time of the whole process per frame (one write without a
// response to each of three lights), sent at 50 frames a second for 5 s.
static void BM_FrameToThreeLightsAt50PerSecond(benchmark::State& state)
{
    const ThreeLights lights(state.range(0) != 0);
    if (!lights.error.isEmpty()) {
        state.SkipWithError(qPrintable(lights.error));
        return;
    }
    const QByteArray colour = frame(CommandType::brightness);
    constexpr int kFrames = 250;
    for (auto _ : state) {
        int sent = 0;
        int pending = 0;
        QTimer frames;
        frames.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frames, &QTimer::timeout, [&] {
            if (sent == kFrames)
                return;
            ++sent;
            for (const QString& id : std::as_const(g_lightIds)) {
                ++pending;
                [](ReactiveBleAdapter* adapter, AdapterQualifiedCharacteristic target, QByteArray value,
                   int* pending) -> QCoro::Task<> {
                    try {
                        QCoro::Task<> writing = adapter->writeCharacteristicWithoutResponse(target, value);
                        co_await writing;
                    } catch (...) {
                    }
                    --*pending;
                }(lights.adapter.get(), {id, GattIds::lightService, GattIds::writeCharacteristic}, colour, &pending);
            }
        });
        const qint64 cpuBefore = processCpuMicroseconds();
        frames.start(20);
        spinUntil([&] { return sent == kFrames && pending == 0; }, 20s);
        frames.stop();
        const qint64 cpu = processCpuMicroseconds() - cpuBefore;
        state.SetIterationTime(double(cpu) / 1e6 / kFrames);
        state.counters["cpu_us_per_frame"] = double(cpu) / kFrames;
    }
}
BENCHMARK(BM_FrameToThreeLightsAt50PerSecond)
    ->ArgName("own_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

static void BM_CommandWriteToNotification(benchmark::State& state)
{
    // Linked once for all the repetitions.
    if (!g_roundTripLights) {
        g_roundTripLights = std::make_unique<ThreeLights>(true);
        spinUntil([] { return false; }, 500ms);
    }
    if (!g_roundTripLights->error.isEmpty()) {
        state.SkipWithError(qPrintable(g_roundTripLights->error));
        return;
    }
    ReactiveBleAdapter* adapter = g_roundTripLights->adapter.get();
    const AdapterQualifiedCharacteristic notify{g_lightId, GattIds::lightService, GattIds::notifyCharacteristic};
    const AdapterQualifiedCharacteristic write{g_lightId, GattIds::lightService, GattIds::writeCharacteristic};
    NotificationStream* stream = adapter->subscribeToCharacteristic(notify);
    int received = 0;
    QObject::connect(stream, &NotificationStream::value, stream, [&](const QByteArray&) { ++received; });
    spinUntil([] { return false; }, 100ms);
    const QByteArray query = frame(CommandType::brightness);
    for (auto _ : state) {
        const int before = received;
        bool written = false;
        const auto start = std::chrono::steady_clock::now();
        writeAndFlag(adapter->writeCharacteristicWithResponse(write, query), &written);
        if (!spinUntil([&] { return written && received > before; })) {
            state.SkipWithError("no reply within 5 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    stream->close();
    spinUntil([] { return false; }, 100ms);
}
BENCHMARK(BM_CommandWriteToNotification)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(1000)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); });

int main(int argc, char** argv)
{
    const auto bus = test::startPrivateBluetoothBus();
    if (!bus->isRunning()) {
        std::fprintf(stderr, "no private system bus: %s\n", qPrintable(bus->error()));
        return 1;
    }
    // Both ends of the authentication read the same constants.
    qputenv("QUORVEL_AUTH_ADDEND", "0x2F6A91C3");
    qputenv("QUORVEL_AUTH_SHIFT", "5");
    LightAuthTransform::reload();
    const test::BluezDoubleProcess bluez(1000ms);
    if (!bluez.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(bluez.error()));
        return 1;
    }
    QCoreApplication app(argc, argv);
    AppLog::setConsoleEnabled(false);
    AppLog::setDebugEnabled(false);
    test::BluezControl control;
    g_control = &control;
    g_lightId = control.addLight(1, -50);
    g_lightIds = {g_lightId, control.addLight(2, -52), control.addLight(3, -54)};

    // BlueZ knows a light once it has been seen advertising.
    auto adapter = std::make_unique<ReactiveBleAdapter>(createBleCentral(BleBackendConfig{}).release());
    ScanStream* scan = adapter->startScan();
    QSet<QString> heard;
    const QObject scope;
    QObject::connect(scan, &ScanStream::result, &scope, [&](const AdapterScanResult& r) { heard << r.id; });
    spinUntil([&] { return heard.size() == g_lightIds.size(); });
    bool stopped = false;
    writeAndFlag(adapter->stopScan(), &stopped);
    spinUntil([&] { return stopped; });
    adapter.reset();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_roundTripLights.reset();
    return 0;
}
