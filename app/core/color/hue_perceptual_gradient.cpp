/*
 * Reduces a list of colours to a fixed number of gradient colours, each taken from the input.
 * anchorsOf drops duplicate 8-bit values into weighted samples, orders them by reference-wheel hue
 * starting after the widest hue gap, greedily merges neighbours that look alike, then merges the
 * cheapest adjacent pairs until at most eight anchors remain. densePath lays an Oklch curve
 * through the anchors, resampleFixedCount picks evenly spaced points along its Oklab length, and
 * orderedRepresentativeColors gives each point an anchor colour without moving backwards along the
 * anchors. build and buildAnchors are the entry points, and both first drop fully transparent
 * colours.
 */
#include "core/color/hue_perceptual_gradient.h"

#include "core/color/display_color.h"
#include "core/color/hue_sdk_color_wheel.h"
#include "core/color/oklab_color.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace quorvel {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Below this chroma a colour has no hue worth following.
constexpr double kGreyChroma = 0.018;
// anchorsOf keeps merging the cheapest neighbouring pair until no more than this many anchors
// remain.
constexpr int kMaxAnchors = 8;
// Each segment adds this many points after its start, so the path has 1 + 14 × (anchors − 1)
// points, e.g. 43 for three anchors.
constexpr int kStepsPerSegment = 14;
// A hue jump this wide (0.42 of a half turn) is crossed straight, not curved.
constexpr double kLinearHueJump = 0.42 * kPi;
// Cardinal spline of tension 0.42.
constexpr double kTangentScale = (1.0 - 0.42) * 0.5;

// Oklab lightness, chroma and hue in radians; after unwrapping or merging the hue may lie outside
// ±π.
struct Lch {
    double l;
    double c;
    double h;
};

// Converts both colours back to a and b before measuring, so a hue difference counts only in
// proportion to chroma, and hues that differ by whole turns measure the same.
double oklabDistance(const Lch& p, const Lch& q)
{
    const double dl = p.l - q.l;
    const double da = p.c * std::cos(p.h) - q.c * std::cos(q.h);
    const double db = p.c * std::sin(p.h) - q.c * std::sin(q.h);
    return std::sqrt(dl * dl + da * da + db * db);
}

// Circular distance in turns, from 0 to 0.5; e.g. 0.95 and 0.05 give diff 0.9, d 0.9 and result
// min(0.9, 0.1) = 0.1.
double hueDistance01(double a, double b)
{
    const double diff = std::fabs(a - b);
    const double d = diff - std::floor(diff);
    return std::min(d, 1.0 - d);
}

// t moved by whole turns until it lies within half a turn of reference.
double nearTurn(double t, double reference)
{
    // E.g. t 3.5 with reference 0: 3.5 exceeds π, so t becomes 3.5 − 6.283 = −2.783.
    while (t - reference > kPi)
        t -= kTwoPi;
    while (t - reference < -kPi)
        t += kTwoPi;
    return t;
}

// One distinct input colour: its Oklch form, its count as weight, and its angle on the reference
// wheel, which is what orders the samples.
struct Sample {
    QColor color;
    Lch lch;
    double weight;
    double wheelHue01;

    static Sample fromColor(const QColor& color, double weight)
    {
        const OklabColor lab = OklabColor::fromColor(color);
        const double c = std::sqrt(lab.a() * lab.a() + lab.b() * lab.b());
        // Near-neutral colours get hue 0 rather than an atan2 of vanishing components.
        const double h = c > 1e-6 ? std::atan2(lab.b(), lab.a()) : 0.0;
        return {color, {lab.l(), c, h}, weight, HueSdkColorWheel::rgbToPolar(color).angle};
    }
};

// A running merge of samples: lch and wheelHue01 are weighted means, weight is the summed count,
// and representative is one real sample whose colour is what gets output.
struct GradientAnchor {
    Lch lch;
    Sample representative;
    double weight;
    double wheelHue01;

    static GradientAnchor fromSample(const Sample& s) { return {s.lch, s, s.weight, s.wheelHue01}; }
};

