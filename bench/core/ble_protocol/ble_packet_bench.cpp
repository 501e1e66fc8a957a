/*
 * Times building a colour frame from five encoded xy points and parsing a colour frame with a
 * 20-byte payload, one frame per iteration.
 */
#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/ble_xy_color.h"
#include "log/app_log.h"

#include <benchmark/benchmark.h>

using namespace quorvel;

// Budget: building or parsing one frame takes at most 1 µs.

static void BM_BuildColorFrame(benchmark::State& state)
{
    AppLog::setDebugEnabled(false);
    // Five copies of one xy point, encoded and then widened into the int payload BlePacket takes.
    const auto xy = BleXyColorCodec::encodeAll(std::vector<BleXyColor>(5, {0.3127, 0.329}));
    const std::vector<int> payload(xy.begin(), xy.end());
    for (auto _ : state) {
        BlePacket packet(CommandType::color, payload);
        benchmark::DoNotOptimize(packet.bytes().data());
    }
}
BENCHMARK(BM_BuildColorFrame);

static void BM_ParseColorFrame(benchmark::State& state)
{
    AppLog::setDebugEnabled(false);
    // Built once before the loop, so only parsing is timed.
    const auto frame = BlePacket(CommandType::color, std::vector<int>(20, 0x42)).bytes();
    for (auto _ : state) {
        auto packet = BlePacket::parse(frame);
        benchmark::DoNotOptimize(packet);
    }
}
BENCHMARK(BM_ParseColorFrame);

BENCHMARK_MAIN();
