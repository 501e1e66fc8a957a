/*
 * Times decoding one reply packet into a BleDevice for each of eight command types, the benchmark
 * argument indexing kReplies. Response handlers are installed first, then every iteration hands
 * one of two packets to _handlePacketByCommandType for the same device, switching between the main
 * and the alternate payload so that each decode changes the device's state.
 */
#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_device_responses.h"
#include "log/app_log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <array>

using namespace quorvel;

// Budget: decoding one reply into the light object at most 5 µs.

namespace {

struct Reply {
    const char* name;
    CommandType type;
    std::vector<int> payload;
    std::vector<int> alternate; // every other iteration, so that each reply changes the state
};

// Twenty bytes in five groups of four; the second byte of group i is 0x0D + shift + i, e.g. shift
// 1 and i 0 give 0x0E.
std::vector<int> colours(int shift)
{
    std::vector<int> bytes;
    for (int i = 0; i < 5; ++i) {
        for (int byte : {0x50, 0x0D + shift + i, 0x54, 0x39})
            bytes.push_back(byte);
    }
    return bytes;
}

const std::array<Reply, 8> kReplies{{
    {"brightness", CommandType::brightness, {0x13, 0x88}, {0x13, 0x89}},
    {"colorTemperature", CommandType::colorTemperature, {0x0F, 0xA0}, {0x0F, 0xA1}},
    {"powerReaction", CommandType::powerReaction, {0x80, 0x0F, 0xA0}, {0x81, 0x0F, 0xA0}},
    {"readDailyEnergy", CommandType::readDailyEnergy, {0, 0, 0x27, 0x10}, {0, 0, 0x27, 0x11}},
    {"timerWakeSleep", CommandType::timerWakeSleep, {0x69, 0x5B, 0x7C, 0x80, 1, 20, 1, 0, 1, 3},
     {0x69, 0x5B, 0x7C, 0x81, 1, 20, 1, 0, 1, 3}},
    {"deviceMicrophone", CommandType::deviceMicrophone, [] {
         // Three leading bytes followed by the 20 colour bytes, 23 in all; the alternate payload
         // has only three bytes.
         std::vector<int> p{1, 3, 0};
         for (int b : colours(0))
             p.push_back(b);
         return p;
     }(),
     {2, 4, 30}},
    {"effect", CommandType::effect, {1, 200, 6, 1, 0x50, 0x0D, 0x54, 0x39}, {1, 201, 6, 1, 0x50, 0x0E, 0x54, 0x39}},
    {"color", CommandType::color, colours(0), colours(1)},
}};

void BM_DecodeReply(benchmark::State& state)
{
    const Reply& reply = kReplies[std::size_t(state.range(0))];
    state.SetLabel(reply.name);
    // Runs each time this function runs, before any packet reaches the device.
    BleDeviceResponses::installHandlers();
    BleDevice device(1, QStringLiteral("AA:00:00:00:09:01"), QStringLiteral("Bench"));
    const BlePacket packets[2] = {BlePacket(reply.type, reply.payload), BlePacket(reply.type, reply.alternate)};
    std::size_t i = 0;
    for (auto _ : state) {
        // i++ & 1 gives 0, 1, 0, 1, so the two packets alternate; ClobberMemory keeps the writes
        // into the device from being dropped.
        BleDeviceNotifications::_handlePacketByCommandType(device, packets[i++ & 1]);
        benchmark::ClobberMemory();
    }
}
// One case per reply, indices 0 to 7.
BENCHMARK(BM_DecodeReply)->DenseRange(0, int(kReplies.size()) - 1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AppLog::setConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
