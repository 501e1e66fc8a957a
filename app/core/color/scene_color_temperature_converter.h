#pragma once

#include <optional>

namespace quorvel {

// Keeps a scene's colour temperature inside the range scenes store.
class SceneColorTemperatureConverter {
public:
    static constexpr int kMinKelvin = 1000;
    static constexpr int kMaxKelvin = 6500;
    static constexpr int kDefaultKelvin = 4000;

    // None gives the default; otherwise clamped to 1000..6500.
    static int sanitizeKelvin(std::optional<int> kelvin);
    // 1,000,000 / mired rounded and sanitised; a mired that is not above 0
    // (or not a number) gives the default.
    static int kelvinFromMired(double mired);
};

} // namespace quorvel
