#pragma once

// The music-rhythm engine behind the hue_rhythm_engine_* functions: blocks of
// mono PCM are analysed into band levels, beats and band-order shuffles
// (processTick); an interpolation step turns that state into three moving
// light segments and one output per segment of every fixture
// (advanceInterpolation). Not thread-safe: callers serialise all calls.
//
// The state is kept as plain fields so that tests can set up and read the
// exact conditions the analysis works on.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "rhythm/hue_rhythm_engine.h"

namespace mirelune {

// One row of DESKTOP_MUSIC_PRESETS. The four rates are fractions per frame of
// 1/30 s; a step of dt seconds uses the retention (1 - q)^(30 dt).
struct DesktopMusicPreset {
    float levelFloor;
    float dynamicRange;
    float attack;
    float release;
    float orderBlendRate;
    float colourGlideRate;
    float brightnessGain;
    int32_t shuffleDelayMs;
};

// Rows chosen by the intensity level clamped to 0..3.
extern const std::array<DesktopMusicPreset, 4> DESKTOP_MUSIC_PRESETS;
inline constexpr int kDefaultPresetRow = 2;

// Transposed direct form II section.
struct RhythmBiquad {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;

    float run(float x) {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Two-pole band resonator: y = (1 - r) x + s1; s1 = s2 + 2r cos(w) y;
// s2 = -(1 - r) r x - r^2 y.
struct RhythmResonator {
    float r = 0, oneMinusR = 0, twoRCosW = 0, minusRSquared = 0;
    float s1 = 0, s2 = 0;

    float run(float x) {
        const float y = oneMinusR * x + s1;
        s1 = s2 + twoRCosW * y;
        s2 = -oneMinusR * r * x + minusRSquared * y;
        return y;
    }
};

// 440 x 2^((m - 69) / 12) Hz.
double noteFrequency(double midiNote);

// Brightness change to transition code: large changes snap (0), small ones
// fade slowly (224).
int32_t transitionCodeFor(float change);

struct NativeRhythmEngineImpl {
    struct PaletteColor {
        uint8_t r = 255, g = 255, b = 255;
        float x = 0, y = 0;
        bool hasRgb = false;
    };
    struct LabColor {
        float L = 100, a = 0, b = 0;
    };
    struct RenderedLight {
        float x, y, brightness;
    };

    static constexpr int kBandCount = 5;
    static constexpr int kPaletteCycleLength = 30;

    // A rate below 1 becomes 48000. Both generators are seeded from the
    // system's random source. Throws std::bad_alloc when memory runs out.
    explicit NativeRhythmEngineImpl(int32_t rate);

    // Reproducible band shuffles and colour draws.
    void seedRandom(uint32_t shuffleSeed, uint32_t colourSeed);

    void setIntensity(int32_t level) { intensity = level; }
    void setSegmentCount(int32_t count) { segmentCount = count < 2 ? 1 : count; }
    void setMasterBrightness(float value);
    void setMicMode(bool enabled);
    // Returns the analysis to its just-created condition; configuration,
    // palette, colours, fixtures and random generators stay.
    void resetSignalState();

    void updateFilters();
    void updateMicFilters();

    void processTick(const float* samples, int32_t n);
    void advanceInterpolation(float dt, HueRhythmNativePayload* payload);

    void setPalette(const float* xyPairs, const uint8_t* rgbBytes, int32_t count);
    void selectColorFromPalette(bool snap, bool unused = false);
    static LabColor paletteToLab(const PaletteColor& colour);
    static RenderedLight renderLab(const LabColor& colour, float level, float scale);

    // Replaces the fixtures and their brightness memories; outputs room for
    // all their segments is reserved here so that steps do not allocate.
    void setSpatialFixtures(const HueSpatialFixtureC* records, int32_t count);
    int32_t copySpatialOutputs(HueSpatialSegmentOutputC* destination, int32_t capacity) const;

    const DesktopMusicPreset& presetForIntensity() const;
    size_t historyLength() const { return peakHistory.size(); }

    // State, in the order of the engine's description.
    int32_t sampleRate;
    int32_t intensity = 2;
    float masterBrightness = 1.0f;
    int32_t segmentCount = 3;
    RhythmBiquad bassFilter;
    std::array<RhythmResonator, 3> midResonators;
    RhythmBiquad trebleFilter;
    float peakHold = 0, peakHoldRef = 0, peakHoldDecay = 0;
    float silenceMs = 0, ratioHoldMs = 0;
    std::vector<float> peakHistory, floorHistory;
    int32_t historyPos = 0;
    int32_t medianWindow = 1;
    float medianTimerMs = 0;
    float splitNote = 50, splitNoteTarget = 50;
    float lastMedian = 0;
    float beatEnvelope = 0, beatEnvelopeTarget = 0;
    uint64_t beatWindowMs = 0;
    bool beatWindowHit = false;
    std::array<int32_t, 4> bandOrder{0, 1, 2, 3}, nextBandOrder{0, 1, 2, 3};
    bool shufflePending = false, crossfading = false;
    uint64_t shuffleWaitMs = 0;
    float orderBlend = 0;
    std::mt19937 shuffleRandom;
    std::array<float, kBandCount> smoothedBands{};
    std::array<float, kBandCount> bandLevels{};
    DesktopMusicPreset activePreset;
    float blockRms = 0, bassPeak = 0, midPeak = 0, treblePeak = 0;
    bool beatLatch = false;
    bool analysed = false;
    HueRhythmNativePayload lastPayload{};
    float previousBass = 0, bassOnset = 0, colourTimer = 0;
    std::array<float, 3> previousSegmentBrightness{};
    bool micMode = false;
    float dcPrevInput = 0, dcPrevOutput = 0;
    RhythmBiquad micBoostFilter;
    float noiseFloor = 0.002f, gateGain = 0, peakFollower = 0.02f, agcGain = 4.0f;
    std::vector<float> micScratch;
    std::vector<HueSpatialFixtureC> fixtures;
    std::vector<HueSpatialSegmentOutputC> spatialOutputs;
    std::unordered_map<std::string, std::vector<float>> fixtureBrightness;
    std::vector<PaletteColor> palette;
    std::vector<PaletteColor> paletteCycle;
    std::array<LabColor, 3> currentColours{}, targetColours{};
    int32_t paletteGroup = 0;
    bool hasPalette = false;
    std::mt19937 colourRandom;

private:
    const float* conditionMicrophoneBlock(const float* samples, int32_t n, double dt);
    void updateSplitNoteTarget();
    void renderSpatialOutputs(const std::array<float, kBandCount>& bands, float scale);

    // Median scratch, sized with the rings, so that the 100 ms median needs no
    // allocation.
    std::vector<float> m_medianScratch;
    // Each fixture's entry of fixtureBrightness (entries of equal ids are
    // shared); node addresses of the map stay valid until it is replaced.
    std::vector<std::vector<float>*> m_fixtureMemory;
};

}  // namespace mirelune
