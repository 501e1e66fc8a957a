#include "palette/histogram_bins.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "palette/bin_refinements.h"
#include "palette/black_body_penalty.h"
#include "palette/row_bands.h"
#include "palette/tuning_environment.h"

namespace hue_recovered {

namespace {

// Every switch of one call, read once: the environment must not change
// during a call, so reading a key once gives what reading it at each use
// would.
struct BinSwitches {
    bool strict = true;
    bool reverseClusterLayout = false;
    bool rawHueAverage = true;
    bool valueOnlyGate = true;
    bool darkGateOff = false;
    bool diagnostics = false;
    bool continuityWeighting = false;
    bool regionGrowing = false;
    bool splitPressure = false;
    bool componentStructure = false;
    bool pathOwnership = false;
    bool jumpMergePermission = false;
    bool selectionBias = false;
    double contactFloor = 0.02;
    double lowGradientThreshold = 0.11;
    double coolAnchorScale = 1.0;
    double regionGrowingMergeThreshold = 0.08;
    double componentThreshold[3] = {0.12, 0.08, 0.03};  // COHERENT, MIXED, FRAGMENTED
    double splitThreshold[3] = {0.12, 0.08, 0.03};      // STABLE, MID, BROKEN
    double continuityScale = 0.35;
    double continuityHue = 0.045;
    double continuitySaturation = 0.18;
    double continuityValue = 0.18;
    double splitHueGate = 0.05;
    double splitEdgeThreshold = 0.16;
    SplitPressureSettings splitSettings;
    ComponentStructureSettings componentSettings;
    PathOwnershipSettings ownershipSettings;
};

double NonNegativeNumber(const char* key, double fallback) {
    const auto value = TuningNumber(key);
    if (!value) return fallback;
    return *value <= 0.0 ? 0.0 : *value;
}

BinSwitches ReadBinSwitches(const ExtractorParams& params) {
    BinSwitches sw;
    sw.strict = StrictExtractorMode();
    sw.reverseClusterLayout = TuningFlag("HUE_RECOVERED_USE_REVERSE_CLUSTER_LAYOUT");
    const bool strictLayout = sw.strict || sw.reverseClusterLayout;
    sw.rawHueAverage = strictLayout || TuningFlag("HUE_RECOVERED_USE_RAW_HUE_BIN_AVERAGE");
    sw.valueOnlyGate = strictLayout || TuningFlag("HUE_RECOVERED_USE_VALUE_CLUSTER_GATE");
    sw.darkGateOff = !sw.valueOnlyGate && TuningFlag("HUE_RECOVERED_DISABLE_DARK_GATE");
    sw.diagnostics = TuningFlag("HUE_RECOVERED_PICK_DIAGNOSTICS");
    sw.continuityWeighting =
        !sw.strict && (params.enableContinuityWeighting || TuningFlag("HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING"));
    sw.regionGrowing =
        !sw.strict && (params.enableRegionGrowingBins || TuningFlag("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS"));
    sw.splitPressure = TuningFlag("HUE_RECOVERED_ENABLE_SPLIT_PRESSURE_V1");
    sw.componentStructure = TuningFlag("HUE_RECOVERED_ENABLE_COMPONENT_STRUCTURE_V1");
    sw.pathOwnership = TuningFlag("HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1");
    sw.jumpMergePermission = TuningFlag("HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION");
    sw.selectionBias = !sw.strict && TuningFlag("HUE_RECOVERED_ENABLE_SELECTION_BIAS");
    sw.contactFloor = NonNegativeNumber("HUE_RECOVERED_EDGE_GRADIENT_CONTACT_FLOOR", 0.02);
    sw.lowGradientThreshold = NonNegativeNumber("HUE_RECOVERED_SELECTIVE_SAT_GRADIENT_THRESHOLD", 0.11);
    if (!sw.strict) {
        if (const auto scale = TuningNumber("HUE_RECOVERED_COOL_ANCHOR_OCCURRENCE_THRESHOLD_SCALE")) {
            sw.coolAnchorScale = std::clamp(*scale, 0.1, 2.0);
        }
    }
    sw.regionGrowingMergeThreshold =
        params.regionGrowingMergeThreshold > 0.0 ? params.regionGrowingMergeThreshold : 0.08;
    sw.componentThreshold[0] = NonNegativeNumber("HUE_RECOVERED_COMPONENT_STRUCTURE_STABLE_MIN_DIFF", 0.12);
    sw.componentThreshold[1] = NonNegativeNumber("HUE_RECOVERED_COMPONENT_STRUCTURE_MIXED_MIN_DIFF", 0.08);
    sw.componentThreshold[2] = NonNegativeNumber("HUE_RECOVERED_COMPONENT_STRUCTURE_FRAGMENTED_MIN_DIFF", 0.03);
    sw.splitThreshold[0] = NonNegativeNumber("HUE_RECOVERED_SPLIT_PRESSURE_STABLE_MIN_DIFF", 0.12);
    sw.splitThreshold[1] = NonNegativeNumber("HUE_RECOVERED_SPLIT_PRESSURE_MID_MIN_DIFF", 0.08);
    sw.splitThreshold[2] = NonNegativeNumber("HUE_RECOVERED_SPLIT_PRESSURE_BROKEN_MIN_DIFF", 0.03);
    if (sw.continuityWeighting) {
        sw.continuityScale = NonNegativeNumber("HUE_RECOVERED_CONTINUITY_WEIGHT_SCALE", 0.35);
        sw.continuityHue = NonNegativeNumber("HUE_RECOVERED_CONTINUITY_HUE_DISTANCE", 0.045);
        sw.continuitySaturation = NonNegativeNumber("HUE_RECOVERED_CONTINUITY_SAT_DISTANCE", 0.18);
        sw.continuityValue = NonNegativeNumber("HUE_RECOVERED_CONTINUITY_VAL_DISTANCE", 0.18);
    }
    if (sw.splitPressure) {
        sw.splitHueGate = NonNegativeNumber("HUE_RECOVERED_SPLIT_PRESSURE_HUE_GATE", 0.05);
        sw.splitEdgeThreshold = NonNegativeNumber("HUE_RECOVERED_SPLIT_PRESSURE_EDGE_THRESHOLD", 0.16);
        sw.splitSettings.epsilon = std::max(1e-9, TuningNumberOr("HUE_RECOVERED_SPLIT_PRESSURE_EPSILON", 0.0001));
        sw.splitSettings.brokenMinIndex = NonNegativeNumber("HUE_RECOVERED_SPLIT_PRESSURE_BROKEN_MIN_INDEX", 1.0);
        sw.splitSettings.stableMaxIndex = NonNegativeNumber("HUE_RECOVERED_SPLIT_PRESSURE_STABLE_MAX_INDEX", 0.3);
    }
    if (sw.componentStructure) {
        sw.componentSettings.coherentShare =
            std::clamp(TuningNumberOr("HUE_RECOVERED_COMPONENT_STRUCTURE_COHERENT_SHARE", 0.92), 0.0, 1.0);
        sw.componentSettings.mixedShare =
            std::clamp(TuningNumberOr("HUE_RECOVERED_COMPONENT_STRUCTURE_MIXED_SHARE", 0.78), 0.0, 1.0);
    }
    if (sw.pathOwnership) {
        sw.ownershipSettings.colorAware = TuningFlag("HUE_RECOVERED_ENABLE_COLOR_AWARE_PATH_OWNERSHIP_V1");
        sw.ownershipSettings.seamThreshold = NonNegativeNumber("HUE_RECOVERED_PATH_OWNERSHIP_SEAM_THRESHOLD", 0.16);
    }
    return sw;
}

// What one band of rows adds to one cell; merged into the bins band by band.
struct CellSums {
    double hueSum = 0.0;
    double hueCosSum = 0.0;
    double hueSinSum = 0.0;
    double saturationSum = 0.0;
    double valueSum = 0.0;
    double gradientSum = 0.0;
    double continuitySupport = 0.0;
    int32_t count = 0;
    int32_t gradientCount = 0;
    int32_t lowGradientCount = 0;
};

// Split-pressure state of one column within a band: the last accepted pixel
// and its gap flag, plus what the next band needs to continue the column.
struct SplitColumn {
    Hsv last;
    int32_t lastSlot = -1;
    bool gap = false;
    Hsv first;
    int32_t firstSlot = -1;
    bool rejectedBeforeFirst = false;
    bool sawRejected = false;
};

struct BandSums {
    std::vector<CellSums> cells;
    double valueTotal = 0.0;
    uint64_t rejectedValue = 0;
    uint64_t rejectedSaturation = 0;
    uint64_t accepted = 0;
    std::vector<uint64_t> slotAccepted;  // with diagnostics only
    int32_t continuityBoosted = 0;
    int32_t continuityLeft = 0;
    int32_t continuityUp = 0;
    int32_t continuityDiag = 0;
    double continuitySum = 0.0;
    std::vector<double> splitBoundary;   // per slot, split pressure only
    std::vector<double> splitVariation;  // per slot, split pressure only
    std::vector<SplitColumn> splitColumns;
    int64_t fragmentStarts = 0;
};

// A pixel of the previous or current row as the neighbour tests see it.
struct SeenPixel {
    Hsv hsv;
    bool accepted = false;
};

struct PassSettings {
    BinGrid grid;
    double threshold = 0.0;
    double darkGateThreshold = 0.0;
    bool valueOnlyGate = true;
    bool darkGateOff = false;
    bool circularSums = false;
    bool diagnostics = false;
    double contactFloor = 0.0;
    double lowGradientThreshold = 0.0;
    bool continuity = false;
    double continuityScale = 0.35;
    double continuityHue = 0.045;
    double continuitySaturation = 0.18;
    double continuityValue = 0.18;
    bool splitPressure = false;
    double splitHueGate = 0.05;
    double splitEdgeThreshold = 0.16;
    uint8_t* mask = nullptr;  // one byte per pixel, when kept; every entry is written
    bool fragmentStarts = false;
    // Join bits worked out here for the labellings to come, from the colours
    // and neighbours this pass has at hand anyway; every entry is written.
    struct Joins {
        uint8_t* bits = nullptr;
        bool jumps = false;
        bool colourTest = false;
        double limit = 0.0;  // a numerator limit
    };
    Joins joins[2];
    int joinSets = 0;
};

// One comparison of split-pressure tracking, recorded in the slot of the
// reference pixel.
[[gnu::always_inline]] inline void PressSplit(const PassSettings& ps, const Hsv& reference, int32_t referenceSlot, bool gap, const Hsv& hsv,
                       double* boundary, double* variation) {
    // Without branches (in a noisy area the hue gate and the edge test flip
    // from pixel to pixel): the sums are never below +0, so adding +0 to the
    // sum a comparison does not reach leaves it as it was.
    const double dh = std::fabs(reference.h - hsv.h);
    const double nearest = std::min(dh, 1.0 - dh);
    const double e =
        (std::min(1.0, 3.0 * nearest) + std::fabs(reference.s - hsv.s) + std::fabs(reference.v - hsv.v)) / 3.0;
    const bool gated = nearest < ps.splitHueGate;
    const bool varies = gated && !gap && e <= ps.splitEdgeThreshold;
    const bool breaks = gated && !varies;
    const double broken = gap ? std::max(e, ps.splitEdgeThreshold) : e;
    boundary[referenceSlot] += breaks ? broken : 0.0;
    variation[referenceSlot] += varies ? e : 0.0;
}

// Bands of at least this many rows; an image of fewer rows is one band and so
// summed in plain raster order.
constexpr int32_t kMinBandRows = 128;
constexpr int32_t kMaxBands = 16;
// Keeps the bands' partial sums small beside the image.
constexpr size_t kMaxBandSumsBytes = size_t{32} << 20;

int32_t BandRows(const ImageView& image, size_t gridCells) {
    const int32_t height = image.height;
    int32_t bands = std::max<int32_t>(1, std::min<int32_t>(kMaxBands, height / kMinBandRows));
    const size_t perBand = std::max<size_t>(1, gridCells * sizeof(CellSums));
    bands = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(bands), std::max<size_t>(1, kMaxBandSumsBytes / perBand)));
    return (height + bands - 1) / bands;
}

