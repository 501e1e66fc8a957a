/*
 * Wraps one rhythm engine behind its C-style handle and keeps every setting the plug-in has given
 * it in a heap-held state block. Each setter stores its value and pushes it to the live engine.
 * applyConfiguration replays the whole set whenever an engine is made, so a sample-rate change can
 * destroy and rebuild the engine without losing configuration or seeds. Audio enters through
 * processSamples, and advanceInterpolationWithDtSeconds pulls one smoothed step and copies the
 * engine's payload and spatial records into a plain value. The state block is allocated without
 * throwing; if that fails, every method returns early or reports its default.
 */
#include "rhythm/hue_rhythm_engine_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "rhythm/native_rhythm_engine.h"

namespace mirelune {

namespace {

// Used when the constructor's rate is NaN, infinite or beyond int32; rates that merely truncate to
// 0 or 1 become 1 through integerRate instead.
constexpr int32_t kDefaultSampleRate = 48000;

// The integer part of a rate (1 below 2), or nothing when the rate is not
// finite or its integer part does not fit an int32.
std::optional<int32_t> integerRate(float rate) {
    if (!std::isfinite(rate)) return std::nullopt;
    // Worked: 44100.9 truncates to 44100; 0.7 and -12.0 truncate to 0 and -12, which the max below
    // raises to 1.
    const double whole = std::trunc(static_cast<double>(rate));
    // Compared as a double before the cast, since converting an out-of-range double to int32 is
    // undefined behaviour.
    if (whole > std::numeric_limits<int32_t>::max() || whole < std::numeric_limits<int32_t>::min()) {
        return std::nullopt;
    }
    return std::max(1, static_cast<int32_t>(whole));
}

// Saturates rather than wraps: 5,000,000,000 becomes 2147483647 and -5,000,000,000 becomes
// -2147483648.
int32_t toInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Reinterprets the handle as the implementation so the bridge can reach seedRandom and micMode
// directly rather than through the hue_rhythm_engine_* calls.
NativeRhythmEngineImpl* implOf(HueRhythmEngine* engine) { return reinterpret_cast<NativeRhythmEngineImpl*>(engine); }

}  // namespace

// Everything needed to rebuild an equivalent engine; the defaults match what the getters report
// when the block could not be allocated.
struct HueRhythmEngineBridge::BridgeState {
    HueRhythmEngine* engine = nullptr;
    // Overwritten by the constructor before the first engine is made.
    int32_t sampleRate = 1;
    int32_t sensitivityLevel = 2;
    float masterBrightness = 1.0f;
    int32_t segmentCount = 3;
    std::vector<float> xyPairs;
    std::vector<uint8_t> rgbBytes;
    std::vector<HueSpatialFixtureC> fixtures;
    // Empty until seedRandom is called; once set, createEngine reseeds every new engine with it.
    std::optional<std::pair<uint32_t, uint32_t>> seeds;
};

HueRhythmEngineBridge::HueRhythmEngineBridge(float sampleRate) : m_state(new (std::nothrow) BridgeState) {
    if (!m_state) return;
    // E.g. 44100.5 stores 44100 and NaN stores 48000; the rate must be stored before createEngine
    // reads it.
    m_state->sampleRate = integerRate(sampleRate).value_or(kDefaultSampleRate);
    createEngine();
    applyConfiguration();
}

HueRhythmEngineBridge::~HueRhythmEngineBridge() {
    // Only the current engine is destroyed here; earlier ones were destroyed when
    // configureIfNeededWithSampleRate replaced them.
    if (m_state) hue_rhythm_engine_destroy(m_state->engine);
}

void HueRhythmEngineBridge::createEngine() {
    m_state->engine = hue_rhythm_engine_create(m_state->sampleRate);
    // Seeding right after creation makes a replacement engine draw the same shuffle and colour
    // sequences as if seedRandom had been called on it.
    if (m_state->engine != nullptr && m_state->seeds) {
        implOf(m_state->engine)->seedRandom(m_state->seeds->first, m_state->seeds->second);
    }
}

void HueRhythmEngineBridge::applyConfiguration() {
    if (!m_state || m_state->engine == nullptr) return;
    BridgeState& s = *m_state;
    // The bridge always analyses system audio.
    if (implOf(s.engine)->micMode) hue_rhythm_engine_set_mic_mode(s.engine, 0);
    // Called from the constructor, after a rate change and after setPalette; every setting is
    // re-sent from the stored copies, not from the engine.
    hue_rhythm_engine_set_intensity(s.engine, s.sensitivityLevel);
    // Counts below 2 (0, 1, negatives) are sent as 1, the same rule setSegmentCount applies.
    hue_rhythm_engine_set_segment_count(s.engine, s.segmentCount < 2 ? 1 : s.segmentCount);
    hue_rhythm_engine_set_master_brightness(s.engine, std::clamp(s.masterBrightness, 0.0f, 1.0f));
    // An odd trailing float is dropped: 7 floats make 3 pairs.
    const size_t pairs = s.xyPairs.size() / 2;
    if (pairs > 0) {
        const auto count = static_cast<int32_t>(std::min<size_t>(pairs, std::numeric_limits<int32_t>::max()));
        // RGB is used only with at least three bytes per pair: 3 pairs need 9 bytes, and 8 bytes
        // falls back to chromaticity only.
        if (s.rgbBytes.size() >= 3 * pairs) {
            hue_rhythm_engine_set_palette_rgb(s.engine, s.xyPairs.data(), s.rgbBytes.data(), count);
        } else {
            hue_rhythm_engine_set_palette(s.engine, s.xyPairs.data(), count);
        }
    }
    // An empty fixture list is not sent, so the engine keeps whatever fixtures it already had.
    if (!s.fixtures.empty()) {
        hue_rhythm_engine_set_spatial_fixtures(s.engine, s.fixtures.data(), static_cast<int32_t>(s.fixtures.size()));
    }
}

int64_t HueRhythmEngineBridge::sensitivityLevel() const { return m_state ? m_state->sensitivityLevel : 2; }

void HueRhythmEngineBridge::setSensitivityLevel(int64_t level) {
    if (!m_state) return;
    // Clamped to intensity rows 0..3: 7 becomes 3 and -1 becomes 0.
    m_state->sensitivityLevel = static_cast<int32_t>(std::clamp<int64_t>(level, 0, 3));
    hue_rhythm_engine_set_intensity(m_state->engine, m_state->sensitivityLevel);
}

float HueRhythmEngineBridge::masterBrightness() const { return m_state ? m_state->masterBrightness : 1.0f; }

void HueRhythmEngineBridge::setMasterBrightness(float value) {
    if (!m_state) return;
    // fmin takes the number over NaN, so NaN stores 1.
    m_state->masterBrightness = std::fmax(std::fmin(value, 1.0f), 0.0f);
    hue_rhythm_engine_set_master_brightness(m_state->engine, m_state->masterBrightness);
}

int64_t HueRhythmEngineBridge::segmentCount() const { return m_state ? m_state->segmentCount : 3; }

void HueRhythmEngineBridge::setSegmentCount(int64_t count) {
    if (!m_state) return;
    // Same rule as applyConfiguration: anything below 2 becomes 1, and larger values saturate at
    // int32 max.
    m_state->segmentCount = count < 2 ? 1 : toInt32(count);
    hue_rhythm_engine_set_segment_count(m_state->engine, m_state->segmentCount);
}

void HueRhythmEngineBridge::configureIfNeededWithSampleRate(float rate) {
    if (!m_state) return;
    const std::optional<int32_t> r = integerRate(rate);
    // A rate whose integer part is unchanged (48000.0 then 48000.7) keeps the current engine and
    // its analysis state; an unusable rate changes nothing.
    if (!r || *r == m_state->sampleRate) return;
    // Instead of re-rating the existing engine, it is destroyed and a fresh one is built at the
    // new rate. The stored seeds and settings are then replayed onto it.
    hue_rhythm_engine_destroy(m_state->engine);
    m_state->engine = nullptr;
    m_state->sampleRate = *r;
    createEngine();
    applyConfiguration();
}

void HueRhythmEngineBridge::setPalette(const std::vector<double>& xyPairs,
                                       const std::optional<std::vector<int64_t>>& rgbBytes) {
    if (!m_state) return;
    // The doubles are narrowed to float for the engine's palette call.
    m_state->xyPairs.assign(xyPairs.begin(), xyPairs.end());
    m_state->rgbBytes.clear();
    if (rgbBytes) {
        m_state->rgbBytes.reserve(rgbBytes->size());
        // Each value is clamped before narrowing, so 300 stores 255 and -4 stores 0 instead of
        // wrapping.
        for (int64_t v : *rgbBytes) m_state->rgbBytes.push_back(static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)));
    }
    // Reapplies the whole configuration, so the palette reaches the engine through the same
    // RGB-or-not choice as after a recreate.
    applyConfiguration();
}

