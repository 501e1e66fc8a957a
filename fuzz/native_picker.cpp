// The standard picker's C functions with arbitrary request records.
#include "fuzz_record.h"

#include "hue_recovered_picker.h"
#include "hue_recovered_wheel_descriptor.h"

using namespace quorvel::fuzz;

// The first byte modulo 5 picks one of five calls, so 7 leads to case 2. Each request record is
// then filled from the rest of the input, with zeros where the input runs out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    const std::uint8_t which = in.byte();
    // Both outputs start zeroed, are shared by every case, and each case uses only one of them.
    HueRecoveredPoint point{};
    HueRecoveredPickerRgbResult rgb{};
    switch (which % 5) {
    case 0: {
        const auto request = in.take<HueRecoveredPickerDisplayPointRequest>();
        hue_recovered_picker_display_point_to_xy(&request, &point);
        break;
    }
    case 1: {
        const auto request = in.take<HueRecoveredPickerDisplayPointRequest>();
        hue_recovered_picker_display_point_to_rgb(&request, &rgb);
        break;
    }
    case 2: {
        const auto request = in.take<HueRecoveredPickerXyRequest>();
        hue_recovered_picker_xy_to_display_point(&request, &point);
        break;
    }
    case 3: {
        const auto request = in.take<HueRecoveredPickerDisplayRgbRequest>();
        hue_recovered_picker_display_rgb_to_point(&request, &point);
        break;
    }
    // Reads nothing past the selector byte; the descriptor is the only input, and it starts
    // zero-filled.
    default: {
        HueRecoveredStandardWheelDescriptor descriptor{};
        hue_recovered_standard_wheel_get_descriptor(&descriptor);
        break;
    }
    }
    return 0;
}
