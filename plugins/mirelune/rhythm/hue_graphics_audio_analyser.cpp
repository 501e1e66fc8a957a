/*
 * Turns captured stereo buffers into left and right gains for screen effects. process gathers
 * samples, with non-finite ones as 0, into 1024-frame blocks and runs tick on each full block.
 * tick builds an analysis signal, tracks its energy and positive flux against adaptive thresholds
 * driven by millisecond timers, and picks the gain scale for the block. process then smooths the
 * latest tick result, rising at once and falling slowly. reset returns the running state to its
 * start.
 */
#include "rhythm/hue_graphics_audio_analyser.h"

#include <algorithm>
#include <cmath>

#include "rhythm/finite_sample.h"

namespace mirelune {

// Rows follow the struct's b0, b1, b2, a1, a2 order; the constructor copies row i into filter i.
const std::array<HueBiQuadCoefficients, 8> kVocalFilterCoefficients{{
    {6.07479051e-05f, 0.00012149581f, 6.07479051e-05f, -1.96941352f, 0.969656467f},
    {6.08885493e-05f, 0.000121777099f, 6.08885493e-05f, -1.97397304f, 0.974216521f},
    {6.11501309e-05f, 0.000122300262f, 6.11501309e-05f, -1.98245347f, 0.982698023f},
    {6.14953169e-05f, 0.000122990634f, 6.14953169e-05f, -1.99364412f, 0.993890107f},
    {0.362694412f, -0.725388825f, 0.362694412f, -0.401529819f, 0.0492478162f},
    {0.390991092f, -0.781982183f, 0.390991092f, -0.432856351f, 0.131107986f},
    {0.456849873f, -0.913699746f, 0.456849873f, -0.505766928f, 0.321632534f},
    {0.585763693f, -1.17152739f, 0.585763693f, -0.64848417f, 0.694570601f},
}};

namespace {

// Timings in ms of capture time: a gap over 1 s restarts the model, transients count only after 10
// s of warm-up, 3 s of near silence restarts the thresholds, and 300 s without a rise relaxes the
// peak.
constexpr uint64_t kGapResetMs = 1000;
constexpr uint64_t kWarmUpMs = 10000;
constexpr uint64_t kSilenceRestartMs = 3000;
constexpr uint64_t kLongDecayMs = 300000;
constexpr float kTransientScale = 5.0f;

}  // namespace

// The output uses the stored z1; both memories are then updated from the new input and output.
float HueBiQuadFilter::process(float x) {
    x = finiteOr0(x);
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

HueGraphicsAudioAnalyser::HueGraphicsAudioAnalyser() {
    for (size_t i = 0; i < m_vocalFilters.size(); ++i) {
        const HueBiQuadCoefficients& c = kVocalFilterCoefficients[i];
        m_vocalFilters[i] = HueBiQuadFilter{c.b0, c.b1, c.b2, c.a1, c.a2, 0.0f, 0.0f};
    }
}

HueGraphicsAudioGain HueGraphicsAudioAnalyser::process(std::span<const float> left, std::span<const float> right,
                                                       uint64_t capturedAtNs) {
    // Returns the last smoothed gains; a mismatched pair would put the two pending blocks out of
    // step.
    if (left.empty() || left.size() != right.size()) return m_smoothedOutput;
    // All blocks completed by one buffer share its time, so only the first of them can see a
    // nonzero elapsed time.
    const uint64_t nowMs = capturedAtNs / 1000000;

    for (size_t i = 0; i < left.size(); ++i) {
        // Sanitised here rather than only at the filters: a NaN in the sums or
        // the squares would otherwise stay in the energy model for good.
        m_leftPending[static_cast<size_t>(m_pendingCount)] = finiteOr0(left[i]);
        m_rightPending[static_cast<size_t>(m_pendingCount)] = finiteOr0(right[i]);
        // A partial block waits across buffers: a 1500-frame buffer ticks once and leaves 476
        // frames pending.
        if (++m_pendingCount == kBlockFrames) {
            tick(nowMs);
            m_pendingCount = 0;
        }
    }

    auto smooth = [](float& smoothed, float target) {
        // From a gain of 5 towards a target of 1 this gives 4.6, then 4.24 on the following
        // buffers.
        smoothed = smoothed < target ? target : 0.9f * smoothed + 0.1f * target;
    };
    smooth(m_smoothedOutput.left, m_analyserOutput.left);
    smooth(m_smoothedOutput.right, m_analyserOutput.right);
    return m_smoothedOutput;
}

void HueGraphicsAudioAnalyser::tick(uint64_t nowMs) {
    // The first tick, with m_lastTickMs still 0, and a clock that went backwards both count as no
    // elapsed time.
    uint64_t elapsed = (m_lastTickMs != 0 && nowMs >= m_lastTickMs) ? nowMs - m_lastTickMs : 0;
    m_lastTickMs = nowMs;

    // Filter memories and m_lastTickMs survive this restart.
    if (elapsed > kGapResetMs) {
        m_previousSquares.fill(0.0f);
        m_ultimateEnergy = 0;
        m_currentEnergy = 0;
        m_transientReadyElapsedMs = 0;
        m_silenceElapsedMs = 0;
        m_longDecayElapsedMs = 0;
        elapsed = 0;
    }

    float sumL = 0, sumR = 0, diff = 0;
    for (size_t i = 0; i < kBlockFrames; ++i) {
        sumL += std::fabs(m_leftPending[i]);
        sumR += std::fabs(m_rightPending[i]);
        diff += m_leftPending[i] - m_rightPending[i];
    }

    // When the signed left-minus-right sum is at most 0.05 in size, the left block is analysed as
    // is and the filters do not run, so their memories stay unchanged.
    if (std::fabs(diff) <= 0.05f) {
        m_analysis = m_leftPending;
    } else {
        // The left channel minus the right channel's mid band (120 Hz .. 9 kHz).
        // Each sample runs through both cascades at once: the same sums as
        // section after section over the block, but the two chains and the
        // sections overlap in the pipeline. Local copies keep the filter
        // memories in registers (the blocks are floats, so they could alias).
        std::array<HueBiQuadFilter, 8> filters = m_vocalFilters;
        for (size_t i = 0; i < kBlockFrames; ++i) {
            float low = m_rightPending[i];
            float high = low;
            for (size_t s = 0; s < 4; ++s) low = filters[s].process(low);
            for (size_t s = 4; s < 8; ++s) high = filters[s].process(high);
            m_firstFilteredRight[i] = low;
            m_secondFilteredRight[i] = high;
        }
        m_vocalFilters = filters;
        for (size_t i = 0; i < kBlockFrames; ++i) {
            m_analysis[i] =
                (m_leftPending[i] - m_rightPending[i]) + m_firstFilteredRight[i] + m_secondFilteredRight[i];
        }
    }

    // flux is positive only when the block's energy rose: squares summing 2 after 1.5 give 0.5.
    float energy = 0, flux = 0;
    for (size_t i = 0; i < kBlockFrames; ++i) {
        const float q = m_analysis[i] * m_analysis[i];
        energy += q;
        flux += q - m_previousSquares[i];
        m_previousSquares[i] = q;
    }

    // Both energies then restart at max(0.5 × current, 0.5).
    if (energy < 0.001f) {
        m_silenceElapsedMs += elapsed;
        if (m_silenceElapsedMs >= kSilenceRestartMs) {
            m_currentEnergy = m_ultimateEnergy = std::max(0.5f * m_currentEnergy, 0.5f);
            m_silenceElapsedMs = 0;
        }
    } else {
        m_silenceElapsedMs = 0;
    }

    // Warm-up time counts only while the peak energy exceeds 0.5; stepping past 10 s re-seeds the
    // peak from the current energy.
    bool ready = false;
    if (m_transientReadyElapsedMs >= kWarmUpMs) {
        ready = true;
    } else if (m_ultimateEnergy > 0.5f) {
        const uint64_t t = m_transientReadyElapsedMs + elapsed;
        if (t <= kWarmUpMs) {
            m_transientReadyElapsedMs = t;
            ready = t == kWarmUpMs;
        } else {
            m_ultimateEnergy = std::max(0.75f * m_currentEnergy, 0.5f);
            m_transientReadyElapsedMs = kWarmUpMs;
            ready = true;
        }
    }

    if (flux < 0.0001f) flux = 0;

    m_longDecayElapsedMs += elapsed;
    const float u = m_ultimateEnergy;
    // The current energy moves 3% of the way towards the peak on each block.
    m_currentEnergy = 0.03f * u + 0.97f * m_currentEnergy;
    if (m_longDecayElapsedMs > kLongDecayMs) {
        m_ultimateEnergy = std::max(0.75f * u, 0.5f);
        m_longDecayElapsedMs = 0;
    }

    float scale = baseScale;
    // After warm-up, a flux above 45% of the current energy is a transient: the louder side gets 5
    // for this block.
    if (ready && flux > 0.45f * m_currentEnergy) {
        m_longDecayElapsedMs = 0;
        scale = kTransientScale;
    }

    // A flux above the current energy becomes the new current energy and sets the peak to max(0.75
    // × flux, 0.5).
    if (flux > m_currentEnergy) {
        m_longDecayElapsedMs = 0;
        m_currentEnergy = flux;
        m_ultimateEnergy = std::max(0.75f * flux, 0.5f);
    }

    const float meanL = sumL / kBlockFrames;
    const float meanR = sumR / kBlockFrames;
    // With means 0.2 left and 0.4 right and scale 1, the gains are 0.5 and 1; two silent channels
    // give 0 and the scale.
    if (meanL <= meanR) {
        m_analyserOutput = {meanR == 0.0f ? 0.0f : meanL * scale / meanR, scale};
    } else {
        m_analyserOutput = {scale, meanR * scale / meanL};
    }
}

// The stored blocks keep old samples, but with pendingCount at 0 they are all overwritten before
// the next tick reads them.
void HueGraphicsAudioAnalyser::reset() {
    m_pendingCount = 0;
    m_previousSquares.fill(0.0f);
    m_analyserOutput = {};
    m_smoothedOutput = {};
    m_ultimateEnergy = 0;
    m_currentEnergy = 0;
    m_lastTickMs = 0;
    m_transientReadyElapsedMs = 0;
    m_silenceElapsedMs = 0;
    m_longDecayElapsedMs = 0;
    for (HueBiQuadFilter& f : m_vocalFilters) f.z1 = f.z2 = 0;
}

}  // namespace mirelune
