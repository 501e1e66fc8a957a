/*
 * Searches the wheel for a point whose sampled colour and xy come closest to a target, with a pull
 * toward a preferred polar position. Each score adds the weighted squared xy distance, the squared
 * RGB distance and a weighted polar term, and lower wins. resolveLocalJointInverse scores every
 * seed and its local refinement, then adds the best coarse-grid cells and their refinements, and
 * keeps the first lowest score. The coarse samples come from a shared cache that outlives solves.
 * A per-solve memo, passed through every refinement, lets the overlapping local windows sample
 * each pixel once.
 */
#include "core/color/hue_display_inverse_refiner.h"

#include "core/color/display_color.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace quorvel {
namespace {

// Keeps the squared RGB and xy distances next to the total so that candidates can report them
// separately.
struct SampledScore {
    double score;
    double rgbSq;
    double xySq;
};

SampledScore scoreOf(const QColor& color, QPointF xy, double polar, const HueDisplayJointInverseTarget& target,
                     const HueDisplayJointInverseConfig& config)
{
    const double rgbSq = HueDisplayInverseRefiner::rgbDistanceSq(color, target.color);
    const double dx = xy.x() - target.xy.x();
    const double dy = xy.y() - target.xy.y();
    const double xySq = dx * dx + dy * dy;
    // The xy weight applies only to the xy term; the RGB term and the polar score enter
    // unweighted.
    return {config.xyWeight * xySq + rgbSq + polar, rgbSq, xySq};
}

HueDisplayJointInverseCandidate candidateOf(const QString& label, QPointF point, const QColor& color, QPointF xy,
                                            const HueDisplayJointInverseTarget& target,
                                            const HueDisplayJointInverseConfig& config)
{
    const double polar = HueDisplayInverseRefiner::polarDistanceScore(point, target.polar, config);
    const SampledScore s = scoreOf(color, xy, polar, target, config);
    return {label, point, s.score, s.rgbSq, s.xySq, color, xy};
}

} // namespace

HueJointInverseGridCache& HueJointInverseGridCache::instance()
{
    static HueJointInverseGridCache cache;
    return cache;
}

// Slots hold one plus the sample's position, so 0 can mean "not sampled". A different grid size
// drops every earlier sample. The point is used only on a pixel's first visit. The reference stays
// valid only until a later call adds a sample, because push_back may move the storage.
const HueDisplayInverseSampleMemo::Sample& HueDisplayInverseSampleMemo::at(int col, int row, int size, QPointF point,
                                                                            const HueDisplayInverseSamplers& samplers)
{
    if (size != m_size) {
        m_size = size;
        m_index.assign(std::size_t(size) * std::size_t(size), 0);
        m_samples.clear();
    }
    // col and row must lie in 0..size−1; they are not checked here.
    int& slot = m_index[std::size_t(row) * std::size_t(size) + std::size_t(col)];
    if (slot == 0) {
        QColor color = samplers.sampleColor(point);
        const QPointF xy = samplers.sampleXy(point);
        m_samples.push_back({std::move(color), xy});
        slot = int(m_samples.size());
    }
    return m_samples[std::size_t(slot - 1)];
}

HueDisplayJointInverseCandidate HueDisplayInverseRefiner::evaluateJointInverseCandidate(
    const QString& label, QPointF point, const HueDisplayInverseSamplers& samplers,
    const HueDisplayJointInverseTarget& target, const HueDisplayJointInverseConfig& config)
{
    const QColor color = samplers.sampleColor(point);
    const QPointF xy = samplers.sampleXy(point);
    return candidateOf(label, point, color, xy, target, config);
}

