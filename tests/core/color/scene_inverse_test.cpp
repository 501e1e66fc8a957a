// The standard scene inverse solver over a synthetic wheel (no engine): its
// scores, the local and coarse searches, the candidate order and the trace.

#include "core/color/display_color.h"
#include "core/color/hue_display_inverse_refiner.h"
#include "core/color/hue_standard_palette_polar_lut.h"
#include "core/color/hue_standard_scene_inverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

using namespace quorvel;
using Refiner = HueDisplayInverseRefiner;

namespace {

// A wheel whose colour and xy vary smoothly and differently over the disc,
// counting what it was asked.
struct SyntheticWheel {
    // Counts calls to the colour sampler, so the memo and grid-cache tests can compare it before
    // and after a search.
    int colorSamples = 0;
    // Counts calls to the xy sampler; the coarse-grid test expects it to equal the colour count.
    int xySamples = 0;
    // Every point handed to the colour sampler, in call order. Tests use it to check that samples
    // stay inside the disc and the refine window, and to count samples that hit coarse-grid
    // centres.
    std::vector<QPointF> sampled;

    // Maps x to red and y to green over [-1, 1], and sets blue to 0.5 + 0.4xy; for example, (0,
    // 0.5) gives (0.5, 0.75, 0.5).
    static QColor colorAt(QPointF p)
    {
        return DisplayColor::fromRgbF((p.x() + 1.0) / 2.0, (p.y() + 1.0) / 2.0, 0.5 + 0.4 * p.x() * p.y());
    }
    // Linear in y but curved in x, so xy and colour rank points differently; (0, 0.5) gives
    // (0.3175, 0.405).
    static QPointF xyAt(QPointF p) { return {0.33 + 0.2 * p.x() - 0.05 * p.y() * p.y(), 0.33 + 0.15 * p.y()}; }

    // Both lambdas capture this, so the wheel must outlive every use of the returned samplers.
    HueDisplayInverseSamplers samplers()
    {
        return {[this](QPointF p) {
                    ++colorSamples;
                    sampled.push_back(p);
                    return colorAt(p);
                },
                [this](QPointF p) {
                    ++xySamples;
                    return xyAt(p);
                }};
    }
    // The first two callbacks ignore their argument and return the given fixed points, which lets
    // a test choose where the xy and colour seeds land; sampling still goes through the counting
    // lambdas.
    HueStandardSceneInverseEnvironment environment(QPointF xyPoint, QPointF colorPoint)
    {
        const HueDisplayInverseSamplers s = samplers();
        return {[xyPoint](QPointF) { return xyPoint; }, [colorPoint](const QColor&) { return colorPoint; },
                s.sampleColor, s.sampleXy};
    }
};

// Shared by the reference search and the tests, so both score with the same weights, radius and
// grid size.
const HueDisplayJointInverseConfig kConfig{};

// The target's xy and colour are the wheel's own at point, so those terms vanish there; the polar
// part is independent of point and defaults to angle 0.1, radius 0.5.
HueDisplayJointInverseTarget targetAt(QPointF point, HueDisplayPolarTarget polar = {0.1, 0.5})
{
    return {SyntheticWheel::xyAt(point), SyntheticWheel::colorAt(point), polar};
}

// Every pixel of the window scored, no shortcuts: what the local search
// must find.
QPointF exhaustiveRefine(QPointF seed, const HueDisplayJointInverseTarget& target)
{
    const int r = kConfig.refineRadius;
    const int size = kConfig.refineGridSize;
    const QPoint px = Refiner::normalizedToPixel(seed, size);
    QPointF best = seed;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int row = std::max(px.y() - r, 0); row <= std::min(px.y() + r, size - 1); ++row) {
        for (int col = std::max(px.x() - r, 0); col <= std::min(px.x() + r, size - 1); ++col) {
            // Squared pixel distance from the seed pixel; the window is a circle of radius r, not
            // the square the loops walk, and pixels outside the unit disc are skipped.
            const double d2 = double((col - px.x()) * (col - px.x()) + (row - px.y()) * (row - px.y()));
            // Pixel centres map back to [-1, 1]; at size 320, column 160 gives 160.5 / 320 × 2 − 1
            // = 0.003125.
            const QPointF p((col + 0.5) / size * 2 - 1, (row + 0.5) / size * 2 - 1);
            if (d2 > r * r || p.x() * p.x() + p.y() * p.y() > 1.0)
                continue;
            const QColor c = SyntheticWheel::colorAt(p);
            const QPointF xy = SyntheticWheel::xyAt(p);
            const double xySq = std::pow(xy.x() - target.xy.x(), 2) + std::pow(xy.y() - target.xy.y(), 2);
            // A pixel on the window's edge (d2 = r²) pays an extra 0.01, so nearer pixels win when
            // the other terms are almost equal.
            const double score = kConfig.xyWeight * xySq + Refiner::rgbDistanceSq(c, target.color)
                + Refiner::polarDistanceScore(p, target.polar, kConfig) + 0.01 * d2 / (r * r);
            // Strict less keeps the first of equal scores in row-then-column order; the exact
            // comparison with the refiner needs the same choice on ties.
            if (score < bestScore) {
                bestScore = score;
                best = p;
            }
        }
    }
    return best;
}

} // namespace

