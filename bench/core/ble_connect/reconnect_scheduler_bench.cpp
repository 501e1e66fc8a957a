/*
 * Times one pass of ReconnectScheduler over 50 lights that are all offline and flagged for
 * reconnect, against an adapter that takes connection requests and never answers them. Untimed,
 * each iteration first disconnects every light to end the attempts of the last pass, drains queued
 * events, and checks that nothing is still in progress and the scheduler is still running; only
 * the direct call to _performReconnect is timed. The adapter stays installed in BleAdapterFactory
 * for the whole run and is removed only after every light has been untracked from the
 * DeviceConnectionCoordinator.
 */
#include "core/ble/ble_device.h"
#include "core/ble/reconnect_scheduler.h"
#include "core/device_connection/device_connection_coordinator.h"
#include "core/utils/manual_clock.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QHash>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

// Budget: one reconnect pass over 50 lights at most 5 ms.

namespace {

// A central that takes connection requests and never answers them: a pass
// is measured up to the point where every attempt waits for its link.
class SilentAdapter : public BleAdapter {
public:
    ScanStream* startScan() override { return &m_scan; }
    QCoro::Task<> stopScan() override { co_return; }
    QCoro::Task<AdapterBluetoothState> adapterState() override { co_return AdapterBluetoothState::on; }
    // One stream per device id, created with the adapter as its Qt parent; repeated requests for
    // the same id get the same stream, and since nothing ever emits on it, every attempt keeps
    // waiting for its link.
    ConnectionUpdateStream* connectToDevice(const QString& deviceId, std::chrono::milliseconds) override
    {
        // operator[] inserts a null entry for an unseen id, and assigning through this reference
        // stores the new stream in the hash.
        ConnectionUpdateStream*& stream = m_streams[deviceId];
        if (!stream)
            stream = new ConnectionUpdateStream(this);
        return stream;
    }
    QCoro::Task<> disconnectDevice(const QString&) override { co_return; }
    QCoro::Task<QList<AdapterService>> discoverServices(const QString&) override { co_return QList<AdapterService>{}; }
    // Every subscription, whatever the characteristic, shares this one stream.
    NotificationStream* subscribeToCharacteristic(const AdapterQualifiedCharacteristic&) override
    {
        return &m_notifications;
    }
    QCoro::Task<> writeCharacteristicWithResponse(const AdapterQualifiedCharacteristic&, const QByteArray&) override
    {
        co_return;
    }
    QCoro::Task<> writeCharacteristicWithoutResponse(const AdapterQualifiedCharacteristic&, const QByteArray&) override
    {
        co_return;
    }

private:
    ScanStream m_scan;
    NotificationStream m_notifications;
    QHash<QString, ConnectionUpdateStream*> m_streams;
};

// Eight rounds of delivering posted events and processing the rest, so that work posted by a
// handler during one round also runs in a later one.
void settle()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// Every light offline and flagged: the pass looks at each, logs it and
// starts its attempt (session, state, store, connect request).
static void BM_ReconnectPassDispatching(benchmark::State& state)
{
    ManualClock clock;
    SilentAdapter adapter;
    BleAdapterFactory::instance().setAdapterForTesting(&adapter);
    std::vector<std::unique_ptr<BleDevice>> owned;
    QList<BleDevice*> lights;
    // Ids end in the index as two lowercase hex digits, e.g. i = 10 gives "0a".
    for (int i = 0; i < state.range(0); ++i) {
        owned.push_back(std::make_unique<BleDevice>(1, QStringLiteral("02:51:5F:10:00:%1").arg(i, 2, 16, QLatin1Char('0')),
                                                    QStringLiteral("Light %1").arg(i)));
        lights << owned.back().get();
        DeviceConnectionCoordinator::instance().trackDevice(owned.back().get());
    }
    // The lambda captures lights by reference, so the list must outlive the scheduler; it is
    // declared first and so destroyed last.
    ReconnectScheduler scheduler([&lights] { return lights; });
    // Flagged before the scheduler starts, so its first pass already finds every light.
    for (BleDevice* light : lights)
        light->setNeedsReconnect();
    scheduler.notifyFirstFrameDisplayed(); // running; its first pass follows on the next turn
    settle();

    for (auto _ : state) {
        state.PauseTiming();
        for (BleDevice* light : lights)
            light->disconnectLight(true); // ends the running attempts
        settle();
        if (scheduler.inProgressCount() != 0 || !scheduler.isRunning()) {
            state.SkipWithError("attempts did not end");
            break;
        }
        state.ResumeTiming();
        // The timed pass; since the adapter never answers, every attempt it starts stays in
        // progress until the next iteration's disconnects.
        scheduler._performReconnect();
    }
    // The last pass must leave exactly one attempt per light in progress.
    if (scheduler.inProgressCount() != lights.size())
        state.SkipWithError("every light should have been dispatched");
    scheduler.stop();
    for (BleDevice* light : lights)
        light->disconnectLight(false);
    settle();
    for (BleDevice* light : lights)
        DeviceConnectionCoordinator::instance().untrackDevice(light->id());
    BleAdapterFactory::instance().setAdapterForTesting(nullptr);
}
// The argument is the light count read as state.range(0).
BENCHMARK(BM_ReconnectPassDispatching)->Arg(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv); // timers need an event dispatcher
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
