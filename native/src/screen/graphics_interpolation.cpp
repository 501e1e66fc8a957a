/*
 * Filters one colour per frame into a smoothed output colour. ConditionGraphicsInput stretches the
 * colour toward full brightness and applies an optional audio gain. BuildGraphicsLabTarget turns
 * it into a CIE L*a*b* target, whose chroma ApplyDarkDesaturation cuts for dark colours, while
 * RunDarkSmoothing counts consecutive dark frames and switches to slow table alphas once enough
 * have passed. RunGraphicsInterpolationPipeline chains these steps in that order, blends the
 * caller's state toward the target and converts back to encoded sRGB. The state carries both the
 * current colour and the dark-frame count, so each independently smoothed colour needs its own
 * state. DarkSceneState keeps separate per-zone counters with fixed limits but reuses the same
 * compile-time tables.
 */
#include "screen/graphics_interpolation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hue_recovered::video {

namespace {

// Constant up to level 3, then rising linearly in seventeenths to level 20.
constexpr std::array<double, kSmoothingTableSize> BuildTable(double flat, double (*rising)(double)) {
    // Indices 0..3 take the flat value and the rest take rising(i). Each rising formula below
    // equals the flat value at i = 3, so the curve has no step there.
    std::array<double, kSmoothingTableSize> t{};
    for (size_t i = 0; i < kSmoothingTableSize; ++i) t[i] = i <= 3 ? flat : rising(static_cast<double>(i));
    return t;
}

// Worked values: primary goes from 0.005 at level 3 to 0.005 * 33 / 17 ≈ 0.0097 at index 19.
// Secondary goes from 0.01 to about 0.0288. Desaturation goes from 0 to 16 / 17 ≈ 0.94.
constexpr auto kPrimarySmoothingTable = BuildTable(0.005, [](double i) { return 0.005 * (14.0 + i) / 17.0; });
constexpr auto kSecondarySmoothingTable = BuildTable(0.01, [](double i) { return 0.01 + 0.02 * (i - 3.0) / 17.0; });
constexpr auto kDesaturationTable = BuildTable(0.0, [](double i) { return (i - 3.0) / 17.0; });

// 8-bit level of a channel; NaN stays NaN and so is neither dark nor black.
double ChannelLevel(double c) { return std::trunc((c < 0.0 ? 0.0 : c) * 255.0); }

struct Levels {
    double r, g, b;
    double Brightest() const { return std::max({r, g, b}); }
    bool AllBelow(double limit) const { return r < limit && g < limit && b < limit; }
};

Levels LevelsOf(double r, double g, double b) { return {ChannelLevel(r), ChannelLevel(g), ChannelLevel(b)}; }

// Truncates the clamped level. With size 20, level 30 gives index 19 and level 5.0 gives index 5.
size_t TableIndex(double brightestLevel, size_t tableSize) {
    const double last = static_cast<double>(tableSize - 1);
    return static_cast<size_t>(std::clamp(brightestLevel, 0.0, last));
}

// The sRGB transfer curve, with the input clamped to 0..1 first.
float SrgbDecodeF(float c) {
    if (c <= 0.0f) return 0.0f;
    if (c >= 1.0f) return 1.0f;
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The inverse sRGB curve; 0.41666666 is 1 / 2.4.
float SrgbEncodeF(float c) {
    if (c <= 0.0f) return 0.0f;
    if (c >= 1.0f) return 1.0f;
    if (c <= 0.0031308f) return 12.92f * c;
    return 1.055f * std::pow(c, 0.41666666f) - 0.055f;
}

// The CIELAB f(t) function: a cube root above (6/29)^3, and the linear segment t * 7.787 + 4/29
// below it.
float LabF(float t) { return t > 0.008856451f ? std::pow(t, 0.33333334f) : 7.787038f * t + 0.13793103f; }

// Inverse of LabF. The threshold is 6/29, below which the inverse is linear.
float LabInverseF(float f) { return f > 0.20689656f ? f * f * f : 0.12841855f * f - 0.017712904f; }

}  // namespace

void FillSmoothingTables(float (&lightness)[kSmoothingTableSize], float (&chroma)[kSmoothingTableSize],
                         float (&desaturation)[kSmoothingTableSize]) {
    for (size_t i = 0; i < kSmoothingTableSize; ++i) {
        lightness[i] = static_cast<float>(kPrimarySmoothingTable[i]);
        chroma[i] = static_cast<float>(kSecondarySmoothingTable[i]);
        desaturation[i] = static_cast<float>(kDesaturationTable[i]);
    }
}

// A thresholdScale below 1 shifts the level by scale * level, rounded. For example, scale 0.5 with
// level 10 gives floor(5 + 10 + 0.5) = 15, and scale -2 gives -9.5, which becomes 0. A result
// below blackLevel is raised to blackLevel + 1, so darkLevel 2 with blackLevel 3 gives 4.
uint32_t EffectiveDarkLevel(float thresholdScale, uint32_t darkLevel, uint32_t blackLevel) {
    uint32_t level = darkLevel;
    if (thresholdScale < 1.0f) {
        const float scaled = std::floor(thresholdScale * static_cast<float>(level) + static_cast<float>(level) + 0.5f);
        level = scaled <= 0.0f ? 0u : static_cast<uint32_t>(scaled);
    }
    return level >= blackLevel ? level : blackLevel + 1;
}

ConditionedGraphicsInput ConditionGraphicsInput(GraphicsRgbF input, const GraphicsInputConditioningConfig& config,
                                                const GraphicsInputConditioningMetadata& metadata,
                                                const float* audio, size_t audioCount) {
    ConditionedGraphicsInput out;
    GraphicsRgbF c = input;
    // Colours at or above the dark level have their brightest channel raised to min(1, m *
    // thresholdScale). For example, m = 0.5 with scale 4 gives s = min(2, 4) = 2, so the brightest
    // channel becomes 1. Darker colours pass through unchanged.
    if (config.darkHandling) {
        const float m = std::max({c.r, c.g, c.b});
        const uint32_t dark = EffectiveDarkLevel(config.thresholdScale, config.darkLevel, config.blackLevel);
        if (m >= static_cast<float>(dark) / 255.0f) {
            const float s = std::min(1.0f / m, config.thresholdScale);
            c = {c.r * s, c.g * s, c.b * s};
        }
    }
    // Stereo weights come from the zone's horizontal extent. A zone spanning 0..0.25 gets left
    // weight 1 and right weight 0, while one spanning 0.25..0.75 gets 0.5 each. The gain is then
    // clamped to [minAudioGain, maxAudioGain], and each channel is capped at 1.
    if (audioCount >= 1 && audio != nullptr && config.audioGain) {
        float level = audio[0];
        if (audioCount >= 2 && config.stereoPosition) {
            const float weightLeft =
                metadata.roiLeft > 0.5f ? 0.0f : 2.0f * std::min(0.5f, 0.5f - metadata.roiLeft);
            const float weightRight =
                metadata.roiRight < 0.5f ? 0.0f : 2.0f * std::min(0.5f, metadata.roiRight - 0.5f);
            level = audio[0] * weightLeft + audio[1] * weightRight;
        }
        const float gain = level < config.minAudioGain ? config.minAudioGain : std::min(config.maxAudioGain, level);
        const float m = std::max({c.r, c.g, c.b});
        const float s = std::min(1.0f / m, gain);
        c = {std::min(1.0f, c.r * s), std::min(1.0f, c.g * s), std::min(1.0f, c.b * s)};
        out.audioGain = gain;
        out.audioApplied = true;
    }
    out.rgb = c;
    return out;
}

GraphicsLab BuildGraphicsLabTarget(float r, float g, float b, bool inputIsEncodedSrgb) {
    if (inputIsEncodedSrgb) {
        r = SrgbDecodeF(r);
        g = SrgbDecodeF(g);
        b = SrgbDecodeF(b);
    }
    // Converts linear sRGB to XYZ with the D65 matrix. X and Z are divided by the white point, and
    // Y is already relative to it, so L runs 0..100.
    const float xr = (0.4124f * r + 0.3576f * g + 0.1805f * b) * 100.0f / 95.047f;
    const float yr = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float zr = (0.0193f * r + 0.1192f * g + 0.9505f * b) * 100.0f / 108.883f;
    const float fx = LabF(xr);
    const float fy = LabF(yr);
    const float fz = LabF(zr);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

uint32_t ApplyDarkDesaturation(const DarkSmoothingConfig& config, const float* table, size_t tableSize, double r,
                               double g, double b, float* L, float* a, float* bStar) {
    // Any missing table or output pointer leaves L*a*b* untouched.
    if (tableSize == 0 || table == nullptr || L == nullptr || a == nullptr || bStar == nullptr) {
        return kDesaturationNone;
    }
    const Levels levels = LevelsOf(r, g, b);
    const uint32_t dark = EffectiveDarkLevel(config.thresholdScale, config.darkLevel, config.blackLevel);
    if (!levels.AllBelow(static_cast<double>(dark))) return kDesaturationNone;
    // Every channel is below blackLevel here, so L is fixed at 0.9 and b* is zeroed. Otherwise a*
    // and b* are scaled by the table entry for the brightest channel's level; for example, levels
    // (5,4,2) with dark 10 and black 3 use table[5].
    if (levels.AllBelow(static_cast<double>(config.blackLevel))) {
        *L = 0.9f;
        *bStar = 0.0f;
        return kDesaturationNearBlack;
    }
    const float f = table[TableIndex(levels.Brightest(), tableSize)];
    *a *= f;
    *bStar *= f;
    return kDesaturationScaled;
}

DarkSmoothingResult RunDarkSmoothing(const DarkSmoothingConfig& config, uint32_t* darkFrameCount, double r, double g,
                                     double b) {
    if (darkFrameCount == nullptr || config.lightnessAlphaTable == nullptr || config.chromaAlphaTable == nullptr ||
        config.tableSize == 0) {
        return {};
    }
    const Levels levels = LevelsOf(r, g, b);
    const uint32_t dark = EffectiveDarkLevel(config.thresholdScale, config.darkLevel, config.blackLevel);
    // A single non-dark frame restarts the run, so activation needs consecutive dark frames.
    if (!levels.AllBelow(static_cast<double>(dark))) {
        *darkFrameCount = 0;
        return {};
    }
    ++*darkFrameCount;
    // With activationFrames 25, the 25th consecutive dark frame is the first to return active. The
    // alphas returned are raw per-1/30 s table values, and ResolveDarkBlendAlphas time-scales
    // them.
    if (*darkFrameCount < config.activationFrames) return {};
    const size_t k = TableIndex(levels.Brightest(), config.tableSize);
    return {true, config.lightnessAlphaTable[k], config.chromaAlphaTable[k]};
}

// For example, alpha 0.5 with frameStep 2 gives 1 - 0.25 = 0.75, the same as two 1/30 s steps. A
// frameStep of 0 gives 0, which means no movement.
float ApplyDarkTimeScale(float alpha, float frameStep) { return 1.0f - std::pow(1.0f - alpha, frameStep); }

DarkSmoothingResult ResolveGraphicsInterpolationAlphas(const GraphicsInterpolationProfile& profile, bool timeScaled,
                                                       float frameStep) {
    // Without time scaling both alphas are 1, so the state jumps straight to the target and the
    // profile is ignored.
    if (!timeScaled) return {false, 1.0f, 1.0f};
    return {false, ApplyDarkTimeScale(profile.lightnessAlpha, frameStep),
            ApplyDarkTimeScale(profile.chromaAlpha, frameStep)};
}

DarkSmoothingResult ResolveDarkBlendAlphas(bool active, float lightnessAlpha, float chromaAlpha, bool timeScaled,
                                           float frameStep) {
    if (!active) return {false, lightnessAlpha, chromaAlpha};
    if (!timeScaled) return {true, 1.0f, 1.0f};
    return {true, ApplyDarkTimeScale(lightnessAlpha, frameStep), ApplyDarkTimeScale(chromaAlpha, frameStep)};
}

InterpolationState BlendInterpolationState(const InterpolationState& current, const InterpolationState& target,
                                           const DarkSmoothingResult& alphas) {
    // Lightness uses its own alpha, while a* and b* share the chroma alpha.
    const float l = alphas.lightnessAlpha;
    const float c = alphas.chromaAlpha;
    return {target.L * l + current.L * (1.0f - l), target.a * c + current.a * (1.0f - c),
            target.b * c + current.b * (1.0f - c)};
}

GraphicsColorHelperInput BuildGraphicsColorHelperInput(float L, float a, float b, bool floorLightness) {
    // 0.00862069 is 1/116 and 0.13793103 is 16/116. Below L 8, Y comes from the linear segment L /
    // 903.3.
    const float l = floorLightness && L < 0.9f ? 0.9f : L;
    const float fy = 0.00862069f * l + 0.13793103f;
    const float fx = fy + 0.002f * a;
    const float fz = fy - 0.005f * b;
    return {LabInverseF(fx), l > 8.0f ? fy * fy * fy : 0.0011070565f * l, LabInverseF(fz)};
}

GraphicsRgbF TransformGraphicsPreCsm(const GraphicsColorHelperInput& in) {
    // The inverse sRGB matrix has the D65 white normalisation folded into its coefficients,
    // because x and z arrive relative to the white point.
    const float r = 3.080342f * in.x - 1.5373989f * in.y - 0.542943f * in.z;
    const float g = -0.9211784f * in.x + 1.8759301f * in.y + 0.045248415f * in.z;
    const float b = 0.052881293f * in.x - 0.2040112f * in.y + 1.15113f * in.z;
    return {SrgbEncodeF(r), SrgbEncodeF(g), SrgbEncodeF(b)};
}

GraphicsInterpolationPipelineResult RunGraphicsInterpolationPipeline(
    GraphicsRgbF input, const GraphicsInputConditioningMetadata& metadata, const float* audio, size_t audioCount,
    const GraphicsInterpolationPipelineConfig& config, GraphicsInterpolationPipelineState* state) {
    GraphicsInterpolationPipelineResult result;
    // A null state yields a default result: black output and no flags set.
    if (state == nullptr) return result;
    const ConditionedGraphicsInput cond = ConditionGraphicsInput(input, config.conditioning, metadata, audio, audioCount);
    GraphicsLab target = BuildGraphicsLabTarget(cond.rgb.r, cond.rgb.g, cond.rgb.b, config.inputIsEncodedSrgb);
    uint32_t desaturation = kDesaturationNone;
    DarkSmoothingResult dark;
    // Without darkHandling, the dark count is neither advanced nor reset and the normal alphas
    // always apply.
    if (config.conditioning.darkHandling) {
        desaturation = ApplyDarkDesaturation(config.dark, config.desaturationTable, config.desaturationTableSize,
                                             cond.rgb.r, cond.rgb.g, cond.rgb.b, &target.L, &target.a, &target.b);
        dark = RunDarkSmoothing(config.dark, &state->darkFrameCount, cond.rgb.r, cond.rgb.g, cond.rgb.b);
    }
    const DarkSmoothingResult normal =
        ResolveGraphicsInterpolationAlphas(config.profile, config.timeScaled, config.frameStep);
    const DarkSmoothingResult darkAlphas =
        ResolveDarkBlendAlphas(dark.active, dark.lightnessAlpha, dark.chromaAlpha, config.timeScaled, config.frameStep);
    state->current =
        BlendInterpolationState(state->current, {target.L, target.a, target.b}, dark.active ? darkAlphas : normal);
    // The floor is applied after blending, so the stored state itself never drops below L 0.9
    // while dark handling is on.
    if (config.conditioning.darkHandling && state->current.L < 0.9f) state->current.L = 0.9f;
    result.rgb = TransformGraphicsPreCsm(
        BuildGraphicsColorHelperInput(state->current.L, state->current.a, state->current.b, false));
    result.targetL = target.L;
    result.targetA = target.a;
    result.targetB = target.b;
    result.desaturation = desaturation;
    result.darkSmoothingActive = dark.active;
    result.audioGain = cond.audioGain;
    result.audioApplied = cond.audioApplied;
    return result;
}

DarkSceneObservation DarkSceneState::Observe(size_t zone, double r, double g, double b) {
    constexpr double kBlack = 3.0;
    constexpr uint32_t kActivationFrames = 25;
    const Levels levels = LevelsOf(r, g, b);
    // A zone out of range returns the defaults without touching any counter.
    if (zone >= kZones || !levels.AllBelow(kBlack)) {
        if (zone < kZones) m_darkFrames[zone] = 0;
        return {};
    }
    ++m_darkFrames[zone];
    // The index is the dimmest channel's level, 0..2, which falls in the tables' flat region. For
    // example, levels (2,1,0) give desaturation 0.9 and alphas 0, while levels (2,2,1) give
    // desaturation 0 and alphas 1 until the 25th frame.
    const size_t k = static_cast<size_t>(std::min({levels.r, levels.g, levels.b}));
    DarkSceneObservation out;
    out.desaturation = k == 0 ? 0.9 : kDesaturationTable[k];
    out.primaryAlpha = out.secondaryAlpha = k == 0 ? 0.0 : 1.0;
    if (m_darkFrames[zone] >= kActivationFrames) {
        out.primaryAlpha = kPrimarySmoothingTable[k];
        out.secondaryAlpha = kSecondarySmoothingTable[k];
        out.active = true;
    }
    return out;
}

void DarkSceneState::Reset() {
    // Clears the dark run of every zone.
    for (uint32_t& frames : m_darkFrames) frames = 0;
}

}  // namespace hue_recovered::video
