#pragma once

// Special palette sessions inside the engine: the descriptor a registration
// builds from the caller's anchors, the process-wide registry that keeps it
// under its token, and the colour model that reads a wheel colour from it.
//
// Lookup for other engine code:
//   SpecialSessionDescriptor d;
//   if (ResolveSpecialSessionDescriptor(token, &d)) rgb = BuildDescriptorSpecialRgb(d, point);
// The resolved copy is the caller's own; evaluate colours on it without any lock.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "picker/color_types.h"

namespace hue_recovered {

// Working record of a registration: one dominant colour of the palette.
struct SpecialDominantColor {
    Rgb rgb;               // softly saturated anchor colour
    double angle01 = 0.0;  // its anchor's angle in turns, [0, 1)
    double hue01 = 0.0;    // Oklab hue of rgb in turns, [0, 1)
};

// A session's wheel. After registration every sequence but edge_lab holds
// n entries (1 <= n <= 8) and edge_lab holds 96.
struct SpecialSessionDescriptor {
    std::vector<VisualPaletteAnchor> anchors;  // synthesized, radius 0.58
    std::vector<VisualPaletteAnchor> rim;      // synthesized, radius 1.0
    std::vector<Rgb> dominant_rgb;             // by increasing anchor angle
    std::vector<double> dominant_hue01;        // diagnostics only
    std::vector<double> center01;              // rim position of each dominant colour, turns
    std::vector<Rgb> edge_rgb;                 // saturated rim colour per centre
    std::vector<Oklab> edge_lab;               // the rim sampled at k / 96
};

inline constexpr size_t kSpecialEdgeLabSize = 96;
inline constexpr double kSpecialAnchorRadius = 0.58;

// Heterogeneous lookup, so that a token given as a C string needs no copy.
struct SpecialSessionTokenHash {
    using is_transparent = void;
    size_t operator()(std::string_view token) const noexcept { return std::hash<std::string_view>{}(token); }
};
using SpecialSessionMap =
    std::unordered_map<std::string, SpecialSessionDescriptor, SpecialSessionTokenHash, std::equal_to<>>;

// The registry and its one mutex; both created on first use. Hold the mutex
// for every access to the map.
SpecialSessionMap& SpecialSessionRegistry();
std::mutex& SpecialSessionRegistryMutex();

// Copies the session registered under `token` into `out`. False for a null or
// empty token and for an unknown token; `out` is then untouched.
bool ResolveSpecialSessionDescriptor(const char* token, SpecialSessionDescriptor* out);

// Number of registered sessions (taken under the registry lock).
size_t SpecialSessionCount();

// Builds a session's descriptor from the used anchors and rim entries (the
// rim stands in when there are no anchors; white when both are empty).
SpecialSessionDescriptor BuildSpecialSessionDescriptor(const std::vector<VisualPaletteAnchor>& anchors,
                                                       const std::vector<VisualPaletteAnchor>& rim);

// Stores the descriptor under `token` (replacing any earlier one) and prints
// the registration lines while the registry is locked.
void StoreSpecialSession(const char* token, SpecialSessionDescriptor descriptor, size_t inputAnchors,
                         size_t inputRim);

// The session's colour at a wheel point (points outside the disc take the rim
// colour of their direction).
Rgb BuildDescriptorSpecialRgb(const SpecialSessionDescriptor& descriptor, const Point2d& p);

// Rim colours at an angle in turns: from the dominant colours, from the edge
// colours, and from the 96-entry Oklab table.
Rgb EdgeColorForSpecialAngle(const SpecialSessionDescriptor& descriptor, double t);
Rgb SampleDescriptorEdgeRgb(const SpecialSessionDescriptor& descriptor, double t);
Oklab SampleDescriptorEdgeLab(const SpecialSessionDescriptor& descriptor, double t);

// Nearly the most saturated colour of the input's Oklab hue, at a lightness
// near its own.
Rgb SoftSaturateSpecialColor(const Rgb& rgb);

// Lookup in one of the standard model's 65-sample radial tables, r in [0, 1].
double SpecialRadialLookup(const double* table65, double r);

}  // namespace hue_recovered
