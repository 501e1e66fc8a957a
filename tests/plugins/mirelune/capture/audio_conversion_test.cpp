/*
 * Tests convertAudioBuffer. It turns a CaptureAudioBuffer (an optional AudioStreamDescription and
 * a list of channel byte buffers) into float left, right and mono lists in a ConvertedAudio, and
 * returns a status. Bytes copies typed samples into a byte vector and hands out AudioChannelBuffer
 * views that point into it, so each Bytes must outlive the buffers made from it. The first test
 * checks that interleaved float, planar float and 16-bit input give matching lists. The second
 * checks that every refused layout or inconsistent buffer list returns its own status and leaves
 * all three lists empty.
 */
#include "capture/audio_buffer_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace mirelune;

namespace {

struct Bytes {
    std::vector<uint8_t> data;
    template <typename T>
    explicit Bytes(const std::vector<T>& values) : data(values.size() * sizeof(T))
    {
        std::memcpy(data.data(), values.data(), data.size());
    }
    // The view points at data without owning it; the size is in bytes, narrowed to 32 bits.
    AudioChannelBuffer buffer() const { return {data.data(), static_cast<uint32_t>(data.size())}; }
};

}  // namespace

TEST(AudioBufferConversion, InterleavedPlanarAndSixteenBitGiveTheSameLists)
{
    const std::vector<float> left{0.5f, -1.0f, 0.25f};
    const std::vector<float> right{0.1f, 1.0f, -0.75f};
    std::vector<float> interleaved;
    std::vector<int16_t> interleaved16;
    for (size_t i = 0; i < left.size(); ++i) {
        interleaved.insert(interleaved.end(), {left[i], right[i]});
    }
    // l and r serve as the two planar channel buffers and, on their own, as single-channel input.
    const Bytes both(interleaved), l(left), r(right);

    ConvertedAudio viaInterleaved, viaPlanar;
    CaptureAudioBuffer a{AudioStreamDescription::float32(48000, 2), {both.buffer()}};
    // Passing false gives the planar layout, with one buffer per channel.
    CaptureAudioBuffer b{AudioStreamDescription::float32(48000, 2, false), {l.buffer(), r.buffer()}};
    // true asks for left and right lists as well as mono.
    ASSERT_EQ(convertAudioBuffer(a, true, viaInterleaved), AudioBufferStatus::converted);
    ASSERT_EQ(convertAudioBuffer(b, true, viaPlanar), AudioBufferStatus::converted);
    for (const ConvertedAudio* out : {&viaInterleaved, &viaPlanar}) {
        EXPECT_EQ(out->left, left);
        EXPECT_EQ(out->right, right);
        ASSERT_EQ(out->mono.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(out->mono[i], (left[i] + right[i]) / 2);
    }

    // 16-bit: s / 32767, so full scale is 1.0 and -32768 a little below -1.
    const Bytes sixteen(std::vector<int16_t>{32767, -32768, 0, 16384});
    ConvertedAudio out16;
    CaptureAudioBuffer c{AudioStreamDescription::signed16(48000, 2), {sixteen.buffer()}};
    ASSERT_EQ(convertAudioBuffer(c, true, out16), AudioBufferStatus::converted);
    EXPECT_FLOAT_EQ(out16.left[0], 1.0f);
    // −32768 / 32767 ≈ −1.00003, slightly beyond full scale.
    EXPECT_FLOAT_EQ(out16.right[0], static_cast<float>(-32768 / 32767.0));
    // Frame 1 is left 0 and right 16384, so mono is (0 + 16384 / 32767) / 2.
    EXPECT_FLOAT_EQ(out16.mono[1], static_cast<float>(16384 / 32767.0) / 2);

    // Without the screen only mono is made; one channel copies left to right.
    ConvertedAudio monoOnly;
    ASSERT_EQ(convertAudioBuffer(a, false, monoOnly), AudioBufferStatus::converted);
    EXPECT_EQ(monoOnly.mono.size(), 3u);
    EXPECT_TRUE(monoOnly.left.empty() && monoOnly.right.empty());
    ConvertedAudio single;
    CaptureAudioBuffer d{AudioStreamDescription::float32(48000, 1), {l.buffer()}};
    ASSERT_EQ(convertAudioBuffer(d, true, single), AudioBufferStatus::converted);
    EXPECT_EQ(single.mono, left);
    EXPECT_EQ(single.right, single.left);
}

TEST(AudioBufferConversion, RefusedLayoutsAndInconsistentListsLeaveNothing)
{
    // Four floats are two whole stereo frames, three floats cut the second frame in half, and six
    // bytes are not a whole number of 4-byte samples.
    const Bytes four(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f});
    const Bytes three(std::vector<float>{0.1f, 0.2f, 0.3f});
    const Bytes odd(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
    // Returns a changed copy of a description, leaving the original unchanged.
    auto with = [](AudioStreamDescription d, auto change) {
        change(d);
        return d;
    };
    const auto f32 = AudioStreamDescription::float32(48000, 2);
    struct Case {
        const char* what;
        CaptureAudioBuffer buffer;
        AudioBufferStatus expected;
    };
    const Case cases[] = {
        {"no description", {std::nullopt, {four.buffer()}}, AudioBufferStatus::missingFormat},
        {"24-bit integer", {with(AudioStreamDescription::signed16(48000, 2), [](auto& d) { d.mBitsPerChannel = 24; }), {four.buffer()}},
         AudioBufferStatus::unsupportedLayout},
        {"32-bit integer", {with(f32, [](auto& d) { d.mFormatFlags = 4 | 8; }), {four.buffer()}}, AudioBufferStatus::unsupportedLayout},
        {"big-endian", {with(f32, [](auto& d) { d.mFormatFlags |= 2; }), {four.buffer()}}, AudioBufferStatus::unsupportedLayout},
        {"not packed", {with(f32, [](auto& d) { d.mFormatFlags &= ~8u; }), {four.buffer()}}, AudioBufferStatus::unsupportedLayout},
        {"not linear PCM", {with(f32, [](auto& d) { d.mFormatID = 0x61616320; }), {four.buffer()}}, AudioBufferStatus::unsupportedLayout},
        {"no channels", {with(f32, [](auto& d) { d.mChannelsPerFrame = 0; }), {four.buffer()}}, AudioBufferStatus::unsupportedLayout},
        {"empty list", {f32, {}}, AudioBufferStatus::inconsistentBuffers},
        {"two buffers interleaved", {f32, {four.buffer(), four.buffer()}}, AudioBufferStatus::inconsistentBuffers},
        {"frames cut in half", {f32, {three.buffer()}}, AudioBufferStatus::inconsistentBuffers},
        {"bytes not whole samples", {f32, {odd.buffer()}}, AudioBufferStatus::inconsistentBuffers},
        {"null data", {f32, {AudioChannelBuffer{nullptr, 16}}}, AudioBufferStatus::inconsistentBuffers},
        {"planar sizes differ", {AudioStreamDescription::float32(48000, 2, false), {four.buffer(), three.buffer()}},
         AudioBufferStatus::inconsistentBuffers},
        {"planar count differs", {AudioStreamDescription::float32(48000, 2, false), {four.buffer()}},
         AudioBufferStatus::inconsistentBuffers},
    };
    for (const Case& c : cases) {
        ConvertedAudio out;
        // Output is preset with a value so the checks show that a refusal clears the lists rather
        // than just leaving them alone.
        out.mono = {9.0f};
        EXPECT_EQ(convertAudioBuffer(c.buffer, true, out), c.expected) << c.what;
        EXPECT_TRUE(out.mono.empty() && out.left.empty() && out.right.empty()) << c.what;
    }
    // The format description names each field with its value.
    EXPECT_TRUE(describeAudioFormat(f32).contains(QStringLiteral("mBitsPerChannel=32")));
}
