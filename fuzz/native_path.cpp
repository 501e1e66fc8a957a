// Picker paths and frames with arbitrary requests; frames on the standard
// wheel and on a registered session, or naming one that is not.
#include "fuzz_record.h"

#include "hue_recovered_path.h"
#include "hue_recovered_special_session.h"

#include <memory>

using namespace quorvel::fuzz;

// Registers, once per process, a version 2 session named "registered" with three anchors. Anchor 0
// is at (-0.5, 0.3) in red, anchor 1 at (0, 0) in green and anchor 2 at (0.5, -0.3) in blue, each
// with a last colour component of 0.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HueRecoveredSpecialSessionDescriptor session{};
    session.version = 2;
    session.token = "registered";
    session.anchorCount = 3;
    const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        session.anchorPoints[i] = {0.5 * (i - 1), 0.3 * (1 - i)};
        session.anchorColors[i] = {colours[i][0], colours[i][1], colours[i][2], 0};
    }
    hue_recovered_special_session_upsert(&session);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    const std::uint8_t which = in.byte();
    if (which % 2 == 0) {
        const auto request = in.take<HueRecoveredPickerPathRequest>();
        auto result = std::make_unique<HueRecoveredPickerPathResult>();
        hue_recovered_build_picker_path(&request, result.get());
    } else {
        // The token pointer copied from the input is not a usable address, so it is overwritten.
        // Bit 1 of the selector chooses the name: 3 gives "registered" and 1 gives "unknown".
        auto request = in.take<HueRecoveredPickerFrameRequest>();
        request.sessionToken = (which & 2) ? "registered" : "unknown";
        // make_unique value-initializes, so the result record starts zeroed.
        auto result = std::make_unique<HueRecoveredPickerFrameResult>();
        hue_recovered_build_picker_frame(&request, result.get());
    }
    return 0;
}
