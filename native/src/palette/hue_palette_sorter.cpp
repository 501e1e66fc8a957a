/*
 * Orders a palette so that neighbouring colours look alike. Ten or more entries are sorted by HSV
 * hue, then by weight. Fewer entries get a pairwise cost from CIE lightness and xy chromaticity,
 * multiplied by WhitePenalty when the pair's mapped points differ. Every permutation is then tried
 * to find the lowest sum of neighbour costs. The result is reversed if its weight leans toward the
 * tail.
 */
#include "palette/hue_palette_sorter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "picker/color_space_mapper.h"

namespace hue_recovered {

namespace {

const std::array<Xy, 8> kWhitePenaltyRegion1 = {{{0.345, 0.324},
                                                 {0.4, 0.361},
                                                 {0.485, 0.394},
                                                 {0.496, 0.416},
                                                 {0.475, 0.432},
                                                 {0.4, 0.417},
                                                 {0.31, 0.356},
                                                 {0.301, 0.316}}};
const std::array<Xy, 8> kWhitePenaltyRegion2 = {{{0.34, 0.285},
                                                 {0.42, 0.335},
                                                 {0.5, 0.369},
                                                 {0.505, 0.415},
                                                 {0.476, 0.451},
                                                 {0.386, 0.442},
                                                 {0.28, 0.371},
                                                 {0.275, 0.302}}};

// x and y are CIE chromaticity, mappedX and mappedY come from the mapper, and lightness is CIE L*
// on 0..100.
struct ColorModel {
    double x = 0.0;
    double y = 0.0;
    double mappedX = 0.0;
    double mappedY = 0.0;
    double lightness = 0.0;
};

// Standard sRGB decoding, with the input clamped to 0..1 first.
double Decode(double c) {
    c = std::min(1.0, std::max(0.0, c));
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

ColorModel BuildColorModel(const Rgb& rgb) {
    // Static, so the mapper is built once, on the first call.
    static const ColorLibCsmMapper csm_mapper;
    ColorModel m;
    const double R = Decode(rgb.r);
    const double G = Decode(rgb.g);
    const double B = Decode(rgb.b);
    const double X = 0.4124564 * R + 0.3575761 * G + 0.1804375 * B;
    const double Y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
    const double Z = 0.0193339 * R + 0.119192 * G + 0.9503041 * B;
    const double sum = X + Y + Z;
    // Black has X+Y+Z of zero and keeps chromaticity (0, 0).
    if (sum > 1e-12) {
        m.x = X / sum;
        m.y = Y / sum;
    }
    // CIE L*, with the linear segment for very small Y. Y of 1 gives 100.
    const double f = Y > 0.008856451679035631 ? std::cbrt(Y) : Y / 0.12841854934601665 + 0.13793103448275862;
    m.lightness = 116.0 * f - 16.0;
    Xyb mapped;
    // If mapping fails, the mapped point stays at (0, 0). Two such colours then count as the same
    // point and skip WhitePenalty.
    if (!csm_mapper.RgbToXyb(rgb, &mapped).failed) {
        m.mappedX = mapped.x;
        m.mappedY = mapped.y;
    }
    return m;
}

double Cross(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

bool InBox(const Xy& p, const Xy& a, const Xy& b, double eps) {
    return p.x >= std::min(a.x, b.x) - eps && p.x <= std::max(a.x, b.x) + eps && p.y >= std::min(a.y, b.y) - eps &&
           p.y <= std::max(a.y, b.y) + eps;
}

bool SegmentsMeet(const Xy& A, const Xy& B, const Xy& P, const Xy& Q) {
    constexpr double eps = 1e-12;
    const double dP = Cross(B.x - A.x, B.y - A.y, P.x - A.x, P.y - A.y);
    const double dQ = Cross(B.x - A.x, B.y - A.y, Q.x - A.x, Q.y - A.y);
    const double dA = Cross(Q.x - P.x, Q.y - P.y, A.x - P.x, A.y - P.y);
    const double dB = Cross(Q.x - P.x, Q.y - P.y, B.x - P.x, B.y - P.y);
    // Proper crossing: the ends of each segment lie on opposite sides of the other segment's line.
    if ((dP > 0) != (dQ > 0) && (dA > 0) != (dB > 0)) return true;
    // Touching cases: an endpoint lying on the other segment, within eps, also counts as meeting.
    if (std::fabs(dP) <= eps && InBox(P, A, B, eps)) return true;
    if (std::fabs(dQ) <= eps && InBox(Q, A, B, eps)) return true;
    if (std::fabs(dA) <= eps && InBox(A, P, Q, eps)) return true;
    return std::fabs(dB) <= eps && InBox(B, P, Q, eps);
}

double HueOf(const Rgb& c) {
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double d = mx - mn;
    if (d <= 1e-12) return 0.0;
    double h;
    if (mx == c.r) {
        h = std::fmod((c.g - c.b) / d, 6.0);
    } else if (mx == c.g) {
        h = (c.b - c.r) / d + 2.0;
    } else {
        h = (c.r - c.g) / d + 4.0;
    }
    return h / 6.0 - std::floor(h / 6.0);
}

}  // namespace

double WhitePenalty(const Xy& a, const Xy& b) {
    // Class 0 is inside region 1, class 1 is inside region 2 only, and class 2 is outside both.
    const auto classOf = [](const Xy& p) {
        if (PointInsidePolygon(kWhitePenaltyRegion1, p)) return 0;
        if (PointInsidePolygon(kWhitePenaltyRegion2, p)) return 1;
        return 2;
    };
    const int ca = classOf(a);
    const int cb = classOf(b);
    const int lo = std::min(ca, cb);
    const int hi = std::max(ca, cb);
    double factor = 1.0;
    const std::array<Xy, 8>* regions[2] = {&kWhitePenaltyRegion1, &kWhitePenaltyRegion2};
    const double regionFactor[2] = {1.2, 1.1};
    for (int index = 0; index < 2; ++index) {
        const std::array<Xy, 8>& region = *regions[index];
        for (size_t k = 0; k < 8; ++k) {
            if (SegmentsMeet(a, b, region[k], region[(k + 1) % 8])) {
                // Each region whose edge the segment crosses multiplies the factor once. It uses
                // 1.2 or 1.1 when the endpoint classes straddle that region's index, and that
                // value squared otherwise. Example: class 0 to class 2 across region 1 gives lo 0
                // and hi 2, so the factor is 1.2.
                factor *= regionFactor[index] * (lo <= index && index < hi ? 1.0 : regionFactor[index]);
                break;
            }
        }
    }
    return factor;
}

StageResult HuePaletteSorter::Sort(std::vector<PaletteEntry>* palette) const {
    if (palette == nullptr) return StageResult::Fail("palette is null");
    const size_t n = palette->size();
    if (n < 2) return StageResult::Ok();
    // Ten or more entries skip the exhaustive search, whose cost grows as n factorial.
    if (n >= 10) {
        // Equal hues by weight, heavier first; entries equal in both keep
        // their order.
        std::stable_sort(palette->begin(), palette->end(), [](const PaletteEntry& a, const PaletteEntry& b) {
            const double ha = HueOf(a.rgb);
            const double hb = HueOf(b.rgb);
            if (ha != hb) return ha < hb;
            return a.weight > b.weight;
        });
        return StageResult::Ok();
    }
    std::vector<ColorModel> models;
    models.reserve(n);
    for (const PaletteEntry& entry : *palette) models.push_back(BuildColorModel(entry.rgb));
    std::vector<double> cost(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const ColorModel& a = models[i];
            const ColorModel& b = models[j];
            const double dL = (a.lightness - b.lightness) * 0.01;
            const double dx = a.x - b.x;
            const double dy = a.y - b.y;
            // Lightness is scaled to 0..1 and weighted by 0.15 against the chromaticity distance.
            const double base = std::sqrt(0.15 * dL * dL + dx * dx + dy * dy);
            double factor = 1.0;
            if (std::fabs(a.mappedX - b.mappedX) >= 1e-12 || std::fabs(a.mappedY - b.mappedY) >= 1e-12) {
                factor = WhitePenalty({a.mappedX, a.mappedY}, {b.mappedX, b.mappedY});
            }
            // The matrix is symmetric, and its diagonal stays 0.
            cost[i * n + j] = cost[j * n + i] = base * factor;
        }
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    // Two entries keep the identity order, and the reversal step below decides their direction.
    if (n >= 3) {
        std::vector<size_t> permutation = order;
        double best = std::numeric_limits<double>::infinity();
        // The permutation starts sorted, so next_permutation visits every order. The strict
        // comparison keeps the first of any tied orders.
        do {
            double total = 0.0;
            for (size_t k = 0; k + 1 < n; ++k) total += cost[permutation[k] * n + permutation[k + 1]];
            if (total < best) {
                best = total;
                order = permutation;
            }
        } while (std::next_permutation(permutation.begin(), permutation.end()));
    }
    std::vector<PaletteEntry> sorted;
    sorted.reserve(n);
    for (size_t index : order) sorted.push_back((*palette)[index]);
    double head = 0.0;
    double tail = 0.0;
    for (size_t m = 0; m < n; ++m) {
        const double dFirst = cost[order[m] * n + order[0]];
        const double dLast = cost[order[m] * n + order[n - 1]];
        // Each entry splits its weight by closeness to the two ends: the first entry gives all of
        // its weight to head, and the last all of its weight to tail. Two entries with weights 1
        // and 3 give head 1 and tail 3, so the order is reversed.
        const double w = dFirst + dLast > 0.0 ? dLast / (dFirst + dLast) : 0.5;
        head += w * sorted[m].weight;
        tail += (1.0 - w) * sorted[m].weight;
    }
    // Reversing leaves the total cost unchanged, because the cost is symmetric.
    if (head < tail) std::reverse(sorted.begin(), sorted.end());
    *palette = std::move(sorted);
    return StageResult::Ok();
}

}  // namespace hue_recovered