// Of the current representative and the other candidate, the one nearest the
// merged colour; then the more frequent, then the more chromatic; the current
// one on a full tie.
const Sample& pickRepresentative(const Sample& current, const Sample& other, const Lch& merged)
{
    // The 1e-6 tolerance lets nearly equal distances fall through to the weight and chroma
    // tie-breaks.
    const double dc = oklabDistance(current.lch, merged);
    const double d_o = oklabDistance(other.lch, merged);
    if (std::fabs(dc - d_o) > 1e-6)
        return d_o < dc ? other : current;
    if (other.weight != current.weight)
        return other.weight > current.weight ? other : current;
    if (other.lch.c != current.lch.c)
        return other.lch.c > current.lch.c ? other : current;
    return current;
}

// The anchor a merged with other (whose weight is otherWeight and whose
// candidate representative is otherSample).
GradientAnchor merged(const GradientAnchor& a, const Lch& other, double otherWeight, double otherWheelHue,
                      const Sample& otherSample)
{
    // Weighted means of lightness, chroma and hue; the other hue is first moved within half a turn
    // of a's, so 0.1 rad and 6.2 rad (moved to −0.083) at equal weight average to about 0.009, not
    // to about 3.15.
    const double w1 = a.weight;
    const double w2 = otherWeight;
    const double total = w1 + w2;
    Lch lch;
    lch.l = (w1 * a.lch.l + w2 * other.l) / total;
    lch.c = (w1 * a.lch.c + w2 * other.c) / total;
    lch.h = (w1 * a.lch.h + w2 * nearTurn(other.h, a.lch.h)) / total;

    // Wheel hue difference wrapped into ±0.5 and moved by the other's share; e.g. 0.9 and 0.1 at
    // equal weight give d −0.8 → 0.2, r 1.0, wrapped to 0.0 below.
    double d = otherWheelHue - a.wheelHue01;
    if (d > 0.5)
        d -= 1.0;
    else if (d < -0.5)
        d += 1.0;
    const double r = a.wheelHue01 + d * w2 / total;

    return {lch, pickRepresentative(a.representative, otherSample, lch), total, r - std::floor(r)};
}

// Only the last anchor is compared, so merging is greedy along the sorted order: alike in Oklab,
// both grey with close lightness, or close wheel hue with close lightness and chroma.
bool shouldMerge(const GradientAnchor& a, const Sample& s)
{
    if (oklabDistance(a.lch, s.lch) <= 0.03)
        return true;
    if (a.lch.c <= kGreyChroma && s.lch.c <= kGreyChroma && std::fabs(a.lch.l - s.lch.l) <= 0.045)
        return true;
    return hueDistance01(a.wheelHue01, s.wheelHue01) <= 0.02 && std::fabs(a.lch.l - s.lch.l) <= 0.07
        && std::fabs(a.lch.c - s.lch.c) <= 0.04;
}

// Starts the hue order after its widest empty arc, so that the path does not
// cross the largest hue gap.
std::vector<Sample> rotateByLargestGap(const std::vector<Sample>& samples)
{
    const std::size_t m = samples.size();
    // Two or fewer samples keep their sorted order unrotated.
    if (m <= 2)
        return samples;
    double bestGap = -1.0;
    std::size_t start = 0;
    // Gaps run forward round the wheel; hues 0.1, 0.3, 0.8 give gaps 0.2, 0.5 and 0.3 (0.8 back to
    // 0.1), so start is index 2 and the order becomes 0.8, 0.1, 0.3; the strict comparison keeps
    // the first of equal gaps.
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = (i + 1) % m;
        const double diff = samples[j].wheelHue01 - samples[i].wheelHue01;
        const double gap = diff - std::floor(diff);
        if (gap > bestGap) {
            bestGap = gap;
            start = j;
        }
    }
    std::vector<Sample> rotated(samples.begin() + std::ptrdiff_t(start), samples.end());
    rotated.insert(rotated.end(), samples.begin(), samples.begin() + std::ptrdiff_t(start));
    return rotated;
}

