/*
 * Analyses blocks of audio into five band levels and uses them to drive three coloured light
 * segments and the segments of any spatial fixtures. processTick filters each block into bass,
 * three resonator bands and treble, and normalises the block by a decaying peak hold. It also
 * tracks beats and schedules shuffles of the non-bass band order, recording only levels and flags.
 * advanceInterpolation then moves every glide forward by a time step, renders Lab colours to CIE
 * xy and brightness, and caches the payload so that invalid steps repeat it. The split note that
 * places every filter corner drifts with the median loudness. In mic mode each block first passes
 * a DC blocker, a band-pass boost, a noise gate and automatic gain.
 */
#include "rhythm/native_rhythm_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "rhythm/finite_sample.h"

namespace mirelune {

// Rows are chosen by intensity 0..3 through presetForIntensity. Each tick copies its row into
// activePreset, so advanceInterpolation smooths with the row that analysed the block.
const std::array<DesktopMusicPreset, 4> DESKTOP_MUSIC_PRESETS{{
    {0.75f, 0.0f, 0.005f, 0.005f, 0.01f, 0.01f, 1.5f, 6700},
    {0.2f, 0.6f, 0.15f, 0.02f, 0.02f, 0.015f, 1.2f, 3500},
    {0.1f, 1.0f, 0.8f, 0.065f, 0.075f, 0.02f, 1.0f, 1900},
    {0.0f, 1.5f, 1.0f, 0.125f, 0.2f, 0.04f, 1.0f, 1400},
}};

namespace {

constexpr double kPi = 3.14159265358979323846;

// The bilinear designs below turn unstable once a corner passes the Nyquist
// frequency (the pre-warp tangent changes sign), and their output then grows
// without bound; the highest corners sit near 9.4 kHz, so only rates below
// about 21 kHz are ever capped.
inline double cappedCorner(double f, double fs) { return std::min(f, 0.45 * fs); }

inline int32_t bandNote(double splitNote, double fraction) {
    return static_cast<int32_t>(std::lround(splitNote + fraction * (130.0 - splitNote)));
}

// The group ranges of the 30-entry palette cycle, drawn in the order 0..29,
// 10..19, 20..29, 0..9.
constexpr std::array<int, 4> kGroupIndex{0, 2, 3, 1};
constexpr std::array<int, 4> kBandStart{0, 0, 10, 20};
constexpr std::array<int, 4> kBandEnd{29, 9, 19, 29};

// The standard CIE L*a*b* companding function with its linear toe; labFInverse undoes it.
inline float labF(float t) {
    return t > 0.008856452f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f;
}

inline float labFInverse(float t) {
    return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 0.12841856f;
}

// Standard sRGB decoding from 0..1 code values to linear light.
inline float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

// MIDI note to Hz with note 69 at 440 Hz; note 50 gives about 146.8 Hz.
double noteFrequency(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }

// Larger brightness changes get smaller codes: a jump of 0.4 gives 0, a change of 0.1 gives 128,
// and anything under 0.02 gives 224.
int32_t transitionCodeFor(float change) {
    if (change >= 0.35f) return 0;
    if (change >= 0.25f) return 32;
    if (change >= 0.18f) return 64;
    if (change >= 0.12f) return 96;
    if (change >= 0.08f) return 128;
    if (change >= 0.05f) return 160;
    if (change >= 0.02f) return 192;
    return 224;
}

// A rate below 1 falls back to 48000, keeping the fs divisions in the filter designs away from
// zero.
NativeRhythmEngineImpl::NativeRhythmEngineImpl(int32_t rate)
    : sampleRate(rate < 1 ? 48000 : rate), activePreset(DESKTOP_MUSIC_PRESETS[kDefaultPresetRow]) {
    // Each generator gets its own seed from the device; seedRandom replaces both for reproducible
    // runs.
    std::random_device source;
    shuffleRandom.seed(source());
    colourRandom.seed(source());
    // At 48000 Hz, 48000 * 2.5 / 512 gives 234 history entries, and medianWindow is 48000 / 512 =
    // 93.
    const auto length =
        std::max<size_t>(1, static_cast<size_t>(static_cast<double>(sampleRate) * 2.5 / 512.0));
    peakHistory.assign(length, 0.0f);
    floorHistory.assign(length, 0.0f);
    // Reserved once, so the scratch in updateSplitNoteTarget does not reallocate during ticks.
    m_medianScratch.reserve(length);
    medianWindow = std::max(1, sampleRate / 512);
    updateFilters();
    updateMicFilters();
}

void NativeRhythmEngineImpl::seedRandom(uint32_t shuffleSeed, uint32_t colourSeed) {
    shuffleRandom.seed(shuffleSeed);
    colourRandom.seed(colourSeed);
}

void NativeRhythmEngineImpl::setMasterBrightness(float value) {
    // Here NaN maps to 0; the bridge's own setter stores 1 for NaN before calling.
    masterBrightness = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

void NativeRhythmEngineImpl::setMicMode(bool enabled) {
    // Only a real change resets the signal state. Filter memories, peak holds and histories built
    // on one input path are then not carried into the other.
    if (enabled == micMode) return;
    micMode = enabled;
    resetSignalState();
}

// Returns all analysis, beat, shuffle and gate/AGC state to its starting values. Palette, colours,
// fixtures, intensity, master brightness and the random generators are left as they are.
void NativeRhythmEngineImpl::resetSignalState() {
    bassFilter = {};
    midResonators = {};
    trebleFilter = {};
    peakHold = peakHoldRef = peakHoldDecay = 0;
    silenceMs = ratioHoldMs = 0;
    std::fill(peakHistory.begin(), peakHistory.end(), 0.0f);
    std::fill(floorHistory.begin(), floorHistory.end(), 0.0f);
    historyPos = 0;
    medianTimerMs = 0;
    splitNote = splitNoteTarget = 50;
    lastMedian = 0;
    beatEnvelope = beatEnvelopeTarget = 0;
    beatWindowMs = 0;
    beatWindowHit = false;
    bandOrder = nextBandOrder = {0, 1, 2, 3};
    shufflePending = crossfading = false;
    shuffleWaitMs = 0;
    orderBlend = 0;
    smoothedBands = {};
    bandLevels = {};
    activePreset = DESKTOP_MUSIC_PRESETS[kDefaultPresetRow];
    blockRms = bassPeak = midPeak = treblePeak = 0;
    beatLatch = false;
    analysed = false;
    lastPayload = {};
    previousBass = bassOnset = colourTimer = 0;
    previousSegmentBrightness = {};
    dcPrevInput = dcPrevOutput = 0;
    micBoostFilter = {};
    noiseFloor = 0.002f;
    gateGain = 0;
    peakFollower = 0.02f;
    agcGain = 4.0f;
    // Filters are rebuilt because splitNote was just moved back to 50.
    updateFilters();
    updateMicFilters();
}

const DesktopMusicPreset& NativeRhythmEngineImpl::presetForIntensity() const {
    // Out-of-range intensities use the nearest row.
    return DESKTOP_MUSIC_PRESETS[static_cast<size_t>(std::clamp(intensity, 0, 3))];
}

void NativeRhythmEngineImpl::updateFilters() {
    const double fs = sampleRate;
    const double s = splitNote;

    {
        // Second-order bilinear low-pass at the split note's frequency with Q 2 (the K / 2 term).
        // Its numerator K^2, 2K^2, K^2 gives unity gain at DC.
        const double K = std::tan(kPi * cappedCorner(noteFrequency(s), fs) / fs);
        const double g = 1.0 / (1.0 + K / 2.0 + K * K);
        const double b0 = K * K * g;
        bassFilter.b0 = static_cast<float>(b0);
        bassFilter.b1 = static_cast<float>(2.0 * b0);
        bassFilter.b2 = static_cast<float>(b0);
        bassFilter.a1 = static_cast<float>(2.0 * (K * K - 1.0) * g);
        bassFilter.a2 = static_cast<float>((1.0 - K / 2.0 + K * K) * g);
    }
    // Three two-pole resonators at fractions 0.2, 0.4 and 0.6 of the way to note 130. The pole
    // radius exp(-2πf/(6fs)) widens each band in proportion to its centre; split 50 puts the
    // centres near 370, 932 and 2349 Hz.
    for (int k = 1; k <= 3; ++k) {
        const double f = noteFrequency(bandNote(s, k / 5.0));
        const double r = std::exp(-2.0 * kPi * f / (6.0 * fs));
        const double w = 2.0 * kPi * f / fs;
        RhythmResonator& res = midResonators[static_cast<size_t>(k - 1)];
        res.r = static_cast<float>(r);
        res.oneMinusR = static_cast<float>(1.0 - r);
        res.twoRCosW = static_cast<float>(2.0 * r * std::cos(w));
        res.minusRSquared = static_cast<float>(-r * r);
    }
    {
        // High-pass twin of the bass filter at the 0.8 note, about 5.9 kHz for split 50; its 1,
        // -2, 1 numerator gives zero gain at DC.
        const double f = cappedCorner(noteFrequency(bandNote(s, 0.8)), fs);
        const double K = std::tan(kPi * f / fs);
        const double g = 1.0 / (1.0 + K / 2.0 + K * K);
        trebleFilter.b0 = static_cast<float>(g);
        trebleFilter.b1 = static_cast<float>(-2.0 * g);
        trebleFilter.b2 = static_cast<float>(g);
        trebleFilter.a1 = static_cast<float>(2.0 * (K * K - 1.0) * g);
        trebleFilter.a2 = static_cast<float>((1.0 - K / 2.0 + K * K) * g);
    }
}

void NativeRhythmEngineImpl::updateMicFilters() {
    const double fs = sampleRate;
    // Band-pass at 160 Hz with Q 1.2 (b1 = 0, b2 = -b0). conditionMicrophoneBlock adds 1.2 times
    // its output to the signal, lifting that region.
    const double K = std::tan(kPi * cappedCorner(160.0, fs) / fs);
    const double Q = 1.2;
    const double g = 1.0 / (1.0 + K / Q + K * K);
    const double b0 = (K / Q) * g;
    micBoostFilter.b0 = static_cast<float>(b0);
    micBoostFilter.b1 = 0.0f;
    micBoostFilter.b2 = static_cast<float>(-b0);
    micBoostFilter.a1 = static_cast<float>(2.0 * (K * K - 1.0) * g);
    micBoostFilter.a2 = static_cast<float>((1.0 - K / Q + K * K) * g);
}

void NativeRhythmEngineImpl::updateSplitNoteTarget() {
    const size_t length = peakHistory.size();
    // Takes the newest medianWindow entries, walked backwards from historyPos, which points one
    // past the newest entry.
    const size_t k = std::min(static_cast<size_t>(medianWindow), length);
    m_medianScratch.clear();
    size_t index = static_cast<size_t>(historyPos);
    for (size_t i = 0; i < k; ++i) {
        // Adding length before subtracting keeps the unsigned index from wrapping below zero.
        index = (index + length - 1) % length;
        m_medianScratch.push_back(peakHistory[index]);
    }
    std::sort(m_medianScratch.begin(), m_medianScratch.end());
    // An even k averages the two middle values.
    const float median = (k % 2 == 1) ? m_medianScratch[k / 2]
                                      : 0.5f * (m_medianScratch[k / 2 - 1] + m_medianScratch[k / 2]);
    const float previous = lastMedian;
    lastMedian = median;
    const bool loud = median > 0.4f;
    // While the loudness side (above or below 0.4) holds, each call steps one note further from
    // the previous target; when the side flips, stepping restarts from where splitNote actually
    // is. Loud medians on consecutive calls move target 60 to 59, then 58.
    const float base = (loud == (previous > 0.4f)) ? splitNoteTarget : splitNote;
    // Loud material lowers the split note and quiet material raises it, within notes 40..90.
    splitNoteTarget = std::clamp(loud ? base - 1.0f : base + 1.0f, 40.0f, 90.0f);
}

const float* NativeRhythmEngineImpl::conditionMicrophoneBlock(const float* samples, int32_t n, double dt) {
    const auto count = static_cast<size_t>(n);
    // The scratch only grows. The returned pointer stays owned by the engine and is overwritten by
    // the next block.
    if (micScratch.size() < count) micScratch.resize(count);
    float* scratch = micScratch.data();

    const float fs = static_cast<float>(sampleRate);
    // One-pole DC blocker, y = a * y_prev + x - x_prev, with its state carried across blocks.
    const float a = std::exp(-238.76105f / fs);
    for (size_t i = 0; i < count; ++i) {
        const float v = finiteOr0(samples[i]);
        const float y = a * dcPrevOutput + (v - dcPrevInput);
        dcPrevInput = v;
        dcPrevOutput = y;
        scratch[i] = y;
    }
    for (size_t i = 0; i < count; ++i) scratch[i] += 1.2f * micBoostFilter.run(finiteOr0(scratch[i]));

    // Without a usable block duration the gate and AGC cannot be timed, so the block is returned
    // filtered but ungained.
    if (!std::isfinite(dt) || dt <= 0.0) return scratch;

    float p = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        scratch[i] = finiteOr0(scratch[i]);
        p = std::max(p, std::fabs(scratch[i]));
    }
    const float dtf = static_cast<float>(dt);
    // The noise floor follows the block peak only while the peak is under the gate. It falls with
    // a 0.2 s time constant and rises with 3 s, so sound above the gate never raises it.
    float gate = std::max(1.3f * noiseFloor + 0.001f, 0.003f);
    if (gate > p) {
        const float tau = noiseFloor > p ? 0.2f : 3.0f;
        noiseFloor += (p - noiseFloor) * (1.0f - std::exp(-dtf / tau));
    }
    // With the floor held in 0.002..0.025, the gate ranges from 0.0036 to 0.0335; a floor of 0.01
    // gives a gate of 0.014.
    noiseFloor = std::clamp(noiseFloor, 0.002f, 0.025f);
    gate = std::max(1.3f * noiseFloor + 0.001f, 0.003f);

    // Smoothstep from closed at the gate to fully open at 1.3 times the gate: a gate of 0.014
    // opens fully at a peak of 0.0182.
    const float t = std::clamp((p - gate) / (0.3f * gate), 0.0f, 1.0f);
    const float open = t * t * (3.0f - 2.0f * t);

    const float g0 = gateGain;
    // The gate opens with a 15 ms time constant and closes with 60 ms. A gain under 0.001 snaps to
    // 0 instead of decaying forever.
    const float gateTau = open > g0 ? 0.015f : 0.06f;
    float g1 = g0 + (open - g0) * (1.0f - std::exp(-dtf / gateTau));
    if (g1 < 0.001f) g1 = 0.0f;
    gateGain = g1;

    const float followTau = p > peakFollower ? 0.04f : 0.6f;
    peakFollower += (p - peakFollower) * (1.0f - std::exp(-dtf / followTau));

    const float A0 = agcGain;
    float A1 = A0;
    if (p > gate) {
        // The AGC aims the followed peak at 0.988 with a gain between 0.5 and 128, adapting only
        // while the gate is open; a followed peak of 0.05 gives a target near 19.8.
        const float target = std::clamp(0.988f / std::max(peakFollower, 0.004f), 0.5f, 128.0f);
        const float agcTau = A0 > target ? 0.025f : 0.15f;
        A1 = A0 + (target - A0) * (1.0f - std::exp(-dtf / agcTau));
    }
    // Capping both ends at 0.988 / p keeps this block's peak at or under 0.988 before the soft
    // clip.
    const float limit = 0.988f / std::max(p, 1e-6f);
    const float start = std::min(limit, A0);
    const float end = std::min(limit, A1);
    agcGain = end;

    // Gate and AGC gains ramp linearly across the block and reach their new values at the last
    // sample, so gain changes do not step between blocks.
    const float invN = 1.0f / static_cast<float>(n);
    for (size_t i = 0; i < count; ++i) {
        const float u = static_cast<float>(i + 1) * invN;
        float y = (g0 + (g1 - g0) * u) * scratch[i] * (start + (end - start) * u);
        const float magnitude = std::fabs(y);
        // Soft knee above 0.95: tanh eases the excess so outputs approach 0.988 but never pass it.
        if (magnitude > 0.95f) y = std::copysign(0.95f + 0.038f * std::tanh((magnitude - 0.95f) / 0.038f), y);
        scratch[i] = y;
    }
    return scratch;
}

void NativeRhythmEngineImpl::processTick(const float* samples, int32_t n) {
    if (samples == nullptr || n < 1) return;
    // At 48000 Hz a 512-sample block lasts 10.667 ms; dtMsInt truncates that to 10 for the integer
    // beat and shuffle timers.
    const double dt = static_cast<double>(n) / sampleRate;
    const double dtMsExact = dt * 1000.0;
    const auto dtMs = static_cast<float>(dtMsExact);
    const auto dtMsInt = static_cast<uint64_t>(dtMsExact);
    const auto count = static_cast<size_t>(n);

    medianTimerMs += dtMs;
    // The split-note target is updated about ten times a second, whatever the block size; the
    // remainder past 100 ms is dropped.
    if (medianTimerMs >= 100.0f) {
        medianTimerMs = 0;
        updateSplitNoteTarget();
    }

    const float* input = micMode ? conditionMicrophoneBlock(samples, n, dt) : samples;

    // Infinities are sanitised for the peak as well as for the sum: one
    // infinite sample would otherwise hold the normaliser at infinity and its
    // decay would turn it into NaN.
    double sumSquares = 0.0;
    float p = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const float v = finiteOr0(input[i]);
        sumSquares += static_cast<double>(v) * v;
        p = std::max(p, std::fabs(v));
    }
    const float rms = static_cast<float>(std::sqrt(sumSquares / static_cast<double>(n)));
    const DesktopMusicPreset& row = presetForIntensity();

