/*
 * Groups an anchor palette's colours into hue families and places the families evenly round the
 * rim. CandidateOf turns each colour into an HSV hue in radians and a saturation.
 * BuildSpecialHueFamilies chains the hue-sorted candidates into groups and takes each group's
 * saturation-weighted circular mean. It then spreads the families at equal angles, starting after
 * the widest gap. BuildSpecialDisplayAnchors pairs each family's rim colour with a unit-circle
 * point at its angle.
 */
#include "picker/special_hue_families.h"

#include <algorithm>
#include <cmath>

#include "picker/color_math.h"
#include "picker/picker_replay.h"

namespace hue_recovered {

namespace {

// A candidate joins the current group when it is within this reach of the group's last member, not
// its first, so 10, 25 and 40 degrees form one group.
constexpr double kFamilyReach = kPi / 10.0;  // 18 degrees

struct SpecialHueCandidate {
    double hue = 0.0;
    double sat = 0.0;
};

// Shortest signed difference b - a, wrapped into [-pi, pi].
double SignedHueDelta(double a, double b) {
    // fmod keeps the sign of b - a, giving (-2pi, 2pi); the corrections fold it into [-pi, pi].
    // For a = 350 and b = 5 degrees, -345 becomes +15.
    double d = std::fmod(b - a, kTwoPi);
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    return d;
}

SpecialHueCandidate CandidateOf(const Rgb& c) {
    const double maxC = std::max({c.r, c.g, c.b});
    const double minC = std::min({c.r, c.g, c.b});
    const double delta = maxC - minC;
    // Greys and black, with max or spread at most 1e-12, become hue 0 and saturation 0 but still
    // count as a candidate.
    if (!(maxC > 1e-12 && delta > 1e-12)) return {};
    double h6;
    // The hue sextant comes from the largest channel; (1, 0.5, 0) gives h6 = 0.5, so hue pi/6 (30
    // degrees) and saturation 1.
    if (maxC == c.r) {
        h6 = std::fmod((c.g - c.b) / delta, 6.0);
        if (h6 < 0.0) h6 += 6.0;
    } else if (maxC == c.g) {
        h6 = (c.b - c.r) / delta + 2.0;
    } else {
        h6 = (c.r - c.g) / delta + 4.0;
    }
    return {ReduceAngle(h6 / 6.0 * kTwoPi), delta / maxC};
}

}  // namespace

std::vector<SpecialHueFamily> BuildSpecialHueFamilies(const std::vector<VisualPaletteAnchor>& anchors) {
    if (anchors.empty()) return {};
    std::vector<SpecialHueCandidate> candidates;
    candidates.reserve(anchors.size());
    for (const VisualPaletteAnchor& anchor : anchors) candidates.push_back(CandidateOf(anchor.rgb));
    std::sort(candidates.begin(), candidates.end(),
              [](const SpecialHueCandidate& a, const SpecialHueCandidate& b) { return a.hue < b.hue; });

    std::vector<std::vector<SpecialHueCandidate>> groups;
    for (const SpecialHueCandidate& c : candidates) {
        if (!groups.empty() && std::fabs(SignedHueDelta(groups.back().back().hue, c.hue)) <= kFamilyReach) {
            groups.back().push_back(c);
        } else {
            groups.push_back({c});
        }
    }
    // Sorting puts hues near 0 and near 2pi at opposite ends. When the last and first hues are
    // within reach (350 and 5 degrees), the last group is appended to the first.
    if (groups.size() >= 2 &&
        std::fabs(SignedHueDelta(groups.back().back().hue, groups.front().front().hue)) <= kFamilyReach) {
        groups.front().insert(groups.front().end(), groups.back().begin(), groups.back().end());
        groups.pop_back();
    }

    std::vector<SpecialHueFamily> families;
    families.reserve(groups.size());
    for (const auto& group : groups) {
        double sumSin = 0.0;
        double sumCos = 0.0;
        for (const SpecialHueCandidate& c : group) {
            // The weight floor of 0.01 lets grey members still pull a little. Summing vectors
            // handles wrap, so equal-weight 350 and 10 degrees average to 0.
            const double w = std::max(c.sat, 0.01);
            sumSin += w * std::sin(c.hue);
            sumCos += w * std::cos(c.hue);
        }
        const double hue = ReduceAngle(std::atan2(sumSin, sumCos));
        families.push_back({hue, hue});
    }
    std::sort(families.begin(), families.end(),
              [](const SpecialHueFamily& a, const SpecialHueFamily& b) { return a.hue < b.hue; });

    const size_t n = families.size();
    // A single family keeps the angle equal to its hue, as set when it was built.
    if (n >= 2) {
        double widest = -1.0;
        size_t first = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t next = (i + 1) % n;
            // Hues 10, 200 and 220 degrees give gaps 190, 20 and 150. The widest ends at 200, so
            // the order becomes 200, 220, 10 with angles 200, 320 and 440 degrees.
            double gap = families[next].hue - families[i].hue;
            if (families[next].hue < families[i].hue) gap += kTwoPi;
            if (gap > widest) {
                widest = gap;
                first = next;
            }
        }
        if (first != 0) std::rotate(families.begin(), families.begin() + static_cast<long>(first), families.end());
        const double start = families.front().hue;
        for (size_t i = 0; i < n; ++i) families[i].angle = start + static_cast<double>(i) * kTwoPi / static_cast<double>(n);
    }
    return families;
}

Rgb WideGamutXyToDisplayRgb(const Xy& xy) {
    if (xy.y <= 1e-12) return {};
    return PickerReplay::XyToDisplayRgb(xy, 0.835);
}

Rgb BuildSpecialEdgeDisplayRgb(double hue) {
    double turns = hue / kTwoPi;
    // Hue pi/2 gives turns 0.25, h6 = 1.5 and x = 0.5, so the pure colour is (0.5, 1, 0).
    turns -= std::floor(turns);
    const double h6 = 6.0 * turns;
    const double x = 1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0);
    Rgb pure;
    if (h6 < 1.0) {
        pure = {1.0, x, 0.0};
    } else if (h6 < 2.0) {
        pure = {x, 1.0, 0.0};
    } else if (h6 < 3.0) {
        pure = {0.0, 1.0, x};
    } else if (h6 < 4.0) {
        pure = {0.0, x, 1.0};
    } else if (h6 < 5.0) {
        pure = {x, 0.0, 1.0};
    } else {
        pure = {1.0, 0.0, x};
    }
    return WideGamutXyToDisplayRgb(DisplayRgbToCieXy(pure));
}

std::vector<VisualPaletteAnchor> BuildSpecialDisplayAnchors(const std::vector<VisualPaletteAnchor>& anchors) {
    std::vector<VisualPaletteAnchor> out;
    for (const SpecialHueFamily& family : BuildSpecialHueFamilies(anchors)) {
        out.push_back({{std::cos(family.angle), std::sin(family.angle)}, BuildSpecialEdgeDisplayRgb(family.hue)});
    }
    return out;
}

}  // namespace hue_recovered