// Merge cost of each neighbouring pair in path order; the first and last anchors are never paired,
// and the earliest pair wins a tie. Returns the lower index.
std::size_t closestAdjacentPairIndex(const std::vector<GradientAnchor>& anchors)
{
    std::size_t best = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
        const GradientAnchor& a = anchors[i];
        const GradientAnchor& b = anchors[i + 1];
        const double cost = oklabDistance(a.lch, b.lch) + 0.18 * hueDistance01(a.wheelHue01, b.wheelHue01)
            + 0.35 * std::fabs(a.lch.c - b.lch.c);
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    return best;
}

// Empty input gives no anchors; otherwise anchors come out in path order.
std::vector<GradientAnchor> anchorsOf(const QList<QColor>& colors)
{
    // Distinct 8-bit values in order of first appearance, weighted by count.
    std::vector<std::pair<QRgb, double>> counts;
    for (const QColor& color : colors) {
        // Keyed by the full ARGB value, so equal RGB with different alpha stays separate.
        const QRgb argb = color.rgba();
        const auto it = std::find_if(counts.begin(), counts.end(), [argb](const auto& e) { return e.first == argb; });
        if (it == counts.end())
            counts.emplace_back(argb, 1.0);
        else
            it->second += 1.0;
    }
    std::vector<Sample> samples;
    samples.reserve(counts.size());
    for (const auto& [argb, weight] : counts)
        samples.push_back(Sample::fromColor(QColor::fromRgba(argb), weight));
    // A stable sort keeps first-appearance order among equal wheel hues, such as greys, which all
    // sit at angle 0.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Sample& a, const Sample& b) { return a.wheelHue01 < b.wheelHue01; });
    samples = rotateByLargestGap(samples);

    std::vector<GradientAnchor> anchors;
    for (const Sample& s : samples) {
        if (!anchors.empty() && shouldMerge(anchors.back(), s))
            anchors.back() = merged(anchors.back(), s.lch, s.weight, s.wheelHue01, s);
        else
            anchors.push_back(GradientAnchor::fromSample(s));
    }
    // Each pass folds anchor i + 1 into anchor i and removes it, shrinking the list by one.
    while (anchors.size() > std::size_t(kMaxAnchors)) {
        const std::size_t i = closestAdjacentPairIndex(anchors);
        const GradientAnchor& next = anchors[i + 1];
        anchors[i] = merged(anchors[i], next.lch, next.weight, next.wheelHue01, next.representative);
        anchors.erase(anchors.begin() + std::ptrdiff_t(i + 1));
    }
    return anchors;
}

// One hue per anchor without jumps of more than half a turn; an anchor too
// grey to have a hue takes its neighbour's.
std::vector<double> stableUnwrappedHues(const std::vector<GradientAnchor>& anchors)
{
    // With no chromatic anchor every hue stays 0; otherwise the first chromatic anchor fixes the
    // starting hue and two passes spread outward from it.
    const std::size_t m = anchors.size();
    std::vector<double> u(m, 0.0);
    std::size_t first = m;
    for (std::size_t i = 0; i < m; ++i) {
        if (anchors[i].lch.c > kGreyChroma) {
            first = i;
            break;
        }
    }
    if (first == m)
        return u;
    u[first] = anchors[first].lch.h;
    for (std::size_t i = first + 1; i < m; ++i) {
        const double target = anchors[i].lch.c > kGreyChroma ? anchors[i].lch.h : u[i - 1];
        u[i] = nearTurn(target, u[i - 1]);
    }
    // The i-- > 0 form walks from first − 1 down to 0 without unsigned wrap-around.
    for (std::size_t i = first; i-- > 0;) {
        const double target = anchors[i].lch.c > kGreyChroma ? anchors[i].lch.h : u[i + 1];
        u[i] = nearTurn(target, u[i + 1]);
    }
    return u;
}

