// The scene inverse and discrete-points solvers with arbitrary requests.
#include "fuzz_record.h"

#include "hue_recovered_scene_inverse.h"

using namespace quorvel::fuzz;

// The first byte's parity picks the solver: 4 gives the scene inverse and 5 gives discrete points.
// take zero-fills whatever the input does not cover, so short inputs still produce a whole
// request.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    if (in.byte() % 2 == 0) {
        const auto request = in.take<HueRecoveredStandardSceneInverseRequest>();
        // Results start zeroed, so the solver never meets stack garbage.
        HueRecoveredStandardSceneInverseResult result{};
        hue_recovered_picker_standard_scene_inverse(&request, &result);
    } else {
        const auto request = in.take<HueRecoveredDiscreteColorsRequest>();
        HueRecoveredDiscretePointsResult result{};
        hue_recovered_picker_discrete_colors_to_points(&request, &result);
    }
    return 0;
}
