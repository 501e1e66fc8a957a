#pragma once

// Refinements of the histogram outside the default settings: the folds of
// tiny bins, region growing, and the analyses of how each hue's pixels and
// cells are laid out (connected components, split pressure, component
// structure). Internal to the bin builder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "palette/histogram_bins.h"
#include "palette/row_bands.h"

namespace hue_recovered {

// A vector whose new entries are left unset: for per-pixel buffers that a
// pass fills entry by entry, so that their pages are first touched there,
// on the pass's threads, rather than by a serial clear.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using PixelBuffer = std::vector<T, DefaultInitAllocator<T>>;

// Advice only: the 2 MB-aligned interior of a fresh, untouched buffer goes
// onto huge pages, so that its first touch takes a fault per 2 MB rather
// than per 4 kB.
void AdviseHugePages(void* data, size_t size);

// Gives `buffer` n unset entries for a pass that writes every one of them; a
// buffer of that size already is kept as it is.
template <class T>
void SizePerPixelBuffer(PixelBuffer<T>* buffer, size_t n) {
    if (buffer->size() == n) return;
    PixelBuffer<T>().swap(*buffer);
    buffer->reserve(n);
    AdviseHugePages(buffer->data(), n * sizeof(T));
    buffer->resize(n);
}

// The accepted pixels of one call: the image and one mask byte per pixel
// (y * width + x, not 0 where accepted). Pixel colours are read again from
// the image when needed.
struct AcceptedPixels {
    const ImageView* image = nullptr;
    const uint8_t* mask = nullptr;

    bool Accepted(int32_t x, int32_t y) const {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)] != 0;
    }
    Hsv HsvAt(int32_t x, int32_t y) const;
};

struct PathOwnershipComponentStats {
    int32_t pixelCount = 0;
    int32_t minX = INT32_MAX;
    int32_t maxX = -1;
    int32_t minY = INT32_MAX;
    int32_t maxY = -1;
    int32_t boundaryPixels = 0;
    int32_t endpointPixels = 0;
    int32_t junctionPixels = 0;
    int32_t seamEdges = 0;
    int32_t smoothEdges = 0;
};

// Labels the connected accepted pixels (8-neighbours), numbered in the
// raster order of each component's first pixel; `labels` gets one entry per
// pixel, -1 for rejected ones. Two neighbours join when their colours are
// within `maxDistance` (negative: no colour test). With `jumps`, pixels two
// apart over one rejected midpoint join too. Returns the number of labels.
// No recursion and no stack: the depth of a component does not matter. The
// result does not depend on `plan`; a buffer of the right size is reused.
int32_t LabelComponents(const AcceptedPixels& pixels, bool jumps, double maxDistance, std::vector<int32_t>* labels,
                        const BandPlan& plan = {});

std::vector<PathOwnershipComponentStats> ComputeComponentStats(const AcceptedPixels& pixels,
                                                               const std::vector<int32_t>& labels, int32_t count,
                                                               double seamThreshold, const BandPlan& plan = {});

// The component that looks most like a drawn path; -1 when there is none.
int32_t SelectOwnedComponent(const std::vector<PathOwnershipComponentStats>& stats, int32_t count,
                             uint64_t acceptedPixels, double diagonal);

// One byte per pixel: which of the neighbours already passed in raster order
// an accepted pixel joins (accepted, and within the colour limit when there
// is one). The same numbers serve the labelling's joins and the component
// counts' seams, so each pair's distance is worked out once.
enum JoinBit : uint8_t {
    kJoinLeft = 1,
    kJoinUpLeft = 2,
    kJoinUp = 4,
    kJoinUpRight = 8,
    // Two apart over a rejected midpoint.
    kJoinJumpLeft = 16,
    kJoinJumpUp = 32,
    kJoinJumpUpLeft = 64,
    kJoinJumpUpRight = 128,
};

// The largest numerator whose distance (numerator / 3) is within `limit`.
// The division rounds monotonically, so `numerator > NumeratorLimit(limit)`
// answers `HsvColorDistance > limit` exactly, without a division per pair.
double NumeratorLimit(double limit);

