#pragma once

// Validation and conversion of one captured audio buffer: 16-bit signed or
// 32-bit float linear PCM, little-endian and packed, interleaved (one buffer)
// or planar (one buffer per channel), to a mono mix and, on request, the
// first two channels.

#include "capture/capture_backend.h"

#include <QString>

#include <vector>

namespace mirelune {

enum class AudioBufferStatus { converted, missingFormat, unsupportedLayout, inconsistentBuffers };

// Scratch lists, reused from buffer to buffer.
struct ConvertedAudio {
    std::vector<float> mono;
    std::vector<float> left;
    std::vector<float> right;
};

bool isAcceptedAudioFormat(const AudioStreamDescription& format);
QString describeAudioFormat(const AudioStreamDescription& format);

// Clears `out` first; on a refusal it stays empty.
AudioBufferStatus convertAudioBuffer(const CaptureAudioBuffer& buffer, bool keepStereo, ConvertedAudio& out);

}  // namespace mirelune