void HueRhythmEngineBridge::setSpatialFixtures(const std::vector<HueRhythmFixtureDescription>& fixtures) {
    if (!m_state) return;
    m_state->fixtures.clear();
    m_state->fixtures.reserve(fixtures.size());
    for (const HueRhythmFixtureDescription& d : fixtures) {
        // Zero-initialised so the id stays NUL-terminated: at most HUE_RHYTHM_ID_BYTES - 1 bytes
        // are copied, and longer ids are cut.
        HueSpatialFixtureC record{};
        std::memcpy(record.deviceId, d.deviceId.data(), std::min<size_t>(d.deviceId.size(), HUE_RHYTHM_ID_BYTES - 1));
        record.segmentCount = toInt32(d.segmentCount);
        record.startX = static_cast<float>(d.startX);
        record.startY = static_cast<float>(d.startY);
        record.startZ = static_cast<float>(d.startZ);
        record.endX = static_cast<float>(d.endX);
        record.endY = static_cast<float>(d.endY);
        record.endZ = static_cast<float>(d.endZ);
        m_state->fixtures.push_back(record);
    }
    // Sent only when an engine exists; otherwise the list waits in the state for the next
    // applyConfiguration.
    if (m_state->engine != nullptr && !m_state->fixtures.empty()) {
        const auto count =
            static_cast<int32_t>(std::min<size_t>(m_state->fixtures.size(), std::numeric_limits<int32_t>::max()));
        hue_rhythm_engine_set_spatial_fixtures(m_state->engine, m_state->fixtures.data(), count);
    }
}