// Join bits for every pixel and what they were worked out for: with the jump
// bits or not, and the colour limit (negative: no colour test).
struct JoinSet {
    PixelBuffer<uint8_t> bits;
    bool kept = false;
    bool jumps = false;
    double distance = -1.0;

    // Whether these bits serve a labelling of (jumps, maxDistance).
    bool Serves(bool wantJumps, double maxDistance) const {
        return kept && (jumps || !wantJumps) && (distance >= 0.0) == (maxDistance >= 0.0) &&
               (maxDistance < 0.0 || distance == maxDistance);
    }
};

// Per-pixel buffers that the labellings of one call share, so that their
// pages are touched once: the labels, the join bits in use and a second set
// the pixel pass may have worked out ahead for a later labelling.
struct LabelScratch {
    PixelBuffer<int32_t> labels;
    // The first number of each row band's components in `labels`, when the
    // labelling ran in bands; while `linked`, each band's roots.
    std::vector<int32_t> firstNumbers;
    // The labels hold each band's pixels linked for the labelling of
    // (linkedJumps, linkedDistance) from `joins`, in the bands of `linkedPlan`.
    bool linked = false;
    bool linkedJumps = false;
    double linkedDistance = -1.0;
    BandPlan linkedPlan;
    JoinSet joins;
    JoinSet spare;
};

// A labelling's first step, taken early: the pixels of each row band linked
// to one another from the join bits in scratch->joins, so that the bands can
// be linked beside the pass that works out those bits, each once its rows
// are done. StartLinks sizes the labels and returns the number of bands;
// LinkBand(band) then runs once for every band, each on any thread.
int32_t StartLinks(const AcceptedPixels& pixels, const BandPlan& plan, LabelScratch* scratch);
void LinkBand(const AcceptedPixels& pixels, int32_t band, LabelScratch* scratch);

struct PathOwnershipSettings {
    bool colorAware = false;
    double seamThreshold = 0.16;
    BandPlan plan;
};

// The jump labelling: fills the jump fields of `out`; true when the accepted
// pixels form one component.
bool AnalyseJumpComponents(const AcceptedPixels& pixels, uint64_t acceptedPixels,
                           const PathOwnershipSettings& settings, LabelScratch* scratch, PathOwnershipDebug* out);

// Whether the accepted pixels form one component under the jump labelling,
// for a caller that wants nothing else of it (the labels are left unset).
bool JumpComponentsFormOne(const AcceptedPixels& pixels, const PathOwnershipSettings& settings,
                           LabelScratch* scratch);

// The ownership labelling: fills the component, dominant and owned fields.
void AnalysePathOwnership(const AcceptedPixels& pixels, uint64_t acceptedPixels,
                          const PathOwnershipSettings& settings, LabelScratch* scratch, PathOwnershipDebug* out);

// The mean colour a bin will get, for the folds' blue-contrast test, which
// runs before the bins are finalised.
Hsv ProvisionalColour(const Bin& bin, bool rawHueAverage);

void FoldTopRowSingletons(std::vector<Bin>* cells, const BinGrid& grid, bool rawHueAverage);

// Returns the members moved.
int32_t FoldLocalClusters(std::vector<Bin>* cells, const BinGrid& grid, bool rawHueAverage);

// One bin per connected colour region, in label order; `regions` gets the
// count.
std::vector<Bin> GrowRegions(const AcceptedPixels& pixels, double mergeThreshold, int32_t* regions,
                             const BandPlan& plan = {}, LabelScratch* scratch = nullptr);

struct ComponentStructureSettings {
    double coherentShare = 0.92;
    double mixedShare = 0.78;
};

void ClassifyComponentStructure(const std::vector<Bin>& cells, const BinGrid& grid,
                                const ComponentStructureSettings& settings,
                                std::vector<BuildBinsResult::SlotComponentStructure>* slots);

struct SplitPressureSettings {
    double epsilon = 0.0001;
    double brokenMinIndex = 1.0;
    double stableMaxIndex = 0.3;
};

void ClassifySplitPressure(const SplitPressureSettings& settings,
                           std::vector<BuildBinsResult::SlotSplitPressure>* slots);

}  // namespace hue_recovered
