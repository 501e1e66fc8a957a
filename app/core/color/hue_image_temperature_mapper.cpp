/*
 * Converts a kelvin value, or a point on the temperature wheel, to 8-bit RGB by calling engine
 * functions found by name. resolve runs the search once per mapper under a mutex and stops at the
 * first name that cannot be found, recording it. require then raises with that recorded name
 * whenever a call needs a pointer that was not found. A non-zero engine status raises
 * runtime_error naming the function and the code.
 */
#include "core/color/hue_image_temperature_mapper.h"

#include "core/color/native_engine_color.h"
#include "core/color/native_picker_records.h"
#include "core/color/native_record.h"
#include "core/color/native_symbol.h"

#include <stdexcept>

namespace quorvel::hue_image_to_colors {
namespace {

constexpr const char* kKelvinToRgb = "hue_recovered_temperature_kelvin_to_rgb";
constexpr const char* kNormalizedToRgb = "hue_recovered_temperature_normalized_to_rgb";
constexpr const char* kPointToRgb = "hue_recovered_temperature_point_to_rgb";

HueRgbColor fromEngineRgb(const native::HueRecoveredPickerRgbResult& rgb)
{
    return {NativeEngineColor::channel8(rgb.r), NativeEngineColor::channel8(rgb.g), NativeEngineColor::channel8(rgb.b)};
}

} // namespace

HueTemperatureMapper::HueTemperatureMapper(NativeSymbolLookup lookup) : m_lookup(std::move(lookup)) {}

void HueTemperatureMapper::resolve()
{
    std::lock_guard lock(m_mutex);
    if (m_searched)
        return;
    // The default lookup is chosen on first use, not at construction.
    if (!m_lookup)
        m_lookup = processSymbolLookup();
    // This is marked before any lookup, so a failed search is not repeated on later calls.
    m_searched = true;
    m_kelvinToRgb = m_lookup(kKelvinToRgb);
    if (!m_kelvinToRgb) {
        m_missing = kKelvinToRgb;
        return;
    }
    // Looked up only to confirm the engine's temperature set is complete.
    if (!m_lookup(kNormalizedToRgb)) {
        m_missing = kNormalizedToRgb;
        return;
    }
    // This is reached only when both earlier names were found, so a missing one leaves this
    // pointer null too.
    m_pointToRgb = m_lookup(kPointToRgb);
    if (!m_pointToRgb)
        m_missing = kPointToRgb;
}

void* HueTemperatureMapper::require(void* function)
{
    // m_missing names the first function the search failed on, which need not be the function this
    // call wants. When the normalized function is absent, pointToRgb reports that name.
    return requireSymbol(function, m_missing.c_str());
}

HueRgbColor HueTemperatureMapper::kelvinToRgb(double kelvin)
{
    resolve();
    // The lock is released once resolve returns; the pointers never change after the single
    // search, so the call runs outside it.
    const auto function = reinterpret_cast<native::TemperatureKelvinToRgbFn>(require(m_kelvinToRgb));
    NativeRecord<native::HueRecoveredPickerRgbResult> result;
    if (const std::int32_t status = function(kelvin, result.get()))
        throw std::runtime_error(std::string(kKelvinToRgb) + " failed with code " + std::to_string(status));
    return fromEngineRgb(*result.get());
}

HueRgbColor HueTemperatureMapper::pointToRgb(HuePoint point)
{
    resolve();
    const auto function = reinterpret_cast<native::TemperaturePointToRgbFn>(require(m_pointToRgb));
    NativeRecord<native::HueRecoveredPoint> request;
    NativeRecord<native::HueRecoveredPickerRgbResult> result;
    request->x = point.x;
    request->y = point.y;
    if (const std::int32_t status = function(request.get(), 0, result.get()))
        throw std::runtime_error(std::string(kPointToRgb) + " failed with code " + std::to_string(status));
    return fromEngineRgb(*result.get());
}

HueTemperatureMapper& processTemperatureMapper()
{
    // A function-local static is built once, on first use, and safely even with concurrent first
    // calls.
    static HueTemperatureMapper mapper;
    return mapper;
}

} // namespace quorvel::hue_image_to_colors
