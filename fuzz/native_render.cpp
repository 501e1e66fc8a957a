// Wheel renders into caller buffers of arbitrary declared length. The buffer
// is exactly as long as declared, so a write past it is caught; sizes are
// kept small enough for many runs a second.
#include "fuzz_record.h"

#include "hue_recovered_render.h"

#include <vector>

using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    const std::uint8_t which = in.byte();
    const std::int32_t declared = in.take<std::int32_t>();
    const std::int32_t length = declared % (96 * 96 * 4 + 1);
    std::vector<std::uint8_t> buffer(std::size_t(length > 0 ? length : 0));
    std::uint8_t* rgba = (which & 2) && buffer.empty() ? nullptr : buffer.data();
    if (which % 2 == 0) {
        auto request = in.take<HueRecoveredPickerRenderRequest>();
        if (request.size > 96 || request.size < -96)
            request.size %= 97;
        hue_recovered_render_picker_rgba(&request, rgba, length);
    } else {
        auto request = in.take<HueRecoveredTemperatureRenderRequest>();
        if (request.size > 96 || request.size < -96)
            request.size %= 97;
        hue_recovered_render_temperature_rgba(&request, rgba, length);
    }
    return 0;
}