TEST(SceneInverseScore, CombinesColourXyAndPolarDistance)
{
    SyntheticWheel wheel;
    const QPointF point(0.0, 0.5); // angle 0.25, radius 0.5
    const HueDisplayJointInverseTarget target{{0.3, 0.4}, QColor::fromRgbF(0.5, 0.5, 0.5), {0.75, 0.25}};
    const HueDisplayJointInverseCandidate c =
        Refiner::evaluateJointInverseCandidate("label", point, wheel.samplers(), target, kConfig);

    const QColor bubble = SyntheticWheel::colorAt(point);
    const QPointF xy = SyntheticWheel::xyAt(point);
    EXPECT_EQ(c.label, "label");
    EXPECT_EQ(c.bubbleRgb, bubble);
    EXPECT_EQ(c.sampledXy, xy);
    const QColor& t = target.color;
    EXPECT_NEAR(c.rgbSq,
                std::pow(DisplayColor::red(bubble) - DisplayColor::red(t), 2)
                    + std::pow(DisplayColor::green(bubble) - DisplayColor::green(t), 2)
                    + std::pow(DisplayColor::blue(bubble) - DisplayColor::blue(t), 2),
                1e-15);
    EXPECT_NEAR(c.xySq, std::pow(xy.x() - 0.3, 2) + std::pow(xy.y() - 0.4, 2), 1e-15);
    // Half a turn apart and 0.25 in radius: 32 × 0.5² + 18 × 0.25².
    EXPECT_NEAR(c.score, 0.85 * c.xySq + c.rgbSq + 8.0 + 1.125, 1e-12);
    // Scoring one candidate takes exactly one sample of each kind.
    EXPECT_EQ(wheel.colorSamples, 1);
    EXPECT_EQ(wheel.xySamples, 1);

    struct PolarCase {
        QPointF point;
        HueDisplayPolarTarget target;
        double score;
    };
    // Angles are fractions of a turn from +x toward +y, and the angular term goes the short way
    // round. Only the case at angle 0.75 against 0.95 leaves a gap of 0.2; its radii match, so 32
    // × 0.04 is its whole score.
    const PolarCase polar[] = {
        {{1.0, 0.0}, {0.0, 1.0}, 0.0},
        {{1.0, -1e-9}, {0.0, 1.0}, 32.0 * std::pow(1e-9 / (2 * M_PI), 2)}, // just below the axis wraps
        {{0.0, -0.5}, {0.95, 0.5}, 32.0 * 0.2 * 0.2},                      // angle 0.75
        {{3.0, 4.0}, {0.0, 1.0}, 32.0 * std::pow(std::atan2(4.0, 3.0) / (2 * M_PI), 2)}, // radius capped at 1
    };
    for (const PolarCase& p : polar)
        EXPECT_NEAR(Refiner::polarDistanceScore(p.point, p.target, kConfig), p.score, 1e-12);
}

