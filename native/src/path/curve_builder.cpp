/*
 * Turns a list of wheel points into a dense curve, choosing by curve mode among three options:
 * per-segment sampling with one of three two-point interpolators, one Bézier curve over all
 * points, or a natural cubic spline through them. The interpolators share PathPolarOf and
 * ShortestHueStep. Each mixes a point on the chord with a point on an arc of interpolated radius
 * and hue, using a weight that grows as the two radii approach each other. SamplesPerSegment turns
 * the density into the point count used by every sampler.
 */
#include "path/curve_builder.h"

#include <algorithm>
#include <cmath>

#include "picker/color_math.h"

namespace hue_recovered {

namespace {

double Length(const Point2d& p) { return std::sqrt(p.x * p.x + p.y * p.y); }

Point2d Lerp(const Point2d& a, const Point2d& b, double t) {
    return {a.x * (1.0 - t) + b.x * t, a.y * (1.0 - t) + b.y * t};
}

// The arc part of the blend: radius and hue interpolated.
Point2d ArcPoint(const PathPolar& pa, const PathPolar& pb, double t) {
    // Hue moves the shortest way round, so from 0.9 to 0.1 it steps +0.2 through 0 rather than
    // -0.8. The radius is clamped to the unit disc.
    const double d = ShortestHueStep(pa.h, pb.h);
    const double rt = std::clamp(pa.r * (1.0 - t) + pb.r * t, 0.0, 1.0);
    const double ht = Wrap01(Wrap01(pa.h + d * t));
    return {rt * std::cos(kTwoPi * ht), rt * std::sin(kTwoPi * ht)};
}

Point2d Blend(const Point2d& a, const Point2d& b, double t, const PathPolar& pa, const PathPolar& pb, double w) {
    const Point2d p = ArcPoint(pa, pb, t);
    const Point2d l = Lerp(a, b, t);
    // w = 0 gives the straight chord and w = 1 the pure arc.
    return {l.x * (1.0 - w) + p.x * w, l.y * (1.0 - w) + p.y * w};
}

double RadiusRatio(const PathPolar& pa, const PathPolar& pb) {
    const double hi = std::max(pa.r, pb.r);
    // Smaller radius over larger: 0.5 and 1.0 give 0.5, equal radii give 1, and two points at the
    // origin give 0, which leaves the plain chord.
    return hi == 0.0 ? 0.0 : std::min(pa.r, pb.r) / hi;
}

}  // namespace

PathPolar PathPolarOf(const Point2d& p) {
    const double r = std::min(1.0, Length(p));
    // The negated test also sends a NaN length to the origin form.
    if (!(r > 0.0)) return {};
    return {r, Wrap01(std::atan2(p.y, p.x) / kTwoPi)};
}

double ShortestHueStep(double ha, double hb) {
    // Example: ha = 0.1 and hb = 0.9 give Wrap01(0.8) = 0.8, which is above 0.5, so the step is
    // -0.2.
    double d = Wrap01(hb - ha);
    if (d > 0.5) d -= 1.0;
    return d;
}

Point2d InterpolatePolarHybrid(const Point2d& a, const Point2d& b, double t, const PolarHybridConfig& config) {
    const PathPolar pa = PathPolarOf(a);
    const PathPolar pb = PathPolarOf(b);
    double w = RadiusRatio(pa, pb);
    // The sine easing keeps 0, 0.5 and 1 fixed and flattens the weight near both ends.
    if (config.easing == 1) w = 0.5 + 0.5 * std::sin((w - 0.5) * kPi);
    if (config.weightExponent != 1.0) w = std::pow(w, config.weightExponent);
    return Blend(a, b, t, pa, pb, w);
}

Point2d InterpolatePolar(const Point2d& a, const Point2d& b, double t) {
    return ArcPoint(PathPolarOf(a), PathPolarOf(b), t);
}

Point2d InterpolateHybrid(const Point2d& a, const Point2d& b, double t) {
    return InterpolatePolarHybrid(a, b, t, PolarHybridConfig{});
}

Point2d InterpolateHybridOppositeFade(const Point2d& a, const Point2d& b, double t) {
    const PathPolar pa = PathPolarOf(a);
    const PathPolar pb = PathPolarOf(b);
    const double dist = std::fabs(ShortestHueStep(pa.h, pb.h));
    // Hue steps up to 0.45 keep the full weight. Beyond that the weight falls linearly to 0 at
    // exactly opposite hues (0.475 gives 0.5), so opposite colours meet on the chord through the
    // centre.
    const double fade = dist <= 0.45 ? 1.0 : (0.5 - dist) / 0.05;
    return Blend(a, b, t, pa, pb, RadiusRatio(pa, pb) * fade);
}

int SamplesPerSegment(double density) {
    // Density 1 gives trunc(21.5) = 21 samples. A NaN density, or one below about 0.12, yields the
    // minimum of 2.
    const double s = std::trunc(21.0 * density + 0.5);
    // Bounded before the conversion; no caller asks for anywhere near this many.
    if (!(s > 2.0)) return 2;
    return s > 1.0e6 ? 1000000 : static_cast<int>(s);
}

std::vector<Point2d> SamplePerSegment(const std::vector<Point2d>& points, double density,
                                      SegmentInterpolator interpolate) {
    if (points.size() < 2) return points;
    const size_t s = static_cast<size_t>(SamplesPerSegment(density));
    std::vector<Point2d> out;
    // Each segment adds s - 1 points, because its start is the previous segment's end. Three
    // points at density 1 give 1 + 2 * 20 = 41.
    out.reserve((points.size() - 1) * (s - 1) + 1);
    out.push_back(points[0]);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        for (size_t j = 1; j < s; ++j) {
            out.push_back(interpolate(points[i], points[i + 1], static_cast<double>(j) / static_cast<double>(s - 1)));
        }
    }
    return out;
}

