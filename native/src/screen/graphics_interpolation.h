#pragma once

// Per-zone temporal filter of screen colours: brightness normalisation and an
// optional audio gain, a CIE L*a*b* target (greyed when near black), smoothing
// that does not depend on the frame rate, much slower smoothing after a run
// of dark frames, and a lightness floor so the lights never go fully off.
// Single precision throughout, as the filter's constants are.

#include <cstddef>
#include <cstdint>

namespace hue_recovered::video {

struct GraphicsRgbF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Horizontal extent of the zone's table entry (not the bar-adjusted box).
struct GraphicsInputConditioningMetadata {
    float roiLeft = 0.0f;
    float roiRight = 0.0f;
};

struct GraphicsInputConditioningConfig {
    float thresholdScale = 0.0f;
    uint32_t darkLevel = 0;
    uint32_t blackLevel = 0;
    bool darkHandling = false;
    bool audioGain = false;
    bool stereoPosition = false;
    float minAudioGain = 0.0f;
    float maxAudioGain = 0.0f;
};

// Smoothing factors per 1/30 s.
struct GraphicsInterpolationProfile {
    float chromaAlpha = 0.0f;
    float lightnessAlpha = 0.0f;
};

struct DarkSmoothingConfig {
    float thresholdScale = 0.0f;
    uint32_t darkLevel = 0;
    uint32_t blackLevel = 0;
    uint32_t activationFrames = 0;
    const float* lightnessAlphaTable = nullptr;
    const float* chromaAlphaTable = nullptr;
    size_t tableSize = 0;
};

struct GraphicsInterpolationPipelineConfig {
    GraphicsInputConditioningConfig conditioning;
    GraphicsInterpolationProfile profile;
    DarkSmoothingConfig dark;
    const float* desaturationTable = nullptr;
    size_t desaturationTableSize = 0;
    bool inputIsEncodedSrgb = false;
    bool timeScaled = false;
    float frameStep = 0.0f;  // elapsed time in units of 1/30 s
};

struct InterpolationState {
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
};

// Zero state: the first target is approached from black.
struct GraphicsInterpolationPipelineState {
    InterpolationState current;
    uint32_t darkFrameCount = 0;
};

struct DarkSmoothingResult {
    bool active = false;
    float lightnessAlpha = 0.0f;
    float chromaAlpha = 0.0f;
};

// CIE XYZ relative to the D65 reference white.
struct GraphicsColorHelperInput {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct ConditionedGraphicsInput {
    GraphicsRgbF rgb;
    float audioGain = 0.0f;  // 0 when not applied
    bool audioApplied = false;
};

struct GraphicsLab {
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
};

enum : uint32_t { kDesaturationNone = 0, kDesaturationScaled = 1, kDesaturationNearBlack = 2 };

struct GraphicsInterpolationPipelineResult {
    GraphicsRgbF rgb;  // encoded sRGB 0..1
    float targetL = 0.0f;
    float targetA = 0.0f;
    float targetB = 0.0f;
    uint32_t desaturation = kDesaturationNone;
    bool darkSmoothingActive = false;
    float audioGain = 0.0f;
    bool audioApplied = false;
};

// The three 20-entry tables indexed by the brightest channel's 8-bit level.
inline constexpr size_t kSmoothingTableSize = 20;
void FillSmoothingTables(float (&lightness)[kSmoothingTableSize], float (&chroma)[kSmoothingTableSize],
                         float (&desaturation)[kSmoothingTableSize]);

// Level below which a colour counts as dark (never at or below blackLevel).
uint32_t EffectiveDarkLevel(float thresholdScale, uint32_t darkLevel, uint32_t blackLevel);

GraphicsInterpolationPipelineResult RunGraphicsInterpolationPipeline(
    GraphicsRgbF input, const GraphicsInputConditioningMetadata& metadata, const float* audio, size_t audioCount,
    const GraphicsInterpolationPipelineConfig& config, GraphicsInterpolationPipelineState* state);

ConditionedGraphicsInput ConditionGraphicsInput(GraphicsRgbF input, const GraphicsInputConditioningConfig& config,
                                                const GraphicsInputConditioningMetadata& metadata,
                                                const float* audio, size_t audioCount);

GraphicsLab BuildGraphicsLabTarget(float r, float g, float b, bool inputIsEncodedSrgb);

// 0 unchanged, 1 chroma scaled by the table, 2 near black (L 0.9, b* 0).
uint32_t ApplyDarkDesaturation(const DarkSmoothingConfig& config, const float* table, size_t tableSize, double r,
                               double g, double b, float* L, float* a, float* bStar);

DarkSmoothingResult RunDarkSmoothing(const DarkSmoothingConfig& config, uint32_t* darkFrameCount, double r, double g,
                                     double b);

DarkSmoothingResult ResolveGraphicsInterpolationAlphas(const GraphicsInterpolationProfile& profile, bool timeScaled,
                                                       float frameStep);

DarkSmoothingResult ResolveDarkBlendAlphas(bool active, float lightnessAlpha, float chromaAlpha, bool timeScaled,
                                           float frameStep);

// A per-1/30 s factor applied over frameStep thirtieths: 1 - (1 - alpha)^frameStep.
float ApplyDarkTimeScale(float alpha, float frameStep);

InterpolationState BlendInterpolationState(const InterpolationState& current, const InterpolationState& target,
                                           const DarkSmoothingResult& alphas);

GraphicsColorHelperInput BuildGraphicsColorHelperInput(float L, float a, float b, bool floorLightness);

GraphicsRgbF TransformGraphicsPreCsm(const GraphicsColorHelperInput& xyz);

struct DarkSceneObservation {
    double desaturation = 1.0;
    double secondaryAlpha = 1.0;
    double primaryAlpha = 1.0;
    bool active = false;
};

// Per-zone run of near-black frames (every channel below level 3), with the
// desaturation and smoothing factors for the run; slow smoothing from the
// 25th frame on.
class DarkSceneState {
public:
    static constexpr size_t kZones = 14;

    DarkSceneObservation Observe(size_t zone, double r, double g, double b);
    void Reset();

private:
    uint32_t m_darkFrames[kZones] = {};
};

}  // namespace hue_recovered::video