TEST(SceneInverseScore, PixelsAndLabels)
{
    struct PixelCase {
        QPointF point;
        int size;
        QPoint pixel;
    };
    // These cases fit rounding (x + 1) / 2 × size and clamping to 0..size−1. At size 4, −0.75
    // gives 0.5 and so column 1, and 0.25 gives 2.5 and so row 3.
    const PixelCase pixels[] = {
        {{-1.0, -1.0}, 320, {0, 0}},   {{1.0, 1.0}, 320, {319, 319}}, {{0.0, 0.0}, 320, {160, 160}},
        {{-2.0, 5.0}, 320, {0, 319}},  {{-0.75, 0.25}, 4, {1, 3}}, // half a pixel rounds away from zero
    };
    for (const PixelCase& c : pixels)
        EXPECT_EQ(Refiner::normalizedToPixel(c.point, c.size), c.pixel);

    // The cases show xySeed and rgbSeed losing their suffix while polarSeed keeps it. An unlisted
    // label is capitalised after refinedFrom, and an empty label gives plain "refined".
    const std::pair<QString, QString> labels[] = {
        {"xySeed", "refinedFromXy"}, {"rgbSeed", "refinedFromRgb"}, {"", "refined"},
        {"polarSeed", "refinedFromPolarSeed"}, {"x", "refinedFromX"},
    };
    for (const auto& [label, refined] : labels)
        EXPECT_EQ(Refiner::refinedLabel(label), refined);
    // 0.05 and 0.95 are 0.1 apart across the wrap, not 0.9.
    EXPECT_NEAR(Refiner::wrapped01Distance(0.05, 0.95), 0.1, 1e-15);
}

TEST(SceneInverseRefinement, FindsTheWindowsBestPixel)
{
    // Seeds in the open, near the centre and at the rim, with targets inside
    // and outside the window; the memo must not change what is found.
    const std::pair<QPointF, QPointF> cases[] = {
        {{0.2, -0.3}, {0.25, -0.28}}, {{0.0, 0.0}, {0.6, 0.6}},  {{0.98, 0.05}, {0.9, 0.3}},
        {{-0.7, 0.7}, {-0.72, 0.69}}, {{0.5, 0.1}, {-0.5, -0.5}},
    };
    // A fresh wheel per case makes the sample counters and the sampled list start empty.
    for (const auto& [seed, at] : cases) {
        const HueDisplayJointInverseTarget target = targetAt(at, {0.3, 0.6});
        SyntheticWheel wheel;
        HueDisplayInverseSampleMemo memo;
        // The first search runs without a memo, so it is the plain result the memoised runs must
        // reproduce.
        const QPointF found = Refiner::refineLocalJointInverse(seed, wheel.samplers(), target, kConfig);
        EXPECT_EQ(found, exhaustiveRefine(seed, target));
        EXPECT_EQ(Refiner::refineLocalJointInverse(seed, wheel.samplers(), target, kConfig, &memo), found);
        // Only window pixels inside the wheel are ever sampled.
        const QPoint seedPixel = Refiner::normalizedToPixel(seed, 320);
        for (const QPointF& p : wheel.sampled) {
            EXPECT_LE(p.x() * p.x() + p.y() * p.y(), 1.0);
            // Inverts the pixel-centre mapping: (x + 1) / 2 × 320 − 0.5 recovers the column whose
            // centre was sampled.
            const long col = std::lround((p.x() + 1.0) / 2.0 * 320.0 - 0.5);
            const long row = std::lround((p.y() + 1.0) / 2.0 * 320.0 - 0.5);
            // 320 and 32 are written out as the refine grid size and radius; they must track
            // kConfig.refineGridSize and refineRadius for this check to hold meaning.
            EXPECT_LE((col - seedPixel.x()) * (col - seedPixel.x()) + (row - seedPixel.y()) * (row - seedPixel.y()),
                      32 * 32);
        }
        // The memo samples each pixel once even when asked twice.
        const int memoSamples = wheel.colorSamples;
        // The memo already holds every window pixel from the previous call, so colorSamples must
        // not move.
        Refiner::refineLocalJointInverse(seed, wheel.samplers(), target, kConfig, &memo);
        EXPECT_EQ(wheel.colorSamples, memoSamples);
    }
}

