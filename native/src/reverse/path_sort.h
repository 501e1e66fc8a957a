#pragma once

// The palette sorter: up to exactSortMaxColors colours are put in the
// cheapest order through a matrix of colour distances in which steps across
// the white area of the wheel cost more; larger palettes go by hue.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "reverse/reverse_types.h"

namespace hue_reverse {

struct SorterConfig {
    bool closeLoop = true;
    int32_t distanceMode = 2;
    bool whitePenalty = true;
    int32_t directionMode = 1;
    double luminanceWeight = 0.15;
    std::vector<double> regionPenalties = {1.2, 1.1};
    int32_t exactSortMaxColors = 9;
    bool warmCoolTailCheck = false;
};

using Matrix = std::vector<std::vector<double>>;

struct PalettePathMetrics {
    std::vector<int32_t> pathBeforeDirection;
    std::vector<int32_t> path;
    Matrix costMatrix;
    Matrix baseDistanceMatrix;
    Matrix whitePenaltyMatrix;
    Matrix dxMatrix;
    Matrix dyMatrix;
    Matrix dlMatrix;
    std::vector<Point> xy;
    std::vector<Point> warpXy;
    std::vector<double> lstar;
    double totalCost = 0.0;
    double maxEdgeCost = 0.0;
    double minEdgeCost = std::numeric_limits<double>::infinity();
    double endpointCost = 0.0;
    double directionForwardScore = 0.0;
    double directionReverseScore = 0.0;
};

struct SortExecutionDebug : PalettePathMetrics {
    std::vector<int32_t> finalPath;
    bool directionReversed = false;
    int32_t warmCount = 0;
    int32_t coolCount = 0;
    bool hasYellowGreenBridge = false;
    bool frontWarmBeforeTailCheck = false;
    bool backWarmBeforeTailCheck = false;
    bool warmCoolReversed = false;
};

// The two white regions in 2021 warp xy; region 0 lies inside region 1.
const std::vector<std::vector<Point>>& WhitePenaltyRegions();

// The factor a step from P to Q (warp xy) pays for the white regions it
// crosses.
double WhiteRegionPenalty(const Point& p, const Point& q, const std::vector<double>& regionPenalties);

PalettePathMetrics ComputePalettePathMetrics(const std::vector<Rgb>& colors, const SorterConfig& config);
SortExecutionDebug ComputeSortExecutionDebug(const std::vector<Rgb>& colors, const SorterConfig& config);

// "2->0->1"; empty for an empty list.
std::string JoinIndices(const std::vector<int32_t>& indices);

}  // namespace hue_reverse