QPointF HueDisplayInverseRefiner::refineLocalJointInverse(QPointF seed, const HueDisplayInverseSamplers& samplers,
                                                          const HueDisplayJointInverseTarget& target,
                                                          const HueDisplayJointInverseConfig& config,
                                                          HueDisplayInverseSampleMemo* memo)
{
    const int r = config.refineRadius;
    const int size = config.refineGridSize;
    if (r <= 0 || size <= 0)
        return seed;

    // With size 320, a seed at the centre (0, 0) maps to pixel (160, 160).
    const QPoint seedPixel = normalizedToPixel(seed, size);
    const int px = seedPixel.x();
    const int py = seedPixel.y();
    // The window is clipped to the grid, so a seed near an edge searches a smaller window.
    const int colFirst = std::clamp(px - r, 0, size - 1);
    const int colLast = std::clamp(px + r, 0, size - 1);
    const int rowFirst = std::clamp(py - r, 0, size - 1);
    const int rowLast = std::clamp(py + r, 0, size - 1);
    const double r2 = double(r) * double(r);

    QPointF best = seed;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int row = rowFirst; row <= rowLast; ++row) {
        for (int col = colFirst; col <= colLast; ++col) {
            // The distance is measured in pixels from the seed's pixel, so the window is a disc of
            // radius r, not a square.
            const double d2 = double(col - px) * double(col - px) + double(row - py) * double(row - py);
            if (d2 > r2)
                continue;
            // The pixel centre goes back to the unit square: column 0 of 320 gives x = −0.996875.
            const QPointF point((col + 0.5) / size * 2.0 - 1.0, (row + 0.5) / size * 2.0 - 1.0);
            // Pixel centres outside the wheel are never sampled.
            if (point.x() * point.x() + point.y() * point.y() > 1.0)
                continue;
            // The penalty grows from 0 at the seed's pixel to 0.01 at the rim. With r = 32, a
            // pixel 16 away adds 0.0025, which breaks near-ties in favour of points close to the
            // seed.
            const double penalty = 0.01 * d2 / r2;
            const double polar = polarDistanceScore(point, target.polar, config);
            // The sampled terms are never negative, so this pixel cannot
            // score strictly below the best.
            if (polar + penalty >= bestScore)
                continue;

            double score;
            // The memo and the direct samples give the same score; the memo only saves repeated
            // sampler calls for pixels shared with other searches in this solve.
            if (memo) {
                const HueDisplayInverseSampleMemo::Sample& s = memo->at(col, row, size, point, samplers);
                score = scoreOf(s.color, s.xy, polar, target, config).score + penalty;
            } else {
                const QColor color = samplers.sampleColor(point);
                const QPointF xy = samplers.sampleXy(point);
                score = scoreOf(color, xy, polar, target, config).score + penalty;
            }
            if (score < bestScore) {
                bestScore = score;
                best = point;
            }
        }
    }
    return best;
}

HueDisplayJointInverseResult HueDisplayInverseRefiner::resolveLocalJointInverse(
    const QList<HueDisplayJointInverseSeed>& seeds, const HueDisplayInverseSamplers& samplers,
    const HueDisplayJointInverseTarget& target, const HueDisplayJointInverseConfig& config,
    HueJointInverseGridCache& cache, HueDisplayInverseSampleMemo* memo)
{
    // Candidates are ordered as seed, then its refinement, for each seed, followed by the coarse
    // pairs. Because ties keep the earlier index, this order decides which candidate wins a tie.
    QList<HueDisplayJointInverseCandidate> candidates;
    for (const HueDisplayJointInverseSeed& seed : seeds) {
        candidates.append(evaluateJointInverseCandidate(seed.label, seed.point, samplers, target, config));
        const QPointF refined = refineLocalJointInverse(seed.point, samplers, target, config, memo);
        candidates.append(evaluateJointInverseCandidate(refinedLabel(seed.label), refined, samplers, target, config));
    }
    candidates.append(resolveGlobalCoarseCandidates(samplers, target, config, cache, memo));

    HueDisplayJointInverseResult result;
    // With no seeds and the coarse search off, there are no candidates, and best keeps its default
    // values with a score of 0.
    if (!candidates.isEmpty()) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < candidates.size(); ++i) {
            if (candidates[i].score < candidates[best].score)
                best = i;
        }
        result.best = candidates[best];
    }
    result.candidates = std::move(candidates);
    return result;
}

QList<HueDisplayJointInverseCandidate> HueDisplayInverseRefiner::resolveGlobalCoarseCandidates(
    const HueDisplayInverseSamplers& samplers, const HueDisplayJointInverseTarget& target,
    const HueDisplayJointInverseConfig& config, HueJointInverseGridCache& cache, HueDisplayInverseSampleMemo* memo)
{
    // A coarse grid of one cell or fewer, or a zero candidate count, turns the global search off.
    if (config.coarseGridSize <= 1 || config.coarseCandidateCount <= 0)
        return {};
    const HueJointInverseGrid grid = jointInverseGridSamples(config.coarseGridSize, samplers, cache);

    std::vector<double> scores;
    scores.reserve(grid->size());
    for (const HueJointInverseGridSample& sample : *grid) {
        const double polar = polarDistanceScore(sample.point, target.polar, config);
        scores.push_back(scoreOf(sample.color, sample.xy, polar, target, config).score);
    }
    // The best few in ascending score, grid order among equals.
    const std::size_t taken = std::min(grid->size(), std::size_t(config.coarseCandidateCount));
    // The indices are sorted, not the samples, so the shared cached grid stays untouched.
    std::vector<std::size_t> order(grid->size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(taken), order.end(),
                      [&scores](std::size_t a, std::size_t b) {
                          // Scores ascend and equal scores keep grid order: scores [0.3, 0.1, 0.1]
                          // give the order 1, 2, 0.
                          return scores[a] < scores[b] || (!(scores[b] < scores[a]) && a < b);
                      });

    QList<HueDisplayJointInverseCandidate> candidates;
    for (std::size_t i = 0; i < taken; ++i) {
        const HueJointInverseGridSample& sample = (*grid)[order[i]];
        // i is the candidate's rank in score order, not its position in the grid.
        const QString index = QString::number(i);
        candidates.append(
            candidateOf(QStringLiteral("coarseSeed") + index, sample.point, sample.color, sample.xy, target, config));
        const QPointF refined = refineLocalJointInverse(sample.point, samplers, target, config, memo);
        candidates.append(evaluateJointInverseCandidate(QStringLiteral("refinedFromCoarse") + index, refined,
                                                        samplers, target, config));
    }
    return candidates;
}

