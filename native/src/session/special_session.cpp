/*
 * Derives and stores colour-wheel descriptors keyed by token. Caller anchors, or the rim when
 * there are none, become dominant colours that are soft-saturated in Oklab, sorted by angle and
 * merged where near-duplicate. The survivors are respaced evenly around the rim, and edge colours
 * and a fixed ring of Oklab edge samples are derived from them. Anchors and rim points are then
 * rebuilt from that ring with the palette's radial tables. A process-wide map behind one mutex
 * holds the descriptors.
 */
#include "session/special_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "picker/color_math.h"
#include "picker/oklab.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {

namespace {

const Rgb kWhite{1.0, 1.0, 1.0};

// Fractional part in [0, 1): -0.25 gives 0.75. The last check catches a tiny negative input such
// as -1e-20, where a - floor(a) rounds to exactly 1.
double Turns01(double a) {
    double t = a - std::floor(a);
    if (t < 0.0) t += 1.0;
    if (t >= 1.0) t = 0.0;
    return t;
}

double Hue01(const Rgb& rgb) { return OklabHue(RgbToOklab(rgb)) / kTwoPi; }

Oklab LerpLab(const Oklab& a, const Oklab& b, double w) {
    return {a.L + (b.L - a.L) * w, a.a + (b.a - a.a) * w, a.b + (b.b - a.b) * w};
}

// Gamut test on the linear channels of the inverse transform (before any
// clamping), which OklabToRgb does not expose.
bool InGamut(double L, double a, double b) {
    // These are the standard Oklab-to-LMS and LMS-to-linear-sRGB steps; all three linear channels
    // must lie in 0..1.
    const double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    return r >= 0.0 && r <= 1.0 && g >= 0.0 && g <= 1.0 && bl >= 0.0 && bl <= 1.0;
}

// Segment of the rim between two neighbouring centres that holds angle t.
struct RimSegment {
    bool found = false;
    size_t j = 0;       // the segment runs from centre j - 1 to centre j mod m
    double prev = 0.0;
    double next = 0.0;
    double tt = 0.0;
};

// centers must be ascending within [0, 1) with at least m entries, and segment m wraps from the
// last centre to the first plus 1. Example: centers {0, 0.5} and t 0.75 miss segment 1 but fall in
// segment 2 (0.5 to 1), blending centre 1 into centre 0. A t before the first centre is shifted up
// by 1 into that wrap segment.
RimSegment FindRimSegment(const std::vector<double>& centers, size_t m, double t) {
    double tp = t - std::floor(t);
    if (tp < 0.0) tp += 1.0;
    RimSegment seg;
    for (size_t j = 1; j <= m; ++j) {
        const double prev = centers[j - 1];
        const double next = j < m ? centers[j] : centers[0] + 1.0;
        const double tt = tp < prev ? tp + 1.0 : tp;
        if (prev <= tt && tt <= next) return {true, j, prev, next, tt};
    }
    return seg;
}

bool IsDuplicate(const SpecialDominantColor& a, const SpecialDominantColor& b) {
    const double d = std::fabs(a.hue01 - b.hue01);
    const double hueDistance = std::min(d, 1.0 - d);
    const double dr = a.rgb.r - b.rgb.r;
    const double dg = a.rgb.g - b.rgb.g;
    const double db = a.rgb.b - b.rgb.b;
    return hueDistance <= 0.02 && dr * dr + dg * dg + db * db < 0.0025;
}

double ChromaOf(const Rgb& rgb) { return OklabChroma(RgbToOklab(rgb)); }

// Angle comes from the anchor's position and hue from its soft-saturated colour. An angle of
// 0.99999 or more is snapped to 0 so it sorts with the first, and an empty source yields one white
// entry.
std::vector<SpecialDominantColor> BuildDominantSpecialColors(const std::vector<VisualPaletteAnchor>& source) {
    std::vector<SpecialDominantColor> colours;
    colours.reserve(source.size());
    for (const VisualPaletteAnchor& entry : source) {
        SpecialDominantColor c;
        c.rgb = SoftSaturateSpecialColor(entry.rgb);
        c.angle01 = Turns01(std::atan2(entry.point.y, entry.point.x) / kTwoPi);
        if (c.angle01 >= 0.99999) c.angle01 = 0.0;
        c.hue01 = Hue01(c.rgb);
        colours.push_back(c);
    }
    if (colours.empty()) colours.push_back({kWhite, 0.0, 0.0});
    return colours;
}

// Input is sorted by angle, so only neighbours are compared; of two duplicates the more chromatic
// stays, and on a tie the earlier. The ring wraps, so first and last are compared once more
// afterwards, where a tie drops the last.
std::vector<SpecialDominantColor> MergeNearDuplicates(const std::vector<SpecialDominantColor>& sorted) {
    std::vector<SpecialDominantColor> kept;
    kept.reserve(sorted.size());
    for (const SpecialDominantColor& c : sorted) {
        if (!kept.empty() && IsDuplicate(kept.back(), c)) {
            if (ChromaOf(c.rgb) > ChromaOf(kept.back().rgb)) kept.back() = c;
        } else {
            kept.push_back(c);
        }
    }
    if (kept.size() >= 2 && IsDuplicate(kept.front(), kept.back())) {
        if (ChromaOf(kept.back().rgb) > ChromaOf(kept.front().rgb)) {
            kept.erase(kept.begin());
        } else {
            kept.pop_back();
        }
    }
    if (kept.empty()) kept.push_back({kWhite, 0.0, 0.0});
    return kept;
}

void PrintRegistration(const char* token, const SpecialSessionDescriptor& d, size_t inputAnchors, size_t inputRim,
                       size_t registrySize) {
    static const char* const kDiag = "[SPC_RT_DIAG]";
    std::fprintf(stderr, "[HueSpecialSession/upsert] token=%s anchors=%zu rim=%zu dominant=%zu registry=%zu\n", token,
                 d.anchors.size(), d.rim.size(), d.dominant_rgb.size(), registrySize);
    std::fprintf(stderr,
                 "%s[upsert] token=%s input_anchors=%zu input_rim=%zu derived_anchors=%zu derived_rim=%zu "
                 "dominant=%zu edge_lut=%zu radial_lut=%zu\n",
                 kDiag, token, inputAnchors, inputRim, d.anchors.size(), d.rim.size(), d.dominant_rgb.size(),
                 d.edge_rgb.size(), d.edge_lab.size());
    const size_t n = std::min<size_t>(d.dominant_rgb.size(), 8);
    for (size_t i = 0; i < n; ++i) {
        const double hue = i < d.dominant_hue01.size() ? d.dominant_hue01[i] : -1.0;
        const double center = i < d.center01.size() ? d.center01[i] : -1.0;
        const Rgb& rgb = d.dominant_rgb[i];
        std::fprintf(stderr, "%s[upsert][lut1] token=%s i=%zu hue01=%.6f center01=%.6f rgb=(%.4f,%.4f,%.4f)\n", kDiag,
                     token, i, hue, center, rgb.r, rgb.g, rgb.b);
    }
    const size_t edges = std::min<size_t>(d.edge_rgb.size(), 8);
    for (size_t i = 0; i < edges; ++i) {
        const double center = i < d.center01.size() ? d.center01[i] : -1.0;
        const Rgb& rgb = d.edge_rgb[i];
        std::fprintf(stderr, "%s[upsert][lut_edge] token=%s i=%zu center01=%.6f rgb=(%.4f,%.4f,%.4f)\n", kDiag, token,
                     i, center, rgb.r, rgb.g, rgb.b);
    }
    for (size_t i : {0u, 24u, 48u, 72u, 95u}) {
        if (d.edge_lab.size() <= i) continue;
        const Oklab& lab = d.edge_lab[i];
        std::fprintf(stderr, "%s[upsert][lut_edge_lab] token=%s i=%zu angle01=%.6f lab=(%.4f,%.4f,%.4f)\n", kDiag,
                     token, i, static_cast<double>(i) / static_cast<double>(d.edge_lab.size()), lab.L, lab.a, lab.b);
    }
}

}  // namespace

