#pragma once

#include <array>

namespace quorvel {

// Scene speed 1..12 as animation timing.
class SceneSpeedResolver {
public:
    // One full pass through the colours, by speed 1..12.
    static constexpr std::array<double, 12> kCycleTimesMs = {21000, 17200, 13800, 11000, 8800, 7000,
                                                             5600,  4500,  3600,  2900,  2400, 2000};
    static constexpr int kFallbackSpeed = 9;

    // A speed outside 1..12 (0 included) plays as speed 9.
    static constexpr double getCycleTimeMs(int speed)
    {
        return kCycleTimesMs[(speed >= 1 && speed <= 12 ? speed : kFallbackSpeed) - 1];
    }

    static constexpr double getStepIntervalMs(int speed, int colorCount)
    {
        return getCycleTimeMs(speed) / (colorCount > 0 ? colorCount : 1);
    }
};

} // namespace quorvel