    // A peak at or under 0.003 counts as silence. After more than 999 ms of it the peak hold is
    // dropped, so the next sound sets a fresh hold.
    if (p <= 0.003f) {
        if (silenceMs > 999.0f) {
            peakHold = peakHoldRef = 0;
            p = 0;
        }
        silenceMs += dtMs;
    } else {
        silenceMs = dtMs;
    }

    if (p > peakHold) {
        // A first peak, or one above 1.5 times the hold, gets 25% headroom: with hold 0.2, peak
        // 0.4 gives 0.5 but peak 0.25 gives 0.25. peakHoldRef keeps this value for the
        // proportional decay.
        peakHold = peakHoldRef = (peakHold == 0.0f || p > 1.5f * peakHold) ? 1.25f * p : p;
    }

    if (peakHold <= 0.003f) {
        ratioHoldMs = 0;
        peakHoldDecay = 0;
    } else {
        // t counts time since the ratio last reached 0.85. Decay starts after 1 s for ratios under
        // 0.1, 2 s under 0.25, 6 s under 0.7 and 10 s otherwise. Quieter ratios decay faster:
        // ratio 0.05 gives 0.0175 of the reference per 1/30 s frame, applied in
        // advanceInterpolation.
        const float ratio = p / peakHold;
        const float t = ratioHoldMs;
        peakHoldDecay = 0;
        if (ratio >= 0.85f) {
            ratioHoldMs = 0;
        } else {
            if (ratio < 0.1f) {
                if (t >= 1000.0f) peakHoldDecay = (30.0f - 25.0f * ratio / 0.1f) * 0.001f;
            } else if (ratio < 0.25f) {
                if (t >= 2000.0f) peakHoldDecay = (5.0f - 4.0f * (ratio - 0.1f) / 0.15f) * 0.001f;
            } else if (ratio < 0.7f) {
                if (t >= 6000.0f) peakHoldDecay = (1.0f - 1.7f * (ratio - 0.25f)) * 0.001f;
            } else if (t >= 10000.0f) {
                peakHoldDecay = (0.9f - ratio) * 0.001f;
            }
            ratioHoldMs = t + dtMs;
        }
    }

