/*
 * Converts colour temperatures between kelvin and a 0..1 position on the mired scale, and asks the
 * native colour engine for the display colour of a kelvin value or a point. The engine functions
 * are found once per process through TemperatureFunctions. Each conversion throws when its
 * function is missing or the engine returns a nonzero status; otherwise it turns the engine's 0..1
 * channels into an 8-bit QColor.
 */
#include "features/color_picker/domain/hue_temperature_mapper.h"

#include "features/color_picker/domain/native_color_library.h"
#include "features/color_picker/domain/native_picker_records.h"
#include "features/color_picker/domain/native_record.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

double mired(double kelvin)
{
    // Mired is a million over kelvin, so 2000 K is 500 and 6500 K about 153.85.
    return 1000000.0 / kelvin;
}

// The engine's temperature functions, looked up in order on first use until
// one is missing. The outcome is kept: a function that was not found fails
// every later call the same way, without another search.
struct TemperatureFunctions {
    native::TemperatureKelvinToRgbFn kelvinToRgb = nullptr;
    native::TemperaturePointToRgbFn pointToRgb = nullptr;
    std::string error;

    static const TemperatureFunctions& get()
    {
        // A function-local static: the lambda runs once, on the first call, and later calls return
        // its result.
        static const TemperatureFunctions functions = [] {
            TemperatureFunctions f;
            try {
                void* library = HueNativeLibrary::open();
                auto find = [&](const char* name) {
                    void* symbol = lookupNativeSymbol(library, name);
                    if (!symbol)
                        throw std::runtime_error(std::string("Failed to look up symbol '") + name + "'");
                    return symbol;
                };
                f.kelvinToRgb =
                    reinterpret_cast<native::TemperatureKelvinToRgbFn>(find("hue_recovered_temperature_kelvin_to_rgb"));
                // Looked up only to confirm the engine's temperature set is complete.
                find("hue_recovered_temperature_normalized_to_rgb");
                f.pointToRgb =
                    reinterpret_cast<native::TemperaturePointToRgbFn>(find("hue_recovered_temperature_point_to_rgb"));
            } catch (const std::exception& e) {
                // The lookup stops at the first missing name; functions found before it stay set.
                f.error = e.what();
            }
            return f;
        }();
        return functions;
    }

    template <typename Fn>
    Fn require(Fn function) const
    {
        // A missing function throws the lookup error recorded on first use.
        if (!function)
            throw std::runtime_error(error);
        return function;
    }
};

int channel8(double c)
{
    const double scaled = std::round(c * 255.0);
    // NaN becomes 0 and values outside 0..1 are held to 0 or 255; for example 0.5 gives
    // round(127.5) = 128.
    return std::isnan(scaled) ? 0 : int(std::clamp(scaled, 0.0, 255.0));
}

QColor fromEngineRgb(const native::HueRecoveredPickerRgbResult& rgb)
{
    return QColor(channel8(rgb.r) & 255, channel8(rgb.g) & 255, channel8(rgb.b) & 255);
}

} // namespace

double HueTemperatureMapper::temperatureToNormalized(int kelvin, int maxKelvin, int minKelvin)
{
    // Example with 2000..6500 K: 4000 K is 250 mired, giving (250 − 500) / (153.85 − 500) ≈ 0.72;
    // 0 is the minimum kelvin and 1 the maximum.
    const int k = std::min(std::max(kelvin, minKelvin), maxKelvin);
    const double lo = mired(minKelvin);
    const double hi = mired(maxKelvin);
    return std::clamp((mired(k) - lo) / (hi - lo), 0.0, 1.0);
}

int HueTemperatureMapper::normalizedToTemperature(int maxKelvin, int minKelvin, double position)
{
    const double t = std::clamp(position, 0.0, 1.0);
    const double lo = mired(minKelvin);
    const double hi = mired(maxKelvin);
    // The inverse: position 0.5 is 500 − 346.15 · 0.5 ≈ 326.9 mired, which rounds to 3059 K.
    const double kelvin = std::round(1000000.0 / (lo + (hi - lo) * t));
    return int(std::min(std::max(kelvin, double(minKelvin)), double(maxKelvin)));
}

QColor HueTemperatureMapper::temperatureToDisplayColor(int kelvin)
{
    const TemperatureFunctions& functions = TemperatureFunctions::get();
    const auto kelvinToRgb = functions.require(functions.kelvinToRgb);
    NativeRecord<native::HueRecoveredPickerRgbResult> result;
    // Any nonzero status is a failure and is raised with its code.
    if (const std::int32_t status = kelvinToRgb(double(kelvin), result.get()))
        throw std::runtime_error("hue_recovered_temperature_kelvin_to_rgb failed with code " + std::to_string(status));
    return fromEngineRgb(*result.get());
}

QColor HueTemperatureMapper::pointToDisplayColor(QPointF point)
{
    const TemperatureFunctions& functions = TemperatureFunctions::get();
    const auto pointToRgb = functions.require(functions.pointToRgb);
    NativeRecord<native::HueRecoveredPoint> request;
    NativeRecord<native::HueRecoveredPickerRgbResult> result;
    request->x = point.x();
    request->y = point.y();
    if (const std::int32_t status = pointToRgb(request.get(), 0, result.get()))
        throw std::runtime_error("hue_recovered_temperature_point_to_rgb failed with code " + std::to_string(status));
    return fromEngineRgb(*result.get());
}

} // namespace quorvel
