/*
 * Turns a captured audio buffer list into float samples: a mono mix and, on request, left and
 * right channels. isAcceptedAudioFormat admits only packed little-endian linear PCM, as either
 * 16-bit signed integers or 32-bit floats. convertAudioBuffer applies that check first, then
 * checks that the buffer list fits the layout. It decodes either one interleaved buffer or one
 * buffer per channel. describeAudioFormat renders every field of a description as text.
 */
#include "capture/audio_buffer_conversion.h"

#include <cstring>

namespace mirelune {

namespace {

using Format = AudioStreamDescription;

// The index counts samples, not bytes. memcpy reads the value without any alignment requirement,
// in host byte order. Integers are scaled by 1/32767, so 32767 gives 1.0 and -16384 gives about
// -0.5.
inline float sampleAt(const uint8_t* data, size_t index, bool isFloat)
{
    if (isFloat) {
        float v;
        std::memcpy(&v, data + index * 4, 4);
        return v;
    }
    int16_t v;
    std::memcpy(&v, data + index * 2, 2);
    return static_cast<float>(v / 32767.0);
}

}  // namespace

bool isAcceptedAudioFormat(const AudioStreamDescription& f)
{
    if (f.mFormatID != Format::kFormatLinearPcm)
        return false;
    // Flags other than these are not checked.
    if ((f.mFormatFlags & Format::kFlagIsPacked) == 0 || (f.mFormatFlags & Format::kFlagIsBigEndian) != 0)
        return false;
    if (f.mChannelsPerFrame == 0)
        return false;
    const bool isFloat = (f.mFormatFlags & Format::kFlagIsFloat) != 0;
    const bool isSigned = (f.mFormatFlags & Format::kFlagIsSignedInteger) != 0;
    // 8-bit and 24-bit samples, unsigned integers and 64-bit floats are all refused.
    return (f.mBitsPerChannel == 16 && isSigned && !isFloat) || (f.mBitsPerChannel == 32 && isFloat && !isSigned);
}

QString describeAudioFormat(const AudioStreamDescription& f)
{
    return QStringLiteral("mSampleRate=%1 mFormatID=%2 mFormatFlags=%3 mBytesPerPacket=%4 mFramesPerPacket=%5 "
                          "mBytesPerFrame=%6 mChannelsPerFrame=%7 mBitsPerChannel=%8 mReserved=%9")
        .arg(f.mSampleRate)
        .arg(f.mFormatID)
        .arg(f.mFormatFlags)
        .arg(f.mBytesPerPacket)
        .arg(f.mFramesPerPacket)
        .arg(f.mBytesPerFrame)
        .arg(f.mChannelsPerFrame)
        .arg(f.mBitsPerChannel)
        .arg(f.mReserved);
}

AudioBufferStatus convertAudioBuffer(const CaptureAudioBuffer& buffer, bool keepStereo, ConvertedAudio& out)
{
    // Outputs are cleared first, so every failure returns empty vectors.
    out.mono.clear();
    out.left.clear();
    out.right.clear();
    if (!buffer.format)
        return AudioBufferStatus::missingFormat;
    const Format& f = *buffer.format;
    if (!isAcceptedAudioFormat(f))
        return AudioBufferStatus::unsupportedLayout;

    const bool isFloat = (f.mFormatFlags & Format::kFlagIsFloat) != 0;
    const bool planar = (f.mFormatFlags & Format::kFlagIsNonInterleaved) != 0;
    const size_t bps = f.mBitsPerChannel / 8;
    const size_t channels = f.mChannelsPerFrame;
    const auto& list = buffer.buffers;

    // Non-interleaved audio needs one buffer per channel; interleaved audio needs exactly one
    // buffer. Every buffer must be non-null and hold whole samples, and planar buffers must all be
    // the same size. An interleaved buffer must hold whole frames: 10 bytes of 16-bit stereo
    // fails, since 10 is not a multiple of 4.
    bool consistent = !list.empty() && list.size() == (planar ? channels : 1);
    for (size_t i = 0; consistent && i < list.size(); ++i) {
        if (list[i].data == nullptr || list[i].byteSize % bps != 0)
            consistent = false;
        else if (planar && list[i].byteSize != list[0].byteSize)
            consistent = false;
    }
    if (consistent && !planar && list[0].byteSize % (channels * bps) != 0)
        consistent = false;
    if (!consistent)
        return AudioBufferStatus::inconsistentBuffers;

    // One buffer means either interleaved data or a single planar channel.
    if (list.size() == 1) {
        const auto* data = static_cast<const uint8_t*>(list[0].data);
        const size_t samples = list[0].byteSize / bps;
        if (samples == 0)
            return AudioBufferStatus::converted;
        // Mono is the mean of all channels; left and right take channels 0 and 1 only. A stereo
        // frame of (0.5, -0.1) gives a mono sample of 0.2.
        if (!planar && channels >= 2) {
            const size_t frames = samples / channels;
            out.mono.resize(frames);
            if (keepStereo) {
                out.left.resize(frames);
                out.right.resize(frames);
            }
            const auto divisor = static_cast<float>(channels);
            for (size_t i = 0; i < frames; ++i) {
                const size_t base = i * channels;
                float sum = 0;
                for (size_t c = 0; c < channels; ++c)
                    sum += sampleAt(data, base + c, isFloat);
                if (keepStereo) {
                    out.left[i] = sampleAt(data, base, isFloat);
                    out.right[i] = sampleAt(data, base + 1, isFloat);
                }
                out.mono[i] = sum / divisor;
            }
        } else {
            // With one channel, mono holds the samples as read, and left and right are copies of
            // it.
            out.mono.resize(samples);
            for (size_t i = 0; i < samples; ++i)
                out.mono[i] = sampleAt(data, i, isFloat);
            if (keepStereo) {
                out.left = out.mono;
                out.right = out.mono;
            }
        }
        return AudioBufferStatus::converted;
    }

    // At this point there are at least two planar buffers of equal size, so the frame count comes
    // from the first. Mono sums every buffer, then divides by their count. Left is buffer 0 and
    // right is buffer 1.
    const size_t frames = list[0].byteSize / bps;
    if (frames == 0)
        return AudioBufferStatus::converted;
    out.mono.assign(frames, 0.0f);
    if (keepStereo) {
        out.left.resize(frames);
        out.right.resize(frames);
    }
    for (size_t b = 0; b < list.size(); ++b) {
        const auto* data = static_cast<const uint8_t*>(list[b].data);
        for (size_t i = 0; i < frames; ++i) {
            const float v = sampleAt(data, i, isFloat);
            out.mono[i] += v;
            if (keepStereo && b == 0)
                out.left[i] = v;
            else if (keepStereo && b == 1)
                out.right[i] = v;
        }
    }
    const auto count = static_cast<float>(list.size());
    for (float& v : out.mono)
        v /= count;
    return AudioBufferStatus::converted;
}

}  // namespace mirelune