template <int Bpp, bool Bgr>
inline Hsv ReadPixel(const uint8_t* p, uint32_t* key) {
    const int r = Bgr ? p[2] : p[0];
    const int g = p[1];
    const int b = Bgr ? p[0] : p[2];
    *key = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
    return PixelHsv(r, g, b);
}

template <int Bpp, bool Bgr>
inline uint32_t PixelKey(const uint8_t* p) {
    const uint32_t r = Bgr ? p[2] : p[0];
    const uint32_t g = p[1];
    const uint32_t b = Bgr ? p[0] : p[2];
    return r << 16 | g << 8 | b;
}

inline bool Accepts(const PassSettings& ps, const Hsv& hsv, BandSums* sums) {
    if (ps.valueOnlyGate) {
        if (hsv.v < ps.threshold) {
            if (sums != nullptr) ++sums->rejectedValue;
            return false;
        }
        return true;
    }
    if (!ps.darkGateOff && hsv.v < ps.darkGateThreshold) {
        if (sums != nullptr) ++sums->rejectedValue;
        return false;
    }
    if (hsv.s < ps.threshold) {
        if (sums != nullptr) ++sums->rejectedSaturation;
        return false;
    }
    return true;
}

// Reads one row into `row` (HSV and gate) without counting anything: the row
// above a band's first row.
template <int Bpp, bool Bgr>
void ReadRowState(const uint8_t* rowBytes, int32_t width, const PassSettings& ps, SeenPixel* row) {
    uint32_t lastKey = UINT32_MAX;
    Hsv last;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = rowBytes + static_cast<size_t>(x) * Bpp;
        const uint32_t key = PixelKey<Bpp, Bgr>(p);
        if (key != lastKey) last = ReadPixel<Bpp, Bgr>(p, &lastKey);
        row[x].hsv = last;
        row[x].accepted = Accepts(ps, last, nullptr);
    }
}

