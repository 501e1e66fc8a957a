/*
 * Computes special-wheel colours per point in two ways. Both end in ShapeSpecialRadially, which
 * keeps the rim colour's chroma at the edge and moves to white lightness and zero chroma at the
 * centre. BuildSpecialVisualPaletteRgb samples the replay's display colours, smoothed at the rim
 * and at an inner probe ring, and nudges the inner hue towards the rim hue.
 * BuildSpecialVisualPaletteRgbFromAnchors interpolates in Oklab between per-family rim stops.
 * StopsFor keeps those stops in a per-thread cache keyed by the anchor vector's address, size and
 * content hash.
 */
#include "picker/special_visual_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "picker/color_math.h"
#include "picker/oklab.h"
#include "picker/special_hue_families.h"

namespace hue_recovered {

namespace {

struct CurveKnot {
    double r;
    double f;
};

// Knots ascend in r from 0 to 1, and RadialCurveFactor smoothsteps between neighbours, so chroma
// stays zero up to radius 0.04.
constexpr std::array<CurveKnot, 11> kSpecialRadialChromaCurve = {{{0.0, 0.0},
                                                                   {0.04, 0.0},
                                                                   {0.1, 0.006},
                                                                   {0.2, 0.035},
                                                                   {0.35, 0.11},
                                                                   {0.5, 0.24},
                                                                   {0.65, 0.45},
                                                                   {0.78, 0.66},
                                                                   {0.88, 0.84},
                                                                   {0.95, 0.95},
                                                                   {1.0, 1.0}}};

struct AngularAnchor {
    double angle = 0.0;  // radians
    Oklab lab;
};

struct SpecialDisplayStopsCache {
    const void* identity = nullptr;
    size_t length = 0;
    uint64_t hash = 0;
    bool valid = false;
    std::vector<AngularAnchor> stops;
};

// At rr = 0.425 the point lies between knots 0.35 and 0.5, so t = 0.5 and smoothstep gives 0.5.
// The factor is 0.11 + 0.13 * 0.5 = 0.175, and radii above 1 give 1.
double RadialCurveFactor(double rr) {
    if (rr <= 0.0) return 0.0;
    rr = std::min(rr, 1.0);
    for (size_t k = 0; k + 1 < kSpecialRadialChromaCurve.size(); ++k) {
        const CurveKnot& a = kSpecialRadialChromaCurve[k];
        const CurveKnot& b = kSpecialRadialChromaCurve[k + 1];
        if (rr <= b.r) {
            const double t = std::clamp((rr - a.r) / (b.r - a.r), 0.0, 1.0);
            return a.f + (b.f - a.f) * t * t * (3.0 - 2.0 * t);
        }
    }
    return kSpecialRadialChromaCurve.back().f;
}

double WhiteLightness() {
    static const double lightness = RgbToOklab({1.0, 1.0, 1.0}).L;
    return lightness;
}

bool NearZero(const Oklab& lab) {
    return std::fabs(lab.L) <= 1e-12 && std::fabs(lab.a) <= 1e-12 && std::fabs(lab.b) <= 1e-12;
}

// Mixes the raw bit patterns of each anchor's point and colour in sequence, so anchor order
// matters and 0.0 and -0.0 hash differently.
uint64_t HashAnchors(const std::vector<VisualPaletteAnchor>& anchors) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const VisualPaletteAnchor& anchor : anchors) {
        const double values[5] = {anchor.point.x, anchor.point.y, anchor.rgb.r, anchor.rgb.g, anchor.rgb.b};
        for (double value : values) {
            uint64_t v = 0;
            std::memcpy(&v, &value, sizeof v);
            h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
    }
    return h;
}

const std::vector<AngularAnchor>& StopsFor(const std::vector<VisualPaletteAnchor>& anchors) {
    thread_local SpecialDisplayStopsCache cache;
    const uint64_t hash = HashAnchors(anchors);
    // A hit needs the same vector object, size and content, so an equal copy at another address
    // rebuilds. A rebuild clears the stops in place, so a reference from an earlier call on this
    // thread changes with it.
    if (cache.valid && cache.identity == &anchors && cache.length == anchors.size() && cache.hash == hash) {
        return cache.stops;
    }
    cache.stops.clear();
    for (const SpecialHueFamily& family : BuildSpecialHueFamilies(anchors)) {
        cache.stops.push_back({family.angle, RgbToOklab(BuildSpecialEdgeDisplayRgb(family.hue))});
    }
    cache.identity = &anchors;
    cache.length = anchors.size();
    cache.hash = hash;
    cache.valid = true;
    return cache.stops;
}

}  // namespace

