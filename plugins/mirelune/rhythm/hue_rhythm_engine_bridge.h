#pragma once

// The plug-in's owner of one rhythm engine. It keeps the engine's
// configuration so that a new engine can be made, and configured alike, when
// the captured audio's sample rate changes, and it turns each step's payload
// into a plain value. No lock of its own: the plug-in serialises every call.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rhythm/hue_rhythm_engine.h"

namespace mirelune {

// One step's result. Spatial outputs stay plain records (at most 128); the
// plug-in turns them into the event map's dictionaries.
struct HueRhythmBridgeOutput {
    float peakRms = 0;
    float bassLevel = 0;
    float midLevel = 0;
    float trebleLevel = 0;
    float bassOnset = 0;
    bool isBeat = false;
    float seg1Brightness = 0, seg2Brightness = 0, seg3Brightness = 0;
    float seg1X = 0, seg1Y = 0, seg2X = 0, seg2Y = 0, seg3X = 0, seg3Y = 0;
    int64_t transitionCode = 0;
    int64_t seg1TransitionCode = 0, seg2TransitionCode = 0, seg3TransitionCode = 0;
    std::array<float, 3> tracePeaks{};
    std::array<float, 3> traceLabL{};
    std::array<float, 3> traceLScaled{};
    std::vector<HueSpatialSegmentOutputC> spatialOutputs;
};

// A fixture as the plug-in's channel hands it over; a missing entry keeps its
// default (empty id, zeros).
struct HueRhythmFixtureDescription {
    std::string deviceId;
    int64_t segmentCount = 0;
    double startX = 0, startY = 0, startZ = 0;
    double endX = 0, endY = 0, endZ = 0;
};

class HueRhythmEngineBridge {
public:
    static constexpr int kMaxSpatialOutputs = 128;

    explicit HueRhythmEngineBridge(float sampleRate);
    ~HueRhythmEngineBridge();
    HueRhythmEngineBridge(const HueRhythmEngineBridge&) = delete;
    HueRhythmEngineBridge& operator=(const HueRhythmEngineBridge&) = delete;

    int64_t sensitivityLevel() const;
    void setSensitivityLevel(int64_t level);
    float masterBrightness() const;
    void setMasterBrightness(float value);
    int64_t segmentCount() const;
    void setSegmentCount(int64_t count);

    // Recreates the engine (configured as before) when the integer rate
    // changes. A rate that is not finite or does not fit an int32 is ignored.
    void configureIfNeededWithSampleRate(float rate);
    // An odd float is ignored; RGB values are clamped to 0..255, and a list
    // shorter than three per pair applies the palette without RGB.
    void setPalette(const std::vector<double>& xyPairs, const std::optional<std::vector<int64_t>>& rgbBytes);
    // An empty list leaves the engine's fixtures as they were but makes the
    // bridge report no spatial outputs.
    void setSpatialFixtures(const std::vector<HueRhythmFixtureDescription>& fixtures);
    void processSamples(const float* samples, int64_t count);
    HueRhythmBridgeOutput advanceInterpolationWithDtSeconds(float dt);
    void reset();

    int32_t sampleRate() const;
    // The current engine, for tests and the plug-in's diagnostics; null when
    // it could not be made.
    HueRhythmEngine* engine() const;
    // Reproducible engines: the current one and every later replacement use
    // these seeds for their band shuffles and colour draws.
    void seedRandom(uint32_t shuffleSeed, uint32_t colourSeed);

private:
    struct BridgeState;
    void applyConfiguration();
    void createEngine();

    std::unique_ptr<BridgeState> m_state;
};

}  // namespace mirelune