SpecialSessionMap& SpecialSessionRegistry() {
    static SpecialSessionMap registry;
    return registry;
}

std::mutex& SpecialSessionRegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Copies under the lock. Fails on a null or empty token, an unknown token, or a descriptor with no
// anchors; in the last case out has already been overwritten.
bool ResolveSpecialSessionDescriptor(const char* token, SpecialSessionDescriptor* out) {
    if (token == nullptr || token[0] == '\0' || out == nullptr) return false;
    std::lock_guard<std::mutex> lock(SpecialSessionRegistryMutex());
    const SpecialSessionMap& registry = SpecialSessionRegistry();
    const auto it = registry.find(std::string_view(token));
    if (it == registry.end()) return false;
    *out = it->second;
    return !out->anchors.empty();
}

size_t SpecialSessionCount() {
    std::lock_guard<std::mutex> lock(SpecialSessionRegistryMutex());
    return SpecialSessionRegistry().size();
}

double SpecialRadialLookup(const double* table, double r) {
    const double f = r * 64.0;
    const int floorF = static_cast<int>(std::floor(f));
    const int i0 = std::min(floorF, 64);
    const int i1 = std::min(floorF, 63) + 1;
    return table[i0] + (table[i1] - table[i0]) * (f - i0);
}

// Keeps the Oklab hue and pushes chroma toward the gamut edge. For 25 lightness steps around the
// colour's own, a 24-step bisection over 0..0.55 finds the largest in-gamut chroma, and each step
// scores that chroma minus 0.18 times its lightness shift.
Rgb SoftSaturateSpecialColor(const Rgb& rgb) {
    const Oklab lab = RgbToOklab(rgb);
    const double h = OklabHue(lab);
    const double cosH = std::cos(h);
    const double sinH = std::sin(h);
    const double l1 = std::clamp(lab.L, 0.0, 1.0);
    const double c0 = OklabChroma(lab);
    const double lo = std::clamp(l1 - 0.16, 0.3, 1.0);
    // For lightness under 0.14, hi falls below lo and the steps run down from 0.3 to hi: 0.1 gives
    // 0.3 down to 0.26.
    const double hi = std::min(l1 + 0.16, 0.82);
    const double span = hi - lo;

    double bestScore = -std::numeric_limits<double>::infinity();
    double bestL = lo;
    double bestC = 0.0;
    for (int i = 0; i <= 24; ++i) {
        const double lt = lo + (i / 24.0) * span;
        double low = 0.0;
        double high = 0.55;
        for (int k = 0; k < 24; ++k) {
            const double m = 0.5 * (low + high);
            if (InGamut(lt, m * cosH, m * sinH)) {
                low = m;
            } else {
                high = m;
            }
        }
        const double score = low - 0.18 * std::fabs(lt - l1);
        if (score > bestScore) {
            bestScore = score;
            bestL = lt;
            bestC = low;
        }
    }
    // Since 0.985 × bestC is among the maxima, c always lands between 0.985 × bestC and bestC.
    // Example: c0 0.1 and bestC 0.2 give a maximum of 0.24 and c 0.2.
    const double c = std::min(bestC, std::max({0.24, c0 + 0.08, 0.985 * bestC, 1.1 * c0}));
    return OklabToRgb({bestL, c * cosH, c * sinH});
}