    // Dividing by the hold, which is at least this block's peak, keeps the filter input within ±1
    // whatever the playback volume.
    const float gain = peakHold > 0.003f ? 1.0f / peakHold : 1.0f;

    std::array<float, kBandCount> P{};
    for (size_t i = 0; i < count; ++i) {
        // The outer finiteOr0 catches a product that overflows.
        const float u = finiteOr0(finiteOr0(input[i]) * gain);
        P[0] = std::max(P[0], std::fabs(bassFilter.run(u)));
        P[1] = std::max(P[1], std::fabs(midResonators[0].run(u)));
        P[2] = std::max(P[2], std::fabs(midResonators[1].run(u)));
        P[3] = std::max(P[3], std::fabs(midResonators[2].run(u)));
        P[4] = std::max(P[4], std::fabs(trebleFilter.run(u)));
    }

    float maxP = P[0], minP = P[0];
    for (int i = 1; i < kBandCount; ++i) {
        maxP = std::max(maxP, P[static_cast<size_t>(i)]);
        minP = std::min(minP, P[static_cast<size_t>(i)]);
    }
    std::array<float, kBandCount> level{};
    for (size_t i = 0; i < level.size(); ++i) {
        // Lifts every band by the row's levelFloor and stretches it so that a band peak of 1 maps
        // to 1.25, capped at 10.
        level[i] = std::clamp(P[i] * (1.25f - row.levelFloor) + row.levelFloor, 0.0f, 10.0f);
    }