void HueRhythmEngineBridge::processSamples(const float* samples, int64_t count) {
    if (!m_state || m_state->engine == nullptr || count < 1 || samples == nullptr) return;
    // A block too long for the engine's int32 count is analysed in parts
    // rather than cut short.
    constexpr int64_t kMaxBlock = std::numeric_limits<int32_t>::max();
    // E.g. 5,000,000,000 samples go in three calls of 2147483647, 2147483647 and 705032706.
    for (int64_t done = 0; done < count; done += kMaxBlock) {
        hue_rhythm_engine_process_tick(m_state->engine, samples + done,
                                       static_cast<int32_t>(std::min(kMaxBlock, count - done)));
    }
}

HueRhythmBridgeOutput HueRhythmEngineBridge::advanceInterpolationWithDtSeconds(float dt) {
    // Zeroed, so a bridge without an engine returns an all-zero output with no spatial records.
    HueRhythmNativePayload payload{};
    const bool haveEngine = m_state && m_state->engine != nullptr;
    if (haveEngine) hue_rhythm_engine_advance_interpolation(m_state->engine, dt, &payload);

    HueRhythmBridgeOutput out;
    out.peakRms = payload.peakRms;
    out.bassLevel = payload.bassLevel;
    out.midLevel = payload.midLevel;
    out.trebleLevel = payload.trebleLevel;
    out.bassOnset = payload.bassOnset;
    out.isBeat = payload.isBeat != 0;
    out.seg1Brightness = payload.segments[0].brightness;
    out.seg2Brightness = payload.segments[1].brightness;
    out.seg3Brightness = payload.segments[2].brightness;
    out.seg1X = payload.segments[0].x;
    out.seg1Y = payload.segments[0].y;
    out.seg2X = payload.segments[1].x;
    out.seg2Y = payload.segments[1].y;
    out.seg3X = payload.segments[2].x;
    out.seg3Y = payload.segments[2].y;
    // The overall transition code is segment 1's.
    out.transitionCode = payload.segments[0].transitionCode;
    out.seg1TransitionCode = payload.segments[0].transitionCode;
    out.seg2TransitionCode = payload.segments[1].transitionCode;
    out.seg3TransitionCode = payload.segments[2].transitionCode;
    std::copy(std::begin(payload.tracePeaks), std::end(payload.tracePeaks), out.tracePeaks.begin());
    std::copy(std::begin(payload.traceLabL), std::end(payload.traceLabL), out.traceLabL.begin());
    std::copy(std::begin(payload.traceLScaled), std::end(payload.traceLScaled), out.traceLScaled.begin());

    // Records are fetched only while this bridge holds fixtures, which is how an empty fixture
    // list reports none.
    if (haveEngine && !m_state->fixtures.empty()) {
        out.spatialOutputs.resize(kMaxSpatialOutputs);
        const int32_t n = hue_rhythm_engine_get_spatial_outputs(m_state->engine, out.spatialOutputs.data(),
                                                                kMaxSpatialOutputs);
        // Shrinks to the count the engine reports; a negative count yields no records.
        out.spatialOutputs.resize(static_cast<size_t>(std::max(n, 0)));
    }
    return out;
}

void HueRhythmEngineBridge::reset() {
    if (m_state) hue_rhythm_engine_reset(m_state->engine);
}

int32_t HueRhythmEngineBridge::sampleRate() const { return m_state ? m_state->sampleRate : 0; }

HueRhythmEngine* HueRhythmEngineBridge::engine() const { return m_state ? m_state->engine : nullptr; }

void HueRhythmEngineBridge::seedRandom(uint32_t shuffleSeed, uint32_t colourSeed) {
    if (!m_state) return;
    // Stored first so that createEngine can reseed engines made later by a rate change.
    m_state->seeds = std::make_pair(shuffleSeed, colourSeed);
    if (m_state->engine != nullptr) implOf(m_state->engine)->seedRandom(shuffleSeed, colourSeed);
}

}  // namespace mirelune
