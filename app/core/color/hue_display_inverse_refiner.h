#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

// Weights and search sizes of the joint inverse (a wheel point whose colour
// and xy both come close to a target).
struct HueDisplayJointInverseConfig {
    int refineRadius = 32;      // local search radius, in refinement-grid pixels
    int refineGridSize = 320;   // refinement-grid pixels across the wheel
    double xyWeight = 0.85;     // of the squared xy distance
    double angleWeight = 32.0;  // of the squared wrapped angle difference
    double radiusWeight = 18.0; // of the squared radius difference
    int coarseGridSize = 72;    // coarse-grid cells per side
    int coarseCandidateCount = 4;
};

// The polar position (angle as a fraction of a turn, radius 0..1) the
// solver prefers for a target.
struct HueDisplayPolarTarget {
    double angle01 = 0.0;
    double radius = 0.0;
};

struct HueDisplayJointInverseTarget {
    QPointF xy;
    QColor color;
    HueDisplayPolarTarget polar;
};

struct HueDisplayJointInverseCandidate {
    QString label;
    QPointF point;
    double score = 0.0; // lower is better
    double rgbSq = 0.0;
    double xySq = 0.0;
    QColor bubbleRgb;  // the wheel's colour at the point
    QPointF sampledXy; // the wheel's xy at the point
};

struct HueDisplayJointInverseSeed {
    QString label;
    QPointF point;
};

struct HueDisplayJointInverseResult {
    HueDisplayJointInverseCandidate best;
    QList<HueDisplayJointInverseCandidate> candidates;
};

// How the solver reads the wheel: its display colour and its xy at a
// unit-disc point. Whatever these raise propagates out of the solver.
struct HueDisplayInverseSamplers {
    std::function<QColor(QPointF)> sampleColor;
    std::function<QPointF(QPointF)> sampleXy;
};

struct HueJointInverseGridSample {
    QPointF point;
    QColor color;
    QPointF xy;
};
using HueJointInverseGrid = std::shared_ptr<const std::vector<HueJointInverseGridSample>>;

// Coarse grids by key. The first solve fills its key and every later solve
// reads it, whatever its samplers are: the grid is the wheel's, and sampling
// it costs thousands of engine calls. Never cleared. UI thread only.
class HueJointInverseGridCache {
public:
    static HueJointInverseGridCache& instance();

    HueJointInverseGrid find(const QString& key) const { return m_grids.value(key); }
    void store(const QString& key, HueJointInverseGrid grid) { m_grids.insert(key, std::move(grid)); }

private:
    QHash<QString, HueJointInverseGrid> m_grids;
};

// Wheel samples at refinement-grid pixels, kept for one solve: the local
// searches of one solve overlap, and a pixel's samples do not change.
class HueDisplayInverseSampleMemo {
public:
    struct Sample {
        QColor color;
        QPointF xy;
    };

    // The samples at pixel (col, row) of a grid of the given size, taken at
    // point the first time.
    const Sample& at(int col, int row, int size, QPointF point, const HueDisplayInverseSamplers& samplers);

private:
    int m_size = 0;
    std::vector<int> m_index; // per pixel: 1 + position in m_samples, 0 when not sampled
    std::vector<Sample> m_samples;
};

// The joint inverse: scores of wheel points against a target and the local
// and coarse searches that minimise them.
class HueDisplayInverseRefiner {
public:
    static inline const QString kGridCacheKey = QStringLiteral("standard_palette_joint_inverse_v1");

    // score = xyWeight·xySq + rgbSq + the polar distance score.
    static HueDisplayJointInverseCandidate evaluateJointInverseCandidate(const QString& label, QPointF point,
                                                                         const HueDisplayInverseSamplers& samplers,
                                                                         const HueDisplayJointInverseTarget& target,
                                                                         const HueDisplayJointInverseConfig& config);

    // The best refinement-grid pixel centre inside the wheel within
    // refineRadius pixels of the seed, each score raised by a small penalty
    // for its distance; the seed itself when no pixel qualifies or the search
    // is switched off (radius or grid size not positive). The first of equal
    // scores wins, rows then columns ascending. Pixels whose polar score and
    // penalty alone already reach the best score so far cannot win and are
    // not sampled.
    static QPointF refineLocalJointInverse(QPointF seed, const HueDisplayInverseSamplers& samplers,
                                           const HueDisplayJointInverseTarget& target,
                                           const HueDisplayJointInverseConfig& config,
                                           HueDisplayInverseSampleMemo* memo = nullptr);

    // Each seed scored and refined, then the coarse candidates; the best is
    // the first of the lowest score.
    static HueDisplayJointInverseResult resolveLocalJointInverse(const QList<HueDisplayJointInverseSeed>& seeds,
                                                                 const HueDisplayInverseSamplers& samplers,
                                                                 const HueDisplayJointInverseTarget& target,
                                                                 const HueDisplayJointInverseConfig& config,
                                                                 HueJointInverseGridCache& cache,
                                                                 HueDisplayInverseSampleMemo* memo = nullptr);

    // The coarseCandidateCount best coarse-grid cells ("coarseSeed" i), each
    // followed by its refinement ("refinedFromCoarse" i).
    static QList<HueDisplayJointInverseCandidate> resolveGlobalCoarseCandidates(
        const HueDisplayInverseSamplers& samplers, const HueDisplayJointInverseTarget& target,
        const HueDisplayJointInverseConfig& config, HueJointInverseGridCache& cache,
        HueDisplayInverseSampleMemo* memo = nullptr);

    // The centres of an n × n grid's cells that lie inside the wheel, with
    // their samples; cached under kGridCacheKey.
    static HueJointInverseGrid jointInverseGridSamples(int n, const HueDisplayInverseSamplers& samplers,
                                                       HueJointInverseGridCache& cache);

    static QPoint normalizedToPixel(QPointF point, int size);
    static double polarDistanceScore(QPointF point, const HueDisplayPolarTarget& target,
                                     const HueDisplayJointInverseConfig& config);
    static double rgbDistanceSq(const QColor& a, const QColor& b);
    static double wrapped01Distance(double u, double v);
    static QString refinedLabel(const QString& label);
};

} // namespace quorvel
