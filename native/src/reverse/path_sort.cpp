/*
 * Orders a small palette into a path of low colour-step cost. Each colour becomes xy and u'v'
 * chromaticity, L* and a warp-xy point, and every pair gets a distance in the configured space
 * multiplied by a factor for crossing the white polygons. A pruned depth-first search over all
 * orders then keeps the cheapest one, with an optional weighted closing step. Palettes above
 * exactSortMaxColors skip the matrices and are sorted by HSV hue. The chosen path is flipped
 * toward its heavier end and summarised by edge statistics, and ComputeSortExecutionDebug adds a
 * warm/cool count with an optional second reversal.
 */
#include "reverse/path_sort.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "reverse/color_conversions.h"

namespace hue_reverse {

namespace {

// sRGB decoding of one channel after clamping to [0,1], so out-of-range inputs become 0 or 1.
// Example: 0.5 gives ((0.5+0.055)/1.055)^2.4 ≈ 0.214, while 0.02 falls in the linear part and
// gives 0.02/12.92 ≈ 0.0015.
double Linear(double c) {
    if (c <= 0.0) return 0.0;
    if (c >= 1.0) return 1.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LabF(double t) { return t > 0.008856451679035631 ? std::cbrt(t) : (903.2962962962963 * t + 16.0) / 116.0; }

struct Xyz {
    double X, Y, Z;
};

Xyz ToXyz(const Rgb& c) {
    const double r = Linear(c.r);
    const double g = Linear(c.g);
    const double b = Linear(c.b);
    return {0.4124564 * r + 0.3575761 * g + 0.1804375 * b, 0.2126729 * r + 0.7151522 * g + 0.072175 * b,
            0.0193339 * r + 0.119192 * g + 0.9503041 * b};
}

struct Lab {
    double L, a, b;
};

Lab ToLab(const Rgb& c) {
    const Xyz xyz = ToXyz(c);
    const double fy = LabF(xyz.Y);
    return {116.0 * fy - 16.0, 500.0 * (LabF(xyz.X / 0.95047) - fy), 200.0 * (fy - LabF(xyz.Z / 1.08883))};
}

struct ColorModel {
    Point xy;
    Point uv;
    double lstar = 0.0;
    Point warpXy;
};

// Every coordinate comes from the colour after SetRgbMaxExact(colour, 1.0), not from the raw
// input. distanceMode 0 later uses the raw colours instead.
ColorModel ModelOf(const Rgb& colour) {
    const Rgb c = SetRgbMaxExact(colour, 1.0);
    const Xyz xyz = ToXyz(c);
    ColorModel m;
    const double sum = xyz.X + xyz.Y + xyz.Z;
    if (sum > 1e-12) m.xy = {xyz.X / sum, xyz.Y / sum};
    const double d = -2.0 * m.xy.x + 12.0 * m.xy.y + 3.0;
    if (std::fabs(d) > 1e-12) m.uv = {4.0 * m.xy.x / d, 9.0 * m.xy.y / d};
    m.lstar = 116.0 * LabF(xyz.Y) - 16.0;
    m.warpXy = ConvertRgbToWarpXy2021(c);
    return m;
}

// HSV hue as a fraction of a turn in [0,1), and greys return 0. Example: r=1, g=0.5, b=0 gives
// 0.5/1/6 ≈ 0.083 (30°), and r=1, g=0, b=0.5 gives -0.083, which is wrapped to ≈ 0.917.
double HsvHue(const Rgb& c) {
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double d = mx - mn;
    if (d <= 0.0) return 0.0;
    double h;
    if (mx == c.r) {
        h = (c.g - c.b) / d;
    } else if (mx == c.g) {
        h = (c.b - c.r) / d + 2.0;
    } else {
        h = (c.r - c.g) / d + 4.0;
    }
    h /= 6.0;
    return h < 0.0 ? h + 1.0 : h;
}

// Even-odd ray casting toward +x: each edge that straddles p's y toggles the result when its
// crossing lies to the right of p. An edge with equal end y never passes the straddle test, so the
// 1e-12 only guards the division.
bool Inside(const std::vector<Point>& polygon, const Point& p) {
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = polygon[j];
        const Point& b = polygon[i];
        if ((b.y > p.y) != (a.y > p.y)) {
            const double x = (p.y - b.y) * (a.x - b.x) / ((a.y - b.y) + 1e-12) + b.x;
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
}

double Cross(const Point& u, const Point& w) { return u.x * w.y - u.y * w.x; }
Point Minus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }

// True only when each segment's endpoints fall on different sides of the other segment's line. A
// cross product of exactly 0 is counted with the negative side, so an endpoint lying on the other
// line is treated as lying below it.
bool SegmentsCross(const Point& p, const Point& q, const Point& a, const Point& b) {
    const Point pq = Minus(q, p);
    const Point ab = Minus(b, a);
    const bool side1 = (Cross(pq, Minus(a, p)) > 0.0) != (Cross(pq, Minus(b, p)) > 0.0);
    const bool side2 = (Cross(ab, Minus(p, a)) > 0.0) != (Cross(ab, Minus(q, a)) > 0.0);
    return side1 && side2;
}

Matrix Square(size_t n, double diagonal) {
    Matrix m(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) m[i][i] = diagonal;
    return m;
}

}  // namespace

const std::vector<std::vector<Point>>& WhitePenaltyRegions() {
    static const std::vector<std::vector<Point>> regions = {
        {{0.345, 0.324}, {0.4, 0.361}, {0.485, 0.394}, {0.496, 0.416}, {0.475, 0.432}, {0.4, 0.417}, {0.31, 0.356},
         {0.301, 0.316}},
        {{0.34, 0.285}, {0.42, 0.335}, {0.5, 0.369}, {0.505, 0.415}, {0.476, 0.451}, {0.386, 0.442}, {0.28, 0.371},
         {0.275, 0.302}}};
    return regions;
}

// Each region whose boundary the segment crosses multiplies the factor once, because the inner
// loop stops at the first crossed edge. lo and hi are the regions holding the endpoints, and
// regions.size() means outside all of them. A crossed region r with lo <= r < hi pays f, and any
// other crossed region pays f squared; a missing regionPenalties entry counts as 1. Example with
// {1.2, 1.1}: p in region 0 and q outside both gives lo=0 and hi=2, so crossing both boundaries
// costs 1.2*1.1 = 1.32. With both ends outside, each crossed region pays its square, for example
// 1.44 for region 0.
double WhiteRegionPenalty(const Point& p, const Point& q, const std::vector<double>& regionPenalties) {
    if (std::fabs(p.x - q.x) < 1e-12 && std::fabs(p.y - q.y) < 1e-12) return 1.0;
    const auto& regions = WhitePenaltyRegions();
    const auto regionOf = [&](const Point& point) {
        for (size_t r = 0; r < regions.size(); ++r) {
            if (Inside(regions[r], point)) return r;
        }
        return regions.size();
    };
    const size_t rp = regionOf(p);
    const size_t rq = regionOf(q);
    const size_t lo = std::min(rp, rq);
    const size_t hi = std::max(rp, rq);
    double penalty = 1.0;
    for (size_t r = 0; r < regions.size(); ++r) {
        const auto& polygon = regions[r];
        for (size_t k = 0; k < polygon.size(); ++k) {
            if (!SegmentsCross(p, q, polygon[k], polygon[(k + 1) % polygon.size()])) continue;
            const double f = r < regionPenalties.size() ? regionPenalties[r] : 1.0;
            penalty *= lo <= r && r < hi ? f : f * f;
            break;
        }
    }
    return penalty;
}

PalettePathMetrics ComputePalettePathMetrics(const std::vector<Rgb>& colors, const SorterConfig& config) {
    PalettePathMetrics m;
    const size_t n = colors.size();
    m.path.resize(n);
    std::iota(m.path.begin(), m.path.end(), 0);
    if (n < 2) {
        m.minEdgeCost = 0.0;
        return m;
    }
    // A negative exactSortMaxColors counts as 0, so every palette of two or more colours is then
    // hue-sorted. This branch leaves the matrices and coordinates empty and skips the direction
    // step. std::sort is not stable, so equal hues may come out in any order.
    if (n > static_cast<size_t>(std::max(config.exactSortMaxColors, 0))) {
        // NaN hues sort first, so that the order is a strict weak one.
        const auto key = [&](int32_t i) {
            const double h = HsvHue(colors[static_cast<size_t>(i)]);
            return std::isnan(h) ? -INFINITY : h;
        };
        std::sort(m.path.begin(), m.path.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
        m.minEdgeCost = 0.0;
        return m;
    }

    std::vector<ColorModel> models;
    for (const Rgb& c : colors) {
        models.push_back(ModelOf(c));
        m.xy.push_back(models.back().xy);
        m.warpXy.push_back(models.back().warpXy);
        m.lstar.push_back(models.back().lstar);
    }
    m.costMatrix = m.baseDistanceMatrix = m.dxMatrix = m.dyMatrix = m.dlMatrix = Square(n, 0.0);
    m.whitePenaltyMatrix = Square(n, 1.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const double dx = models[i].xy.x - models[j].xy.x;
            const double dy = models[i].xy.y - models[j].xy.y;
            const double dl = 0.01 * (models[i].lstar - models[j].lstar);
            double squared;
            // distanceMode 1 measures in u'v' plus weighted lightness, 0 is plain CIE76 ΔE on the
            // raw colours, and any other value (default 2) uses xy plus weighted lightness.
            // Example for the default: dx=0.03, dy=0.04, dl=0.1 and weight 0.15 give
            // sqrt(0.0015+0.0009+0.0016) ≈ 0.063.
            if (config.distanceMode == 1) {
                const double du = models[i].uv.x - models[j].uv.x;
                const double dv = models[i].uv.y - models[j].uv.y;
                squared = config.luminanceWeight * dl * dl + du * du + dv * dv;
            } else if (config.distanceMode == 0) {
                const Lab a = ToLab(colors[i]);
                const Lab b = ToLab(colors[j]);
                squared = (a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b);
            } else {
                squared = config.luminanceWeight * dl * dl + dx * dx + dy * dy;
            }
            const double base = std::sqrt(squared);
            const double penalty =
                config.whitePenalty ? WhiteRegionPenalty(models[i].warpXy, models[j].warpXy, config.regionPenalties)
                                    : 1.0;
            const double values[6] = {base * penalty, base, penalty, std::fabs(dx), std::fabs(dy), std::fabs(dl)};
            Matrix* matrices[6] = {&m.costMatrix, &m.baseDistanceMatrix, &m.whitePenaltyMatrix,
                                   &m.dxMatrix,   &m.dyMatrix,           &m.dlMatrix};
            for (int k = 0; k < 6; ++k) (*matrices[k])[i][j] = (*matrices[k])[j][i] = values[k];
        }
    }

    // Every order, in lexicographic order (a depth-first walk taking the
    // smallest unused index first); the first strictly cheaper one is kept.
    // A prefix already no cheaper than the best is left with all its
    // completions, since step costs are never negative: none of them could
    // be strictly cheaper. Sums run along the order as a full walk would add
    // them, so the pruning changes no result.
    const Matrix& cost = m.costMatrix;
    std::vector<int32_t> order(n);
    std::vector<double> prefix(n, 0.0);
    std::vector<char> used(n, 0);
    std::vector<size_t> next(n, 0);  // the next index to try at each depth
    std::vector<int32_t> bestOrder(n);
    std::iota(bestOrder.begin(), bestOrder.end(), 0);
    // With closeLoop, the step from the last colour back to the first is added at 0.99 of its
    // cost. Without it, that step is left out of the search.
    const double loop = config.closeLoop ? 0.99 : 0.0;
    // Start from just above the cost of a nearest-neighbour walk: the
    // cheapest order costs no more than it, so the first cheapest order is
    // still found, and far fewer prefixes are walked.
    double best = std::numeric_limits<double>::infinity();
    {
        std::vector<char> taken(n, 0);
        size_t at = 0;
        taken[0] = 1;
        double walk = 0.0;
        for (size_t step = 1; step < n; ++step) {
            size_t nearest = n;
            for (size_t j = 0; j < n; ++j) {
                if (!taken[j] && (nearest == n || cost[at][j] < cost[at][nearest])) nearest = j;
            }
            walk += cost[at][nearest];
            taken[nearest] = 1;
            at = nearest;
        }
        if (config.closeLoop) walk += loop * cost[at][0];
        // nextafter lifts the bound by one ulp so that the walk's own order, summed in the same
        // sequence below, still passes the strict c < best test. A non-finite walk leaves the
        // bound infinite.
        if (std::isfinite(walk)) best = std::nextafter(walk, std::numeric_limits<double>::infinity());
    }
    size_t depth = 0;
    while (true) {
        size_t candidate = next[depth];
        while (candidate < n && used[candidate]) ++candidate;
        if (candidate >= n) {
            // When depth 0 has no candidate left, every order has been tried. Otherwise the loop
            // steps back and frees the colour that filled that shallower position, so that later
            // branches may use it deeper.
            if (depth == 0) break;
            --depth;
            used[static_cast<size_t>(order[depth])] = 0;
            continue;
        }
        next[depth] = candidate + 1;
        double c = 0.0;
        // Position 0 costs nothing and is never pruned, so every starting colour is tried. The
        // negated test also cuts off a prefix whose sum is NaN.
        if (depth > 0) {
            c = prefix[depth - 1] + cost[static_cast<size_t>(order[depth - 1])][candidate];
            if (!(c < best)) continue;
        }
        order[depth] = static_cast<int32_t>(candidate);
        prefix[depth] = c;
        if (depth + 1 == n) {
            if (config.closeLoop) c += loop * cost[candidate][static_cast<size_t>(order[0])];
            if (c < best) {
                best = c;
                bestOrder = order;
            }
            continue;
        }
        used[candidate] = 1;
        ++depth;
        next[depth] = 0;
    }
    m.path = bestOrder;
    m.pathBeforeDirection = bestOrder;

    const auto weight = [&](int32_t i) { return colors[static_cast<size_t>(i)].weight; };
    // In this mode, a colour's share t is its cost to the last colour over its cost to both ends,
    // so colours near the front add mostly to the forward score. Example: costs of 0.1 to the
    // first and 0.3 to the last give t=0.75. The first colour itself gets t=1, and a zero total
    // gives 0.5.
    if (config.directionMode != 0) {
        const size_t first = static_cast<size_t>(m.path.front());
        const size_t last = static_cast<size_t>(m.path.back());
        for (int32_t e : m.path) {
            const double cl = cost[last][static_cast<size_t>(e)];
            const double total = cost[first][static_cast<size_t>(e)] + cl;
            const double t = total > 0.0 ? cl / total : 0.5;
            m.directionForwardScore += t * weight(e);
            m.directionReverseScore += (1.0 - t) * weight(e);
        }
    } else {
        // Position-weighted totals: each colour counts by how near it is to
        // the front (forward) or to the back (reverse), so the heavier end
        // leads, as in the other mode.
        for (size_t k = 0; k < n; ++k) {
            const double t = n > 1 ? 1.0 - static_cast<double>(k) / static_cast<double>(n - 1) : 0.5;
            m.directionForwardScore += t * weight(m.path[k]);
            m.directionReverseScore += (1.0 - t) * weight(m.path[k]);
        }
    }
    if (m.directionReverseScore > m.directionForwardScore) std::reverse(m.path.begin(), m.path.end());

    // Edge statistics follow the final path and leave the closing step out of totalCost even with
    // closeLoop. endpointCost records the cost between the two ends separately.
    m.minEdgeCost = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k + 1 < n; ++k) {
        const double c = cost[static_cast<size_t>(m.path[k])][static_cast<size_t>(m.path[k + 1])];
        m.totalCost += c;
        m.maxEdgeCost = std::max(m.maxEdgeCost, c);
        m.minEdgeCost = std::min(m.minEdgeCost, c);
    }
    if (!std::isfinite(m.minEdgeCost)) m.minEdgeCost = 0.0;
    m.endpointCost = cost[static_cast<size_t>(m.path.front())][static_cast<size_t>(m.path.back())];
    return m;
}

SortExecutionDebug ComputeSortExecutionDebug(const std::vector<Rgb>& colors, const SorterConfig& config) {
    SortExecutionDebug d;
    static_cast<PalettePathMetrics&>(d) = ComputePalettePathMetrics(colors, config);
    d.finalPath = d.path;
    d.directionReversed = d.path != d.pathBeforeDirection;
    // Warm means an HSV hue below 120° or from 330° up. The bridge flag is raised by any colour
    // with max channel ≥ 0.4, HSV saturation ≥ 0.25 and hue in 45..110°. Example: (1, 0.9, 0.2)
    // has saturation 0.8 and hue 52.5°, so it is warm and sets the flag.
    const auto warm = [&](int32_t index, bool* bridge) {
        const Rgb& c = colors[static_cast<size_t>(index)];
        const double mx = std::max({c.r, c.g, c.b});
        const double mn = std::min({c.r, c.g, c.b});
        const bool saturated = mx > 0.0 && (mx - mn) / mx >= 0.25;
        const double angle = 360.0 * HsvHue(c);
        if (bridge != nullptr && mx >= 0.4 && saturated && angle >= 45.0 && angle <= 110.0) *bridge = true;
        return angle < 120.0 || angle >= 330.0;
    };
    for (int32_t index : d.finalPath) {
        if (warm(index, &d.hasYellowGreenBridge)) {
            ++d.warmCount;
        } else {
            ++d.coolCount;
        }
    }
    if (!d.finalPath.empty()) {
        d.frontWarmBeforeTailCheck = warm(d.finalPath.front(), nullptr);
        d.backWarmBeforeTailCheck = warm(d.finalPath.back(), nullptr);
    }
    // Reverses finalPath only when warm colours outnumber cool ones, at least one cool colour
    // exists, no bridge colour is present, and the path starts cool but ends warm. After the
    // reversal a warm end leads, while the counts and end flags keep their values from before the
    // reversal.
    if (config.warmCoolTailCheck && d.warmCount > d.coolCount && d.coolCount >= 1 && !d.hasYellowGreenBridge &&
        !d.frontWarmBeforeTailCheck && d.backWarmBeforeTailCheck) {
        std::reverse(d.finalPath.begin(), d.finalPath.end());
        d.warmCoolReversed = true;
    }
    return d;
}

std::string JoinIndices(const std::vector<int32_t>& indices) {
    std::string text;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) text += "->";
        text += std::to_string(indices[i]);
    }
    return text;
}

}  // namespace hue_reverse
