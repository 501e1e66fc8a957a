/*
 * Paints placed lights from zone colours using a fixed table of boxes, one per zone, turned once
 * into SpatialArea records. For each light, every zone record whose box holds it is blended in
 * order. The result is clamped and converted to chromaticity and brightness through one shared
 * Warp2021Mapper, with a small per-call conversion cache. The containment test, blending and
 * ConvertMixedColour are also what the general effect mixer uses.
 */
#include "screen/spatial_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picker/color_space_mapper.h"

namespace hue_recovered {

namespace {

constexpr uint32_t kZones = 14;
constexpr size_t kNameBytes = sizeof(HueRecoveredSpatialLightInput::name);
// At most 16 distinct colours are kept per call; later new colours are still converted, just not
// cached.
constexpr size_t kConversionCache = 16;

// Each zone's box as {x pair, y pair, z pair}; cornerA takes the first of each
// pair. The depth pairs are carried but not tested.
constexpr double zone_bounds[kZones][6] = {
    {0.33, 1, 0.1, -1, 1, -1},         {-0.33, 0.33, 0.1, -1, 1, -1},     {-1, -0.33, 0.1, -1, 1, -1},
    {-0.33, 0.33, 1, 0.1, 0.33, -0.33}, {-0.33, 0.33, 1, 0.1, -0.33, -1},  {0.33, 1, 1, 0.1, -0.33, -1},
    {0.33, 1, 1, 0.1, 0.33, -0.33},    {0.39, 1, 1, 0.1, 1, 0.33},        {0.13, 0.39, 1, 0.1, 1, 0.33},
    {-0.13, 0.13, 1, 0.1, 1, 0.33},    {-0.39, -0.13, 1, 0.1, 1, 0.33},   {-1, -0.39, 1, 0.1, 1, 0.33},
    {-1, -0.33, 1, 0.1, 0.33, -0.33},  {-1, -0.33, 1, 0.1, -0.33, -1},
};

struct ZoneAreas {
    SpatialArea areas[kZones];
    ZoneAreas() {
        for (uint32_t i = 0; i < kZones; ++i) {
            const double* v = zone_bounds[i];
            // includeY is false for every zone box, so Contains tests only x and z.
            areas[i] = SpatialArea({v[0], v[2], v[4]}, {v[1], v[3], v[5]}, std::string(), false);
        }
    }
};

const ZoneAreas& AllZoneAreas() {
    static const ZoneAreas zones;
    return zones;
}

// Bounds may come in either order: Within(0.5, 1, 0.33) is true. A NaN value fails both tests.
bool Within(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Clamped to 0..1; anything not finite becomes `fallback`.
double Clean(double v, double fallback) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : fallback; }

// Copies up to the first NUL and at most kNameBytes - 1 bytes, zero-filling the rest, so the
// output is always terminated; a source with no NUL loses its last byte.
void CopyName(const char (&from)[kNameBytes], char (&to)[kNameBytes]) {
    const void* nul = std::memchr(from, '\0', kNameBytes);
    const size_t length = nul == nullptr ? kNameBytes : static_cast<size_t>(static_cast<const char*>(nul) - from);
    std::memset(to, 0, kNameBytes);
    std::memcpy(to, from, std::min(length, kNameBytes - 1));
}

// The zone colour a record paints with: scaled by the brightness, then
// brought back so that its brightest channel is at most 1.
SpatialColor ZonePaint(const HueRecoveredSpatialZoneColor& zone, double scale) {
    // Negative channels become 0 before scaling. Example: (0.8, 0.4, 0.2) at scale 2 gives (1.6,
    // 0.8, 0.4), whose maximum 1.6 brings it to (1, 0.5, 0.25), keeping the ratios.
    double r = std::max(zone.r, 0.0) * scale;
    double g = std::max(zone.g, 0.0) * scale;
    double b = std::max(zone.b, 0.0) * scale;
    const double m = std::max({r, g, b});
    if (m > 1.0) {
        r /= m;
        g /= m;
        b /= m;
    }
    return {r, g, b, 1.0};
}

const Warp2021Mapper& SpatialMapper() {
    static const Warp2021Mapper mapper;
    return mapper;
}

// The mapper's chromaticity and brightness; 0.4, 0.4 and 0 when it fails.
Xyb MapColour(const Rgb& colour) {
    Xyb out;
    if (SpatialMapper().RgbToXyb(colour, &out).failed) return {0.4, 0.4, 0.0};
    return out;
}

bool Finite(const SpatialColor& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

Rgb CleanColour(const SpatialColor& c) { return {Clean(c.r, 0.0), Clean(c.g, 0.0), Clean(c.b, 0.0)}; }

constexpr Xyb kNotAColour{NAN, NAN, NAN};

}  // namespace

void ConvertMixedColour(const SpatialColor& mixed, Rgb* colour, Xyb* xyb) {
    *colour = CleanColour(mixed);
    *xyb = Finite(mixed) ? MapColour(*colour) : kNotAColour;
}

bool SpatialArea::Contains(const Location& p) const {
    if (!Within(p.x, cornerA.x, cornerB.x) || !Within(p.z, cornerA.z, cornerB.z)) return false;
    return !includeY || Within(p.y, cornerA.y, cornerB.y);
}

// Indices wrap modulo 14, so zone 15 gets box 1; SpatialRender instead skips out-of-range zones.
const SpatialArea& ZoneSpatialArea(uint32_t zone) { return AllZoneAreas().areas[zone % kZones]; }

void BlendSpatialColor(SpatialColor* accumulated, const SpatialColor& answer) {
    // Example: a running 0.8 and an answer of 0.4 at weight 0.25 give 0.8 × 0.75 + 0.4 × 0.25 =
    // 0.7. The running alpha is never changed.
    const double w = std::clamp(answer.alpha, 0.0, 1.0);
    accumulated->r = accumulated->r * (1.0 - w) + answer.r * w;
    accumulated->g = accumulated->g * (1.0 - w) + answer.g * w;
    accumulated->b = accumulated->b * (1.0 - w) + answer.b * w;
}

void SpatialRender(double brightness, const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                   const HueRecoveredSpatialZoneColor* zones, int32_t zoneCount,
                   HueRecoveredSpatialLightOutput* outputs) {
    // The mapper's tables are built on first use, which may throw: before
    // any output is written.
    SpatialMapper();
    DefaultWarp2021();
    DefaultRgbToXyzMatrix();
    const ZoneAreas& areas = AllZoneAreas();
    // Without zone records every light comes out with zero channels.
    const bool useZones = zones != nullptr && zoneCount > 0;
    const double scale = std::max(brightness, 0.0);
    // Lights in one box share their colour: each distinct colour is
    // converted once per call.
    struct Converted {
        Rgb colour;
        Xyb xyb;
    };
    Converted converted[kConversionCache];
    size_t convertedCount = 0;
    // Cache hits need exact equality of all three cleaned channels.
    auto convert = [&](const Rgb& colour) {
        for (size_t k = 0; k < convertedCount; ++k) {
            const Rgb& c = converted[k].colour;
            if (c.r == colour.r && c.g == colour.g && c.b == colour.b) return converted[k].xyb;
        }
        const Xyb xyb = MapColour(colour);
        if (convertedCount < kConversionCache) converted[convertedCount++] = {colour, xyb};
        return xyb;
    };
    for (int32_t i = 0; i < lightCount; ++i) {
        const HueRecoveredSpatialLightInput& light = lights[i];
        const Location position{light.x, light.y, light.z};
        SpatialColor mixed;
        // Records apply in order, and ZonePaint's alpha 1 makes each containing record replace the
        // colour. The last record whose box holds the light therefore wins, and a light in no box
        // stays at zero.
        for (int32_t k = 0; useZones && k < zoneCount; ++k) {
            const HueRecoveredSpatialZoneColor& zone = zones[k];
            if (zone.zone >= kZones || !areas.areas[zone.zone].Contains(position)) continue;
            BlendSpatialColor(&mixed, ZonePaint(zone, scale));
        }
        const Rgb colour = CleanColour(mixed);
        const Xyb xyb = Finite(mixed) ? convert(colour) : kNotAColour;
        HueRecoveredSpatialLightOutput& out = outputs[i];
        CopyName(light.name, out.name);
        out.r = colour.r;
        out.g = colour.g;
        out.b = colour.b;
        // A NaN chromaticity, from a mix that was not finite, falls back to these fixed defaults;
        // brightness falls back to 0.
        out.x = Clean(xyb.x, 0.3127);
        out.y = Clean(xyb.y, 0.329);
        out.brightness = Clean(xyb.brightness, 0.0);
    }
}

}  // namespace hue_recovered
