/*
 * Searches the standard wheel for the point whose colour best matches a target chromaticity and
 * display colour. SolveStandardSceneInverse validates the request, builds the palette model, and
 * derives the target along with its seed point's hue and radius. It then adds candidates to a
 * capped list in a fixed order: the seed, its refinement, the xy and RGB inverses when they differ
 * from the seed, and optionally the best coarse-grid samples, each followed by its refinement.
 * EvaluateSceneInverseCandidate gives every candidate one cost. The lowest cost wins, with ties
 * going to the earliest candidate, and ToRecord writes the points with y negated.
 */
#include "inverse/standard_scene_inverse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "picker/color_math.h"
#include "picker/export_guard.h"
#include "picker/picker_replay.h"

namespace hue_recovered {

namespace {

constexpr size_t kMaxCandidates = HUE_RECOVERED_SCENE_INVERSE_MAX_CANDIDATES;
constexpr int32_t kMaxSceneInverseResolution = HUE_RECOVERED_SCENE_INVERSE_MAX_RESOLUTION;

// Hue in turns as the seed is measured: 0 for the origin and for values that
// round up to a full turn.
double SeedHueOf(const Point2d& p) {
    // atan2 / 2pi lies in (-0.5, 0.5], and subtracting the floor moves it into [0,1): p = (0,-1)
    // gives -0.25, which becomes 0.75. atan2(0,0) is 0, so the origin has hue 0.
    double h = std::atan2(p.y, p.x) / kTwoPi;
    h -= std::floor(h);
    return h >= 0.99999 ? 0.0 : h;
}

double SquaredDistance(const Point2d& a, const Point2d& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

bool InClosedDisc(const Point2d& p) { return p.x * p.x + p.y * p.y <= 1.0; }

Point2d CellCentre(int64_t column, int64_t row, int64_t n) {
    const double nd = static_cast<double>(n);
    // Centres of an n-by-n grid over [-1,1]; for n = 4, column 0 is -0.75 and column 3 is 0.75.
    return {(static_cast<double>(column) + 0.5) / nd * 2.0 - 1.0, (static_cast<double>(row) + 0.5) / nd * 2.0 - 1.0};
}

// Candidates in order of arrival; later ones are dropped once 16 are held.
class CandidateList {
public:
    bool Full() const { return m_count >= kMaxCandidates; }
    void Add(const SceneInverseCandidate& c) {
        if (!Full()) m_items[m_count++] = c;
    }
    size_t Count() const { return m_count; }
    const SceneInverseCandidate& operator[](size_t i) const { return m_items[i]; }

private:
    std::array<SceneInverseCandidate, kMaxCandidates> m_items{};
    size_t m_count = 0;
};

// The best `keep` coarse-grid samples by ascending cost; a later sample of
// equal cost ranks after the earlier ones. Bounded memory whatever the grid.
class TopSamples {
public:
    explicit TopSamples(size_t keep) : m_keep(keep) {}
    void Offer(const SceneInverseCandidate& c) {
        if (m_keep == 0) return;
        // Once full, only a strictly lower cost than the worst kept sample gets in, and it
        // replaces that worst sample.
        if (m_count == m_keep && !(c.cost < m_items[m_count - 1].cost)) return;
        // Insertion by shifting: with costs [1,2,3] kept and 1.5 offered, slot 2 takes 2, then
        // slot 1 takes 1.5, giving [1,1.5,2].
        size_t i = m_count < m_keep ? m_count++ : m_count - 1;
        while (i > 0 && c.cost < m_items[i - 1].cost) {
            m_items[i] = m_items[i - 1];
            --i;
        }
        m_items[i] = c;
    }
    size_t Count() const { return m_count; }
    const SceneInverseCandidate& operator[](size_t i) const { return m_items[i]; }

private:
    size_t m_keep;
    std::array<SceneInverseCandidate, kMaxCandidates> m_items{};
    size_t m_count = 0;
};

HueRecoveredStandardSceneInverseCandidate ToRecord(const SceneInverseCandidate& c) {
    HueRecoveredStandardSceneInverseCandidate out;
    std::memset(&out, 0, sizeof out);
    out.kind = c.kind;
    out.rank = c.rank;
    // Points go out with y negated; the model frame has y up.
    out.point = {c.point.x, -c.point.y};
    out.xy = {c.xy.x, c.xy.y};
    out.r = c.rgb.r;
    out.g = c.rgb.g;
    out.b = c.rgb.b;
    out.reserved = 0.0;
    out.cost = c.cost;
    out.rgbError = c.rgbError;
    out.xyError = c.xyError;
    return out;
}

}  // namespace

// cost = xyWeight * xyError + rgbError + hueWeight * hueDistance^2 + radiusWeight * (radius -
// seedRadius)^2, where both errors are squared distances.
SceneInverseCandidate EvaluateSceneInverseCandidate(const StandardVisualPaletteModel& model,
                                                    const SceneInverseTarget& target, const Point2d& q) {
    SceneInverseCandidate c;
    c.point = q;
    c.rgb = model.PointToDisplayRgb(q);
    c.xy = model.PointToXy(q);
    const double dr = c.rgb.r - target.rgb.r;
    const double dg = c.rgb.g - target.rgb.g;
    const double db = c.rgb.b - target.rgb.b;
    c.rgbError = dr * dr + dg * dg + db * db;
    const double dx = c.xy.x - target.xy.x;
    const double dy = c.xy.y - target.xy.y;
    c.xyError = dx * dx + dy * dy;
    const double dh = std::fabs(SeedHueOf(q) - target.seedHue);
    // Hue distance wraps around the circle: 0.95 against 0.05 gives dh = 0.9 and a distance of
    // 0.1.
    const double hueDistance = std::min(dh, 1.0 - dh);
    const double rq = std::clamp(std::sqrt(q.x * q.x + q.y * q.y), 0.0, 1.0);
    c.cost = target.xyWeight * c.xyError + c.rgbError + target.hueWeight * hueDistance * hueDistance +
             target.radiusWeight * (rq - target.seedRadius) * (rq - target.seedRadius);
    return c;
}

SceneInverseCandidate RefineStandardSceneInverseCandidate(const StandardVisualPaletteModel& model, uint32_t kind,
                                                          int32_t rank, const Point2d& start,
                                                          const SceneInverseTarget& target) {
    const int64_t radius = target.refineRadius;
    SceneInverseCandidate best = EvaluateSceneInverseCandidate(model, target, start);
    // A radius below 1 returns the start's own evaluation, carrying the given kind and rank.
    if (radius >= 1) {
        const int64_t n = std::max<int64_t>(1, target.refineResolution);
        const double nd = static_cast<double>(n);
        const auto cellOf = [&](double v) {
            // Maps v in [-1,1] to the nearest cell index, clamped to 0..n-1; for n = 220, v = 0
            // gives cell 110.
            const double cell = std::round((v + 1.0) / 2.0 * nd);
            return static_cast<int64_t>(std::clamp(cell, 0.0, nd - 1.0));
        };
        const int64_t ix = cellOf(start.x);
        const int64_t iy = cellOf(start.y);
        const double r2 = static_cast<double>(radius) * static_cast<double>(radius);
        // The offset penalty is 0.01 * d^2 / r^2, so a cell on the window's edge costs 0.01 extra;
        // the strict < below keeps the first of equal cells in row order.
        const double penaltyScale = 0.01 / std::max(1.0, r2);
        bool found = false;
        SceneInverseCandidate winner;
        for (int64_t row = std::max<int64_t>(0, iy - radius); row <= std::min(n - 1, iy + radius); ++row) {
            for (int64_t col = std::max<int64_t>(0, ix - radius); col <= std::min(n - 1, ix + radius); ++col) {
                const double dc = static_cast<double>(col - ix);
                const double dr = static_cast<double>(row - iy);
                const double d2 = dc * dc + dr * dr;
                // The window is a circle of radius `radius` cells, and cells whose centres fall
                // outside the wheel are skipped.
                if (d2 > r2) continue;
                const Point2d centre = CellCentre(col, row, n);
                if (!InClosedDisc(centre)) continue;
                SceneInverseCandidate c = EvaluateSceneInverseCandidate(model, target, centre);
                c.cost += penaltyScale * d2;
                if (!found || c.cost < winner.cost) {
                    winner = c;
                    found = true;
                }
            }
        }
        // When no cell qualifies, the start's unpenalised evaluation is kept.
        if (found) best = winner;
    }
    best.kind = kind;
    best.rank = rank;
    return best;
}

int32_t SolveStandardSceneInverse(const HueRecoveredStandardSceneInverseRequest& request,
                                  HueRecoveredStandardSceneInverseResult* result) {
    // Non-finite xy or weights, and non-finite colour, return different codes.
    if (!AllFinite({request.x, request.y, request.xyWeight, request.hueWeight, request.radiusWeight})) {
        return HUE_RECOVERED_ERROR_INVALID;
    }
    if (!AllFinite({request.r, request.g, request.b})) return 3;
    // Each grid costs its resolution squared in colour look-ups; far beyond
    // what a wheel needs, one call would run for hours.
    if (request.gridResolution > kMaxSceneInverseResolution || request.refineResolution > kMaxSceneInverseResolution) {
        return HUE_RECOVERED_ERROR_INVALID;
    }
    const PickerReplay replay = CreateReplay(request.flipY, 0);
    const StandardVisualPaletteModel model(&replay);

    SceneInverseTarget target;
    target.xy = {request.x, request.y};
    // Only the colour is clamped; xy is used as given.
    target.rgb = {Clamp01(request.r), Clamp01(request.g), Clamp01(request.b)};
    target.xyWeight = request.xyWeight;
    target.hueWeight = request.hueWeight;
    target.radiusWeight = request.radiusWeight;
    target.refineRadius = request.refineRadius;
    target.refineResolution = request.refineResolution;

    Point2d xyPoint;
    Point2d rgbPoint;
    Point2d seed;
    // The xy, RGB and seed inverses must all succeed, and each failure returns its own code.
    if (!model.XyToPoint(target.xy, &xyPoint)) return HUE_RECOVERED_ERROR_INVALID;
    if (!model.DisplayRgbToPoint(target.rgb, &rgbPoint)) return 3;
    if (!model.DisplayRgbToSeedPoint(target.rgb, &seed)) return 4;
    target.seedHue = SeedHueOf(seed);
    const double seedLength = std::sqrt(seed.x * seed.x + seed.y * seed.y);
    // The seed radius is capped at 1, matching the clamp applied to a candidate's radius.
    target.seedRadius = seedLength > 0.0 ? std::min(1.0, seedLength) : 0.0;

    CandidateList list;
    SceneInverseCandidate seedCandidate = EvaluateSceneInverseCandidate(model, target, seed);
    seedCandidate.kind = HUE_RECOVERED_SCENE_INVERSE_SEED;
    // The seed and its refinement (rank 0) always fit, because the list starts empty.
    list.Add(seedCandidate);
    list.Add(RefineStandardSceneInverseCandidate(model, HUE_RECOVERED_SCENE_INVERSE_REFINED_SEED, 0, seed, target));
    // The xy and RGB inverses are added only when more than 0.001 from the seed (squared distance
    // above 1e-6).
    if (SquaredDistance(xyPoint, seed) > 1e-6) {
        SceneInverseCandidate c = EvaluateSceneInverseCandidate(model, target, xyPoint);
        c.kind = HUE_RECOVERED_SCENE_INVERSE_XY;
        list.Add(c);
    }
    if (SquaredDistance(rgbPoint, seed) > 1e-6) {
        SceneInverseCandidate c = EvaluateSceneInverseCandidate(model, target, rgbPoint);
        c.kind = HUE_RECOVERED_SCENE_INVERSE_DISPLAY_RGB;
        list.Add(c);
    }

    const int64_t grid = request.gridResolution;
    // The coarse grid runs only when its resolution is above 1, at least one sample is asked for,
    // and the list still has room.
    if (grid > 1 && request.gridTopCount > 0 && !list.Full()) {
        const size_t keep = std::min<size_t>(static_cast<size_t>(request.gridTopCount), kMaxCandidates);
        TopSamples samples(keep);
        for (int64_t row = 0; row < grid; ++row) {
            for (int64_t col = 0; col < grid; ++col) {
                const Point2d centre = CellCentre(col, row, grid);
                if (!InClosedDisc(centre)) continue;
                SceneInverseCandidate c = EvaluateSceneInverseCandidate(model, target, centre);
                c.kind = HUE_RECOVERED_SCENE_INVERSE_GRID_SAMPLE;
                samples.Offer(c);
            }
        }
        // Each sample is followed by its refinement, both with rank k; with four earlier
        // candidates and room for 16, six samples and six refinements fill the list.
        for (size_t k = 0; k < samples.Count() && !list.Full(); ++k) {
            SceneInverseCandidate sample = samples[k];
            sample.rank = static_cast<int32_t>(k);
            list.Add(sample);
            if (list.Full()) break;
            list.Add(RefineStandardSceneInverseCandidate(model, HUE_RECOVERED_SCENE_INVERSE_REFINED_GRID_SAMPLE,
                                                         static_cast<int32_t>(k), sample.point, target));
        }
    }

    // Zeroed whole, so candidate slots beyond count read as 0.
    std::memset(result, 0, sizeof *result);
    result->count = static_cast<uint32_t>(list.Count());
    size_t best = 0;
    for (size_t i = 0; i < list.Count(); ++i) {
        // Strict <, so the earliest of equal costs stays best.
        if (list[i].cost < list[best].cost) best = i;
        result->candidates[i] = ToRecord(list[i]);
    }
    result->bestIndex = static_cast<int32_t>(best);
    return HUE_RECOVERED_OK;
}

}  // namespace hue_recovered
