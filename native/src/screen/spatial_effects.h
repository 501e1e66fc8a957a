#pragma once

// Effects that colour lights placed in a room: each answers, for one light, a
// colour and the weight with which it covers what earlier effects gave. The
// screen path paints with boxes only and walks its zone records directly
// (hue_recovered_spatial_render allocates nothing); this is the general form.

#include <memory>
#include <string>
#include <vector>

#include "picker/color_types.h"
#include "screen/spatial_mixer.h"

namespace hue_recovered {

struct SpatialLight {
    std::string id;
    Location position;
    SpatialColor colour{0.0, 0.0, 0.0, 1.0};
    double x = 0.0;  // chromaticity
    double y = 0.0;
    double brightness = 0.0;
};

class SpatialEffect {
public:
    virtual ~SpatialEffect() = default;
    virtual bool IsActive() const = 0;
    virtual SpatialColor GetColorForLight(const SpatialLight& light) const = 0;
};

// Its colour, at its alpha, for lights inside any of its areas; weight 0
// elsewhere.
class AreaSpatialEffect final : public SpatialEffect {
public:
    AreaSpatialEffect(std::vector<SpatialArea> areas, const SpatialColor& colour, bool active)
        : m_areas(std::move(areas)), m_colour(colour), m_active(active) {}
    bool IsActive() const override { return m_active; }
    SpatialColor GetColorForLight(const SpatialLight& light) const override;

private:
    std::vector<SpatialArea> m_areas;
    SpatialColor m_colour;
    bool m_active;
};

// Its colour with a weight falling from `intensity` at the centre to 0 at the
// radius (the colour's own alpha is not used).
class SphereSpatialEffect final : public SpatialEffect {
public:
    SphereSpatialEffect(const Location& centre, double radius, const SpatialColor& colour, double intensity,
                        bool active)
        : m_centre(centre), m_radius(radius), m_colour(colour), m_intensity(intensity), m_active(active) {}
    bool IsActive() const override { return m_active; }
    SpatialColor GetColorForLight(const SpatialLight& light) const override;

private:
    Location m_centre;
    double m_radius;
    SpatialColor m_colour;
    double m_intensity;
    bool m_active;
};

class SpatialMixer {
public:
    void AddLight(const SpatialLight& light) { m_lights.push_back(light); }
    void AddEffect(std::shared_ptr<SpatialEffect> effect) { m_effects.push_back(std::move(effect)); }
    void ClearEffects() { m_effects.clear(); }

    // The blended colour for one light (alpha 1), changing nothing.
    SpatialColor ApplyEffectsOnLight(const SpatialLight& light) const;
    // Colour, chromaticity and brightness of every light, in place.
    void Render();

    const std::vector<SpatialLight>& lights() const { return m_lights; }

private:
    SpatialColor Mix(const SpatialLight& light) const;

    std::vector<SpatialLight> m_lights;
    std::vector<std::shared_ptr<SpatialEffect>> m_effects;
};

}  // namespace hue_recovered