// Cubic Hermite between p1 and p2 with cardinal tangents from the neighbours; t 0 gives p1 and t 1
// gives p2, so the segments meet exactly at the anchors.
double hermite(double p0, double p1, double p2, double p3, double t)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double m1 = kTangentScale * (p2 - p0);
    const double m2 = kTangentScale * (p3 - p1);
    return (2.0 * t3 - 3.0 * t2 + 1.0) * p1 + (t3 - 2.0 * t2 + t) * m1 + (-2.0 * t3 + 3.0 * t2) * p2
        + (t3 - t2) * m2;
}

std::vector<Lch> densePath(const std::vector<GradientAnchor>& anchors)
{
    const std::size_t m = anchors.size();
    const std::vector<double> u = stableUnwrappedHues(anchors);
    // Uses the unwrapped hue so that the spline can interpolate hue as a plain number.
    auto point = [&](std::size_t i) { return Lch{anchors[i].lch.l, anchors[i].lch.c, u[i]}; };

    std::vector<Lch> path;
    path.reserve(1 + kStepsPerSegment * (m - 1));
    path.push_back(point(0));
    for (std::size_t i = 0; i + 1 < m; ++i) {
        // At the ends the endpoint stands in for its missing neighbour, which flattens the end
        // tangent.
        const Lch p0 = point(i == 0 ? 0 : i - 1);
        const Lch p1 = point(i);
        const Lch p2 = point(i + 1);
        const Lch p3 = point(std::min(i + 2, m - 1));
        const double jump = std::fmod(std::fabs(p1.h - p2.h), kTwoPi);
        // A straight eased blend when either end is grey, since its hue means nothing, or when the
        // hue jump reaches 0.42π (75.6°).
        const bool linear = std::min(p1.c, p2.c) <= kGreyChroma || std::min(jump, kTwoPi - jump) >= kLinearHueJump;
        for (int k = 1; k <= kStepsPerSegment; ++k) {
            const double t = double(k) / kStepsPerSegment;
            if (linear) {
                // Smoothstep 3t² − 2t³: eases in and out, and t 0.5 gives 0.5.
                const double s = t * t * (3.0 - 2.0 * t);
                path.push_back({p1.l + (p2.l - p1.l) * s, p1.c + (p2.c - p1.c) * s, p1.h + (p2.h - p1.h) * s});
                continue;
            }
            // The spline can overshoot, so lightness is held within 0..1.
            const double l = std::clamp(hermite(p0.l, p1.l, p2.l, p3.l, t), 0.0, 1.0);
            // Chroma may not sag far below the straight blend nor overshoot the
            // brighter end: a curve through saturated colours stays saturated.
            const double low = std::max(0.0, p1.c + (p2.c - p1.c) * t - 0.025);
            const double high = std::max(0.0, std::max(p1.c, p2.c) + 0.035);
            const double c = std::clamp(hermite(p0.c, p1.c, p2.c, p3.c, t), low, high);
            path.push_back({l, c, hermite(p0.h, p1.h, p2.h, p3.h, t)});
        }
    }
    return path;
}

// Point at a given Oklab arc length; cumulative must be non-decreasing, match path in size and
// start at 0. Targets outside the length give the end points.
Lch sampleByDistance(const std::vector<Lch>& path, const std::vector<double>& cumulative, double target)
{
    const double total = cumulative.back();
    if (target <= 0.0)
        return path.front();
    if (target >= total)
        return path.back();
    std::size_t k = 1;
    while (k < cumulative.size() - 1 && cumulative[k] < target)
        ++k;
    const double span = cumulative[k] - cumulative[k - 1];
    // A zero-length step returns its end point instead of dividing by nearly zero.
    if (span <= 1e-6)
        return path[k];
    const double t = (target - cumulative[k - 1]) / span;
    const Lch& a = path[k - 1];
    const Lch& b = path[k];
    return {a.l + (b.l - a.l) * t, a.c + (b.c - a.c) * t, a.h + (b.h - a.h) * t};
}