std::array<Point2d, 11> SpecialRadialChromaCurvePoints() {
    std::array<Point2d, 11> points;
    for (size_t k = 0; k < points.size(); ++k) points[k] = {kSpecialRadialChromaCurve[k].r, kSpecialRadialChromaCurve[k].f};
    return points;
}

Rgb ShapeSpecialRadially(const Oklab& edge, double hue, double rr) {
    const double cf = RadialCurveFactor(rr);
    const double lw = WhiteLightness();
    // The centre gets white's lightness and the rim gets max(edge.L, 0.88), so dark rim colours
    // are lifted. The weight rr^1.55 is about 0.34 at rr = 0.5.
    const double w = Clamp01(std::pow(rr, 1.55));
    const double lightness = lw + (std::max(edge.L, 0.88) - lw) * w;
    const double chroma = OklabChroma(edge) * cf;
    return OklabToRgb({lightness, chroma * std::cos(hue), chroma * std::sin(hue)});
}

Oklab SampleSmoothedRingLab(const PickerReplay& replay, double angle, double radius, double width) {
    const double r = Clamp01(radius);
    if (width <= 1e-6) {
        Rgb rgb;
        if (replay.DisplayPointToDisplayRgb({r * std::cos(angle), r * std::sin(angle)}, &rgb).failed) return {};
        return RgbToOklab(rgb);
    }
    // Takes 21 samples from -span to +span, with span being the width turns in radians. Sigma is
    // half the span, so the outermost samples weigh about exp(-2) = 0.135 of the centre. Width
    // 0.04 gives a span of 0.251 rad and steps of about 1.44 degrees.
    const double span = kTwoPi * width;
    const double sigma = span / 2.0;
    Oklab sum;
    double total = 0.0;
    for (int i = 0; i <= 20; ++i) {
        const double offset = (2.0 * i / 20.0 - 1.0) * span;
        const double weight = sigma <= 1e-12 ? 1e-6 : std::exp(-0.5 * (offset / sigma) * (offset / sigma)) + 1e-6;
        Rgb rgb;
        if (replay.DisplayPointToDisplayRgb({r * std::cos(angle + offset), r * std::sin(angle + offset)}, &rgb)
                .failed) {
            // Failed samples are skipped; if none succeeds, the zero Oklab is returned, which
            // callers detect with NearZero.
            continue;
        }
        const Oklab lab = RgbToOklab(rgb);
        sum.L += weight * lab.L;
        sum.a += weight * lab.a;
        sum.b += weight * lab.b;
        total += weight;
    }
    if (total <= 1e-12) return {};
    return {sum.L / total, sum.a / total, sum.b / total};
}

