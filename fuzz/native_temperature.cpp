// The temperature wheel's C functions with arbitrary numbers.
#include "fuzz_record.h"

#include "hue_recovered_temperature.h"

using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    // The byte's remainder mod 5 picks the conversion: 7 gives 2, the normalized light conversion,
    // and 4 or 9 fall to the point case.
    const std::uint8_t which = in.byte();
    const double value = in.take<double>();
    // The result starts zeroed, so every case passes the same cleared struct.
    HueRecoveredPickerRgbResult rgb{};
    switch (which % 5) {
    case 0:
        hue_recovered_temperature_normalized_to_rgb(value, &rgb);
        break;
    case 1:
        hue_recovered_temperature_kelvin_to_rgb(value, &rgb);
        break;
    case 2:
        hue_recovered_temperature_normalized_to_light_rgb(value, &rgb);
        break;
    case 3:
        hue_recovered_temperature_kelvin_to_light_rgb(value, &rgb);
        break;
    default: {
        // Only this case reads past the double: a point, then one byte whose low bit becomes the
        // int flag.
        const auto point = in.take<HueRecoveredPoint>();
        hue_recovered_temperature_point_to_rgb(&point, int32_t(in.byte() & 1), &rgb);
        break;
    }
    }
    return 0;
}