    const auto pos = static_cast<size_t>(historyPos);
    peakHistory[pos] = maxP;
    floorHistory[pos] = minP;
    historyPos = static_cast<int32_t>((pos + 1) % peakHistory.size());
    // Full scans of both rings give the loudest block peak and the quietest band floor over the
    // last history-length blocks.
    const float hMax = *std::max_element(peakHistory.begin(), peakHistory.end());
    const float hMin = *std::min_element(floorHistory.begin(), floorHistory.end());

    // b places this block's peak between that floor and ceiling, with the span kept at least 0.1
    // wide so near-silent history cannot inflate it. Non-bass bands then scale from 0.25..1.25 at
    // a = 0 to 0.1..5 at a = 1; lower split notes and wider rows give a larger a.
    const float b = std::clamp((maxP - hMin) / (std::max(hMin + 0.1f, hMax) - hMin), 0.0f, 1.0f);
    const float a = std::clamp((1.0f - (splitNote - 40.0f) / 50.0f) * row.dynamicRange / 1.5f, 0.0f, 1.0f);
    const float lo = 0.25f - 0.15f * a;
    const float hi = 1.25f + 3.75f * a;
    for (size_t i = 1; i < level.size(); ++i) level[i] *= lo + (hi - lo) * b;

    // The target is 1.5 times the block peak when the envelope is 0, shrinking to 1.05 times as
    // the envelope reaches 1.
    beatEnvelopeTarget = (1.5f + (1.05f - 1.5f) * beatEnvelope) * maxP;
    beatWindowMs += dtMsInt;
    beatWindowHit = beatWindowHit || (maxP > beatEnvelope);
    bool beat = false;
    // A beat is reported at most once per 200 ms window, and only if some block in the window beat
    // the envelope.
    if (beatWindowMs >= 200) {
        beat = beatWindowHit;
        beatWindowMs = 0;
        beatWindowHit = false;
    }