HueJointInverseGrid HueDisplayInverseRefiner::jointInverseGridSamples(int n, const HueDisplayInverseSamplers& samplers,
                                                                     HueJointInverseGridCache& cache)
{
    // The key is fixed, so the first grid is returned on every later call, whatever n or samplers
    // those calls pass.
    if (HueJointInverseGrid cached = cache.find(kGridCacheKey))
        return cached;
    auto grid = std::make_shared<std::vector<HueJointInverseGridSample>>();
    for (int row = 0; row < n; ++row) {
        // Cell centres: with n = 72, row 0 gives y = 0.5/72·2 − 1 ≈ −0.986.
        const double y = (row + 0.5) / n * 2.0 - 1.0;
        for (int col = 0; col < n; ++col) {
            const double x = (col + 0.5) / n * 2.0 - 1.0;
            // Cells whose centre lies outside the wheel are dropped, so the grid holds fewer than
            // n·n samples and they are in row-major order.
            if (x * x + y * y > 1.0)
                continue;
            const QPointF point(x, y);
            QColor color = samplers.sampleColor(point);
            const QPointF xy = samplers.sampleXy(point);
            grid->push_back({point, std::move(color), xy});
        }
    }
    HueJointInverseGrid stored = std::move(grid);
    cache.store(kGridCacheKey, stored);
    return stored;
}

QPoint HueDisplayInverseRefiner::normalizedToPixel(QPointF point, int size)
{
    auto pixel = [size](double v) {
        // Each coordinate is scaled to 0..size and rounded, and the edges are clamped. With size
        // 320, v = −1 gives 0, and v = 1 gives 320, which is held at 319.
        return int(std::clamp<long>(std::lround((v + 1.0) * 0.5 * size), 0L, long(size - 1)));
    };
    return {pixel(point.x()), pixel(point.y())};
}

double HueDisplayInverseRefiner::polarDistanceScore(QPointF point, const HueDisplayPolarTarget& target,
                                                    const HueDisplayJointInverseConfig& config)
{
    // The radius is capped at 1, so a point outside the disc scores as if it sat on the rim.
    const double radius = std::clamp(std::sqrt(point.x() * point.x() + point.y() * point.y()), 0.0, 1.0);
    // The angle is taken as a fraction of a turn in 0..1, in the display's y-down axes: (0, 1)
    // gives atan2 = π/2, which is 0.25.
    double angle = std::atan2(point.y(), point.x()) / (2.0 * std::numbers::pi);
    if (angle < 0.0)
        angle += 1.0;
    const double dr = radius - target.radius;
    // The angle distance wraps, so 0.95 and 0.05 are 0.1 apart, not 0.9.
    const double da = wrapped01Distance(angle, target.angle01);
    return config.radiusWeight * dr * dr + config.angleWeight * da * da;
}

double HueDisplayInverseRefiner::rgbDistanceSq(const QColor& a, const QColor& b)
{
    const double dr = DisplayColor::red(a) - DisplayColor::red(b);
    const double dg = DisplayColor::green(a) - DisplayColor::green(b);
    const double db = DisplayColor::blue(a) - DisplayColor::blue(b);
    return dr * dr + dg * dg + db * db;
}

double HueDisplayInverseRefiner::wrapped01Distance(double u, double v)
{
    const double d = std::fabs(u - v);
    // This gives the shorter way round a unit circle; it assumes that u and v both lie in 0..1.
    return std::min(d, 1.0 - d);
}

QString HueDisplayInverseRefiner::refinedLabel(const QString& label)
{
    if (label == QLatin1String("xySeed"))
        return QStringLiteral("refinedFromXy");
    if (label == QLatin1String("rgbSeed"))
        return QStringLiteral("refinedFromRgb");
    if (label.isEmpty())
        return QStringLiteral("refined");
    // The first letter is capitalised after the prefix, so "coarse" becomes "refinedFromCoarse".
    return QStringLiteral("refinedFrom") + label.left(1).toUpper() + label.mid(1);
}

} // namespace quorvel