// Uses only the first min(center01, dominant_rgb) entries and blends neighbouring dominants
// linearly in Oklab; the 1e-9 floor keeps a zero-length segment from dividing by zero.
Rgb EdgeColorForSpecialAngle(const SpecialSessionDescriptor& d, double t) {
    if (d.dominant_rgb.empty()) return kWhite;
    const size_t m = std::min(d.center01.size(), d.dominant_rgb.size());
    if (d.dominant_rgb.size() == 1 || m <= 1) return d.dominant_rgb[0];
    const RimSegment seg = FindRimSegment(d.center01, m, t);
    if (!seg.found) return d.dominant_rgb[0];
    const double w = (seg.tt - seg.prev) / std::max(1e-9, seg.next - seg.prev);
    return OklabToRgb(LerpLab(RgbToOklab(d.dominant_rgb[seg.j - 1]), RgbToOklab(d.dominant_rgb[seg.j % m]), w));
}

// Uses edge_rgb only when it has one entry per centre, else falls back to the dominant blend. The
// weight is smoothstepped: a linear 0.25 becomes 0.15625.
Rgb SampleDescriptorEdgeRgb(const SpecialSessionDescriptor& d, double t) {
    if (d.edge_rgb.empty() || d.edge_rgb.size() != d.center01.size()) return EdgeColorForSpecialAngle(d, t);
    if (d.edge_rgb.size() == 1) return d.edge_rgb[0];
    const size_t m = d.center01.size();
    const RimSegment seg = FindRimSegment(d.center01, m, t);
    if (!seg.found) return d.edge_rgb[0];
    double w = std::clamp((seg.tt - seg.prev) / std::max(1e-9, seg.next - seg.prev), 0.0, 1.0);
    w = w * w * (3.0 - 2.0 * w);
    return OklabToRgb(LerpLab(RgbToOklab(d.edge_rgb[seg.j - 1]), RgbToOklab(d.edge_rgb[seg.j % m]), w));
}

// edge_lab is a ring of n evenly spaced samples, with entry k at k / n. With n 96, t 0.5 lands on
// entry 48 exactly, and t 0.999 gives f 95.9, blending entry 95 into entry 0.
Oklab SampleDescriptorEdgeLab(const SpecialSessionDescriptor& d, double t) {
    if (d.edge_lab.empty()) return RgbToOklab(SampleDescriptorEdgeRgb(d, t));
    const size_t n = d.edge_lab.size();
    const double nd = static_cast<double>(n);
    double f = nd * (t - std::floor(t));
    if (f < 0.0) f += nd;
    const double floorF = std::floor(f);
    const size_t i0 = std::min(n - 1, static_cast<size_t>(floorF) % n);
    const size_t i1 = (i0 + 1) % n;
    return LerpLab(d.edge_lab[i0], d.edge_lab[i1], f - floorF);
}