    // A beat schedules a shuffle only when none is pending or crossfading. After the row's delay,
    // nextBandOrder gets a Fisher-Yates shuffle of the four non-bass bands and the crossfade
    // starts.
    if (!shufflePending && beat && !crossfading) shufflePending = true;
    if (shufflePending) {
        shuffleWaitMs += dtMsInt;
        if (shuffleWaitMs >= static_cast<uint64_t>(std::max(row.shuffleDelayMs, 0))) {
            shufflePending = false;
            shuffleWaitMs = 0;
            for (int i = 3; i >= 1; --i) {
                std::uniform_int_distribution<int> pick(0, i);
                const int j = pick(shuffleRandom);
                std::swap(nextBandOrder[static_cast<size_t>(i)], nextBandOrder[static_cast<size_t>(j)]);
            }
            crossfading = true;
        }
    }

    bandLevels = level;
    activePreset = row;
    blockRms = rms;
    bassPeak = P[0];
    midPeak = P[1];
    treblePeak = P[2];
    // Latched so that a beat found by any tick since the last advanceInterpolation is reported
    // once; advanceInterpolation clears it.
    beatLatch = beatLatch || beat;
    // Until this is set, advanceInterpolation only repeats the cached payload.
    analysed = true;
}

void NativeRhythmEngineImpl::setPalette(const float* xyPairs, const uint8_t* rgbBytes, int32_t count) {
    // Null or empty input empties the palette but leaves the previous 30-entry cycle and
    // hasPalette as they were, so colour draws continue from the old cycle.
    palette.clear();
    if (count < 1 || xyPairs == nullptr) return;
    const auto n = static_cast<size_t>(count);
    palette.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        PaletteColor c;
        // RGB bytes are read three per pair, so rgbBytes must hold 3 * count bytes.
        if (rgbBytes != nullptr) {
            c.r = rgbBytes[3 * i];
            c.g = rgbBytes[3 * i + 1];
            c.b = rgbBytes[3 * i + 2];
            c.hasRgb = true;
        }
        c.x = xyPairs[2 * i];
        c.y = xyPairs[2 * i + 1];
        palette.push_back(c);
    }
    paletteCycle.resize(kPaletteCycleLength);
    // Repeats the palette to fill the cycle: 4 colours become 0, 1, 2, 3, 0, 1, ... over 30
    // entries.
    for (size_t j = 0; j < paletteCycle.size(); ++j) paletteCycle[j] = palette[j % n];
    // The first palette snaps the current colours instead of gliding from whatever they held.
    selectColorFromPalette(!hasPalette);
    hasPalette = true;
}

