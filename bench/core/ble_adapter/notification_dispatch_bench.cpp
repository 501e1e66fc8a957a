#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "log/app_log.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quorvel;

// Budget: dispatching one notification (parsing it as a frame, its parsed log
// lines, the handler lookup and call) takes at most 5 µs with the console
// quiet. The whole data callback adds the raw log lines and the light's
// diagnostic line; it is measured alongside.

namespace {

BleDevice* g_device = nullptr;
int g_handled = 0;

void countReply(BleDevice&, const BlePacket&)
{
    ++g_handled;
}

} // namespace

static void BM_DispatchOneNotification(benchmark::State& state)
{
    const std::vector<std::uint8_t> notification{0xAE, 0x00, 0x02, 0x01, 0x7F, 0x18};
    for (auto _ : state)
        BleDeviceNotifications::_handleReceivedData(*g_device, notification);
    benchmark::DoNotOptimize(g_handled);
}
BENCHMARK(BM_DispatchOneNotification);

static void BM_NotificationCallbackWithDiagnostics(benchmark::State& state)
{
    const QByteArray notification = QByteArray::fromHex("ae0002017f18");
    for (auto _ : state)
        BleDeviceNotifications::_onNotification(*g_device, notification);
    benchmark::DoNotOptimize(g_handled);
}
BENCHMARK(BM_NotificationCallbackWithDiagnostics);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppLog::setConsoleEnabled(false);
    AppLog::setDebugEnabled(false);
    // One light for every run: the figures are per notification, not per light.
    const auto device = std::make_unique<BleDevice>(1, QStringLiteral("02:51:5F:00:00:01"),
                                                    QStringLiteral("Simulated light 1"));
    g_device = device.get();
    BleDeviceNotifications::setHandler(CommandType::brightness, &countReply);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
