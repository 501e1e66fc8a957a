// Wheel PNG files: the direct writer and the background worker, with
// arbitrary requests, paths and error buffers. Sizes are kept small; every
// file lands in the working folder of the run.
#include "fuzz_record.h"

#include "async_wheel_png.h"
#include "hue_recovered_png.h"

#include <string>

using namespace quorvel::fuzz;

namespace {

// Mostly a plain name, sometimes arbitrary text (slashes, dots, NULs cut it).
std::string pathFrom(RecordInput& in)
{
    const std::uint8_t pick = in.byte();
    if (pick < 0xE0)
        return "fuzz_wheel_" + std::to_string(pick % 4) + ".png";
    std::string text;
    for (std::uint8_t n = in.byte() % 16; n && in.size(); --n)
        text.push_back(char(in.byte()));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    const std::uint8_t which = in.byte();
    const std::string path = pathFrom(in);
    if (which % 3 == 0) {
        auto request = in.take<HueRecoveredPickerRenderRequest>();
        request.size %= 65;
        char error[96];
        const std::int32_t errorLength = std::int32_t(in.byte()) % 97 - 1;
        hue_recovered_generate_palette_png_file(&request, path.c_str(), errorLength < 0 ? nullptr : error,
                                                errorLength);
    } else if (which % 3 == 1) {
        auto request = in.take<GenerateAsyncRequest>();
        request.size %= 65;
        generate_async(path.c_str(), &request);
    } else {
        is_file_ready(path.c_str());
    }
    return 0;
}