void NativeRhythmEngineImpl::selectColorFromPalette(bool snap, bool /*unused*/) {
    // There is nothing to draw from until setPalette has built the cycle.
    if (paletteCycle.size() != kPaletteCycleLength) return;
    const auto g = static_cast<size_t>(kGroupIndex[static_cast<size_t>(paletteGroup) % kGroupIndex.size()]);
    std::uniform_int_distribution<int> pick(kBandStart[g], kBandEnd[g]);
    for (size_t i = 0; i < targetColours.size(); ++i) {
        LabColor c = paletteToLab(paletteCycle[static_cast<size_t>(pick(colourRandom))]);
        // Redraws up to ten times while both a and b stay within 25 of the segment's current
        // colour, favouring a visible change; the tenth redraw is kept regardless.
        for (int redraw = 0; redraw < 10 && std::fabs(c.a - currentColours[i].a) < 25.0f &&
                             std::fabs(c.b - currentColours[i].b) < 25.0f;
             ++redraw) {
            c = paletteToLab(paletteCycle[static_cast<size_t>(pick(colourRandom))]);
        }
        targetColours[i] = c;
    }
    paletteGroup = (paletteGroup + 1) % 4;
    if (snap) currentColours = targetColours;
}

NativeRhythmEngineImpl::LabColor NativeRhythmEngineImpl::paletteToLab(const PaletteColor& colour) {
    // RGB wins over xy when present. It is linearised, converted to XYZ with the sRGB D65 matrix,
    // then to Lab against the D65 white (0.95047, 1, 1.08883).
    if (colour.hasRgb) {
        const float r = srgbToLinear(colour.r / 255.0f);
        const float g = srgbToLinear(colour.g / 255.0f);
        const float b = srgbToLinear(colour.b / 255.0f);
        const float X = 0.4124564f * r + 0.3575761f * g + 0.1804375f * b;
        const float Y = 0.2126729f * r + 0.7151522f * g + 0.072175f * b;
        const float Z = 0.0193339f * r + 0.119192f * g + 0.9503041f * b;
        const float fy = labF(Y);
        return {116.0f * fy - 16.0f, 500.0f * (labF(X / 0.95047f) - fy), 200.0f * (fy - labF(Z / 1.08883f))};
    }
    // xy alone carries no luminance, so Y is taken as 1 and L as 100; x 0.3127, y 0.3290 gives a
    // and b near 0. Unusable xy maps to neutral white.
    if (std::isfinite(colour.x) && std::isfinite(colour.y) && colour.y > 1e-6f) {
        const float X = colour.x / colour.y;
        float Z = (1.0f - colour.x - colour.y) / colour.y;
        if (!(Z > 0.0f)) Z = 0.0f;
        return {100.0f, 500.0f * (labF(X / 0.95047f) - 1.0f), 200.0f * (1.0f - labF(Z / 1.08883f))};
    }
    return {100.0f, 0.0f, 0.0f};
}

NativeRhythmEngineImpl::RenderedLight NativeRhythmEngineImpl::renderLab(const LabColor& colour, float level,
                                                                        float scale) {
    // Brightness is level times scale, kept in 0..1; values at or below 0.0031308 are forced to 0.
    float brightness = std::min(std::max(level * scale, 0.0f), 1.0f);
    if (brightness <= 0.0031308f) brightness = 0.0f;
    const float L = std::max(colour.L, 0.0f);
    // L is floored at 0 and capped at 100 through fy before Lab goes back to XYZ and then to xy
    // chromaticity. A vanishing XYZ sum falls back to the D65 white point.
    const float fy = L < 100.0f ? (L + 16.0f) / 116.0f : 1.0f;
    const float fx = fy + colour.a / 500.0f;
    const float fz = fy - colour.b / 200.0f;
    const float X = 0.95047f * labFInverse(fx);
    const float Y = labFInverse(fy);
    const float Z = 1.08883f * labFInverse(fz);
    const float s = X + Y + Z;
    if (s > 1e-6f) return {X / s, Y / s, brightness};
    return {0.3127f, 0.3290f, brightness};
}

