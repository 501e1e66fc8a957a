// Copies of the data a wheel is drawn from: a registered session's
// descriptor, and the standard wheel in the same terms.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hue_recovered_wheel_descriptor.h"
#include "picker/color_math.h"
#include "picker/export_guard.h"
#include "picker/oklab.h"
#include "picker/picker_replay.h"
#include "picker/special_visual_palette.h"
#include "picker/standard_visual_palette.h"
#include "quorvel_export.h"
#include "session/special_session.h"

namespace hue_recovered {

namespace {

// Wraps an angle in radians into [0, 2π). fmod keeps the sign of its input, so -1 becomes 2π - 1,
// and the last check catches a sum that rounds up to 2π.
double ReduceRadians(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

// The fourth component is always written as 0.
HueRecoveredAnchorRgb AnchorRgb(const Rgb& rgb) { return {rgb.r, rgb.g, rgb.b, 0.0}; }

double OklabDistance(const Rgb& a, const Rgb& b) {
    const Oklab la = RgbToOklab(a);
    const Oklab lb = RgbToOklab(b);
    return std::sqrt((la.L - lb.L) * (la.L - lb.L) + (la.a - lb.a) * (la.a - lb.a) + (la.b - lb.b) * (la.b - lb.b));
}

// Blend widths, in radians, from one sector into its previous and next neighbours.
struct SectorBlend {
    double prev = 0.0;  // radians
    double next = 0.0;
};

// How far each sector's colour blends into its neighbours: a share of the
// narrower sector, wider when the two edge colours differ more.
std::vector<SectorBlend> SectorBlends(const std::vector<double>& centers, const std::vector<Rgb>& edges, size_t m) {
    // With fewer than two sectors, every width is zero. Boundaries fall midway between consecutive
    // centres, and each sector spans from the previous boundary to its own. For centres at 0, 0.25
    // and 0.5 turns, the boundaries are π/4, 3π/4 and 3π/2, and the spans are 3π/4, π/2 and 3π/4.
    std::vector<SectorBlend> blends(m);
    if (m < 2) return blends;
    std::vector<double> a(m);
    std::vector<double> boundary(m);
    std::vector<double> span(m);
    for (size_t k = 0; k < m; ++k) a[k] = ReduceRadians(kTwoPi * centers[k]);
    for (size_t k = 0; k < m; ++k) {
        const double ak = a[k];
        double next = a[(k + 1) % m];
        // A next centre that is not ahead of this one, either at the wrap from last to first or
        // when two centres are equal, is moved a full turn forward.
        if (!(next > ak)) next += kTwoPi;
        boundary[k] = ReduceRadians(ak + (next - ak) * 0.5);
    }
    for (size_t k = 0; k < m; ++k) {
        const double start = boundary[(k + m - 1) % m];
        double end = boundary[k];
        if (end < start) end += kTwoPi;
        span[k] = end - start;
    }
    const auto width = [&](size_t k, size_t neighbour) {
        // Two caps apply: half the narrower of the two spans, and half of what remains of this
        // span after reserving the larger of a third of it and π/10.
        const double limit = std::min(0.5 * std::min(span[k], span[neighbour]),
                                      0.5 * std::max(span[k] - std::max(span[k] / 3.0, kPi / 10.0), 0.0));
        const double s = std::clamp(OklabDistance(edges[k], edges[neighbour]) / 0.18, 0.0, 1.0);
        // The factor runs from 0.3 for identical edge colours up to 0.42 for Oklab distances of
        // 0.18 or more, eased by smoothstep. For spans of π/2 and 3π/4 the cap is about 0.524 rad;
        // an edge distance of 0.09 gives s = 0.5, a factor of 0.36 and a width of about 0.19 rad.
        return (0.3 + 0.12 * s * s * (3.0 - 2.0 * s)) * limit;
    };
    for (size_t k = 0; k < m; ++k) {
        blends[k].prev = width(k, (k + m - 1) % m);
        blends[k].next = width(k, (k + 1) % m);
    }
    return blends;
}

void WriteSessionDescriptor(const char* token, const SpecialSessionDescriptor& d,
                            HueRecoveredSpecialSessionRuntimeDescriptor* out) {
    // Zeroing first leaves every unused slot and count at 0.
    std::memset(out, 0, sizeof *out);
    HueRecoveredSpecialSessionDescriptor& s = out->session;
    s.version = 2;
    s.token = token;
    const size_t anchors = std::min<size_t>(d.anchors.size(), HUE_RECOVERED_MAX_ANCHORS);
    s.anchorCount = static_cast<int32_t>(anchors);
    for (size_t k = 0; k < anchors; ++k) {
        s.anchorPoints[k] = {d.anchors[k].point.x, d.anchors[k].point.y};
        s.anchorColors[k] = AnchorRgb(d.anchors[k].rgb);
    }
    const size_t rim = std::min<size_t>(d.rim.size(), HUE_RECOVERED_MAX_ANCHORS);
    s.rimCount = static_cast<int32_t>(rim);
    for (size_t k = 0; k < rim; ++k) {
        s.rimPoints[k] = {d.rim[k].point.x, d.rim[k].point.y};
        s.rimColors[k] = AnchorRgb(d.rim[k].rgb);
    }

    // Taking the shorter of the two lists keeps sector indices valid in both.
    const size_t m = std::min(d.edge_rgb.size(), d.center01.size());
    // Blends are computed over all m sectors before truncation to HUE_RECOVERED_MAX_ANCHORS, so
    // the widths of the last kept sector still reflect its real neighbours.
    const std::vector<SectorBlend> blends = SectorBlends(d.center01, d.edge_rgb, m);
    const size_t sectors = std::min<size_t>(m, HUE_RECOVERED_MAX_ANCHORS);
    out->sectorCount = static_cast<int32_t>(sectors);
    for (size_t k = 0; k < sectors; ++k) {
        out->sectorCenter01[k] = d.center01[k];
        out->sectorEdgeRgb[k] = AnchorRgb(d.edge_rgb[k]);
        // Widths are converted from radians to turns to match sectorCenter01.
        out->sectorBlendPrev01[k] = blends[k].prev / kTwoPi;
        out->sectorBlendNext01[k] = blends[k].next / kTwoPi;
    }

    const size_t edges = std::min<size_t>(d.edge_lab.size(), HUE_RECOVERED_SESSION_EDGE_LAB_COUNT);
    out->edgeCount = static_cast<uint32_t>(edges);
    for (size_t k = 0; k < edges; ++k) out->edgeLab[k] = {d.edge_lab[k].L, d.edge_lab[k].a, d.edge_lab[k].b};
}

}  // namespace

}  // namespace hue_recovered

using namespace hue_recovered;

QUORVEL_EXPORT int32_t hue_recovered_special_session_get_descriptor(const char* token,
                                                                    HueRecoveredSpecialSessionRuntimeDescriptor* out) {
    // A null token is logged as <null>. A null output or an empty token is logged with the token.
    // Both cases return HUE_RECOVERED_ERROR_NULL.
    if (token == nullptr) {
        std::fprintf(stderr, "[HueSpecialSession/get] invalid request token=%s out=%p\n", "<null>",
                     static_cast<void*>(out));
        return HUE_RECOVERED_ERROR_NULL;
    }
    if (out == nullptr || token[0] == '\0') {
        std::fprintf(stderr, "[HueSpecialSession/get] invalid request token=%s out=%p\n", token,
                     static_cast<void*>(out));
        return HUE_RECOVERED_ERROR_NULL;
    }
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        SpecialSessionDescriptor descriptor;
        if (!ResolveSpecialSessionDescriptor(token, &descriptor)) {
            // A miss logs the current registry size alongside the token.
            std::fprintf(stderr, "[HueSpecialSession/get] miss token=%s registry=%zu\n", token, SpecialSessionCount());
            return HUE_RECOVERED_ERROR_INVALID;
        }
        WriteSessionDescriptor(token, descriptor, out);
        return HUE_RECOVERED_OK;
    });
}

