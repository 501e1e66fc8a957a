/*
 * Evaluates effects for single lights. SpatialMixer walks its effects in the order they were added
 * and blends each active one's answer onto a black start with BlendSpatialColor. It then either
 * returns the clamped result or, in Render, writes colour, chromaticity and brightness into every
 * stored light.
 */
#include "screen/spatial_effects.h"

#include <algorithm>
#include <cmath>

namespace hue_recovered {

SpatialColor AreaSpatialEffect::GetColorForLight(const SpatialLight& light) const {
    for (const SpatialArea& area : m_areas) {
        if (area.Contains(light.position)) return m_colour;
    }
    return {0.0, 0.0, 0.0, 0.0};
}

// Weight falls as 1 - t² over the radius: radius 2 and distance 1 give t 0.5 and weight 0.75 ×
// intensity, clamped to 0..1. A radius of 0 or less gives weight 0.
SpatialColor SphereSpatialEffect::GetColorForLight(const SpatialLight& light) const {
    double w = 0.0;
    if (m_radius > 0.0) {
        const double dx = light.position.x - m_centre.x;
        const double dy = light.position.y - m_centre.y;
        const double dz = light.position.z - m_centre.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d <= m_radius) {
            const double t = d / m_radius;
            w = (1.0 - t * t) * m_intensity;
        }
    }
    return {m_colour.r, m_colour.g, m_colour.b, std::clamp(w, 0.0, 1.0)};
}

SpatialColor SpatialMixer::Mix(const SpatialLight& light) const {
    SpatialColor accumulated{0.0, 0.0, 0.0, 0.0};
    for (const std::shared_ptr<SpatialEffect>& effect : m_effects) {
        // Null and inactive effects are skipped.
        if (effect != nullptr && effect->IsActive()) BlendSpatialColor(&accumulated, effect->GetColorForLight(light));
    }
    return accumulated;
}

SpatialColor SpatialMixer::ApplyEffectsOnLight(const SpatialLight& light) const {
    const SpatialColor mixed = Mix(light);
    auto clean = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return {clean(mixed.r), clean(mixed.g), clean(mixed.b), 1.0};
}

void SpatialMixer::Render() {
    for (SpatialLight& light : m_lights) {
        Rgb colour;
        Xyb xyb;
        ConvertMixedColour(Mix(light), &colour, &xyb);
        light.colour = {colour.r, colour.g, colour.b, 1.0};
        light.x = xyb.x;
        light.y = xyb.y;
        light.brightness = xyb.brightness;
    }
}

}  // namespace hue_recovered