void NativeRhythmEngineImpl::advanceInterpolation(float dt, HueRhythmNativePayload* payload) {
    // A step that is not a positive finite time changes nothing (NaN would
    // otherwise reach every glide).
    if (!(dt > 0.0f) || !std::isfinite(dt) || !analysed) {
        *payload = lastPayload;
        return;
    }
    // Preset rates are per 1/30 s frame. Raising each keep factor to k = 30 * dt makes every glide
    // independent of call rate; dt 1/60 gives k 0.5.
    const float k = 30.0f * dt;
    const DesktopMusicPreset& preset = activePreset;

    // Decay takes a fraction of peakHoldRef, not of the current hold, so the hold falls in equal
    // steps; the result is clamped to 0..1.
    peakHold = std::clamp(peakHold - (1.0f - std::pow(1.0f - std::max(peakHoldDecay, 0.0f), k)) * peakHoldRef,
                          0.0f, 1.0f);

    {
        // Loud material moves splitNote almost all the way to its target each frame, quiet
        // material about 0.1% per frame. The filters are recomputed every step to follow it.
        const float keep = lastMedian > 0.4f ? 0.0099999905f : 0.999f;
        const float a = std::pow(keep, k);
        splitNote = a * splitNote + (1.0f - a) * splitNoteTarget;
        updateFilters();
    }
    {
        // The envelope jumps straight up to a higher target and falls back by 2% per frame.
        const float keep = beatEnvelope <= beatEnvelopeTarget ? 0.0f : 0.98f;
        const float a = std::pow(keep, k);
        beatEnvelope = (1.0f - a) * beatEnvelopeTarget + a * beatEnvelope;
    }

    colourTimer += dt;
    // New target colours are drawn once a second, and the current colours glide toward them.
    if (colourTimer >= 1.0f) {
        selectColorFromPalette(false);
        colourTimer = 0;
    }

    if (crossfading) {
        const float a = std::pow(1.0f - preset.orderBlendRate, k);
        // orderBlend approaches 1 exponentially. At 0.99 the new order becomes current and
        // blending restarts from 0.
        orderBlend = a * orderBlend + (1.0f - a);
        if (orderBlend >= 0.99f) {
            orderBlend = 0;
            crossfading = false;
            bandOrder = nextBandOrder;
        }
    }
    const float blend = orderBlend;

    std::array<float, kBandCount> v{};
    // Bass stays in slot 0; slots 1..4 mix the old and new orders of the other four bands.
    v[0] = bandLevels[0];
    for (size_t j = 0; j < 4; ++j) {
        v[j + 1] = bandLevels[static_cast<size_t>(bandOrder[j]) + 1] * (1.0f - blend) +
                   bandLevels[static_cast<size_t>(nextBandOrder[j]) + 1] * blend;
    }

    const float rise = std::clamp(bandLevels[0] - previousBass, 0.0f, 1.0f);
    // The onset is the latest positive rise in bass level; otherwise it halves at each step.
    bassOnset = std::max(0.5f * bassOnset, rise);
    previousBass = bandLevels[0];

    const float up = std::pow(1.0f - preset.attack, k);
    const float down = std::pow(1.0f - preset.release, k);
    for (size_t i = 0; i < smoothedBands.size(); ++i) {
        // Attack rate while the band rises, release rate while it falls.
        const float a = smoothedBands[i] <= v[i] ? up : down;
        smoothedBands[i] = (1.0f - a) * v[i] + a * smoothedBands[i];
    }
    const std::array<float, kBandCount>& bands = smoothedBands;

    const float glide = 1.0f - std::pow(1.0f - preset.colourGlideRate, k);
    for (size_t i = 0; i < currentColours.size(); ++i) {
        currentColours[i].L += glide * (targetColours[i].L - currentColours[i].L);
        currentColours[i].a += glide * (targetColours[i].a - currentColours[i].a);
        currentColours[i].b += glide * (targetColours[i].b - currentColours[i].b);
    }

    // Brightness scale for every segment: the row's brightness gain times master brightness.
    const float m = preset.brightnessGain * masterBrightness;
    HueRhythmNativePayload out{};
    for (size_t i = 0; i < 3; ++i) {
        const RenderedLight light = renderLab(currentColours[i], bands[i], m);
        out.segments[i].brightness = light.brightness;
        out.segments[i].x = light.x;
        out.segments[i].y = light.y;
        out.tracePeaks[i] = bands[i];
        out.traceLabL[i] = currentColours[i].L;
        out.traceLScaled[i] = std::clamp(currentColours[i].L * m * bands[i], 0.0f, 100.0f);
    }
    out.isBeat = beatLatch ? 1 : 0;
    out.peakRms = blockRms;
    out.bassLevel = bassPeak;
    out.midLevel = midPeak;
    out.trebleLevel = treblePeak;
    out.bassOnset = bassOnset;
    // On a beat every segment gets code 0; otherwise the code follows that segment's brightness
    // change since the last step.
    for (size_t i = 0; i < 3; ++i) {
        const float brightness = out.segments[i].brightness;
        out.segments[i].transitionCode =
            beatLatch ? 0 : transitionCodeFor(std::fabs(brightness - previousSegmentBrightness[i]));
        previousSegmentBrightness[i] = brightness;
    }
    // Cached before spatial rendering and before the beat latch is cleared: invalid steps replay
    // this payload, and renderSpatialOutputs still reads the latch.
    lastPayload = out;

    renderSpatialOutputs(bands, m);

    beatLatch = false;
    *payload = lastPayload;
}

