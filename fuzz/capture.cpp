// What the capture plug-in takes from outside: captured BGRA frames through
// the frame reduction and the scaler, audio buffers of any description
// through the conversion, and the rhythm engine's C functions with arbitrary
// settings, palettes, room fixtures and PCM blocks. Every buffer is exactly
// as long as the caller's contract asks for.
#include "fuzz_record.h"

#include "capture/audio_buffer_conversion.h"
#include "capture/frame_scaler.h"
#include "capture/video_frame_reduction.h"
#include "rhythm/hue_rhythm_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace quorvel::fuzz;

namespace capture_fuzz {


void frame(RecordInput& in)
{
    // The shape byte's bits choose the variant. Bits 0 to 2 pad the stride, bit 3 hands the scaler
    // a stride shorter than the width needs, bit 4 swaps red and blue after a scale that
    // succeeded, and bit 5 scales a second, half-height frame.
    const std::uint8_t shape = in.byte();
    // The +1 keeps sizes above zero, so widths run from 1 to 256 and heights from 1 to 160; for
    // example, a raw width of 300 gives 300 % 256 + 1 = 45.
    const auto width = std::int64_t(in.take<std::uint16_t>() % 256 + 1);
    const auto height = std::int64_t(in.take<std::uint16_t>() % 160 + 1);
    // Each row carries 0 to 7 bytes of padding past its width × 4 bytes; with width 45 and shape 5
    // the stride is 185.
    const std::int64_t stride = width * 4 + (shape & 7);
    const auto outWidth = std::int64_t(in.byte() % 64 + 1);
    const auto outHeight = std::int64_t(in.byte() % 64 + 1);
    // The frame is stride × height bytes, so the last row's padding is included.
    const std::vector<std::uint8_t> bgra = in.repeated(std::size_t(stride * height));

    const mirelune::ContentBox box = mirelune::detectActiveContentView(bgra.data(), width, height, stride);
    (void)mirelune::makeScreenColorField(mirelune::screenCellColours(bgra.data(), width, height, stride, box));

    mirelune::FrameScaler scaler(outWidth, outHeight);
    // A bad shape is refused; the scaler keeps its last picture.
    const std::int64_t scaledStride = (shape & 8) ? width * 4 - 1 - (shape & 7) : stride;
    if (scaler.scale(bgra.data(), width, height, scaledStride) && (shape & 16))
        scaler.swapRedAndBlue();
    // The same scaler is reused with a shorter frame, whether or not the first scale succeeded.
    if (shape & 32)
        scaler.scale(bgra.data(), width, std::max<std::int64_t>(1, height / 2), stride);
}

void audio(RecordInput& in)
{
    const std::uint8_t shape = in.byte();
    mirelune::CaptureAudioBuffer buffer;
    const auto description = in.take<mirelune::AudioStreamDescription>();
    // With bit 0 set, the buffer keeps its default format while the description is still checked
    // and described below.
    if (!(shape & 1))
        buffer.format = description;
    // Each buffer holds exactly the bytes it declares.
    std::vector<std::vector<std::uint8_t>> storage;
    // Bits 1 and 2 give 0 to 3 buffers, each declaring 0 to 4096 bytes.
    const int count = (shape >> 1) % 4;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t declared = in.take<std::uint16_t>() % 4097;
        storage.push_back(in.repeated(declared));
        // An empty buffer is passed as a null pointer with length 0. When storage grows, moving
        // the inner vectors keeps each one's bytes at the same address, so earlier pointers stay
        // valid.
        buffer.buffers.push_back({storage.back().empty() ? nullptr : storage.back().data(), declared});
    }
    (void)mirelune::isAcceptedAudioFormat(description);
    (void)mirelune::describeAudioFormat(description);
    mirelune::ConvertedAudio out;
    (void)mirelune::convertAudioBuffer(buffer, shape & 8, out);
}

void rhythm(RecordInput& in)
{
    // A null engine from creation ends the case with nothing to destroy.
    HueRhythmEngine* engine = hue_rhythm_engine_create(in.take<std::int32_t>());
    if (!engine)
        return;
    hue_rhythm_engine_set_intensity(engine, in.take<std::int32_t>());
    hue_rhythm_engine_set_segment_count(engine, in.take<std::int32_t>());
    hue_rhythm_engine_set_master_brightness(engine, in.take<float>());
    hue_rhythm_engine_set_mic_mode(engine, in.byte() & 1);

    // Up to 8 colours, each with two xy floats and three RGB bytes; with none, both pointers are
    // null and the count is 0.
    const int colours = in.byte() % 9;
    std::vector<float> xy(std::size_t(colours) * 2);
    std::vector<std::uint8_t> rgb(std::size_t(colours) * 3);
    for (float& value : xy)
        value = in.take<float>();
    for (std::uint8_t& value : rgb)
        value = in.byte();
    // One byte picks between the RGB and the xy-only palette setter, both given the same count.
    if (in.byte() & 1)
        hue_rhythm_engine_set_palette_rgb(engine, xy.empty() ? nullptr : xy.data(), rgb.empty() ? nullptr : rgb.data(),
                                          colours);
    else
        hue_rhythm_engine_set_palette(engine, xy.empty() ? nullptr : xy.data(), colours);

    const int fixtureCount = in.byte() % 6;
    std::vector<HueSpatialFixtureC> fixtures;
    for (int i = 0; i < fixtureCount; ++i) {
        auto fixture = in.take<HueSpatialFixtureC>();
        fixture.segmentCount %= 64; // a light has a handful of segments
        fixtures.push_back(fixture);
    }
    hue_rhythm_engine_set_spatial_fixtures(engine, fixtures.empty() ? nullptr : fixtures.data(), fixtureCount);

    // A few blocks of samples, steps and reads of the outputs.
    for (int step = in.byte() % 5; step >= 0 && in.size() > 0; --step) {
        const std::uint8_t kind = in.byte();
        std::vector<float> samples(in.take<std::uint16_t>() % 2049);
        for (float& sample : samples)
            sample = in.size() >= sizeof(float) ? in.take<float>() : 0.0f;
        HueRhythmNativePayload payload{};
        // 0 processes the block as PCM, 1 processes it as a tick followed by an interpolation
        // step, 2 resets the engine, and 3 only reads the outputs.
        switch (kind % 4) {
        case 0:
            hue_rhythm_engine_process_pcm(engine, samples.empty() ? nullptr : samples.data(),
                                          std::int32_t(samples.size()), &payload);
            break;
        case 1:
            hue_rhythm_engine_process_tick(engine, samples.empty() ? nullptr : samples.data(),
                                           std::int32_t(samples.size()));
            hue_rhythm_engine_advance_interpolation(engine, in.take<float>(), &payload);
            break;
        case 2:
            hue_rhythm_engine_reset(engine);
            break;
        default:
            break;
        }
        // Capacity is 0 to 299 and always matches the vector's length; 0 passes a null pointer.
        const int capacity = in.byte() % 300;
        std::vector<HueSpatialSegmentOutputC> outputs(static_cast<std::size_t>(capacity));
        hue_rhythm_engine_get_spatial_outputs(engine, outputs.empty() ? nullptr : outputs.data(), capacity);
    }
    hue_rhythm_engine_destroy(engine);
}

} // namespace capture_fuzz

using namespace capture_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordInput in(data, size);
    // The first byte picks one of the three targets.
    switch (in.byte() % 3) {
    case 0: frame(in); break;
    case 1: audio(in); break;
    default: rhythm(in); break;
    }
    return 0;
}