TEST(SceneInverseRefinement, SwitchedOffSearchReturnsTheSeed)
{
    SyntheticWheel wheel;
    const QPointF seed(0.123, -0.456);
    // The three pairs switch the search off with a zero grid, a zero radius and a negative radius.
    for (auto [radius, size] : {std::pair{32, 0}, std::pair{0, 320}, std::pair{-1, 320}}) {
        HueDisplayJointInverseConfig config;
        config.refineRadius = radius;
        config.refineGridSize = size;
        EXPECT_EQ(Refiner::refineLocalJointInverse(seed, wheel.samplers(), targetAt({0, 0}), config), seed);
    }
    // Not even the seed is sampled, so a switched-off search returns before scoring anything.
    EXPECT_EQ(wheel.colorSamples, 0);
}

TEST(SceneInverseCoarse, GridIsSampledOnceAndItsBestCellsRefined)
{
    HueJointInverseGridCache cache;
    SyntheticWheel wheel;
    // 4060 of the 72 × 72 = 5184 cells are sampled, about π/4 of them, the share a disc fills of
    // its square.
    const HueJointInverseGrid grid = Refiner::jointInverseGridSamples(72, wheel.samplers(), cache);
    EXPECT_EQ(grid->size(), 4060u);
    EXPECT_EQ(wheel.colorSamples, 4060);
    EXPECT_EQ(wheel.xySamples, 4060);
    // The same size returns the very grid the cache holds, and no sampler is called again.
    EXPECT_EQ(Refiner::jointInverseGridSamples(72, wheel.samplers(), cache), grid);
    EXPECT_EQ(wheel.colorSamples, 4060);

    const QList<HueDisplayJointInverseCandidate> candidates =
        Refiner::resolveGlobalCoarseCandidates(wheel.samplers(), targetAt({0.4, 0.4}), kConfig, cache);
    // The default config yields four coarse seeds, each followed by its refinement.
    ASSERT_EQ(candidates.size(), 8);
    double previous = -1.0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(candidates[2 * i].label, QStringLiteral("coarseSeed%1").arg(i));
        EXPECT_EQ(candidates[2 * i + 1].label, QStringLiteral("refinedFromCoarse%1").arg(i));
        EXPECT_GE(candidates[2 * i].score, previous) << "coarse seeds in ascending score";
        previous = candidates[2 * i].score;
        // The refine window's distance penalty, up to 0.01, lets a refined point score slightly
        // worse than its seed.
        EXPECT_LE(candidates[2 * i + 1].score, candidates[2 * i].score + 0.01);
    }

    // The cache already holds the 72 grid. A one-cell grid and a request for zero candidates both
    // give an empty list.
    for (auto [size, count] : {std::pair{1, 4}, std::pair{72, 0}}) {
        HueDisplayJointInverseConfig config;
        config.coarseGridSize = size;
        config.coarseCandidateCount = count;
        EXPECT_TRUE(
            Refiner::resolveGlobalCoarseCandidates(wheel.samplers(), targetAt({0, 0}), config, cache).isEmpty());
    }
}

TEST(SceneInverseCoarse, FirstOfEqualScoresIsBest)
{
    HueJointInverseGridCache cache;
    SyntheticWheel wheel;
    const QList<HueDisplayJointInverseSeed> seeds{{"xySeed", {0, 0}}, {"rgbSeed", {0, 0}}};
    const HueDisplayJointInverseResult result =
        Refiner::resolveLocalJointInverse(seeds, wheel.samplers(), targetAt({0.0, 0.0}, {0.0, 0.0}), kConfig, cache);
    // Each seed is followed by its refinement, and the eight coarse candidates come last.
    ASSERT_EQ(result.candidates.size(), 4 + 8);
    EXPECT_EQ(result.candidates[0].label, "xySeed");
    EXPECT_EQ(result.candidates[1].label, "refinedFromXy");
    EXPECT_EQ(result.candidates[2].label, "rgbSeed");
    EXPECT_EQ(result.candidates[3].label, "refinedFromRgb");
    // Both seeds sit on the target; the first of the two equal best scores wins.
    EXPECT_EQ(result.candidates[0].score, result.candidates[2].score);
    EXPECT_EQ(result.best.label, "xySeed");
}