void NativeRhythmEngineImpl::renderSpatialOutputs(const std::array<float, kBandCount>& bands, float scale) {
    spatialOutputs.clear();
    if (fixtures.empty()) return;
    // Bass level raised to the power 1.25; only fixtures with more than two segments use it.
    const float bassPow = std::pow(std::clamp(bands[0], 0.0f, 1.0f), 1.25f);

    for (size_t f = 0; f < fixtures.size(); ++f) {
        const HueSpatialFixtureC& fixture = fixtures[f];
        const int32_t raw = fixture.segmentCount;
        const int32_t N = std::max(1, raw);
        // Fixtures sharing a device id share one memory row. A size mismatch resets the row to
        // zeros, which restarts its transition codes.
        std::vector<float>& memory = *m_fixtureMemory[f];
        if (memory.size() != static_cast<size_t>(N)) memory.assign(static_cast<size_t>(N), 0.0f);

        HueSpatialSegmentOutputC record{};
        std::memcpy(record.deviceId, fixture.deviceId,
                    std::min<size_t>(strnlen(fixture.deviceId, HUE_RHYTHM_ID_BYTES), HUE_RHYTHM_ID_BYTES - 1));

        for (int32_t s = 0; s < N; ++s) {
            // One-segment fixtures take colour 1. Longer ones give segments 0..2 their own colours
            // and later segments a colour by position; N = 6 maps segments 3, 4 and 5 to colours
            // 1, 2 and 2.
            size_t colourIndex = 1;
            if (raw > 1) {
                colourIndex = s <= 2 ? static_cast<size_t>(s)
                                     : std::min<size_t>(static_cast<size_t>(3 * int64_t{s} / N), 2);
            }
            const LabColor& colour = currentColours[colourIndex];

            float level;
            // Up to two segments: depth z at each segment's midpoint, clamped to -1..1, mixes band
            // 1 with band 2 toward positive z and with band 0 toward negative z. z = 0.5 gives the
            // mean of bands 1 and 2.
            if (raw <= 2) {
                const float z = std::clamp(
                    fixture.startZ + (fixture.endZ - fixture.startZ) * (static_cast<float>(s) + 0.5f) / N, -1.0f,
                    1.0f);
                level = z > 0.0f ? (1.0f - z) * bands[1] + z * bands[2] : (1.0f + z) * bands[1] - z * bands[0];
            } else {
                // Longer fixtures: the last segment carries the band-2 and RMS blend unchanged.
                // The others scale it by bass, and every segment after the first keeps at least
                // 0.35 of it.
                const float base = 0.35f * bands[2] + 0.65f * blockRms;
                if (s == N - 1) {
                    level = base;
                } else {
                    float f0 = activePreset.dynamicRange * bassPow;
                    if (s > 0) f0 = 0.65f * f0 + 0.35f;
                    level = base * f0;
                }
                level = std::clamp(level, 0.0f, 1.0f);
            }

            const RenderedLight light = renderLab(colour, level, scale);
            const float brightness = light.brightness;
            const auto si = static_cast<size_t>(s);
            record.segmentIndex = s;
            record.brightness = brightness;
            record.transitionCode = beatLatch ? 0 : transitionCodeFor(std::fabs(brightness - memory[si]));
            memory[si] = brightness;
            record.x = light.x;
            record.y = light.y;

            // xyY to XYZ with Y as the brightness, then the standard XYZ-to-linear-sRGB matrix;
            // channels are clamped to 0..1 but stay linear.
            const float yy = std::max(light.y, 0.0001f);
            const float X = light.x * brightness / yy;
            const float Z = (1.0f - light.x - yy) * brightness / yy;
            record.r = std::clamp(3.2404542f * X - 1.5371385f * brightness - 0.4985314f * Z, 0.0f, 1.0f);
            record.g = std::clamp(-0.969266f * X + 1.8760108f * brightness + 0.041556f * Z, 0.0f, 1.0f);
            record.b = std::clamp(0.0556434f * X - 0.2040259f * brightness + 1.0572252f * Z, 0.0f, 1.0f);
            spatialOutputs.push_back(record);
        }
    }
}

void NativeRhythmEngineImpl::setSpatialFixtures(const HueSpatialFixtureC* records, int32_t count) {
    fixtures.clear();
    fixtureBrightness.clear();
    m_fixtureMemory.clear();
    if (count < 1 || records == nullptr) return;
    const auto n = static_cast<size_t>(count);

    // Room for every output first: it fails cheaply on absurd segment counts,
    // before any memory row is filled.
    size_t totalSegments = 0;
    // Segment counts below 1 count as 1, matching how renderSpatialOutputs sizes each fixture.
    for (size_t i = 0; i < n; ++i) totalSegments += static_cast<size_t>(std::max(1, records[i].segmentCount));
    spatialOutputs.reserve(totalSegments);

    std::vector<HueSpatialFixtureC> list(records, records + n);
    std::unordered_map<std::string, std::vector<float>> memories;
    std::vector<std::vector<float>*> memoryOfFixture;
    memoryOfFixture.reserve(n);
    for (const HueSpatialFixtureC& record : list) {
        // Keys stop at the first NUL or at HUE_RHYTHM_ID_BYTES, so ids without a terminator still
        // make bounded keys.
        std::string key(record.deviceId, strnlen(record.deviceId, HUE_RHYTHM_ID_BYTES));
        // unordered_map nodes stay put when later keys are added, so the stored pointers remain
        // valid; a repeated id reuses one row and resizes it.
        std::vector<float>& memory = memories[std::move(key)];
        memory.assign(static_cast<size_t>(std::max(1, record.segmentCount)), 0.0f);
        memoryOfFixture.push_back(&memory);
    }
    fixtures = std::move(list);
    // Moving the map hands over its nodes, so the pointers in m_fixtureMemory keep pointing at
    // live rows.
    fixtureBrightness = std::move(memories);
    m_fixtureMemory = std::move(memoryOfFixture);
}

int32_t NativeRhythmEngineImpl::copySpatialOutputs(HueSpatialSegmentOutputC* destination, int32_t capacity) const {
    if (destination == nullptr || capacity < 1) return 0;
    // Copies at most capacity records, dropping the rest, and returns how many were written.
    const size_t n = std::min(static_cast<size_t>(capacity), spatialOutputs.size());
    if (n > 0) std::memcpy(destination, spatialOutputs.data(), n * sizeof(HueSpatialSegmentOutputC));
    return static_cast<int32_t>(n);
}

}  // namespace mirelune