// Gives each sample an anchor, never going back along the anchors, so that the
// summed distance from the samples to their anchors' colours is least.
QList<QColor> orderedRepresentativeColors(const std::vector<Lch>& samples, const std::vector<GradientAnchor>& anchors)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::size_t n = samples.size();
    const std::size_t m = anchors.size();
    std::vector<double> cost(n * m, kInf);
    std::vector<int> back(n * m, -1);
    auto distance = [&](std::size_t i, std::size_t j) {
        return oklabDistance(anchors[j].representative.lch, samples[i]);
    };
    // The first sample may take any anchor, not only anchor 0.
    for (std::size_t j = 0; j < m; ++j)
        cost[j] = distance(0, j);
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            const double d = distance(i, j);
            double best = kInf;
            int bestK = -1;
            // k ≤ j is what stops the assignment from going back along the anchors.
            for (std::size_t k = 0; k <= j; ++k) {
                const double previous = cost[(i - 1) * m + k];
                if (previous != kInf && previous + d < best) {
                    best = previous + d;
                    bestK = int(k);
                }
            }
            cost[i * m + j] = best;
            back[i * m + j] = bestK;
        }
    }
    // The cheapest final anchor, the earliest one on a tie.
    std::size_t j = 0;
    double best = kInf;
    for (std::size_t k = 0; k < m; ++k) {
        if (cost[(n - 1) * m + k] < best) {
            best = cost[(n - 1) * m + k];
            j = k;
        }
    }
    QList<QColor> colors(static_cast<qsizetype>(n));
    // Backtracks from the last sample, filling the colours in reverse.
    for (std::size_t i = n; i-- > 0;) {
        colors[qsizetype(i)] = anchors[j].representative.color;
        if (i > 0 && back[i * m + j] >= 0)
            j = std::size_t(back[i * m + j]);
    }
    return colors;
}

QList<QColor> resampleFixedCount(const std::vector<Lch>& path, const std::vector<GradientAnchor>& anchors, int n)
{
    if (path.empty())
        return {};
    const QColor first = anchors.front().representative.color;
    if (path.size() == 1)
        return QList<QColor>(n, first);
    std::vector<double> cumulative(path.size(), 0.0);
    for (std::size_t k = 1; k < path.size(); ++k)
        cumulative[k] = cumulative[k - 1] + oklabDistance(path[k - 1], path[k]);
    const double total = cumulative.back();
    // A path of no length repeats the first representative.
    if (total <= 1e-6)
        return QList<QColor>(n, first);

    std::vector<Lch> samples;
    samples.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const double target = n == 1 ? 0.0 : double(i) * total / double(n - 1);
        samples.push_back(sampleByDistance(path, cumulative, target));
    }
    return orderedRepresentativeColors(samples, anchors);
}

} // namespace

QList<QColor> HuePerceptualGradient::build(const QList<QColor>& colors, int count)
{
    // count 0, 1 or a negative value gives 2 colours.
    const int n = std::max(2, count);
    QList<QColor> kept;
    kept.reserve(colors.size());
    for (const QColor& color : colors) {
        // Only fully transparent colours are dropped; partly transparent ones are kept.
        if (DisplayColor::alpha(color) > 0.0)
            kept.append(color);
    }
    if (kept.isEmpty())
        return {};
    // A single colour is repeated as given, without going through the anchors.
    if (kept.size() == 1)
        return QList<QColor>(n, kept.first());

    const std::vector<GradientAnchor> anchors = anchorsOf(kept);
    if (anchors.empty())
        return {};
    // Everything merged into one anchor, so its colour fills the list.
    if (anchors.size() == 1)
        return QList<QColor>(n, anchors.front().representative.color);
    return resampleFixedCount(densePath(anchors), anchors, n);
}

// Same filter as build, but the anchors come back raw, in path order, with their merged hue
// unwrapped.
QList<HuePerceptualGradient::Anchor> HuePerceptualGradient::buildAnchors(const QList<QColor>& colors)
{
    QList<QColor> kept;
    for (const QColor& color : colors) {
        if (DisplayColor::alpha(color) > 0.0)
            kept.append(color);
    }
    QList<Anchor> out;
    for (const GradientAnchor& a : anchorsOf(kept))
        out.append({a.lch.l, a.lch.c, a.lch.h, a.representative.color, a.weight, a.wheelHue01});
    return out;
}

} // namespace quorvel
