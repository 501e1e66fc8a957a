// Up to five colours as separated markers on the standard wheel.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "inverse/standard_scene_inverse.h"
#include "picker/color_math.h"
#include "picker/export_guard.h"
#include "picker/picker_replay.h"

namespace hue_recovered {

namespace {

constexpr int kMaxItems = HUE_RECOVERED_DISCRETE_MAX_ITEMS;
// Markers are kept within this radius of the centre, slightly inside the unit wheel.
constexpr double kMaxRadius = 0.96;

bool Finite(const Point2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Non-finite points go to the centre; points beyond the marker ring are
// pulled back onto it.
Point2d KeepOnWheel(Point2d p) {
    if (!Finite(p)) return {};
    const double len = std::sqrt(p.x * p.x + p.y * p.y);
    if (len > kMaxRadius) p = {p.x / len * kMaxRadius, p.y / len * kMaxRadius};
    return p;
}

// The chromaticity must lie in the xy triangle: x in [0,1], y positive and at most 1, and x + y at
// most 1 with a tolerance of 1e-12.
bool ValidXy(const HueRecoveredDiscreteColorItem& item) {
    return std::isfinite(item.x) && std::isfinite(item.y) && item.x >= 0.0 && item.x <= 1.0 && item.y > 1e-12 &&
           item.y <= 1.0 && item.x + item.y <= 1.000000000001;
}

bool UsableColour(const HueRecoveredDiscreteColorItem& item) {
    return item.hasColor != 0 && AllFinite({item.r, item.g, item.b});
}

// Model-frame point of one item: the scene inverse when both the
// chromaticity and the colour are known, else the plain inverses.
Point2d InitialPoint(const StandardVisualPaletteModel& model, const HueRecoveredDiscreteColorItem& item) {
    const bool validXy = ValidXy(item);
    const bool usableColour = UsableColour(item);
    if (validXy && usableColour) {
        HueRecoveredStandardSceneInverseRequest request;
        // Zeroed first, so every field not set below is 0; gridResolution left at 0 means no
        // coarse grid runs.
        std::memset(&request, 0, sizeof request);
        request.x = item.x;
        request.y = item.y;
        request.r = item.r;
        request.g = item.g;
        request.b = item.b;
        request.flipY = 0;
        // A refinement window 14 cells in radius on a 220-cell grid, about 0.13 of the wheel's
        // width.
        request.refineRadius = 14;
        request.refineResolution = 220;
        request.xyWeight = 1.0;
        request.hueWeight = 0.2;
        request.radiusWeight = 0.15;
        HueRecoveredStandardSceneInverseResult result;
        if (SolveStandardSceneInverse(request, &result) == HUE_RECOVERED_OK && result.count >= 1 &&
            result.count <= HUE_RECOVERED_SCENE_INVERSE_MAX_CANDIDATES && result.bestIndex >= 0 &&
            static_cast<uint32_t>(result.bestIndex) < result.count) {
            const HueRecoveredPoint& best = result.candidates[result.bestIndex].point;
            // The scene inverse reports points with y negated, so y is negated back into the model
            // frame.
            const Point2d p{best.x, -best.y};
            if (Finite(p)) return p;
        }
    }
    if (validXy) {
        Point2d p;
        if (model.XyToPoint({item.x, item.y}, &p) && Finite(p)) return p;
        // Valid xy whose inverse failed, with no usable colour to fall back on, places the marker
        // at the centre.
        if (!usableColour) return {};
    }
    if (usableColour) {
        Point2d p;
        if (model.DisplayRgbToPoint({Clamp01(item.r), Clamp01(item.g), Clamp01(item.b)}, &p) && Finite(p)) return p;
    }
    return {};
}

}  // namespace

// Zeroes the result, clamps the count to kMaxItems, and finds each item's starting point.
// Coincident points are then spread on a circle, and overlapping pairs are pushed apart. The
// points are written out with y negated.
void PlaceDiscreteColors(const HueRecoveredDiscreteColorsRequest& request, HueRecoveredDiscretePointsResult* result) {
    std::memset(result, 0, sizeof *result);
    // A count of zero or less leaves the result all zero.
    if (request.count <= 0) return;
    const int n = std::min(request.count, kMaxItems);
    result->count = n;

    const PickerReplay replay = CreateReplay(request.flipY, 0);
    const StandardVisualPaletteModel model(&replay);
    std::array<Point2d, kMaxItems> points{};
    for (int i = 0; i < n; ++i) points[i] = InitialPoint(model, request.items[i]);

    // Separation: 0.14 when the request's value is non-finite or not positive, otherwise that
    // value clamped to 0.02..0.45.
    const double s = (std::isfinite(request.minDistance) && request.minDistance > 0.0)
                         ? std::clamp(request.minDistance, 0.02, 0.45)
                         : 0.14;

    // Markers on one spot are first spread on a small circle around it.
    std::array<bool, kMaxItems> taken{};
    for (int leader = 0; leader < n; ++leader) {
        if (taken[leader]) continue;
        const Point2d p = points[leader];
        std::array<int, kMaxItems> members{};
        int k = 0;
        for (int j = leader; j < n; ++j) {
            if (taken[j]) continue;
            const double dx = points[j].x - p.x;
            const double dy = points[j].y - p.y;
            // Points within 1e-6 of the leader count as the same spot.
            if (dx * dx + dy * dy <= 1e-12) {
                members[k++] = j;
                taken[j] = true;
            }
        }
        if (k < 2) continue;
        // Neighbours on a circle of radius rho are 2 rho sin(pi/k) apart, which is 1.02 s here;
        // for k = 2 and s = 0.14, rho = 0.0714 and the two points end up 0.1428 apart.
        const double rho = std::min(kMaxRadius, 0.51 * s / std::sin(kPi / k));
        // The circle starts along the spot's own direction from the centre, or at angle 0 when the
        // spot is the centre.
        const double phi0 = std::sqrt(p.x * p.x + p.y * p.y) > 1e-6 ? std::atan2(p.y, p.x) : 0.0;
        for (int m = 0; m < k; ++m) {
            const double phi = phi0 + kTwoPi * m / k;
            points[members[m]] = KeepOnWheel({p.x + rho * std::cos(phi), p.y + rho * std::sin(phi)});
        }
    }

    // Pairwise pushes until every pair keeps the separation (or 24 rounds).
    for (int round = 0; round < 24; ++round) {
        std::array<Point2d, kMaxItems> shift{};
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const double dx = points[i].x - points[j].x;
                const double dy = points[i].y - points[j].y;
                const double d2 = dx * dx + dy * dy;
                // Pairs already at least s apart are skipped, and so is a non-finite distance.
                if (!std::isfinite(d2) || !(d2 < s * s)) continue;
                double dist = std::sqrt(d2);
                Point2d u;
                if (dist >= 1e-5) {
                    u = {dx / dist, dy / dist};
                } else {
                    dist = 0.0;
                    // Pairs that still coincide get a direction derived from their indices so they
                    // separate the same way every run; for i = 0, j = 1 this is (0 + 1) % 11, i.e.
                    // 1/11 of a turn.
                    const double theta = kTwoPi * static_cast<double>((5 * i + j) % 11) / 11.0;
                    u = {std::cos(theta), std::sin(theta)};
                }
                // Each point of the pair moves 0.35 of the shortfall, closing 0.7 of it per round:
                // at s = 0.14 and distance 0.04, each moves 0.035 and the gap becomes 0.11.
                const double push = (s - dist) * 0.5 * 0.7;
                shift[i].x += push * u.x;
                shift[i].y += push * u.y;
                shift[j].x -= push * u.x;
                shift[j].y -= push * u.y;
                largest = std::max(largest, push);
            }
        }
        // Shifts are gathered first and applied together, so the order in which pairs are visited
        // does not change a round's result.
        for (int i = 0; i < n; ++i) points[i] = KeepOnWheel({points[i].x + shift[i].x, points[i].y + shift[i].y});
        if (largest < 0.0001) break;
    }

    // Negated y, the same frame as the scene inverse's candidate points.
    for (int i = 0; i < n; ++i) result->points[i] = {points[i].x, -points[i].y};
}

}  // namespace hue_recovered