TEST(SceneInverseService, CandidatesSeedsAndBest)
{
    HueJointInverseGridCache cache;
    const HueStandardSceneInverseService service(cache);
    const QColor targetColor = SyntheticWheel::colorAt({0.3, -0.2});
    // The expected polar seed is computed by the same projection of the target colour that the
    // service uses.
    const QPointF polarPoint = HueStandardPalettePolarLutStrategy().project(targetColor).point;

    SyntheticWheel wheel;
    // The engine callbacks return points far from the polar guess, so all three seeds survive. The
    // labels show that only the polar seed is refined; the compat seeds are scored as they stand.
    const HueStandardSceneInverseResultModel apart = service.resolve(
        wheel.environment({0.3, -0.2}, {-0.1, 0.4}), SyntheticWheel::xyAt({0.3, -0.2}), targetColor);
    QStringList labels;
    for (const auto& c : apart.trace.candidates)
        labels.append(c.label);
    EXPECT_EQ(labels, (QStringList{"polarSeed", "refinedFromPolarSeed", "xyCompatSeed", "rgbCompatSeed",
                                   "coarseSeed0", "refinedFromCoarse0", "coarseSeed1", "refinedFromCoarse1",
                                   "coarseSeed2", "refinedFromCoarse2", "coarseSeed3", "refinedFromCoarse3"}));
    ASSERT_EQ(apart.trace.seeds.size(), 3);
    EXPECT_EQ(apart.trace.seeds[0].label, "polar");
    EXPECT_EQ(apart.trace.seeds[0].point, polarPoint);
    EXPECT_EQ(apart.trace.seeds[1].label, "xyCompat");
    EXPECT_EQ(apart.trace.seeds[2].label, "rgbCompat");
    // The seed's angle is atan2(y, x) as a fraction of a turn, about 0.289 for (−0.1, 0.4).
    EXPECT_NEAR(apart.trace.seeds[2].polar.angle01, std::atan2(0.4, -0.1) / (2 * M_PI), 1e-12);
    // A solve made directly through the service reports localFallback as its source.
    EXPECT_EQ(apart.trace.source, HueStandardSceneInverseRuntimeSource::localFallback);

    // The best candidate must be the lowest score found by a strict-less scan, so the earliest
    // candidate wins a tie.
    double lowest = std::numeric_limits<double>::infinity();
    QString bestLabel;
    for (const auto& c : apart.trace.candidates) {
        if (c.score < lowest) {
            lowest = c.score;
            bestLabel = c.label;
        }
    }
    EXPECT_EQ(apart.best.label, bestLabel);
    EXPECT_EQ(apart.best.score, lowest);

    // Engine points within 0.001 of the polar guess add nothing.
    const HueStandardSceneInverseResultModel close =
        service.resolve(wheel.environment(polarPoint + QPointF(0.0009, 0.0), polarPoint + QPointF(0.0, -0.0009)),
                        SyntheticWheel::xyAt({0.3, -0.2}), targetColor);
    ASSERT_EQ(close.trace.seeds.size(), 1);
    EXPECT_EQ(close.trace.seeds[0].label, "polar");
    // What remains is the polar seed and its refinement, followed straight away by the four coarse
    // pairs.
    EXPECT_EQ(close.trace.candidates.size(), 2 + 8);
    EXPECT_EQ(close.trace.candidates[2].label, "coarseSeed0");
}

TEST(SceneInverseService, SecondSolveReusesTheGrid)
{
    HueJointInverseGridCache cache;
    // The runtime's service holds the cache, so both solves below share one grid.
    const HueStandardSceneInverseLocalRuntime runtime{HueStandardSceneInverseService(cache)};
    // Tells whether p is exactly a 72-grid cell centre: (x + 1) / 2 × 72 − 0.5 must be an integer
    // to within 1e-9.
    auto onCoarseGrid = [](QPointF p) {
        const double col = (p.x() + 1.0) / 2.0 * 72.0 - 0.5;
        const double row = (p.y() + 1.0) / 2.0 * 72.0 - 0.5;
        return std::fabs(col - std::round(col)) < 1e-9 && std::fabs(row - std::round(row)) < 1e-9;
    };
    auto gridSamples = [&](const SyntheticWheel& w) {
        return std::count_if(w.sampled.begin(), w.sampled.end(), onCoarseGrid);
    };

    SyntheticWheel first;
    HueStandardSceneInverseRequest request{SyntheticWheel::xyAt({0.1, 0.1}), SyntheticWheel::colorAt({0.1, 0.1}), {}};
    runtime.resolve(first.environment({0.1, 0.1}, {0.1, 0.1}), request);
    // At least 4060, because other samples may also fall on grid centres.
    EXPECT_GE(gridSamples(first), 4060);

    SyntheticWheel second;
    request.targetColor = SyntheticWheel::colorAt({-0.6, 0.2});
    runtime.resolve(second.environment({-0.6, 0.2}, {-0.6, 0.2}), request);
    // The cache is not tied to the samplers: a grid sampled from the first wheel serves the
    // second, so no grid centre is sampled again.
    EXPECT_EQ(gridSamples(second), 0);
    // Seeds and local refinement still sample the new wheel.
    EXPECT_GT(second.colorSamples, 0);
}

