#pragma once

// Left and right gains for the screen effects from captured stereo audio: the
// louder side gets the full gain, the other a proportional share, and a
// sudden rise of energy in the vocal-reduced signal lifts the gain to 5 for
// that block. Works in blocks of 1024 frames; all buffers are allocated once.
// Not thread-safe: the plug-in holds its analyser lock around every call.

#include <array>
#include <cstdint>
#include <span>

namespace mirelune {

struct HueGraphicsAudioGain {
    float left = 0;
    float right = 0;
};

// One biquad section in transposed direct form II.
struct HueBiQuadFilter {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;

    // A non-finite input is taken as 0.
    float process(float x);
};

// Sections 1-4: an 8th-order Butterworth low-pass at 120 Hz; sections 5-8:
// an 8th-order Butterworth high-pass at 9 kHz (both for 48 kHz audio).
struct HueBiQuadCoefficients {
    float b0, b1, b2, a1, a2;
};
extern const std::array<HueBiQuadCoefficients, 8> kVocalFilterCoefficients;

class HueGraphicsAudioAnalyser {
public:
    static constexpr int kBlockFrames = 1024;
    using Block = std::array<float, kBlockFrames>;

    HueGraphicsAudioAnalyser();

    // Collects the frames of one buffer (capture time in ns), analyses every
    // completed block and returns the smoothed gains. Empty or mismatched
    // buffers change nothing. Non-finite samples enter as 0.
    HueGraphicsAudioGain process(std::span<const float> left, std::span<const float> right, uint64_t capturedAtNs);
    // Restarts everything but baseScale and the coefficients.
    void reset();

    // Gain of the louder side outside transients (the plug-in sets 0..5).
    float baseScale = 1.0f;

    // Running state, readable for tests and diagnostics.
    int pendingCount() const { return m_pendingCount; }
    HueGraphicsAudioGain analyserOutput() const { return m_analyserOutput; }
    HueGraphicsAudioGain smoothedOutput() const { return m_smoothedOutput; }
    float ultimateEnergy() const { return m_ultimateEnergy; }
    float currentEnergy() const { return m_currentEnergy; }
    uint64_t lastTickMs() const { return m_lastTickMs; }
    uint64_t transientReadyElapsedMs() const { return m_transientReadyElapsedMs; }
    uint64_t silenceElapsedMs() const { return m_silenceElapsedMs; }
    uint64_t longDecayElapsedMs() const { return m_longDecayElapsedMs; }
    const Block& analysis() const { return m_analysis; }
    const std::array<HueBiQuadFilter, 8>& vocalFilters() const { return m_vocalFilters; }

private:
    void tick(uint64_t nowMs);

    Block m_leftPending{};
    Block m_rightPending{};
    int m_pendingCount = 0;
    Block m_analysis{};
    Block m_firstFilteredRight{};
    Block m_secondFilteredRight{};
    Block m_previousSquares{};
    HueGraphicsAudioGain m_analyserOutput;
    HueGraphicsAudioGain m_smoothedOutput;
    float m_ultimateEnergy = 0;
    float m_currentEnergy = 0;
    uint64_t m_lastTickMs = 0;
    uint64_t m_transientReadyElapsedMs = 0;
    uint64_t m_silenceElapsedMs = 0;
    uint64_t m_longDecayElapsedMs = 0;
    std::array<HueBiQuadFilter, 8> m_vocalFilters;
};

}  // namespace mirelune