// The parts of one neighbour's distance: the circular hue distance and the
// saturation and value differences, as the numerator and the continuity
// test both take them.
struct DistanceParts {
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;
};

inline double DistanceNumerator(const Hsv& a, const Hsv& b, DistanceParts* parts) {
    const double dh = std::fabs(a.h - b.h);
    parts->hue = std::min(dh, 1.0 - dh);
    parts->saturation = std::fabs(a.s - b.s);
    parts->value = std::fabs(a.v - b.v);
    return std::min(1.0, 3.0 * parts->hue) + parts->saturation + parts->value;
}

struct Contacts {
    double sum = 0.0;
    int count = 0;
};

// Whether two pixels are alike for the continuity support, from the parts
// of their distance; without branches, like the continuity sums.
[[gnu::always_inline]] inline bool Similar(const PassSettings& ps, const DistanceParts& parts) {
    return static_cast<int>(parts.hue <= ps.continuityHue) &
           static_cast<int>(parts.saturation <= ps.continuitySaturation) &
           static_cast<int>(parts.value <= ps.continuityValue);
}

// The gradient of a pixel: the mean colour distance to its left, up, up-left
// and up-right neighbours that were accepted and lie at least the contact
// floor away. Evaluated without branches (a rejected or missing neighbour
// reads as a distance below any floor), the divisions two at a time; adding
// 0 for a neighbour that is no contact leaves the sum as the plain one.
//
// `numerators` and `parts`, when not null, get the four distance numerators
// and their parts (left, up, up-left, up-right). Always inlined: called once
// per pixel, and a call cost the plain pass a third of its time.
[[gnu::always_inline]] inline Contacts GradientContacts(const Hsv& hsv, const SeenPixel& left, const SeenPixel& up,
                                                        const SeenPixel& upLeft, const SeenPixel& upRight,
                                                        double floor, double* numerators, DistanceParts* parts) {
    double n[4];
    if (parts != nullptr) {
        n[0] = DistanceNumerator(hsv, left.hsv, &parts[0]);
        n[1] = DistanceNumerator(hsv, up.hsv, &parts[1]);
        n[2] = DistanceNumerator(hsv, upLeft.hsv, &parts[2]);
        n[3] = DistanceNumerator(hsv, upRight.hsv, &parts[3]);
    } else {
        n[0] = HsvDistanceNumerator(hsv, left.hsv);
        n[1] = HsvDistanceNumerator(hsv, up.hsv);
        n[2] = HsvDistanceNumerator(hsv, upLeft.hsv);
        n[3] = HsvDistanceNumerator(hsv, upRight.hsv);
    }
    if (numerators != nullptr) {
        for (int i = 0; i < 4; ++i) numerators[i] = n[i];
    }
    double d[4];
#if defined(__SSE2__)
    const __m128d three = _mm_set1_pd(3.0);
    _mm_storeu_pd(d, _mm_div_pd(_mm_set_pd(n[1], n[0]), three));
    _mm_storeu_pd(d + 2, _mm_div_pd(_mm_set_pd(n[3], n[2]), three));
#else
    for (int i = 0; i < 4; ++i) d[i] = n[i] / 3.0;
#endif
    const bool accepted[4] = {left.accepted, up.accepted, upLeft.accepted, upRight.accepted};
    Contacts contacts;
    for (int i = 0; i < 4; ++i) {
        const int contact = static_cast<int>(accepted[i]) & static_cast<int>(d[i] >= floor);
        contacts.sum += d[i] * contact;  // d is finite and not negative: d or +0
        contacts.count += contact;
    }
    return contacts;
}

constexpr double kInverseCount[5] = {0.0, 1.0, 0.5, 0.0, 0.25};

// The join bits of an accepted pixel, as the labelling's own pass works them
// out: `numerators` are its distance numerators to the left, up, up-left and
// up-right neighbours; `here`, `up` and `twoUp` point at its column in its
// row and the two above.
[[gnu::always_inline]] inline uint8_t JoinBitsOf(const PassSettings::Joins& joins, const Hsv& hsv, const double* numerators,
                          const SeenPixel* here, const SeenPixel* up, const SeenPixel* twoUp) {
    const auto near = [&](const SeenPixel& other, int i) {
        return other.accepted && (!joins.colourTest || !(numerators[i] > joins.limit));
    };
    uint8_t bits = (near(here[-1], 0) ? kJoinLeft : 0) | (near(up[0], 1) ? kJoinUp : 0) |
                   (near(up[-1], 2) ? kJoinUpLeft : 0) | (near(up[1], 3) ? kJoinUpRight : 0);
    if (joins.jumps) {
        const auto jump = [&](const SeenPixel& other, const SeenPixel& midpoint) {
            return other.accepted && !midpoint.accepted &&
                   (!joins.colourTest || !(HsvDistanceNumerator(hsv, other.hsv) > joins.limit));
        };
        bits |= (jump(here[-2], here[-1]) ? kJoinJumpLeft : 0) | (jump(twoUp[0], up[0]) ? kJoinJumpUp : 0) |
                (jump(twoUp[-2], up[-1]) ? kJoinJumpUpLeft : 0) | (jump(twoUp[2], up[1]) ? kJoinJumpUpRight : 0);
    }
    return bits;
}

