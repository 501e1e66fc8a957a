/*
 * Checks that the picker and temperature conversions give bit-identical numbers whether eight
 * threads call them at once or the main thread calls them one after another. Compute turns a
 * worker index into a fixed sequence of display-point, xy, display-RGB and temperature requests,
 * and it records every return code and output in one flat vector of doubles. Workers meet at a
 * shared atomic counter before starting, and each writes only its own slot of the results vector.
 * After all threads are joined, the test recomputes each worker's sequence serially and compares
 * the values one by one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "hue_recovered_picker.h"
#include "hue_recovered_temperature.h"

namespace {

// Everything one worker computes; compared field by field with a run on the
// main thread afterwards.
struct Results {
    std::vector<double> values;
};

// The memset zeroes every field, including unused anchor slots, before the chosen ones are set.
// anchorSet 0 leaves anchorCount at 0. anchorSet n gives 3 + n anchors spaced evenly on the unit
// circle; for example, n = 1 puts four at angles 0, π/2, π and 3π/2. Red is phase-shifted by n, so
// the two sets differ in colour.
HueRecoveredPickerDisplayPointRequest Request(double x, double y, int special, int anchorSet) {
    HueRecoveredPickerDisplayPointRequest request;
    std::memset(&request, 0, sizeof request);
    request.x = x;
    request.y = y;
    request.special = special;
    if (anchorSet > 0) {
        request.anchorCount = 3 + anchorSet;
        for (int k = 0; k < request.anchorCount; ++k) {
            const double angle = 6.283185307179586 * k / request.anchorCount;
            request.anchorPoints[k] = {std::cos(angle), std::sin(angle)};
            request.anchorColors[k] = {std::fabs(std::sin(angle + anchorSet)), 0.5 * (k % 2), std::fabs(std::cos(angle)), 0.0};
        }
    }
    return request;
}

// Each of the six rounds appends 28 values from the display-point calls and 17 from the rest, 270
// in all. worker only shifts which y goes with which x, so the sequence depends on worker alone.
Results Compute(int worker) {
    Results results;
    auto& v = results.values;
    for (int i = 0; i < 6; ++i) {
        const double x = -0.7 + 0.23 * i;
        const double y = 0.5 - 0.17 * ((i + worker) % 6);
        for (int mode = 0; mode < 4; ++mode) {
            // Standard, built-in special, and two anchor sets interleaved so the
            // per-thread anchor cache keeps switching.
            const HueRecoveredPickerDisplayPointRequest request = Request(x, y, mode == 0 ? 0 : 1, mode >= 2 ? mode - 1 : 0);
            HueRecoveredPoint xy{};
            HueRecoveredPickerRgbResult rgb{};
            v.push_back(hue_recovered_picker_display_point_to_xy(&request, &xy));
            v.push_back(hue_recovered_picker_display_point_to_rgb(&request, &rgb));
            v.insert(v.end(), {xy.x, xy.y, rgb.r, rgb.g, rgb.b});
        }
        HueRecoveredPoint point{};
        const HueRecoveredPickerXyRequest direct{0.25 + 0.05 * i, 0.3, 0, 0};
        const HueRecoveredPickerXyRequest seed{0.25 + 0.05 * i, 0.3, 1, 1};
        v.push_back(hue_recovered_picker_xy_to_display_point(&direct, &point));
        v.insert(v.end(), {point.x, point.y});
        v.push_back(hue_recovered_picker_xy_to_display_point(&seed, &point));
        v.insert(v.end(), {point.x, point.y});
        const HueRecoveredPickerDisplayRgbRequest colour{0.9, 0.1 * i, 0.4, 0, 0};
        v.push_back(hue_recovered_picker_display_rgb_to_point(&colour, &point));
        v.insert(v.end(), {point.x, point.y});
        HueRecoveredPickerRgbResult temp{};
        v.push_back(hue_recovered_temperature_kelvin_to_light_rgb(1500.0 + 1500.0 * i, &temp));
        v.insert(v.end(), {temp.r, temp.g, temp.b});
        v.push_back(hue_recovered_temperature_normalized_to_rgb(i / 5.0, &temp));
        v.insert(v.end(), {temp.r, temp.g, temp.b});
    }
    return results;
}

TEST(PickerThreads, ConcurrentCallsMatchASingleThread) {
    constexpr int kWorkers = 8;
    std::vector<Results> results(kWorkers);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) {
        // w is captured by value because the loop variable keeps changing. results was sized
        // before any thread starts, and no thread resizes it.
        threads.emplace_back([&, w] {
            // Start together so the one-time tables are first built under contention.
            ready.fetch_add(1);
            while (ready.load() < kWorkers) std::this_thread::yield();
            results[w] = Compute(w);
        });
    }
    for (std::thread& t : threads) t.join();

    for (int w = 0; w < kWorkers; ++w) {
        const Results reference = Compute(w);
        ASSERT_EQ(results[w].values.size(), reference.values.size());
        for (size_t i = 0; i < reference.values.size(); ++i) {
            // Bit-identical: the engine has no state that a call could observe.
            EXPECT_EQ(std::memcmp(&results[w].values[i], &reference.values[i], sizeof(double)), 0)
                << "worker " << w << " value " << i;
        }
    }
}

}  // namespace
