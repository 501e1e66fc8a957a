// Special palette sessions: registration and every query of a session's
// wheel, plus its descriptor and PNG, with arbitrary records. Tokens come
// from a small set so that queries meet registered sessions and the
// registry stays small; lookups also see arbitrary token text.
#include "fuzz_record.h"

#include "hue_recovered_png.h"
#include "hue_recovered_special_session.h"
#include "hue_recovered_wheel_descriptor.h"

#include <string>

using namespace quorvel::fuzz;

namespace {

std::string lookupToken(RecordInput& in)
{
    const std::uint8_t pick = in.byte();
    if (pick < 0xF0)
        return std::string(1, char('a' + pick % 4));
    std::string text;
    for (std::uint8_t n = in.byte() % 24; n && in.size(); --n)
        text.push_back(char(in.byte()));
    return text; // may hold NULs: the function reads up to the first
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    const std::uint8_t which = in.byte();
    const std::string token = lookupToken(in);
    HueRecoveredPoint point{};
    HueRecoveredPickerRgbResult rgb{};
    switch (which % 7) {
    case 0: {
        auto request = in.take<HueRecoveredSpecialSessionDescriptor>();
        const std::string registered(1, char('a' + token[0] % 4));
        request.token = token.empty() ? nullptr : registered.c_str();
        hue_recovered_special_session_upsert(&request);
        break;
    }
    case 1: {
        auto request = in.take<HueRecoveredSpecialSessionPointRequest>();
        request.token = token.c_str();
        hue_recovered_special_session_display_point_to_xy(&request, &point);
        break;
    }
    case 2: {
        auto request = in.take<HueRecoveredSpecialSessionPointRequest>();
        request.token = token.c_str();
        hue_recovered_special_session_display_point_to_rgb(&request, &rgb);
        break;
    }
    case 3: {
        auto request = in.take<HueRecoveredSpecialSessionInverseRequest>();
        request.token = token.c_str();
        hue_recovered_special_session_xy_to_display_point(&request, &point);
        break;
    }
    case 4: {
        const auto request = in.take<HueRecoveredPickerDisplayRgbRequest>();
        hue_recovered_special_session_display_rgb_to_point(token.c_str(), &request, &point);
        break;
    }
    case 5: {
        HueRecoveredSpecialSessionRuntimeDescriptor descriptor{};
        hue_recovered_special_session_get_descriptor(token.c_str(), &descriptor);
        break;
    }
    default: {
        // Small sizes only: the image is written to a file per input.
        const auto size32 = in.take<std::int32_t>();
        const std::int32_t side = size32 % 40;
        char error[64];
        hue_recovered_generate_special_session_palette_png_file(side, in.byte() & 1, token.c_str(),
                                                                "fuzz_session.png", error, in.byte() % 65);
        break;
    }
    }
    return 0;
}
