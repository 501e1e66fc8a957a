#pragma once

#include "core/color/hue_temperature_values.h"
#include "core/color/native_color_library.h"

#include <mutex>
#include <string>

namespace quorvel::hue_image_to_colors {

// The engine's temperature-wheel colours. The engine's temperature functions
// are searched once, in order, until one is missing; a function that was not
// found fails every later call with the same error, without another search.
class HueTemperatureMapper {
public:
    // Without a lookup the running process is searched (HueNativeLibrary).
    explicit HueTemperatureMapper(NativeSymbolLookup lookup = {});

    // Throw std::runtime_error for a missing function or a non-zero code.
    HueRgbColor kelvinToRgb(double kelvin);
    HueRgbColor pointToRgb(HuePoint point);

private:
    void resolve();
    void* require(void* function);

    std::mutex m_mutex;
    NativeSymbolLookup m_lookup;
    bool m_searched = false;
    void* m_kelvinToRgb = nullptr;
    void* m_pointToRgb = nullptr;
    std::string m_missing;
};

// The one mapper over the running process, made on first use and kept for
// the life of the process.
HueTemperatureMapper& processTemperatureMapper();

} // namespace quorvel::hue_image_to_colors