// Points beyond the unit circle are pulled onto it, and the centre takes angle 0. Lightness starts
// at lw (edge L pulled toward 1) and moves toward edge L by the radial weight: edge L 0.6 and pull
// 0.5 give lw 0.8, and weight 0.5 gives 0.7. Hue is kept.
Rgb BuildDescriptorSpecialRgb(const SpecialSessionDescriptor& d, const Point2d& point) {
    if (d.dominant_rgb.empty()) return {};
    Point2d p = point;
    double len = std::sqrt(p.x * p.x + p.y * p.y);
    if (len > 1.0) {
        p = {p.x / len, p.y / len};
        len = 1.0;
    }
    const double r = std::clamp(len, 0.0, 1.0);
    const double t =
        (std::fabs(p.x) > 1e-12 || std::fabs(p.y) > 1e-12) ? Turns01(std::atan2(p.y, p.x) / kTwoPi) : 0.0;
    const Oklab edge = SampleDescriptorEdgeLab(d, t);

    const StandardVisualPaletteAssets& assets = *StandardVisualPaletteModel::GetAssets();
    const double c = SpecialRadialLookup(assets.runtimeDescriptor.radialChroma.data(), r);
    const double w = SpecialRadialLookup(assets.runtimeDescriptor.radialWeight.data(), r);
    const double lw = 1.0 + (edge.L - 1.0) * assets.definition.centerLightnessPull;
    const double lightness = lw + (edge.L - lw) * w;
    const double chroma = OklabChroma(edge) * c;
    const double h = OklabHue(edge);
    return OklabToRgb({lightness, chroma * std::cos(h), chroma * std::sin(h)});
}

SpecialSessionDescriptor BuildSpecialSessionDescriptor(const std::vector<VisualPaletteAnchor>& anchors,
                                                       const std::vector<VisualPaletteAnchor>& rim) {
    std::vector<SpecialDominantColor> colours = BuildDominantSpecialColors(anchors.empty() ? rim : anchors);
    // Stable, so that anchors at one angle keep the caller's order.
    std::stable_sort(colours.begin(), colours.end(),
                     [](const SpecialDominantColor& a, const SpecialDominantColor& b) { return a.angle01 < b.angle01; });
    const std::vector<SpecialDominantColor> kept = MergeNearDuplicates(colours);

    SpecialSessionDescriptor d;
    const size_t n = kept.size();
    for (const SpecialDominantColor& c : kept) {
        d.dominant_rgb.push_back(c.rgb);
        d.dominant_hue01.push_back(c.hue01);
    }
    // Kept colours are respaced evenly whatever their original angles: four give centres 0, 0.25,
    // 0.5 and 0.75.
    if (n >= 2) {
        for (size_t k = 0; k < n; ++k) d.center01.push_back(static_cast<double>(k) / static_cast<double>(n));
    } else {
        d.center01.push_back(0.0);
    }
    // Order matters: edge_rgb reads dominant_rgb and center01, edge_lab reads edge_rgb, and the
    // anchor and rim colours read edge_lab, so each step must follow the one before.
    for (double center : d.center01) d.edge_rgb.push_back(SoftSaturateSpecialColor(EdgeColorForSpecialAngle(d, center)));
    d.edge_lab.reserve(kSpecialEdgeLabSize);
    for (size_t k = 0; k < kSpecialEdgeLabSize; ++k) {
        d.edge_lab.push_back(RgbToOklab(SampleDescriptorEdgeRgb(d, static_cast<double>(k) / kSpecialEdgeLabSize)));
    }
    for (double center : d.center01) {
        const double theta = kTwoPi * center;
        const Point2d inner{kSpecialAnchorRadius * std::cos(theta), kSpecialAnchorRadius * std::sin(theta)};
        const Point2d outer{std::cos(theta), std::sin(theta)};
        d.anchors.push_back({inner, BuildDescriptorSpecialRgb(d, inner)});
        d.rim.push_back({outer, BuildDescriptorSpecialRgb(d, outer)});
    }
    return d;
}

void StoreSpecialSession(const char* token, SpecialSessionDescriptor descriptor, size_t inputAnchors,
                         size_t inputRim) {
    // Inserts a copy of the token or replaces the existing descriptor, and logs while still
    // holding the lock, so the printed registry size matches this store.
    std::lock_guard<std::mutex> lock(SpecialSessionRegistryMutex());
    SpecialSessionMap& registry = SpecialSessionRegistry();
    auto it = registry.find(std::string_view(token));
    if (it == registry.end()) {
        it = registry.emplace(std::string(token), std::move(descriptor)).first;
    } else {
        it->second = std::move(descriptor);
    }
    PrintRegistration(token, it->second, inputAnchors, inputRim, registry.size());
}

}  // namespace hue_recovered
