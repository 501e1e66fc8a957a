/*
 * Builds the full inverse sector table from three measured rows by blending linearly between
 * consecutive measured sectors around the circle. Each row gives, per radius sample, the fraction
 * of the way from white towards the hue that the point reaches. The last measured sector blends
 * back into sector 0.
 */
#include <array>
#include <cstddef>

#include "picker/standard_visual_palette.h"

namespace hue_recovered {

namespace {

using SectorRow = std::array<double, kStandardRadiusSampleCount>;

// Rows measured on the calibrated wheel: sectors 0, 5 and 12.
constexpr SectorRow kSector0 = {
    0,        0.000592, 0.001969, 0.003978, 0.006553, 0.009654, 0.013253, 0.017327, 0.021860,
    0.026407, 0.031784, 0.037586, 0.043805, 0.050435, 0.057470, 0.064904, 0.072732, 0.080952,
    0.089558, 0.098548, 0.107918, 0.117666, 0.164380, 0.240312, 0.320659, 0.418581, 0.524659,
    0.634740, 0.742817, 0.841116, 0.920936, 0.974554, 1};
constexpr SectorRow kSector5 = {
    0,        0.000199, 0.000696, 0.001449, 0.002440, 0.003658, 0.005096, 0.006750, 0.008616,
    0.010512, 0.012782, 0.015262, 0.017954, 0.020857, 0.023976, 0.027311, 0.030866, 0.034644,
    0.038650, 0.042889, 0.047363, 0.052080, 0.075562, 0.116930, 0.165418, 0.232099, 0.315750,
    0.418562, 0.540747, 0.677831, 0.815838, 0.930935, 1};
constexpr SectorRow kSector12 = {
    0,        0.001460, 0.004019, 0.007275, 0.011093, 0.015398, 0.020142, 0.025289, 0.030814,
    0.036194, 0.042392, 0.048921, 0.055770, 0.062931, 0.070396, 0.078158, 0.086214, 0.094559,
    0.103188, 0.112098, 0.121287, 0.130753, 0.175072, 0.244660, 0.316430, 0.402669, 0.495853,
    0.593805, 0.693273, 0.790030, 0.877972, 0.949342, 1};

struct MeasuredRow {
    int sector;
    const SectorRow* row;
};
// Sectors are listed in ascending order. Each pair (lo, hi) fills sectors lo to hi - 1, and the
// modulo makes the pair (12, 0) fill from 12 to the end of the circle.
constexpr MeasuredRow kMeasured[] = {{0, &kSector0}, {5, &kSector5}, {12, &kSector12}};
constexpr int kMeasuredCount = sizeof(kMeasured) / sizeof(kMeasured[0]);

}  // namespace

InverseSectorTable BuildStandardInverseSectorTable() {
    InverseSectorTable table{};
    for (int i = 0; i < kMeasuredCount; ++i) {
        const MeasuredRow& lo = kMeasured[i];
        const MeasuredRow& hi = kMeasured[(i + 1) % kMeasuredCount];
        const int span = (hi.sector - lo.sector + kStandardSectorCount) % kStandardSectorCount;
        for (int step = 0; step < span; ++step) {
            const int s = (lo.sector + step) % kStandardSectorCount;
            // Step 0 copies lo's measured row exactly. Between sectors 0 and 5, sector 2 gets w =
            // 0.4, that is 0.6 of row 0 plus 0.4 of row 5.
            const double w = static_cast<double>(step) / span;
            double* row = &table[static_cast<std::size_t>(s) * kStandardRadiusSampleCount];
            for (int j = 0; j < kStandardRadiusSampleCount; ++j) {
                // A convex blend of two strictly increasing rows stays strictly increasing.
                row[j] = step == 0 ? (*lo.row)[j] : (1.0 - w) * (*lo.row)[j] + w * (*hi.row)[j];
            }
            // The ends are pinned to exactly 0 and 1 so InvertSectorRow's end tests hold for each
            // filled row.
            row[0] = 0.0;
            row[kStandardRadiusSampleCount - 1] = 1.0;
        }
    }
    return table;
}

}  // namespace hue_recovered
