// Screen sync's C functions with arbitrary captured frames, lights, zone
// colours, audio levels and sample counts. Every buffer is exactly as long
// as the call's contract asks for, so a read or write past it is caught;
// frames are kept small enough for many runs a second. The smoothing state
// of each mode lives on between inputs, as it does between frames.
#include "fuzz_record.h"

#include "hue_recovered_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace quorvel::fuzz;


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    const std::uint8_t which = in.byte();
    const std::uint8_t shape = in.byte();

    // Lights (0..8; 0 and a null list are refused), names with or without NUL.
    const int lightCount = in.byte() % 9;
    std::vector<HueRecoveredSpatialLightInput> lights;
    for (int i = 0; i < lightCount; ++i)
        lights.push_back(in.take<HueRecoveredSpatialLightInput>());
    std::vector<HueRecoveredSpatialLightOutput> outputs(static_cast<std::size_t>(lightCount));
    const HueRecoveredSpatialLightInput* lightList = (shape & 0x80) ? nullptr : lights.data();
    HueRecoveredSpatialLightOutput* outputList = outputs.empty() ? nullptr : outputs.data();

    switch (which % 4) {
    case 0: { // one frame: analysis or the whole render, video or game, with or without audio
        const auto width = std::uint32_t(in.take<std::uint16_t>() % 192 + 1);
        const auto height = std::uint32_t(in.take<std::uint16_t>() % 128 + 1);
        std::int32_t stride = std::int32_t(width * 4 + (shape & 7));
        if (shape & 8) // a stride the functions must refuse
            stride = std::int32_t(in.take<std::int32_t>() % std::int32_t(width * 4));
        const auto audio = in.take<HueRecoveredGraphicsAudioInput>();
        const std::vector<std::uint8_t> bgra = in.repeated(stride > 0 ? std::size_t(stride) * height : 0);
        HueRecoveredVideoFrame frame{};
        frame.bgra = bgra.empty() ? nullptr : bgra.data();
        frame.width = width;
        frame.height = height;
        frame.stride = stride;
        const bool game = shape & 0x10;
        const HueRecoveredGraphicsAudioInput* audioRecord = (shape & 0x20) ? &audio : nullptr;
        if (shape & 0x40) {
            std::vector<HueRecoveredVideoArea> areas(std::size_t(12 + (shape & 7)));
            const auto count = std::int32_t(areas.size());
            if (game)
                hue_recovered_analyse_game_bgra(&frame, areas.data(), count);
            else
                hue_recovered_analyse_video_bgra(&frame, areas.data(), count);
        } else if (game) {
            if (audioRecord)
                hue_recovered_render_game_bgra_with_audio(&frame, lightList, lightCount, audioRecord, outputList);
            else
                hue_recovered_render_game_bgra(&frame, lightList, lightCount, outputList);
        } else {
            if (audioRecord)
                hue_recovered_render_video_bgra_with_audio(&frame, lightList, lightCount, audioRecord, outputList);
            else
                hue_recovered_render_video_bgra(&frame, lightList, lightCount, outputList);
        }
        break;
    }
    case 1: { // zone samples: 14 counts (one may be negative) and exactly their pixels
        std::int32_t counts[HUE_RECOVERED_SCREEN_ZONE_COUNT];
        std::size_t total = 0;
        for (std::int32_t& count : counts) {
            count = std::int32_t(in.byte() % 48);
            total += std::size_t(count);
        }
        if (shape & 8)
            counts[shape % HUE_RECOVERED_SCREEN_ZONE_COUNT] = -1 - (shape & 7);
        const std::vector<std::uint8_t> samples = in.repeated(total * 4);
        std::vector<HueRecoveredVideoArea> areas(std::size_t(12 + (shape & 7)));
        hue_recovered_analyse_video_samples_bgra(samples.empty() ? nullptr : samples.data(), counts,
                                                 (shape & 0x10) ? 13 : HUE_RECOVERED_SCREEN_ZONE_COUNT, areas.data(),
                                                 std::int32_t(areas.size()));
        break;
    }
    default: { // the spatial mix of given zone colours
        const double brightness = in.take<double>();
        const int zoneCount = int(shape % 20) - 2;
        std::vector<HueRecoveredSpatialZoneColor> zones;
        for (int i = 0; i < zoneCount; ++i)
            zones.push_back(in.take<HueRecoveredSpatialZoneColor>());
        hue_recovered_spatial_render(brightness, lightList, lightCount, zones.empty() ? nullptr : zones.data(),
                                     zoneCount, outputList);
        break;
    }
    }
    return 0;
}