// `Refined`: any of the work outside the plain histogram (circular sums,
// continuity, split pressure, the mask, join bits, fragment starts) is on;
// the plain pass is compiled without it.
template <int Bpp, bool Bgr, bool Refined>
void BinBand(const ImageView& image, const PassSettings& ps, int32_t y0, int32_t y1, BandSums* sums) {
    const int32_t width = image.width;
    const BinGrid& grid = ps.grid;
    // Rows with rejected pixels on either side, so that every pixel has its
    // neighbours to look at: two rows and one pixel, or, for the jump joins,
    // three rows and two pixels.
    constexpr size_t kPadding = Refined ? 2 : 1;
    const size_t rowLength = static_cast<size_t>(width) + 2 * kPadding;
    std::vector<SeenPixel> rows((Refined ? 3 : 2) * rowLength);
    SeenPixel* previous = rows.data() + kPadding;
    SeenPixel* current = rows.data() + rowLength + kPadding;
    SeenPixel* twoUp = Refined ? rows.data() + 2 * rowLength + kPadding : nullptr;
    if (y0 > 0) {
        ReadRowState<Bpp, Bgr>(image.pixels + static_cast<ptrdiff_t>(image.stride) * (y0 - 1), width, ps, previous);
    }
    const bool jumpJoins = (ps.joinSets > 0 && ps.joins[0].jumps) || (ps.joinSets > 1 && ps.joins[1].jumps);
    if (Refined && y0 > 1 && jumpJoins) {
        ReadRowState<Bpp, Bgr>(image.pixels + static_cast<ptrdiff_t>(image.stride) * (y0 - 2), width, ps, twoUp);
    }
    CellSums* cells = sums->cells.data();
    SplitColumn* columns = ps.splitPressure ? sums->splitColumns.data() : nullptr;
    double* boundary = ps.splitPressure ? sums->splitBoundary.data() : nullptr;
    double* variation = ps.splitPressure ? sums->splitVariation.data() : nullptr;
    // The band's continuity counters, kept here and stored at the end.
    int32_t continuityLeft = 0;
    int32_t continuityUp = 0;
    int32_t continuityDiag = 0;
    int32_t continuityBoosted = 0;
    double continuitySum = 0.0;
    int64_t fragmentStarts = 0;
    // The support of each set of alike neighbours (left, up, up-left,
    // up-right), added up in that order as the sum for one pixel would be.
    double supportOf[16];
    for (int alike = 0; alike < 16; ++alike) {
        double support = 0.0;
        support += (alike & 1) != 0 ? ps.continuityScale : 0.0;
        support += (alike & 2) != 0 ? ps.continuityScale : 0.0;
        support += (alike & 4) != 0 ? 0.7 * ps.continuityScale : 0.0;
        support += (alike & 8) != 0 ? 0.7 * ps.continuityScale : 0.0;
        supportOf[alike] = support;
    }
    const bool sideWork = Refined && (ps.continuity || ps.splitPressure || ps.mask != nullptr || ps.fragmentStarts ||
                                      ps.joinSets > 0);
    const HueCircle* circle = Refined && ps.circularSums ? &HueCircle::Instance() : nullptr;
    const HueCircle::Turn* lastTurn = nullptr;
    uint32_t lastKey = UINT32_MAX;
    Hsv last;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* rowBytes = image.pixels + static_cast<ptrdiff_t>(image.stride) * y;
        Hsv rowLast;
        int32_t rowLastSlot = -1;
        bool rowGap = false;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = rowBytes + static_cast<size_t>(x) * Bpp;
            const uint32_t key = PixelKey<Bpp, Bgr>(p);
            // Neighbouring pixels often repeat; their HSV is the same numbers.
            if (key != lastKey) {
                last = ReadPixel<Bpp, Bgr>(p, &lastKey);
                if (Refined && circle != nullptr) {
                    lastTurn = &circle->At(HueIndex(key >> 16, (key >> 8) & 0xFF, key & 0xFF));
                }
            }
            const Hsv hsv = last;
            sums->valueTotal += hsv.v;
            SeenPixel& seen = current[x];
            seen.hsv = hsv;
            seen.accepted = Accepts(ps, hsv, sums);
            if (!seen.accepted) {
                if (ps.mask != nullptr) ps.mask[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = 0;
                for (int set = 0; Refined && set < ps.joinSets; ++set) {
                    ps.joins[set].bits[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = 0;
                }
                if (columns != nullptr) {
                    if (rowLastSlot >= 0) rowGap = true;
                    SplitColumn& column = columns[x];
                    if (column.lastSlot >= 0) column.gap = true;
                    if (column.firstSlot < 0) column.rejectedBeforeFirst = true;
                    column.sawRejected = true;
                }
                continue;
            }

            const int32_t slot = BinGrid::Level(hsv.h, grid.hueSlots);
            const size_t index = grid.FlatIndex(slot, BinGrid::Level(hsv.s, grid.saturationLevels),
                                                BinGrid::Level(hsv.v, grid.valueLevels));
            CellSums& cell = cells[index];
            cell.hueSum += hsv.h;
            if (Refined && circle != nullptr) {
                cell.hueCosSum += lastTurn->cos;
                cell.hueSinSum += lastTurn->sin;
            }
            cell.saturationSum += hsv.s;
            cell.valueSum += hsv.v;
            ++cell.count;
            ++sums->accepted;
            if (ps.diagnostics) ++sums->slotAccepted[static_cast<size_t>(slot)];

            double numerators[4];
            DistanceParts parts[4];
            const Contacts contacts =
                GradientContacts(hsv, current[x - 1], previous[x], previous[x - 1], previous[x + 1], ps.contactFloor,
                                 Refined ? numerators : nullptr, Refined ? parts : nullptr);
            if (contacts.count > 0) {
                // Halving and quartering are exact, so only a mean over three
                // needs the division.
                const double gradient =
                    contacts.count == 3 ? contacts.sum / 3.0 : contacts.sum * kInverseCount[contacts.count];
                cell.gradientSum += gradient;
                ++cell.gradientCount;
                cell.lowGradientCount += gradient <= ps.lowGradientThreshold ? 1 : 0;
            }
            if (!Refined || !sideWork) continue;

            if (ps.mask != nullptr) ps.mask[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = 1;
            for (int set = 0; set < ps.joinSets; ++set) {
                const PassSettings::Joins& joins = ps.joins[set];
                ps.joins[set].bits[static_cast<size_t>(y) * static_cast<size_t>(width) + x] =
                    JoinBitsOf(joins, hsv, numerators, current + x, previous + x, twoUp + x);
            }
            if (ps.fragmentStarts && !current[x - 1].accepted && !previous[x - 1].accepted &&
                !previous[x].accepted && !previous[x + 1].accepted) {
                ++fragmentStarts;
            }
            if (ps.continuity) {
                // Without branches: the neighbours' likeness flips from pixel
                // to pixel in a noisy area. Support and its sums are never
                // below +0, so adding a support of +0 changes no sum.
                const int left = static_cast<int>(current[x - 1].accepted) & Similar(ps, parts[0]);
                const int up = static_cast<int>(previous[x].accepted) & Similar(ps, parts[1]);
                const int upLeft = static_cast<int>(previous[x - 1].accepted) & Similar(ps, parts[2]);
                const int upRight = static_cast<int>(previous[x + 1].accepted) & Similar(ps, parts[3]);
                const double support = supportOf[left | up << 1 | upLeft << 2 | upRight << 3];
                continuityLeft += left;
                continuityUp += up;
                continuityDiag += upLeft + upRight;
                cell.continuitySupport += support;
                continuityBoosted += static_cast<int32_t>(support > 0.0);
                continuitySum += support;
            }
            if (columns != nullptr) {
                if (rowLastSlot >= 0) PressSplit(ps, rowLast, rowLastSlot, rowGap, hsv, boundary, variation);
                SplitColumn& column = columns[x];
                if (column.lastSlot >= 0) {
                    PressSplit(ps, column.last, column.lastSlot, column.gap, hsv, boundary, variation);
                }
                rowLast = hsv;
                rowLastSlot = slot;
                rowGap = false;
                column.last = hsv;
                column.lastSlot = slot;
                column.gap = false;
                if (column.firstSlot < 0) {
                    column.first = hsv;
                    column.firstSlot = slot;
                }
            }
        }
        if (Refined) {
            SeenPixel* const freed = twoUp;
            twoUp = previous;
            previous = current;
            current = freed;
        } else {
            std::swap(previous, current);
        }
    }
    sums->continuityLeft += continuityLeft;
    sums->continuityUp += continuityUp;
    sums->continuityDiag += continuityDiag;
    sums->continuityBoosted += continuityBoosted;
    sums->continuitySum += continuitySum;
    sums->fragmentStarts += fragmentStarts;
}

template <bool Refined>
void BinBandOf(const ImageView& image, const PassSettings& ps, int32_t y0, int32_t y1, BandSums* sums) {
    switch (image.format) {
        case PixelFormat::Rgb24:
            return BinBand<3, false, Refined>(image, ps, y0, y1, sums);
        case PixelFormat::Bgr24:
            return BinBand<3, true, Refined>(image, ps, y0, y1, sums);
        case PixelFormat::Rgba32:
            return BinBand<4, false, Refined>(image, ps, y0, y1, sums);
        case PixelFormat::Bgra32:
            return BinBand<4, true, Refined>(image, ps, y0, y1, sums);
    }
}

void BinBandOfFormat(const ImageView& image, const PassSettings& ps, int32_t y0, int32_t y1, BandSums* sums) {
    const bool refined = ps.circularSums || ps.continuity || ps.splitPressure || ps.mask != nullptr ||
                         ps.fragmentStarts || ps.joinSets > 0;
    return refined ? BinBandOf<true>(image, ps, y0, y1, sums) : BinBandOf<false>(image, ps, y0, y1, sums);
}

// Work that reads what the pixel pass writes for rows [y0, y1): `run(task)`
// for every task in [0, tasks), task k covering rows [k * rows, k * rows +
// rows).
struct FollowingWork {
    int32_t tasks = 0;
    int32_t rows = 1;
    std::function<void(int32_t)> run;
};

// Bins every band, on up to `workers` threads, and returns the bands in row
// order. Which thread bins a band has no effect on its sums. The tasks of
// `after` are handed out behind the bands, each run once the bands holding
// its rows are done, so that they fill the threads the last bands leave
// idle. Bands are handed out first and never wait, so a waiting task always
// waits for bands already running.
std::vector<BandSums> RunPixelPass(const ImageView& image, const PassSettings& ps, int workers,
                                   const FollowingWork& after = {}) {
    const int32_t bandRows = BandRows(image, ps.grid.Size());
    const int32_t bandCount = (image.height + bandRows - 1) / bandRows;
    std::vector<BandSums> bands(static_cast<size_t>(bandCount));
    std::unique_ptr<std::atomic<int32_t>[]> done(new std::atomic<int32_t>[static_cast<size_t>(bandCount)]);
    for (int32_t band = 0; band < bandCount; ++band) done[static_cast<size_t>(band)].store(0, std::memory_order_relaxed);
    RunBands(bandCount + after.tasks, workers, [&](int32_t task) {
        if (task >= bandCount) {
            const int32_t k = task - bandCount;
            const int32_t y0 = k * after.rows;
            const int32_t y1 = std::min(image.height, y0 + after.rows);
            for (int32_t band = y0 / bandRows; band <= (y1 - 1) / bandRows; ++band) {
                std::atomic<int32_t>& flag = done[static_cast<size_t>(band)];
                int32_t state = flag.load(std::memory_order_acquire);
                for (; state == 0; state = flag.load(std::memory_order_acquire)) flag.wait(0, std::memory_order_acquire);
                // A failed band left its rows unwritten: nothing to read.
                if (state != 1) return;
            }
            after.run(k);
            return;
        }
        const int32_t band = task;
        // Marked even when the band fails (2), so that no task waits for
        // ever; the failure is rethrown once every thread has finished.
        struct MarkDone {
            std::atomic<int32_t>* flag;
            int32_t state = 2;
            ~MarkDone() {
                flag->store(state, std::memory_order_release);
                flag->notify_all();
            }
        } markDone{&done[static_cast<size_t>(band)]};
        BandSums& sums = bands[static_cast<size_t>(band)];
        sums.cells.assign(ps.grid.Size(), CellSums{});
        if (ps.diagnostics) sums.slotAccepted.assign(static_cast<size_t>(ps.grid.hueSlots), 0);
        if (ps.splitPressure) {
            sums.splitBoundary.assign(static_cast<size_t>(ps.grid.hueSlots), 0.0);
            sums.splitVariation.assign(static_cast<size_t>(ps.grid.hueSlots), 0.0);
            sums.splitColumns.assign(static_cast<size_t>(image.width), SplitColumn{});
        }
        const int32_t y0 = band * bandRows;
        BinBandOfFormat(image, ps, y0, std::min(image.height, y0 + bandRows), &sums);
        markDone.state = 1;
    });
    return bands;
}

int DefaultWorkers(size_t pixels) {
    // Below a quarter megapixel (two bands) the threads cost more than they
    // save; a band is at least 128 rows, so a small photo gets few threads.
    if (pixels < (size_t{1} << 18)) return 1;
    const unsigned hardware = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(hardware, 1u, 8u));
}