Rgb BuildSpecialVisualPaletteRgb(const PickerReplay& replay, const Point2d& point) {
    Point2d p = point;
    const double len2 = p.x * p.x + p.y * p.y;
    if (len2 > 1.0) {
        const double len = std::sqrt(len2);
        p = {p.x / len, p.y / len};
    }
    const double len = std::sqrt(p.x * p.x + p.y * p.y);
    const double rr = std::min(len, 1.0);
    // At the centre the direction defaults to +x, so the centre takes the colours sampled at angle
    // 0.
    const Point2d d = (p.x * p.x + p.y * p.y) > 1e-12 ? Point2d{p.x / len, p.y / len} : Point2d{1.0, 0.0};
    const double theta = std::atan2(d.y, d.x);
    const double probeRadius = std::max(rr, 0.18);
    const Point2d q{probeRadius * std::cos(theta), probeRadius * std::sin(theta)};

    Oklab edge = SampleSmoothedRingLab(replay, theta, 1.0, 0.04);
    if (NearZero(edge)) {
        Rgb rgb;
        // If the smoothed rim is empty, take an unsmoothed sample at the rim direction, then at
        // the point itself; the result is black only when both fail.
        if (replay.DisplayPointToDisplayRgb(d, &rgb).failed && replay.DisplayPointToDisplayRgb(p, &rgb).failed) {
            return {};
        }
        edge = RgbToOklab(rgb);
    }

    Oklab middle = SampleSmoothedRingLab(replay, theta, probeRadius, 0.05);
    if (NearZero(middle)) {
        Rgb rgb;
        if (replay.DisplayPointToDisplayRgb(q, &rgb).failed) {
            return ShapeSpecialRadially(edge, OklabHue(edge), rr);
        }
        middle = RgbToOklab(rgb);
    }

    const double hueEdge = OklabHue(edge);
    const double hueMiddle = OklabHue(middle);
    // The middle hue moves towards the rim hue by 0.18 * rr^0.72 of their signed difference: 18
    // percent at the rim and none at the centre.
    const double k = Clamp01(std::pow(rr, 0.72));
    double delta = std::fmod(hueEdge - hueMiddle, kTwoPi);
    if (delta > kPi) delta -= kTwoPi;
    if (delta < -kPi) delta += kTwoPi;
    const double hue = ReduceAngle(hueMiddle + 0.18 * k * delta);
    return ShapeSpecialRadially(edge, hue, rr);
}

Rgb BuildSpecialVisualPaletteRgbFromAnchors(const std::vector<VisualPaletteAnchor>& anchors, const Point2d& point) {
    if (anchors.empty()) return {};
    const std::vector<AngularAnchor>& stops = StopsFor(anchors);

    Point2d p = point;
    const double len2 = p.x * p.x + p.y * p.y;
    if (len2 > 1.0) {
        const double len = std::sqrt(len2);
        p = {p.x / len, p.y / len};
    }
    const double rr = std::min(std::sqrt(p.x * p.x + p.y * p.y), 1.0);
    const double theta = ReduceAngle(std::atan2(p.y, p.x));

    if (stops.empty()) return {};
    Oklab edge = stops.front().lab;
    const size_t n = stops.size();
    if (n > 1) {
        // Stop angles ascend from the first family's angle, and the last segment wraps to
        // stops[0].angle + 2pi. A theta below a segment's start is lifted by 2pi. With angles 200,
        // 320 and 440 degrees, theta 30 becomes 390 and lands in 320..440 with w = 70/120.
        for (size_t j = 1; j <= n; ++j) {
            const double prev = stops[j - 1].angle;
            const double next = j == n ? stops[0].angle + kTwoPi : stops[j].angle;
            const double tt = theta < prev ? theta + kTwoPi : theta;
            if (prev <= tt && tt <= next) {
                const double w = (tt - prev) / std::max(1e-12, next - prev);
                const Oklab& a = stops[j - 1].lab;
                const Oklab& b = stops[j % n].lab;
                // A straight blend of L, a and b, so between distant hues the chroma can fall
                // below that of both stops.
                edge = {a.L + (b.L - a.L) * w, a.a + (b.a - a.a) * w, a.b + (b.b - a.b) * w};
                break;
            }
        }
    }
    return ShapeSpecialRadially(edge, OklabHue(edge), rr);
}

}  // namespace hue_recovered