std::vector<Point2d> BuildBezierCurve(const std::vector<Point2d>& points, double density) {
    if (points.size() < 2) return points;
    const size_t n = points.size();
    const size_t m = n - 1;
    const size_t total = m * static_cast<size_t>(SamplesPerSegment(density) - 1);
    std::vector<Point2d> out;
    out.reserve(total + 1);
    // The whole list is one Bézier curve of degree m, not a chain of segments, so interior points
    // pull the curve toward them but are not passed through.
    for (size_t i = 0; i <= total; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(std::max<size_t>(total, 1));
        if (u <= 0.0) {
            out.push_back(points.front());
            continue;
        }
        if (u >= 1.0) {
            out.push_back(points.back());
            continue;
        }
        // Bernstein weights are built incrementally: C(m, k) comes from C(m, k - 1), and the power
        // term by repeated multiplication with u / (1 - u). The exact endpoints handled above keep
        // 1 - u from being zero. With m = 2 and u = 0.5 the weights are 0.25, 0.5 and 0.25.
        double binomial = 1.0;
        double bernstein = std::pow(1.0 - u, static_cast<double>(m));
        const double ratio = u / (1.0 - u);
        Point2d sum;
        for (size_t k = 0; k <= m; ++k) {
            if (k > 0) {
                binomial = binomial * static_cast<double>(m - k + 1) / static_cast<double>(k);
                bernstein *= ratio;
            }
            sum.x += binomial * bernstein * points[k].x;
            sum.y += binomial * bernstein * points[k].y;
        }
        out.push_back(sum);
    }
    return out;
}