// The longest run of marked slots in slot order, not wrapping around.
int32_t LongestRun(const std::vector<uint8_t>& marked) {
    int32_t longest = 0;
    int32_t run = 0;
    for (uint8_t m : marked) {
        run = m ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

int32_t CountMarked(const std::vector<uint8_t>& marked) {
    return static_cast<int32_t>(std::count(marked.begin(), marked.end(), uint8_t{1}));
}

double HueDegrees(double h) { return (h - std::floor(h)) * 360.0; }

}  // namespace

HueCircle::HueCircle() : m_turns(kGreyHueIndex + 1), m_hues(kGreyHueIndex + 1, 0.0) {
    for (uint32_t formula = 0; formula < 3; ++formula) {
        const double offset = 2.0 * formula;
        for (int delta = 1; delta <= 255; ++delta) {
            for (int numerator = -delta; numerator <= delta; ++numerator) {
                const double h = HueFromParts(numerator, delta, offset);
                const uint32_t index = HueIndexOfParts(formula, delta, numerator);
                Turn& turn = m_turns[index];
                m_hues[index] = h;
                turn.cos = std::cos(kTwoPi * h);
                turn.sin = std::sin(kTwoPi * h);
            }
        }
    }
    m_turns[kGreyHueIndex] = {std::cos(kTwoPi * 0.0), std::sin(kTwoPi * 0.0)};
}

const HueCircle& HueCircle::Instance() {
    static const HueCircle circle;
    return circle;
}

BinGrid ChooseBinGrid(const ExtractorParams& params) {
    const bool strict = StrictExtractorMode();
    const bool reverse = TuningFlag("HUE_RECOVERED_USE_REVERSE_CLUSTER_LAYOUT");
    const int32_t hueOverride = std::min(params.hueBinsOverride, kMaxHueSlots);
    const auto slots = [&](int32_t fallback) { return hueOverride >= 1 ? hueOverride : fallback; };
    BinGrid grid;
    grid.hueFastest = strict || reverse || TuningFlag("HUE_RECOVERED_USE_NATIVE_BIN_FLATTEN_ORDER");
    if (strict || reverse || TuningFlag("HUE_RECOVERED_USE_CONSTRUCTOR_DIMENSIONS")) {
        grid.hueSlots = slots(64);
        grid.saturationLevels = 10;
        grid.valueLevels = 4;
    } else if (TuningFlag("HUE_RECOVERED_USE_NATIVE_DIMENSION_GUESS")) {
        grid.hueSlots = slots(4);
        grid.saturationLevels = 10;
        grid.valueLevels = 4;
    } else if (TuningFlag("HUE_RECOVERED_USE_NATIVE_BIN_COUNT_GUESS")) {
        grid.hueSlots = slots(10);
        grid.saturationLevels = 4;
        grid.valueLevels = 4;
    } else {
        grid.hueSlots = slots(std::max(1, params.hueBins));
        grid.saturationLevels = std::max(1, params.saturationBins);
        grid.valueLevels = std::max(1, params.valueBins);
    }
    return grid;
}

double SelectionBias(double h, double s, double v) {
    const double d = HueDegrees(h);
    double hueFactor = 1.0;
    if (d <= 20.0 || d >= 345.0) {
        hueFactor = 1.18;
    } else if (d >= 200.0 && d <= 250.0) {
        hueFactor = 1.28;
    } else if (d >= 80.0 && d <= 140.0) {
        hueFactor = 0.68;
    }
    const double saturationFactor = s < 0.35 ? 0.55 : 1.25;
    const auto bump = [d](double centre, double width) {
        const double x = std::fabs(d - centre) / width;
        return std::exp(-(x * x));
    };
    const double peak = std::max({bump(28.0, 22.0), bump(66.0, 24.0), bump(212.0, 26.0)});
    const double ratio = std::fabs(s - 0.46) / 0.28;
    const double closeness = ratio > 1.0 ? 0.0 : 1.0 - ratio;
    const double lift = 0.62 * std::min(1.0, std::max(0.0, (v - 0.68) / 0.24));
    const double olive = d >= 58.0 && d <= 118.0 ? 0.34 : 0.0;
    const double p = std::min(1.0, std::max(0.0, (s - 0.3) / 0.28));
    const double q = std::min(1.0, std::max(0.0, (0.58 - v) / 0.24));
    return (1.0 - olive * q * p) * (1.0 + closeness * lift * peak) * hueFactor * saturationFactor;
}

BuildBinsResult BuildBins(const ImageView& image, const ExtractorParams& params, double threshold) {
    const size_t pixels = static_cast<size_t>(std::max(0, image.width)) * static_cast<size_t>(std::max(0, image.height));
    return BuildBinsWithWorkers(image, params, threshold, DefaultWorkers(pixels));
}

BuildBinsResult BuildBinsWithWorkers(const ImageView& image, const ExtractorParams& params, double threshold,
                                     int workers) {
    static const BlackBodyPenalty bbl_penalty;
    BinSwitches sw = ReadBinSwitches(params);
    sw.ownershipSettings.plan.workers = workers;
    const BinGrid grid = ChooseBinGrid(params);
    const int32_t H = grid.hueSlots;

    BuildBinsResult result;
    result.splitPressureSlots.assign(static_cast<size_t>(H), {});
    result.componentStructureSlots.assign(static_cast<size_t>(H), {});
    PickDiagnosticsDebug& diag = result.diagnostics;
    const uint64_t totalPixels = static_cast<uint64_t>(std::max(0, image.width)) *
                                 static_cast<uint64_t>(std::max(0, image.height));
    diag.totalSampledPixels = totalPixels;

    // Pixel pass.
    std::vector<Bin> cells(grid.Size());
    double valueTotal = 0.0;
    std::vector<uint64_t> slotAccepted;
    if (sw.diagnostics) slotAccepted.assign(static_cast<size_t>(H), 0);
    // The accepted mask, for the flood fills; their colours are read again
    // from the image.
    PixelBuffer<uint8_t> mask;
    const bool keepMask = sw.regionGrowing || sw.pathOwnership;
    if (keepMask) SizePerPixelBuffer(&mask, static_cast<size_t>(totalPixels));
    // The join bits the labellings below will ask for first, in the order
    // they ask: the pixel pass works out up to two sets of them.
    LabelScratch scratch;
    if (keepMask) {
        const double ownershipDistance = sw.ownershipSettings.colorAware ? sw.ownershipSettings.seamThreshold : -1.0;
        std::vector<std::pair<bool, double>> wanted;
        if (sw.pathOwnership && sw.regionGrowing && sw.jumpMergePermission) wanted.emplace_back(true, ownershipDistance);
        if (sw.pathOwnership && !sw.regionGrowing) {
            wanted.emplace_back(true, ownershipDistance);
            wanted.emplace_back(false, sw.ownershipSettings.seamThreshold);
        }
        if (sw.regionGrowing) wanted.emplace_back(false, sw.regionGrowingMergeThreshold);
        for (const auto& [jumps, distance] : wanted) {
            if (scratch.joins.Serves(jumps, distance) || scratch.spare.Serves(jumps, distance)) continue;
            JoinSet& set = !scratch.joins.kept ? scratch.joins : scratch.spare;
            if (set.kept) break;
            SizePerPixelBuffer(&set.bits, static_cast<size_t>(totalPixels));
            set.kept = true;
            set.jumps = jumps;
            set.distance = distance >= 0.0 ? distance : -1.0;
        }
    }
    int64_t fragmentStarts = 0;
    if (totalPixels > 0) {
        PassSettings ps;
        ps.grid = grid;
        ps.threshold = threshold;
        ps.darkGateThreshold = params.darkGateThreshold;
        ps.valueOnlyGate = sw.valueOnlyGate;
        ps.darkGateOff = sw.darkGateOff;
        ps.circularSums = !sw.rawHueAverage;
        ps.diagnostics = sw.diagnostics;
        ps.contactFloor = sw.contactFloor;
        ps.lowGradientThreshold = sw.lowGradientThreshold;
        ps.continuity = sw.continuityWeighting;
        ps.continuityScale = sw.continuityScale;
        ps.continuityHue = sw.continuityHue;
        ps.continuitySaturation = sw.continuitySaturation;
        ps.continuityValue = sw.continuityValue;
        ps.splitPressure = sw.splitPressure;
        ps.splitHueGate = sw.splitHueGate;
        ps.splitEdgeThreshold = sw.splitEdgeThreshold;
        ps.mask = keepMask ? mask.data() : nullptr;
        ps.fragmentStarts = sw.pathOwnership;
        for (JoinSet* set : {&scratch.joins, &scratch.spare}) {
            if (!set->kept) continue;
            PassSettings::Joins& joins = ps.joins[ps.joinSets++];
            joins.bits = set->bits.data();
            joins.jumps = set->jumps;
            joins.colourTest = set->distance >= 0.0;
            joins.limit = joins.colourTest ? NumeratorLimit(set->distance) : 0.0;
        }
        // The first labelling to come links its bands beside the pass, as
        // the rows they read are done.
        FollowingWork links;
        const AcceptedPixels early{&image, mask.data()};
        if (scratch.joins.kept) {
            links.tasks = StartLinks(early, sw.ownershipSettings.plan, &scratch);
            links.rows = sw.ownershipSettings.plan.RowsFor(image.height);
            links.run = [&](int32_t band) { LinkBand(early, band, &scratch); };
        }
        const std::vector<BandSums> bands = RunPixelPass(image, ps, workers, links);
        // Split pressure follows each column across the bands: the column state
        // at the end of the bands so far meets the first pixel of the next.
        std::vector<SplitColumn> carried(sw.splitPressure ? static_cast<size_t>(image.width) : 0);
        for (const BandSums& band : bands) {
            if (sw.splitPressure) {
                std::vector<double> boundary(static_cast<size_t>(H), 0.0);
                std::vector<double> variation(static_cast<size_t>(H), 0.0);
                for (size_t x = 0; x < carried.size(); ++x) {
                    SplitColumn& carry = carried[x];
                    const SplitColumn& column = band.splitColumns[x];
                    if (column.firstSlot >= 0 && carry.lastSlot >= 0) {
                        PressSplit(ps, carry.last, carry.lastSlot, carry.gap || column.rejectedBeforeFirst,
                                   column.first, boundary.data(), variation.data());
                    }
                    if (column.lastSlot >= 0) {
                        carry.last = column.last;
                        carry.lastSlot = column.lastSlot;
                        carry.gap = column.gap;
                    } else if (column.sawRejected && carry.lastSlot >= 0) {
                        carry.gap = true;
                    }
                }
                for (size_t k = 0; k < static_cast<size_t>(H); ++k) {
                    BuildBinsResult::SlotSplitPressure& slot = result.splitPressureSlots[k];
                    slot.rawBoundaryScore += boundary[k];
                    slot.rawVariationScore += variation[k];
                    slot.rawBoundaryScore += band.splitBoundary[k];
                    slot.rawVariationScore += band.splitVariation[k];
                }
            }
            diag.continuityBoostedPixels += band.continuityBoosted;
            diag.continuityLeftMatches += band.continuityLeft;
            diag.continuityUpMatches += band.continuityUp;
            diag.continuityDiagMatches += band.continuityDiag;
            diag.continuitySupportSum += band.continuitySum;
            fragmentStarts += band.fragmentStarts;
            valueTotal += band.valueTotal;
            diag.rejectedValueGatePixels += band.rejectedValue;
            diag.rejectedSaturationGatePixels += band.rejectedSaturation;
            diag.acceptedPixels += band.accepted;
            for (size_t i = 0; i < slotAccepted.size(); ++i) slotAccepted[i] += band.slotAccepted[i];
            for (size_t i = 0; i < cells.size(); ++i) {
                const CellSums& from = band.cells[i];
                if (from.count == 0) continue;
                Bin& to = cells[i];
                to.hueSum += from.hueSum;
                to.hueCosSum += from.hueCosSum;
                to.hueSinSum += from.hueSinSum;
                to.saturationSum += from.saturationSum;
                to.valueSum += from.valueSum;
                to.gradientSum += from.gradientSum;
                to.continuitySupport += from.continuitySupport;
                to.count += from.count;
                to.gradientCount += from.gradientCount;
                to.lowGradientCount += from.lowGradientCount;
            }
        }
    }

    if (sw.continuityWeighting) {
        diag.continuityBinsTouched = static_cast<int32_t>(
            std::count_if(cells.begin(), cells.end(), [](const Bin& bin) { return bin.continuitySupport > 0.0; }));
    }

    const AcceptedPixels accepted{&image, mask.data()};
    // The jump labelling serves the merge permission here and the path
    // ownership record later.
    PathOwnershipDebug jumpRecord;
    bool jumpAnalysed = false;
    bool permissionGranted = false;
    if (sw.pathOwnership && diag.acceptedPixels > 0 && sw.regionGrowing && sw.jumpMergePermission) {
        // Region growing leaves the ownership record empty: only the
        // permission is wanted.
        permissionGranted = JumpComponentsFormOne(accepted, sw.ownershipSettings, &scratch);
    } else if (sw.pathOwnership && diag.acceptedPixels > 0 && !sw.regionGrowing) {
        permissionGranted = AnalyseJumpComponents(accepted, diag.acceptedPixels, sw.ownershipSettings, &scratch, &jumpRecord);
        jumpAnalysed = true;
    }
    const bool jumpGate = sw.pathOwnership && sw.jumpMergePermission;
    const bool mergePermitted = !jumpGate || permissionGranted;
    const bool mergeForcedKeep = jumpGate && !sw.regionGrowing && !permissionGranted;

    if (!sw.strict && grid.saturationLevels > 1) FoldTopRowSingletons(&cells, grid, sw.rawHueAverage);
    if (!sw.strict && grid.saturationLevels > 1 && grid.valueLevels > 1 && mergePermitted) {
        result.pathOwnership.mergePermissionLocalClustersMerged += FoldLocalClusters(&cells, grid, sw.rawHueAverage);
    }

    // Summary.
    result.extractorMetric = totalPixels > 0 ? valueTotal / static_cast<double>(totalPixels) : 0.0;
    result.acceptedPixelTotal = diag.acceptedPixels;
    diag.enabled = sw.diagnostics;
    diag.continuityWeightingEnabled = sw.continuityWeighting;
    diag.regionGrowingBinsEnabled = sw.regionGrowing;
    diag.regionGrowingMergeThreshold = sw.regionGrowingMergeThreshold;
    diag.hueBinCount = H;
    if (diag.acceptedPixels == 0) return result;

    const bool regions = sw.regionGrowing;
    if (regions) {
        int32_t regionCount = 0;
        cells = GrowRegions(accepted, sw.regionGrowingMergeThreshold, &regionCount, sw.ownershipSettings.plan, &scratch);
        diag.regionGrowingComponentCount = regionCount;
    }
    if (sw.pathOwnership && !regions) {
        PathOwnershipDebug& record = result.pathOwnership;
        AnalysePathOwnership(accepted, diag.acceptedPixels, sw.ownershipSettings, &scratch, &record);
        if (jumpAnalysed) {
            record.jumpComponentCount = jumpRecord.jumpComponentCount;
            record.jumpSignificantComponentCount = jumpRecord.jumpSignificantComponentCount;
            record.jumpOwnedComponentPixels = jumpRecord.jumpOwnedComponentPixels;
            record.jumpOwnedComponentCoverage = jumpRecord.jumpOwnedComponentCoverage;
            record.jumpOwnedComponentAspectRatio = jumpRecord.jumpOwnedComponentAspectRatio;
            record.jumpOwnedComponentExtent = jumpRecord.jumpOwnedComponentExtent;
            record.jumpOwnedComponentEndpointDistance = jumpRecord.jumpOwnedComponentEndpointDistance;
            record.jumpOwnedComponentSatellitePixels = jumpRecord.jumpOwnedComponentSatellitePixels;
        }
        record.jumpMergePermissionGranted = sw.jumpMergePermission && permissionGranted;
        record.fragmentStartCount = static_cast<int32_t>(fragmentStarts);
    }
    // Released, not just emptied: the rest of the call needs neither.
    PixelBuffer<uint8_t>().swap(mask);
    scratch = {};
    if (sw.componentStructure && !regions) {
        ClassifyComponentStructure(cells, grid, sw.componentSettings, &result.componentStructureSlots);
    }

    // Occurrence maximum and bins per slot.
    std::vector<uint64_t> slotBins(static_cast<size_t>(H), 0);
    double maxOccurrence = 0.0;
    const auto occurrenceOf = [&](const Bin& bin) {
        return sw.strict ? static_cast<double>(bin.count) : bin.count + bin.continuitySupport;
    };
    std::vector<uint8_t> regionMarked(regions && sw.diagnostics ? static_cast<size_t>(H) : 0, 0);
    // A region bin's slot follows its hue; a histogram bin's its place.
    const auto slotOf = [&](size_t index, const Bin& bin) {
        return regions ? grid.SlotOf(bin.h) : grid.SlotOfIndex(index);
    };
    for (size_t i = 0; i < cells.size(); ++i) {
        Bin& bin = cells[i];
        if (bin.count <= 0) continue;
        ++result.nonEmptyBinCount;
        if (regions) {
            const Hsv colour = ProvisionalColour(bin, false);
            bin.h = colour.h;
            bin.s = colour.s;
            bin.v = colour.v;
            if (!regionMarked.empty()) regionMarked[static_cast<size_t>(grid.SlotOf(bin.h))] = 1;
        }
        ++slotBins[static_cast<size_t>(slotOf(i, bin))];
        maxOccurrence = std::max(maxOccurrence, occurrenceOf(bin));
    }
    diag.rawNonEmptyBins = result.nonEmptyBinCount;
    if (sw.splitPressure && !regions) ClassifySplitPressure(sw.splitSettings, &result.splitPressureSlots);

    // Finalisation, scoring and the occurrence filter.
    std::vector<uint8_t> filteredMarked(static_cast<size_t>(H), 0);
    result.rawBins.reserve(static_cast<size_t>(result.nonEmptyBinCount));
    for (size_t i = 0; i < cells.size(); ++i) {
        Bin& bin = cells[i];
        if (bin.count <= 0) continue;
        const int32_t slot = slotOf(i, bin);
        if (!regions) {
            const Hsv colour = ProvisionalColour(bin, sw.rawHueAverage);
            bin.h = colour.h;
            bin.s = colour.s;
            bin.v = colour.v;
        }
        if (bin.gradientCount > 0) {
            bin.gradientMean = bin.gradientSum / bin.gradientCount;
            bin.lowGradientShare = static_cast<double>(bin.lowGradientCount) / bin.gradientCount;
        } else {
            bin.gradientMean = 1.0;
            bin.lowGradientShare = 0.0;
        }
        bin.occurrenceNorm = maxOccurrence > 0.0 ? occurrenceOf(bin) / maxOccurrence : 0.0;
        bin.importanceValueTerm =
            std::pow(bin.v, params.importanceValExp) * (1.0 - params.importanceValBias) + params.importanceValBias;
        bin.importanceSatTerm =
            std::pow(bin.s, params.importanceSatExp) * (1.0 - params.importanceSatBias) + params.importanceSatBias;
        result.rawBins.push_back(bin);

        double minimum = params.minOccurrenceThreshold;
        if (!sw.strict && !regions && slotBins[static_cast<size_t>(slot)] >= 2) {
            if (sw.componentStructure) {
                const int32_t regime = result.componentStructureSlots[static_cast<size_t>(slot)].activeRegime;
                minimum = sw.componentThreshold[std::clamp(regime, 0, 2)];
            } else if (sw.splitPressure) {
                const int32_t regime = result.splitPressureSlots[static_cast<size_t>(slot)].activeRegime;
                minimum = sw.splitThreshold[std::clamp(regime, 0, 2)];
            }
        }
        const double degrees = HueDegrees(bin.h);
        if (degrees >= 176.0 && degrees < 292.0 && bin.s >= 0.42 && bin.v >= 0.28 && sw.coolAnchorScale < 1.0) {
            minimum *= sw.coolAnchorScale;
        }
        const bool passes = minimum <= bin.occurrenceNorm;
        if (!passes && !mergeForcedKeep) continue;
        if (!passes) ++result.pathOwnership.mergePermissionThresholdPreservedBins;

        if (sw.diagnostics) filteredMarked[static_cast<size_t>(slot)] = 1;
        bin.importance = bin.importanceValueTerm * bin.importanceSatTerm;
        bin.occurrenceScore = std::pow(bin.occurrenceNorm, params.occurrenceExp);
        bin.bblPenalty = bbl_penalty.Score({bin.h, bin.s, bin.v}, params);
        const double bias = sw.selectionBias ? SelectionBias(bin.h, bin.s, bin.v) : 1.0;
        bin.baseScore = bin.importance * bin.occurrenceScore * bin.bblPenalty * bias;
        result.bins.push_back(bin);
    }
    diag.filteredBinCount = static_cast<int32_t>(result.bins.size());
    diag.filteredBinsRemovedByThreshold = static_cast<int32_t>(result.rawBins.size() - result.bins.size());

    // Per-slot diagnostics.
    if (sw.diagnostics) {
        std::vector<uint8_t> rawMarked(static_cast<size_t>(H), 0);
        for (size_t i = 0; i < rawMarked.size(); ++i) {
            rawMarked[i] = slotAccepted[i] > 0 || (!regionMarked.empty() && regionMarked[i]) ? 1 : 0;
        }
        diag.rawHueNonEmptySlots = CountMarked(rawMarked);
        diag.rawHueMaxRunLength = LongestRun(rawMarked);
        diag.filteredHueNonEmptySlots = CountMarked(filteredMarked);
        diag.filteredHueMaxRunLength = LongestRun(filteredMarked);
        result.rawHueSlotAcceptedPixels = std::move(slotAccepted);
        result.rawHueSlotRawSubBins = std::move(slotBins);
    }
    return result;
}

}  // namespace hue_recovered
