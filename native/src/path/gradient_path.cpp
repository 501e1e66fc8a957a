/*
 * Builds the gradient points of a picker path in four steps. ControlPoints reduces the input to P
 * evenly indexed points, and GradientTargetCount decides how many gradient points to make.
 * BuildGradient then fills the gaps, either at equal arc length or by giving each segment a number
 * of insertions. Insertions are placed with the hybrid interpolator, or with ShapedMidpoint when a
 * segment gets only one. PickerPathRuntime runs BuildGradient twice, once for the control points
 * and once for the gradient, then hands the gradient to the curve builder.
 */
#include "path/gradient_path.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "picker/color_math.h"

namespace hue_recovered {

namespace {

double Distance(const Point2d& a, const Point2d& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// trunc(v) as a count; NaN and negatives count 0, and the value is bounded
// before the conversion (a path length times a spacing may be huge).
int64_t TruncCount(double v) {
    if (!(v > 0.0)) return 0;
    return v > 1.0e12 ? static_cast<int64_t>(1.0e12) : static_cast<int64_t>(std::trunc(v));
}

std::vector<Point2d> ControlPoints(const std::vector<Point2d>& points, int p) {
    const size_t n = points.size();
    // Points that are already P long pass through unchanged; the second BuildGradient in
    // BuildFromPickers relies on this.
    if (static_cast<size_t>(p) == n) return points;
    std::vector<Point2d> controls;
    controls.reserve(static_cast<size_t>(p));
    for (int i = 0; i < p; ++i) {
        // Integer arithmetic: n = 10 and p = 3 pick indices 0, 4 and 9. With fewer points than P,
        // indices repeat: n = 2 and p = 3 pick 0, 0 and 1.
        size_t index = static_cast<size_t>(i) * (n - 1) / static_cast<size_t>(p - 1);
        controls.push_back(points[std::min(index, n - 1)]);
    }
    return controls;
}

std::vector<Point2d> EqualArcLength(const std::vector<Point2d>& controls, int64_t target) {
    const size_t nc = controls.size();
    if (nc < 2 || target <= static_cast<int64_t>(nc)) return controls;
    std::vector<double> cumulative(nc, 0.0);
    for (size_t i = 1; i < nc; ++i) cumulative[i] = cumulative[i - 1] + Distance(controls[i - 1], controls[i]);
    const double total = cumulative.back();
    // Controls that all sit at one spot collapse to a single point.
    if (total == 0.0) return {controls[0]};
    std::vector<Point2d> out;
    out.reserve(static_cast<size_t>(target));
    for (int64_t k = 0; k < target; ++k) {
        // Distances are measured on chords. Segments of length 1 and 3 with target 5 give s = 0 to
        // 4. The first two samples land on segment 0 at u = 0 and 1, the rest on segment 1 at u =
        // 1/3, 2/3 and 1.
        const double s = (static_cast<double>(k) / static_cast<double>(target - 1)) * total;
        size_t j = nc - 2;
        for (size_t i = 0; i + 1 < nc; ++i) {
            if (cumulative[i + 1] >= s) {
                j = i;
                break;
            }
        }
        const double length = cumulative[j + 1] - cumulative[j];
        const double u = length > 0.0 ? (s - cumulative[j]) / length : 0.0;
        out.push_back(InterpolateHybrid(controls[j], controls[j + 1], u));
    }
    return out;
}

std::vector<int64_t> InsertionsLongestFirst(const std::vector<Point2d>& controls, int64_t extra) {
    const size_t m = controls.size() - 1;
    std::vector<int64_t> insertions(m, 0);
    std::vector<double> chord(m);
    for (size_t i = 0; i < m; ++i) chord[i] = Distance(controls[i], controls[i + 1]);
    std::vector<double> current = chord;
    // Each extra point goes to the segment whose pieces are currently longest, with ties going to
    // the lowest index. Chords 3 and 1 with three extras: segment 0's pieces shrink 3 → 1.5 → 1.0,
    // and 1.0 is not greater than 1, so segment 0 takes all three.
    for (int64_t e = 0; e < extra; ++e) {
        size_t best = 0;
        for (size_t i = 1; i < m; ++i) {
            if (current[i] > current[best]) best = i;
        }
        insertions[best] += 1;
        current[best] = chord[best] / static_cast<double>(insertions[best] + 1);
    }
    return insertions;
}

// The remainder alternates between the front and the back; the back side
// starts at the second-to-last segment, so the last one never gets a
// remainder point.
std::vector<int64_t> InsertionsEven(size_t m, int64_t extra) {
    // Example: m = 3 and extra = 5 give 1 each plus a remainder of 2, which goes to segments 0 and
    // 1, so the result is [2, 2, 1].
    std::vector<int64_t> insertions(m, extra / static_cast<int64_t>(m));
    const int64_t remainder = extra % static_cast<int64_t>(m);
    int64_t front = 0;
    int64_t back = static_cast<int64_t>(m) - 2;
    for (int64_t q = 0; q < remainder; ++q) {
        const int64_t segment = (q % 2 == 0) ? front++ : back--;
        insertions[static_cast<size_t>(segment)] += 1;
    }
    return insertions;
}

}  // namespace

int ControlPointCount(const GradientPathConfig& config) {
    return (config.controlCount >= 2 && config.controlCount <= 5) ? config.controlCount : 3;
}

int64_t GradientTargetCount(const std::vector<Point2d>& controls, const GradientPathConfig& config) {
    const int64_t nc = static_cast<int64_t>(controls.size());
    const int64_t maxPoints = config.maxPoints;
    if (!config.adaptive) return std::max(maxPoints, nc);
    double total = 0.0;
    double longest = 0.0;
    for (size_t i = 1; i < controls.size(); ++i) {
        const double d = Distance(controls[i - 1], controls[i]);
        total += d;
        longest = std::max(longest, d);
    }
    int64_t t;
    // Mode 0 scales the longest segment and repeats that count per segment. With nc = 3, longest
    // 0.5 and spacing 4, that gives 2 * 2 + 3 = 7.
    if (config.distribution == 1 || config.distribution == 2) {
        t = TruncCount(total * config.adaptiveSpacing) + 3;
    } else if (config.distribution == 0) {
        t = TruncCount(longest * config.adaptiveSpacing) * std::max<int64_t>(nc - 1, 0) + nc;
    } else {
        t = maxPoints;
    }
    t = std::max(t, nc);
    t = std::max<int64_t>(t, 3);
    // The cap is applied last, so a maxPoints below nc or 3 wins over both floors. BuildGradient
    // then adds nothing but keeps every control.
    return std::min(t, maxPoints);
}

Point2d ShapedMidpoint(const Point2d& a, const Point2d& b) {
    const PathPolar pa = PathPolarOf(a);
    const PathPolar pb = PathPolarOf(b);
    const double d = ShortestHueStep(pa.h, pb.h);
    // The result always points at the half-step hue, even when the hybrid midpoint's own direction
    // differs.
    const double hm = Wrap01(pa.h + d / 2.0);
    const Point2d mid = InterpolateHybrid(a, b, 0.5);
    double rm = std::min(1.0, std::hypot(mid.x, mid.y));
    if (!(rm > 0.0)) rm = 0.0;
    const double hi = std::max(pa.r, pb.r);
    const double ratio = hi > 1e-6 ? std::min(pa.r, pb.r) / hi : 0.0;
    const double avg = (pa.r + pb.r) / 2.0;
    const double w0 = 0.8 + 0.2 * std::clamp(1.0 - ratio, 0.0, 1.0);
    const double wa = std::clamp((avg - 0.45) / 0.35, 0.0, 1.0);
    const double wb = std::clamp((std::fabs(d) - 0.06) / 0.16, 0.0, 1.0);
    // w is 0 unless the mean radius exceeds 0.45 and the hue step exceeds 0.06. At w = 0 the
    // radius is just that of the hybrid midpoint.
    const double w = w0 * wa * wb;
    double target = avg - (0.003 + 0.018 * (1.0 - std::min(1.0, ratio)) + 0.006 * (1.0 - w));
    // The target never lies inside the hybrid midpoint, so shaping only moves the point outward.
    // Two rim points a quarter turn apart give rm = 1 and r = 1.
    target = std::max(target, rm);
    const double r = std::clamp(w * target + (1.0 - w) * rm, 0.0, 1.0);
    return {r * std::cos(kTwoPi * hm), r * std::sin(kTwoPi * hm)};
}

MapperStatus GradientPathBuilder::BuildGradient(const std::vector<Point2d>& points, const GradientPathConfig& config,
                                                std::vector<Point2d>* out) const {
    if (out == nullptr) return MapperStatus::Fail("gradient_points is null");
    if (points.empty()) return MapperStatus::Fail("pickers is empty");
    const std::vector<Point2d> controls = ControlPoints(points, ControlPointCount(config));
    const int64_t target = GradientTargetCount(controls, config);
    const size_t nc = controls.size();

    // Equal arc length is checked before the nc < 2 case; EqualArcLength handles a single control
    // itself.
    if (config.distribution == 2) {
        *out = EqualArcLength(controls, target);
        return MapperStatus::Ok();
    }
    if (nc < 2) {
        *out = controls;
        return MapperStatus::Ok();
    }
    const int64_t extra = std::max<int64_t>(0, target - static_cast<int64_t>(nc));
    const std::vector<int64_t> insertions =
        config.distribution == 1 ? InsertionsLongestFirst(controls, extra) : InsertionsEven(nc - 1, extra);

    std::vector<Point2d> gradient;
    gradient.reserve(nc + static_cast<size_t>(extra));
    for (size_t i = 0; i + 1 < nc; ++i) {
        gradient.push_back(controls[i]);
        const int64_t k = insertions[i];
        // Otherwise k points sit at q / (k + 1); k = 2 puts them at 1/3 and 2/3.
        if (k == 1) {
            gradient.push_back(ShapedMidpoint(controls[i], controls[i + 1]));
        } else {
            for (int64_t q = 1; q <= k; ++q) {
                gradient.push_back(InterpolateHybrid(controls[i], controls[i + 1],
                                                     static_cast<double>(q) / static_cast<double>(k + 1)));
            }
        }
    }
    // Each segment pushed only its start, so the final control is added once here, giving nc +
    // extra points in all.
    gradient.push_back(controls.back());
    *out = std::move(gradient);
    return MapperStatus::Ok();
}

MapperStatus PickerPathRuntime::BuildFromPickers(const std::vector<Point2d>& pickers, const GradientPathConfig& config,
                                                 PickerPathResult* result) const {
    if (result == nullptr) return MapperStatus::Fail("out is null");
    // Cleared first, so the empty-input failure returns with all three lists empty.
    result->pickers.clear();
    result->gradient.clear();
    result->curve.clear();
    if (pickers.empty()) return MapperStatus::Fail("input_pickers is empty");

    const int p = ControlPointCount(config);
    if (static_cast<size_t>(p) == pickers.size()) {
        result->pickers = pickers;
    } else {
        // Even distribution capped at P yields exactly the P control points.
        GradientPathConfig controlConfig = config;
        controlConfig.maxPoints = p;
        controlConfig.distribution = 0;
        const MapperStatus status = m_gradientBuilder.BuildGradient(pickers, controlConfig, &result->pickers);
        if (status.failed) return status;
    }
    // result->pickers now holds exactly P points, so ControlPoints passes it through unchanged.
    const MapperStatus status = m_gradientBuilder.BuildGradient(result->pickers, config, &result->gradient);
    if (status.failed) return status;
    return m_curveBuilder.BuildCurve(result->gradient, config, &result->curve);
}

}  // namespace hue_recovered