std::vector<double> SolveNaturalSecondDerivatives(const std::vector<double>& t, const std::vector<double>& v) {
    const size_t n = t.size();
    std::vector<double> m(n, 0.0);
    // Fewer than three knots, or mismatched lengths, give all zeros. The two end entries are never
    // written, which is the natural boundary condition.
    if (n < 3 || v.size() != n) return m;
    // Thomas algorithm over the interior unknowns 1..n-2.
    const size_t k = n - 2;
    std::vector<double> sub(k), diag(k), sup(k), rhs(k);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = t[i] - t[i - 1];
        const double h1 = t[i + 1] - t[i];
        sub[i - 1] = h0;
        diag[i - 1] = 2.0 * (h0 + h1);
        sup[i - 1] = h1;
        rhs[i - 1] = 6.0 * ((v[i + 1] - v[i]) / h1 - (v[i] - v[i - 1]) / h0);
    }
    for (size_t i = 1; i < k; ++i) {
        const double f = sub[i] / diag[i - 1];
        diag[i] -= f * sup[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    m[k] = rhs[k - 1] / diag[k - 1];
    for (size_t i = k - 1; i >= 1; --i) m[i] = (rhs[i - 1] - sup[i - 1] * m[i + 1]) / diag[i - 1];
    return m;
}

std::vector<Point2d> BuildNaturalSplineCurve(const std::vector<Point2d>& points, double density) {
    const size_t n = points.size();
    // Two points have no interior knot and are returned unchanged.
    if (n <= 2) return points;

    // Two extra knots pull the ends along the polar-hybrid direction of the
    // first and last segment.
    std::vector<Point2d> knots;
    knots.reserve(n + 2);
    knots.push_back(points[0]);
    knots.push_back(InterpolateHybrid(points[0], points[1], 0.1));
    for (size_t i = 1; i + 1 < n; ++i) knots.push_back(points[i]);
    // Taken from the last point toward the previous one, so this knot sits a tenth of the way in
    // from the end.
    knots.push_back(InterpolateHybrid(points[n - 1], points[n - 2], 0.1));
    knots.push_back(points[n - 1]);

    const size_t kn = knots.size();
    std::vector<double> chord(kn, 0.0);
    double total = 0.0;
    for (size_t i = 1; i < kn; ++i) {
        chord[i] = Length({knots[i].x - knots[i - 1].x, knots[i].y - knots[i - 1].y});
        total += chord[i];
    }
    // Finite but huge pickers overflow the chord lengths; the knot parameters
    // would then not rise and the sample lookup would run past the knots.
    if (!std::isfinite(total) || total < 1e-6) return points;

    // Knot parameters are cumulative chord lengths divided by the total, starting at 0.
    std::vector<double> u(kn, 0.0);
    for (size_t i = 1; i < kn; ++i) {
        double step = chord[i] / total;
        // A zero-length chord would repeat a parameter and make h zero below. Adding 0.001 keeps
        // the parameters strictly rising.
        if (std::fabs(step) < 1e-6) step = chord[i] / total + 0.001;
        u[i] = u[i - 1] + step;
    }
    std::vector<double> xs(kn), ys(kn);
    for (size_t i = 0; i < kn; ++i) {
        xs[i] = knots[i].x;
        ys[i] = knots[i].y;
    }
    const std::vector<double> mx = SolveNaturalSecondDerivatives(u, xs);
    const std::vector<double> my = SolveNaturalSecondDerivatives(u, ys);

    // The sample count follows the n input points, not the n + 2 knots.
    const size_t samples = (n - 1) * static_cast<size_t>(SamplesPerSegment(density) - 1);
    std::vector<Point2d> out;
    out.reserve(samples + 1);
    for (size_t i = 0; i <= samples; ++i) {
        const double s = static_cast<double>(i) / static_cast<double>(std::max<size_t>(samples, 1));
        if (s <= u.front()) {
            out.push_back(knots.front());
            continue;
        }
        if (s >= u.back()) {
            out.push_back(knots.back());
            continue;
        }
        // upper_bound finds the first parameter above s, so s lies in [u[k-1], u[k]). k is at
        // least 1 because s > u.front().
        const size_t k = static_cast<size_t>(std::upper_bound(u.begin(), u.end(), s) - u.begin());
        const double h = u[k] - u[k - 1];
        const double a = (u[k] - s) / h;
        const double b = (s - u[k - 1]) / h;
        const double c = h * h / 6.0;
        out.push_back({((a * a * a - a) * mx[k - 1] + (b * b * b - b) * mx[k]) * c + xs[k - 1] * a + xs[k] * b,
                       ((a * a * a - a) * my[k - 1] + (b * b * b - b) * my[k]) * c + ys[k - 1] * a + ys[k] * b});
    }
    return out;
}

MapperStatus CurveBuilder::BuildCurve(const std::vector<Point2d>& points, const GradientPathConfig& config,
                                      std::vector<Point2d>* out) const {
    if (out == nullptr) return MapperStatus::Fail("curve_points is null");
    out->clear();
    // Modes 5 and 6 build a Bézier curve only for exactly three points and otherwise pass the
    // points through. Mode 0 and any unknown mode also pass them through.
    switch (config.curveMode) {
        case 1:
            *out = SamplePerSegment(points, config.curveDensity, InterpolatePolar);
            break;
        case 2:
            *out = SamplePerSegment(points, config.curveDensity, InterpolateHybrid);
            break;
        case 3:
            *out = SamplePerSegment(points, config.curveDensity, InterpolateHybridOppositeFade);
            break;
        case 4:
            *out = BuildBezierCurve(points, config.curveDensity);
            break;
        case 5:
        case 6:
            *out = points.size() == 3 ? BuildBezierCurve(points, config.curveDensity) : points;
            break;
        case 7:
            *out = BuildNaturalSplineCurve(points, config.curveDensity);
            break;
        default:
            *out = points;
            break;
    }
    return MapperStatus::Ok();
}

}  // namespace hue_recovered
