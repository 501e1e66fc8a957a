#include "bluez_bus.h"

#include "core/ble/ble_device.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_adapter/qt_ble_central.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/gatt_ids.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

// The real Bluetooth path, measured: one command written with a response
// through QtBleCentral and Qt Bluetooth, over the private bus to the BlueZ
// double, until the light's reply arrives as a notification. Each repetition
// is one round trip; median and p99 are over the repetitions.

namespace {

ReactiveBleAdapter* g_adapter = nullptr;
QString g_lightId;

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

QCoro::Task<bool> authenticate(BleDevice* device)
{
    QCoro::Task<> linking = device->establishPhysicalConnection();
    co_await linking;
    QCoro::Task<> channel = device->setupProtocolChannel();
    co_await channel;
    QCoro::Task<> pairing = device->sendPairingRequest();
    co_await pairing;
    QCoro::Task<bool> authenticating = device->authenticateConnection();
    const bool authorised = co_await authenticating;
    co_return authorised;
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

} // namespace

static void BM_CommandWriteToNotification(benchmark::State& state)
{
    const AdapterQualifiedCharacteristic notify{g_lightId, GattIds::lightService, GattIds::notifyCharacteristic};
    const AdapterQualifiedCharacteristic write{g_lightId, GattIds::lightService, GattIds::writeCharacteristic};
    NotificationStream* stream = g_adapter->subscribeToCharacteristic(notify);
    int received = 0;
    QObject::connect(stream, &NotificationStream::value, stream, [&](const QByteArray&) { ++received; });
    spinUntil([] { return false; }, 100ms);
    const QByteArray query = frame(CommandType::brightness);
    for (auto _ : state) {
        const int before = received;
        bool written = false;
        const auto start = std::chrono::steady_clock::now();
        writeAndFlag(g_adapter->writeCharacteristicWithResponse(write, query), &written);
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
    g_lightId = control.addLight(1, -50);

    auto* adapter = new ReactiveBleAdapter(new QtBleCentral);
    g_adapter = adapter;
    BleAdapterFactory::instance().setAdapterForTesting(adapter);
    // BlueZ knows a light once it has been seen advertising.
    ScanStream* scan = adapter->startScan();
    bool seen = false;
    QObject::connect(scan, &ScanStream::result, scan, [&](const AdapterScanResult& r) { seen = seen || r.id == g_lightId; });
    spinUntil([&] { return seen; });
    bool stopped = false;
    writeAndFlag(adapter->stopScan(), &stopped);
    spinUntil([&] { return stopped; });

    BleDevice device(1, g_lightId, QStringLiteral("Simulated light 1"));
    bool done = false;
    bool authorised = false;
    runAndFlag(authenticate(&device), &done, &authorised);
    if (!spinUntil([&] { return done; }, 20s) || !authorised) {
        std::fprintf(stderr, "the light was not authenticated\n");
        return 1;
    }
    spinUntil([] { return false; }, 500ms);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BleAdapterFactory::instance().setAdapterForTesting(nullptr);
    return 0;
}
