// Both image palette extractors with arbitrary pixels and views: the view's
// width, height, stride and format come from the input and the pixel buffer
// is exactly the rest of the input, so a read past it is caught. The other
// reverse-palette exports get arbitrary colours.
#include "fuzz_record.h"

#include "hue_recovered_palette.h"
#include "hue_reverse_palette.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace quorvel::fuzz;

namespace {

struct View {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::uint32_t pixelFormat;
    std::int32_t paletteSize;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    const std::uint8_t which = in.byte();
    View view = in.take<View>();
    // Keep views near the buffer's size so that most runs get past the checks.
    if (which & 0x80) {
        view.width %= 64;
        view.height %= 64;
        view.stride %= 256;
    }
    view.pixelFormat %= 5;
    const std::vector<std::uint8_t> pixels(in.data(), in.data() + in.size());
    const std::uint8_t* bytes = pixels.empty() ? nullptr : pixels.data();
    // The functions cannot know the buffer's length: a view that claims more
    // than the buffer is the caller's fault, so only views that are refused
    // on their numbers alone or fit the buffer are handed over.
    const bool plausible = view.width > 0 && view.height > 0;
    const double widest = std::max(double(std::max(view.stride, 0)), double(view.width) * 4);
    const double needed = (double(view.height) - 1) * widest + double(view.width) * 4;
    if (plausible && needed > double(pixels.size()) && which % 4 < 2)
        return 0;
    switch (which % 4) {
    case 0: {
        const HueExtractRequest request{bytes, view.width, view.height, view.stride, view.pixelFormat,
                                        view.paletteSize, 0};
        HueRecoveredPackage package{};
        hue_recovered_process_image(&request, &package);
        break;
    }
    case 1: {
        const HuePaletteRequest request{bytes, view.width, view.height, view.stride, view.pixelFormat,
                                        view.paletteSize, {}};
        HuePaletteResult result{};
        hue_extract_palette(&request, &result);
        break;
    }
    case 2: {
        std::vector<HueReverseRgb> colours(pixels.size() / sizeof(HueReverseRgb));
        if (!colours.empty())
            std::memcpy(colours.data(), pixels.data(), colours.size() * sizeof(HueReverseRgb));
        HuePaletteResult result{};
        const int count = std::min(view.width % 32, int(colours.size()));
        hue_extend_palette(colours.empty() ? nullptr : colours.data(), count, view.height % 32, &result);
        break;
    }
    default: {
        RecordInput rest(in.data(), in.size());
        const auto rgb = rest.take<HueReverseRgb>();
        const auto xy = rest.take<HueReversePoint>();
        HueReversePoint outXy{};
        HueReverseRgb outRgb{};
        double brightness = 0;
        hue_rgb_to_xyb_2021(&rgb, &outXy, &brightness);
        hue_rgb_to_xyb_legacy(&rgb, &outXy, &brightness);
        hue_xyb_to_rgb_2021(&xy, rgb.weight, &outRgb);
        break;
    }
    }
    return 0;
}