TEST(SceneInverseService, SamplerErrorsPropagate)
{
    HueJointInverseGridCache cache;
    const HueStandardSceneInverseService service(cache);
    // Only the colour sampler fails; the other callbacks return fixed or echoed points.
    HueStandardSceneInverseEnvironment environment{
        [](QPointF) { return QPointF(0, 0); }, [](const QColor&) { return QPointF(0, 0); },
        [](QPointF) -> QColor { throw std::runtime_error("hue_recovered_picker_display_point_to_rgb failed with code 2"); },
        [](QPointF p) { return p; }};
    // The sampler's exception leaves resolve with its type unchanged.
    EXPECT_THROW(service.resolve(environment, {0.3, 0.3}, Qt::red), std::runtime_error);
}

TEST(SceneInverseTrace, DiagnosticLines)
{
    HueStandardSceneInverseTraceModel trace;
    trace.targetXy = {0.31234, 0.3};
    trace.targetColor = QColor(255, 16, 0);
    trace.targetPolar = {0.5, 0.25};
    trace.seeds = {{"polar", {0.1, -0.2}, {0.82379, 0.22361}}};
    // The candidates are listed out of score order so the expected output can show them sorted.
    trace.candidates = {
        {"polarSeed", {0.1, -0.2}, {0.8238, 0.2236}, 0.5, 0.25, 0.0001, QColor(1, 2, 3), {0.3, 0.31}},
        {"refinedFromPolarSeed", {0.12, -0.2}, {0.83, 0.23}, 0.0123456789, 0.01, 0.0, QColor(255, 255, 255, 128),
         {0.31, 0.3}},
        {"coarseSeed0", {0, 0}, {0, 0}, 0.5, 0, 0, QColor(0, 0, 0), {0, 0}},
    };
    const QString p = "[ColorWheel][standard-inverse:scene 3]";
    // After the header and one line per seed, candidates appear in ascending score, keeping the
    // listed order among the two scores of 0.5. Colours print as #AARRGGBB, points and polar
    // values to four decimals, and scores and errors to six.
    EXPECT_EQ(trace.toDiagnosticLines("scene 3"),
              (QStringList{
                  p + " runtime=localFallback targetXy=(0.3123, 0.3000) targetRgb=#FFFF1000 "
                      "targetPolar=(angle01=0.5000, radius=0.2500)",
                  p + "[seed:polar] point=(0.1000, -0.2000) polar=(angle01=0.8238, radius=0.2236)",
                  p + "[candidate:0] label=refinedFromPolarSeed score=0.012346 rgbSq=0.010000 xySq=0.000000 "
                      "point=(0.1200, -0.2000) polar=(angle01=0.8300, radius=0.2300) sampledXy=(0.3100, 0.3000) "
                      "bubbleRgb=#80FFFFFF",
                  p + "[candidate:1] label=polarSeed score=0.500000 rgbSq=0.250000 xySq=0.000100 "
                      "point=(0.1000, -0.2000) polar=(angle01=0.8238, radius=0.2236) sampledXy=(0.3000, 0.3100) "
                      "bubbleRgb=#FF010203",
                  p + "[candidate:2] label=coarseSeed0 score=0.500000 rgbSq=0.000000 xySq=0.000000 "
                      "point=(0.0000, 0.0000) polar=(angle01=0.0000, radius=0.0000) sampledXy=(0.0000, 0.0000) "
                      "bubbleRgb=#FF000000",
              }));
}