// Fills the standard wheel's descriptor. It samples anchor colours at radius 1 at each of the
// model's anchor angles and ring colours at k / HUE_RECOVERED_STANDARD_RING_COUNT turns, then
// copies the chroma curve and the radial curve points. A failed sample ends the call with an
// error, leaving the output partly filled after the zeroing.
QUORVEL_EXPORT int32_t hue_recovered_standard_wheel_get_descriptor(HueRecoveredStandardWheelDescriptor* out) {
    if (out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        const StandardVisualPaletteAssets& assets = *StandardVisualPaletteModel::GetAssets();
        const PtColorWheel& wheel = StandardColorWheel();
        std::memset(out, 0, sizeof *out);
        out->version = 2;
        out->anchorCount = HUE_RECOVERED_STANDARD_ANCHOR_COUNT;
        for (int k = 0; k < HUE_RECOVERED_STANDARD_ANCHOR_COUNT; ++k) {
            const double t = assets.runtimeDescriptor.anchorAngles[k];
            Rgb rgb;
            if (wheel.PositionToRgb({t, 1.0}, &rgb).failed) return HUE_RECOVERED_ERROR_INVALID;
            // The sine is negated, so an anchor at 0.25 turns is written at (0, -1).
            out->anchorPoints[k] = {std::cos(kTwoPi * t), -std::sin(kTwoPi * t)};
            out->anchorColors[k] = AnchorRgb(rgb);
        }
        out->ringCount = HUE_RECOVERED_STANDARD_RING_COUNT;
        for (int k = 0; k < HUE_RECOVERED_STANDARD_RING_COUNT; ++k) {
            Rgb rgb;
            if (wheel.PositionToRgb({static_cast<double>(k) / HUE_RECOVERED_STANDARD_RING_COUNT, 1.0}, &rgb).failed) {
                return 3;
            }
            out->ring[k] = AnchorRgb(rgb);
        }
        out->chromaCurveCount = HUE_RECOVERED_STANDARD_CHROMA_CURVE_COUNT;
        for (int k = 0; k < HUE_RECOVERED_STANDARD_CHROMA_CURVE_COUNT; ++k) {
            out->chromaCurve[k] = {assets.chromaCurve[k].x, assets.chromaCurve[k].y};
        }
        const std::array<Point2d, 11> radial = SpecialRadialChromaCurvePoints();
        out->radialCurveCount = HUE_RECOVERED_SPECIAL_RADIAL_CURVE_COUNT;
        for (int k = 0; k < HUE_RECOVERED_SPECIAL_RADIAL_CURVE_COUNT; ++k) out->radialCurve[k] = {radial[k].x, radial[k].y};
        return HUE_RECOVERED_OK;
    });
}
