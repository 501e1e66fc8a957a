#include "palette/bin_refinements.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "palette/black_body_penalty.h"

namespace hue_recovered {

namespace {

struct BoxGeometry {
    double span = 0.0;      // inclusive box diagonal over the image diagonal
    double aspect = 0.0;
    double extent = 0.0;
    double endpointDistance = 0.0;  // box corners' distance over the image diagonal
};

BoxGeometry GeometryOf(const PathOwnershipComponentStats& c, double diagonal) {
    BoxGeometry g;
    if (c.maxX < c.minX || c.maxY < c.minY) return g;
    const double w = c.maxX - c.minX + 1.0;
    const double h = c.maxY - c.minY + 1.0;
    const double dx = c.maxX - c.minX;
    const double dy = c.maxY - c.minY;
    if (diagonal > 1e-12) {
        g.span = std::min(1.0, std::sqrt(w * w + h * h) / diagonal);
        g.endpointDistance = std::min(1.0, std::sqrt(dx * dx + dy * dy) / diagonal);
    }
    g.aspect = std::max(w, h) / std::max(1.0, std::min(w, h));
    g.extent = std::min(1.0, c.pixelCount / std::max(1.0, w * h));
    return g;
}

double SeamRatio(int32_t seam, int32_t smooth) {
    return seam + smooth > 0 ? static_cast<double>(seam) / (seam + smooth) : 0.0;
}

int32_t SignificanceSize(uint64_t acceptedPixels) {
    return static_cast<int32_t>(std::max<uint64_t>(1, (acceptedPixels * 5 + 99) / 100));
}

// Adds `from` into `to` as a fold does and leaves `from` a fresh bin.
void MoveBin(Bin* from, Bin* to) {
    to->hueSum += from->hueSum;
    to->hueCosSum += from->hueCosSum;
    to->hueSinSum += from->hueSinSum;
    to->saturationSum += from->saturationSum;
    to->valueSum += from->valueSum;
    to->continuitySupport += from->continuitySupport;
    to->count += from->count;
    *from = Bin{};
}

Bin WithProvisionalColour(const Bin& bin, bool rawHueAverage) {
    Bin copy = bin;
    const Hsv hsv = ProvisionalColour(bin, rawHueAverage);
    copy.h = hsv.h;
    copy.s = hsv.s;
    copy.v = hsv.v;
    return copy;
}

}  // namespace

void AdviseHugePages(void* data, size_t size) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (data != nullptr && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

Hsv AcceptedPixels::HsvAt(int32_t x, int32_t y) const {
    const int bpp = BytesPerPixel(image->format);
    const uint8_t* p = image->pixels + static_cast<std::ptrdiff_t>(image->stride) * y + static_cast<std::ptrdiff_t>(bpp) * x;
    const bool bgr = image->format == PixelFormat::Bgr24 || image->format == PixelFormat::Bgra32;
    return bgr ? PixelHsv(p[2], p[1], p[0]) : PixelHsv(p[0], p[1], p[2]);
}

namespace {

template <int Bpp, bool Bgr, class Wanted, class Store>
void ReadRowHsvOf(const uint8_t* rowBytes, int32_t width, const Wanted& wanted, const Store& store) {
    uint32_t lastKey = UINT32_MAX;
    Hsv last;
    for (int32_t x = 0; x < width; ++x) {
        if (!wanted(x)) continue;
        const uint8_t* p = rowBytes + static_cast<size_t>(x) * Bpp;
        const int r = Bgr ? p[2] : p[0];
        const int g = p[1];
        const int b = Bgr ? p[0] : p[2];
        const uint32_t key = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
        // Neighbouring pixels often repeat; their HSV is the same numbers.
        if (key != lastKey) {
            last = PixelHsv(r, g, b);
            lastKey = key;
        }
        store(x, last);
    }
}

// Hands store(x, colour) the colours of row y where `wanted(x)`.
template <class Wanted, class Store>
void ReadRowColours(const ImageView& image, int32_t y, const Wanted& wanted, const Store& store) {
    const uint8_t* bytes = image.pixels + static_cast<std::ptrdiff_t>(image.stride) * y;
    switch (image.format) {
        case PixelFormat::Rgb24:
            return ReadRowHsvOf<3, false>(bytes, image.width, wanted, store);
        case PixelFormat::Bgr24:
            return ReadRowHsvOf<3, true>(bytes, image.width, wanted, store);
        case PixelFormat::Rgba32:
            return ReadRowHsvOf<4, false>(bytes, image.width, wanted, store);
        case PixelFormat::Bgra32:
            return ReadRowHsvOf<4, true>(bytes, image.width, wanted, store);
    }
}

}  // namespace

double NumeratorLimit(double limit) {
    if (std::isinf(limit)) return limit;
    double x = limit * 3.0;
    while (x / 3.0 > limit) x = std::nextafter(x, -HUGE_VAL);
    while (std::nextafter(x, HUGE_VAL) / 3.0 <= limit) x = std::nextafter(x, HUGE_VAL);
    return x;
}

namespace {

constexpr int32_t kJoinDx[8] = {-1, -1, 0, 1, -2, 0, -2, 2};
constexpr int32_t kJoinDy[8] = {0, -1, -1, -1, 0, -2, -2, -2};
constexpr uint8_t kJoinsInRow = kJoinLeft | kJoinJumpLeft;
constexpr uint8_t kJoinsOneUp = kJoinUpLeft | kJoinUp | kJoinUpRight;
constexpr uint8_t kJoinsTwoUp = kJoinJumpUp | kJoinJumpUpLeft | kJoinJumpUpRight;

struct JoinSettings {
    bool jumps = false;
    bool colourTest = false;
    double limit = 0.0;  // a numerator limit
};

// The colours of one row as three arrays, with two entries of padding on
// either side so that reads shifted by up to two stay inside.
class ColourRow {
public:
    explicit ColourRow(int32_t width)
        : m_stride(static_cast<size_t>(width) + 4), m_store(3 * m_stride, 0.0) {}
    double* h() { return m_store.data() + 2; }
    double* s() { return m_store.data() + m_stride + 2; }
    double* v() { return m_store.data() + 2 * m_stride + 2; }
    const double* h() const { return m_store.data() + 2; }
    const double* s() const { return m_store.data() + m_stride + 2; }
    const double* v() const { return m_store.data() + 2 * m_stride + 2; }
    Hsv At(int32_t x) const { return {h()[x], s()[x], v()[x]}; }

private:
    size_t m_stride;
    std::vector<double> m_store;
};

// Sets `bit` in out[x] for each x in [0, width) whose colour in `row` is
// within `limit` (a numerator limit) of the colour at x + dx in `other`.
// Two pairs at a time, with the operations of HsvDistanceNumerator in its
// order, so each answer is the one it gives.
void MarkWithin(const ColourRow& row, const ColourRow& other, int32_t dx, int32_t width, double limit, uint8_t bit,
                uint8_t* out) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d three = _mm_set1_pd(3.0);
    const __m128d most = _mm_set1_pd(limit);
    for (; x + 2 <= width; x += 2) {
        __m128d dh = _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(row.h() + x), _mm_loadu_pd(other.h() + x + dx)));
        dh = _mm_min_pd(dh, _mm_sub_pd(one, dh));
        __m128d n = _mm_min_pd(_mm_mul_pd(three, dh), one);
        n = _mm_add_pd(n, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(row.s() + x), _mm_loadu_pd(other.s() + x + dx))));
        n = _mm_add_pd(n, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(row.v() + x), _mm_loadu_pd(other.v() + x + dx))));
        const int within = _mm_movemask_pd(_mm_cmpngt_pd(n, most));
        out[x] |= (within & 1) != 0 ? bit : 0;
        out[x + 1] |= (within & 2) != 0 ? bit : 0;
    }
#endif
    for (; x < width; ++x) {
        if (!(HsvDistanceNumerator(row.At(x), other.At(x + dx)) > limit)) out[x] |= bit;
    }
}

// The join bits of rows [y0, y1); only those rows' entries are written.
void JoinBitsOfBand(const AcceptedPixels& pixels, const JoinSettings& js, int32_t y0, int32_t y1, uint8_t* bits) {
    const int32_t width = pixels.image->width;
    const uint8_t* mask = pixels.mask;
    // Colours of this row and the two above it (accepted pixels only; the
    // other entries are never used).
    std::vector<ColourRow> store(js.colourTest ? 3 : 0, ColourRow(width));
    ColourRow* rows[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < store.size(); ++i) rows[i] = &store[i];
    const auto readRow = [&](int32_t y, ColourRow* row) {
        if (!js.colourTest) return;
        const uint8_t* m = mask + static_cast<size_t>(y) * static_cast<size_t>(width);
        double* h = row->h();
        double* s = row->s();
        double* v = row->v();
        ReadRowColours(*pixels.image, y, [m](int32_t x) { return m[x] != 0; }, [=](int32_t x, const Hsv& c) {
            h[x] = c.h;
            s[x] = c.s;
            v[x] = c.v;
        });
    };
    if (y0 >= 2) readRow(y0 - 2, rows[1]);
    if (y0 >= 1) readRow(y0 - 1, rows[0]);
    for (int32_t y = y0; y < y1; ++y) {
        std::swap(rows[1], rows[2]);
        std::swap(rows[0], rows[1]);
        readRow(y, rows[0]);
        const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint8_t* m0 = mask + rowStart;
        const uint8_t* m1 = y >= 1 ? m0 - width : nullptr;
        const uint8_t* m2 = y >= 2 ? m1 - width : nullptr;
        uint8_t* out = bits + rowStart;
        // The colour tests of the four near neighbours for the whole row;
        // below, only those of accepted pairs are kept.
        std::fill(out, out + width, js.colourTest ? uint8_t{0} : uint8_t{0xFF});
        if (js.colourTest) {
            MarkWithin(*rows[0], *rows[0], -1, width, js.limit, kJoinLeft, out);
            if (m1 != nullptr) {
                MarkWithin(*rows[0], *rows[1], -1, width, js.limit, kJoinUpLeft, out);
                MarkWithin(*rows[0], *rows[1], 0, width, js.limit, kJoinUp, out);
                MarkWithin(*rows[0], *rows[1], 1, width, js.limit, kJoinUpRight, out);
            }
        }
        for (int32_t x = 0; x < width; ++x) {
            if (!m0[x]) {
                out[x] = 0;
                continue;
            }
            uint8_t near = 0;
            if (x >= 1 && m0[x - 1]) near |= kJoinLeft;
            if (m1 != nullptr) {
                if (x >= 1 && m1[x - 1]) near |= kJoinUpLeft;
                if (m1[x]) near |= kJoinUp;
                if (x + 1 < width && m1[x + 1]) near |= kJoinUpRight;
            }
            uint8_t b = out[x] & near;
            if (js.jumps) {
                const auto within = [&](int32_t qx, int32_t dy) {
                    return !js.colourTest || !(HsvDistanceNumerator(rows[0]->At(x), rows[dy]->At(qx)) > js.limit);
                };
                if (x >= 2 && m0[x - 2] && !m0[x - 1] && within(x - 2, 0)) b |= kJoinJumpLeft;
                if (m2 != nullptr) {
                    if (m2[x] && !m1[x] && within(x, 2)) b |= kJoinJumpUp;
                    if (x >= 2 && m2[x - 2] && !m1[x - 1] && within(x - 2, 2)) b |= kJoinJumpUpLeft;
                    if (x + 2 < width && m2[x + 2] && !m1[x + 1] && within(x + 2, 2)) b |= kJoinJumpUpRight;
                }
            }
            out[x] = b;
        }
    }
}

void ComputeJoinBits(const AcceptedPixels& pixels, const JoinSettings& js, const BandPlan& plan,
                     PixelBuffer<uint8_t>* bits) {
    const int32_t height = pixels.image->height;
    SizePerPixelBuffer(bits, static_cast<size_t>(pixels.image->width) * static_cast<size_t>(std::max(0, height)));
    const int32_t bandRows = plan.RowsFor(height);
    RunBands(plan.BandsFor(height), plan.workers, [&](int32_t band) {
        const int32_t y0 = band * bandRows;
        JoinBitsOfBand(pixels, js, y0, std::min(height, y0 + bandRows), bits->data());
    });
}

int32_t FindRoot(int32_t* label, int32_t p) {
    int32_t root = p;
    while (label[root] != root) root = label[root];
    while (label[p] != root) {
        const int32_t next = label[p];
        label[p] = root;
        p = next;
    }
    return root;
}

// Joins p to the neighbours its `joins` bits name. Every link points to a
// lower index, so a component's root is its first pixel in raster order
// whatever order the joins come in. demoted(r) hears of each root r that
// goes under another.
template <class Demoted>
void JoinPixel(int32_t* label, int32_t p, uint32_t joins, const int32_t* offsets, const Demoted& demoted) {
    int32_t root = FindRoot(label, p);
    while (joins != 0) {
        const int k = __builtin_ctz(joins);
        joins &= joins - 1;
        const int32_t other = FindRoot(label, p + offsets[k]);
        if (other < root) {
            label[root] = other;
            demoted(root);
            root = other;
        } else if (root < other) {
            label[other] = root;
            demoted(other);
        }
    }
}

// JoinPixel for a pixel not linked yet (joins not 0): it goes straight under
// the first neighbour's root, and a neighbour already under that root needs
// no search. Returns how many roots went under another.
int32_t LinkNewPixel(int32_t* label, int32_t p, uint32_t joins, const int32_t* offsets) {
    int32_t root = FindRoot(label, p + offsets[__builtin_ctz(joins)]);
    joins &= joins - 1;
    int32_t demoted = 0;
    while (joins != 0) {
        const int32_t q = p + offsets[__builtin_ctz(joins)];
        joins &= joins - 1;
        if (label[q] == root) continue;
        const int32_t other = FindRoot(label, q);
        if (other < root) {
            label[root] = other;
            root = other;
            ++demoted;
        } else if (root < other) {
            label[other] = root;
            ++demoted;
        }
    }
    label[p] = root;
    return demoted;
}

// Links the pixels of rows [y0, y1) to one another; only this band's entries
// are written, so bands run side by side. Returns the roots left in the band.
int32_t LabelBand(const uint8_t* mask, const uint8_t* bits, uint8_t use, const int32_t* offsets, int32_t width,
                  int32_t y0, int32_t y1, int32_t* label) {
    int32_t roots = 0;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t allowed =
            use & (kJoinsInRow | (y - 1 >= y0 ? kJoinsOneUp : 0) | (y - 2 >= y0 ? kJoinsTwoUp : 0));
        const int32_t rowStart = y * width;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t p = rowStart + x;
            if (!mask[p]) {
                label[p] = -1;
                continue;
            }
            const uint32_t joins = bits[p] & allowed;
            if (joins == 0) {
                label[p] = p;
                ++roots;
            } else {
                roots -= LinkNewPixel(label, p, joins, offsets);
            }
        }
    }
    return roots;
}

// A root's number while the others still point at it: below -1, so that it
// is told apart from a rejected pixel and from a link.
constexpr int32_t EncodedNumber(int32_t number) { return -2 - number; }

// Numbers the linked components by their first pixels (roots link to
// themselves, every other pixel to a lower one) and returns their count;
// without `number`, only counts them and leaves the links. One band: one pass
// in raster order, where a pixel's parent already holds its number. Several
// (`roots` holds each band's count of roots): the roots of each band are
// numbered from the count of the bands above while every other pixel is
// pointed straight at its root, and then every pixel takes its root's number;
// each step writes only its own band's entries. `roots` ends as the first
// number of each band.
int32_t NumberComponents(int32_t* label, int32_t width, int32_t height, const BandPlan& plan, bool number,
                         std::vector<int32_t>* roots) {
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(std::max(0, height));
    const int32_t bandRows = plan.RowsFor(height);
    const int32_t bands = plan.BandsFor(height);
    if (roots->size() != static_cast<size_t>(bands) || bands <= 1 || plan.workers <= 1) {
        roots->clear();
        int32_t count = 0;
        if (!number) {
            for (size_t p = 0; p < total; ++p) count += static_cast<size_t>(label[p]) == p ? 1 : 0;
            return count;
        }
        for (size_t p = 0; p < total; ++p) {
            const int32_t parent = label[p];
            if (parent < 0) continue;
            label[p] = static_cast<size_t>(parent) == p ? count++ : label[parent];
        }
        return count;
    }
    int32_t count = 0;
    for (int32_t& found : *roots) {
        const int32_t first = count;
        count += found;
        found = first;
    }
    if (!number) return count;
    const auto bandRange = [&](int32_t band) {
        const size_t begin = static_cast<size_t>(band) * static_cast<size_t>(bandRows) * static_cast<size_t>(width);
        return std::pair{begin, std::min(total, begin + static_cast<size_t>(bandRows) * static_cast<size_t>(width))};
    };
    // A walk may read an entry of an earlier band while that band's thread
    // points it at its root, or numbers it when it is the root: each value
    // leads to the same root (a numbered root is the only entry below -1).
    RunBands(bands, plan.workers, [&](int32_t band) {
        const auto [begin, end] = bandRange(band);
        int32_t next = (*roots)[static_cast<size_t>(band)];
        for (size_t p = begin; p < end; ++p) {
            std::atomic_ref<int32_t> entry(label[p]);
            const int32_t parent = entry.load(std::memory_order_relaxed);
            if (parent < 0) continue;
            if (static_cast<size_t>(parent) == p) {
                entry.store(EncodedNumber(next++), std::memory_order_relaxed);
                continue;
            }
            int32_t root = parent;
            for (int32_t up = std::atomic_ref<int32_t>(label[root]).load(std::memory_order_relaxed);
                 up >= 0 && up != root; up = std::atomic_ref<int32_t>(label[root]).load(std::memory_order_relaxed)) {
                root = up;
            }
            if (root != parent) entry.store(root, std::memory_order_relaxed);
        }
    });
    // Every pixel takes its number: a root from its own encoded entry, a
    // link from its root's, which the root's band may be decoding meanwhile
    // (either value gives the number; only roots are read across bands).
    RunBands(bands, plan.workers, [&](int32_t band) {
        const auto [begin, end] = bandRange(band);
        for (size_t p = begin; p < end; ++p) {
            const int32_t entry = label[p];
            if (entry < -1) {
                std::atomic_ref<int32_t>(label[p]).store(EncodedNumber(entry), std::memory_order_relaxed);
            } else if (entry >= 0) {
                const int32_t root = std::atomic_ref<int32_t>(label[entry]).load(std::memory_order_relaxed);
                label[p] = root < -1 ? EncodedNumber(root) : root;
            }
        }
    });
    return count;
}

// Labels from the join bits in `use`; without `number` the entries are left
// as links and only the count is returned. `firstNumbers` gets the first
// number of each band's components, or stays empty when the numbering ran as
// one band. With `linked`, each band's pixels are linked already (by
// LinkBand) and `firstNumbers` holds each band's roots.
int32_t LabelFromJoinBits(const AcceptedPixels& pixels, const PixelBuffer<uint8_t>& bits, uint8_t use,
                          PixelBuffer<int32_t>* labels, const BandPlan& plan, std::vector<int32_t>* firstNumbers,
                          bool number = true, bool linked = false) {
    const int32_t width = pixels.image->width;
    const int32_t height = pixels.image->height;
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(std::max(0, height));
    SizePerPixelBuffer(labels, total);
    int32_t offsets[8];
    for (int k = 0; k < 8; ++k) offsets[k] = kJoinDy[k] * width + kJoinDx[k];
    // Each band links its own pixels; then the joins into each band from
    // the rows above it link the bands, and the last passes number the
    // components by their first pixels. The partition does not depend on
    // the order of the joins, so this is the partition and the numbering a
    // fill seeded in raster order gives. The roots left in each band are
    // counted on the way, each join that puts a root under another taking
    // one off its band.
    int32_t* label = labels->data();
    const uint8_t* mask = pixels.mask;
    const int32_t bandRows = plan.RowsFor(height);
    const int32_t bands = plan.BandsFor(height);
    std::vector<int32_t>& roots = *firstNumbers;
    if (!linked) {
        roots.assign(static_cast<size_t>(bands), 0);
        RunBands(bands, plan.workers, [&](int32_t band) {
            const int32_t y0 = band * bandRows;
            roots[static_cast<size_t>(band)] =
                LabelBand(mask, bits.data(), use, offsets, width, y0, std::min(height, y0 + bandRows), label);
        });
    }
    const int32_t bandPixels = bandRows * width;
    for (int32_t band = 1; band < bands; ++band) {
        const int32_t y0 = band * bandRows;
        for (int32_t y = y0; y < std::min({height, y0 + bandRows, y0 + 2}); ++y) {
            const uint8_t across = use & ((y == y0 ? kJoinsOneUp : 0) | kJoinsTwoUp);
            for (int32_t x = 0; x < width; ++x) {
                const int32_t p = y * width + x;
                const uint32_t joins = bits[static_cast<size_t>(p)] & across;
                if (joins != 0) {
                    JoinPixel(label, p, joins, offsets,
                              [&](int32_t root) { --roots[static_cast<size_t>(root / bandPixels)]; });
                }
            }
        }
    }
    return NumberComponents(label, width, height, plan, number, &roots);
}

// The join bits a labelling with or without the jumps uses.
uint8_t JoinsUsed(bool jumps) { return jumps ? 0xFF : kJoinLeft | kJoinsOneUp; }

// Works out the join bits a labelling of (jumps, maxDistance) needs, unless
// `scratch` holds them already; returns the bits that labelling uses.
uint8_t PrepareJoins(const AcceptedPixels& pixels, bool jumps, double maxDistance, const BandPlan& plan,
                     LabelScratch* scratch) {
    const bool colourTest = maxDistance >= 0.0;
    if (!scratch->joins.Serves(jumps, maxDistance)) {
        if (scratch->spare.Serves(jumps, maxDistance)) {
            std::swap(scratch->joins, scratch->spare);
        } else {
            JoinSettings js;
            js.jumps = jumps;
            js.colourTest = colourTest;
            js.limit = colourTest ? NumeratorLimit(maxDistance) : 0.0;
            ComputeJoinBits(pixels, js, plan, &scratch->joins.bits);
            scratch->joins.kept = true;
            scratch->joins.jumps = jumps;
            scratch->joins.distance = colourTest ? maxDistance : -1.0;
        }
    }
    return JoinsUsed(jumps);
}

int32_t Label(const AcceptedPixels& pixels, bool jumps, double maxDistance, const BandPlan& plan,
              LabelScratch* scratch, bool number = true) {
    // Links made early serve only the labelling they were made for, from the
    // same bits in the same bands.
    const bool linked = scratch->linked && scratch->linkedJumps == jumps &&
                        scratch->linkedDistance == (maxDistance >= 0.0 ? maxDistance : -1.0) &&
                        scratch->linkedPlan.workers == plan.workers && scratch->linkedPlan.bandRows == plan.bandRows &&
                        scratch->joins.Serves(jumps, maxDistance);
    scratch->linked = false;
    const uint8_t use = PrepareJoins(pixels, jumps, maxDistance, plan, scratch);
    return LabelFromJoinBits(pixels, scratch->joins.bits, use, &scratch->labels, plan, &scratch->firstNumbers,
                             number, linked);
}

void MergeStats(const PathOwnershipComponentStats& from, PathOwnershipComponentStats* to) {
    to->pixelCount += from.pixelCount;
    to->minX = std::min(to->minX, from.minX);
    to->maxX = std::max(to->maxX, from.maxX);
    to->minY = std::min(to->minY, from.minY);
    to->maxY = std::max(to->maxY, from.maxY);
    to->boundaryPixels += from.boundaryPixels;
    to->endpointPixels += from.endpointPixels;
    to->junctionPixels += from.junctionPixels;
    to->seamEdges += from.seamEdges;
    to->smoothEdges += from.smoothEdges;
}

// A band's counts of the components that began in an earlier band; they are
// added to the shared counts once every band is done. Every field is a count
// or a bound, so the order of the additions does not matter.
class CarriedStats {
public:
    PathOwnershipComponentStats& At(int32_t label) {
        if (label == m_lastLabel) return m_stats[m_lastIndex];
        const auto [it, added] = m_index.try_emplace(label, m_stats.size());
        if (added) m_stats.emplace_back();
        m_lastLabel = label;
        m_lastIndex = it->second;
        return m_stats[m_lastIndex];
    }
    void AddTo(std::vector<PathOwnershipComponentStats>* stats) const {
        for (const auto& [label, index] : m_index) MergeStats(m_stats[index], &(*stats)[static_cast<size_t>(label)]);
    }

private:
    std::unordered_map<int32_t, size_t> m_index;
    std::vector<PathOwnershipComponentStats> m_stats;
    int32_t m_lastLabel = -1;
    size_t m_lastIndex = 0;
};

#if defined(__SSE2__)
// CountBand's counts of pixels x to x + 3 of a row, when all four carry
// `label` (otherwise false, and nothing is counted); the caller makes sure
// the rows above and below and the columns x - 1 and x + 4 exist.
bool CountFourOfRun(const int32_t* row, const int32_t* up, const int32_t* down, const uint8_t* rowBits,
                    const uint8_t* downBits, int32_t x, int32_t label, PathOwnershipComponentStats* run) {
    const __m128i same = _mm_set1_epi32(label);
    const auto eq = [&](const int32_t* p) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), same);
    };
    if (_mm_movemask_epi8(eq(row + x)) != 0xFFFF) return false;
    const __m128i right = eq(row + x + 1);
    const __m128i downLeft = eq(down + x - 1);
    const __m128i below = eq(down + x);
    const __m128i downRight = eq(down + x + 1);
    // Each match is -1: the sum is minus the number of neighbours.
    const __m128i minus = _mm_add_epi32(
        _mm_add_epi32(_mm_add_epi32(right, eq(row + x - 1)), _mm_add_epi32(eq(up + x - 1), eq(up + x))),
        _mm_add_epi32(_mm_add_epi32(eq(up + x + 1), downLeft), _mm_add_epi32(below, downRight)));
    const __m128i neighbours = _mm_sub_epi32(_mm_setzero_si128(), minus);
    const auto lanes = [](__m128i mask) { return __builtin_popcount(_mm_movemask_ps(_mm_castsi128_ps(mask))); };
    run->endpointPixels += 4 - lanes(_mm_cmpgt_epi32(neighbours, _mm_set1_epi32(1)));
    run->boundaryPixels += 4 - lanes(_mm_cmpgt_epi32(neighbours, _mm_set1_epi32(7)));
    run->junctionPixels += lanes(_mm_cmpgt_epi32(neighbours, _mm_set1_epi32(2)));
    // The join bits of four neighbours, one per lane.
    const auto bits = [](const uint8_t* p) {
        int32_t four;
        std::memcpy(&four, p, sizeof four);
        const __m128i zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    };
    const auto joined = [](__m128i edge, __m128i laneBits, uint8_t bit) {
        const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(laneBits, _mm_set1_epi32(bit)), _mm_setzero_si128());
        return _mm_andnot_si128(clear, edge);
    };
    const int edges = lanes(right) + lanes(below) + lanes(downRight) + lanes(downLeft);
    const int smooth = lanes(joined(right, bits(rowBits + x + 1), kJoinLeft)) +
                       lanes(joined(below, bits(downBits + x), kJoinUp)) +
                       lanes(joined(downRight, bits(downBits + x + 1), kJoinUpLeft)) +
                       lanes(joined(downLeft, bits(downBits + x - 1), kJoinUpRight));
    run->smoothEdges += smooth;
    run->seamEdges += edges - smooth;
    run->pixelCount += 4;
    run->maxX = x + 3;
    return true;
}
#endif

// Counts rows [y0, y1): components numbered from `firstLabel` on began in
// this band and are counted in `stats` directly (no other band writes them);
// earlier ones go to `carried`. An edge is a seam where the later pixel's
// join bit towards the earlier one is clear.
void CountBand(const int32_t* labels, const uint8_t* seamBits, int32_t width, int32_t height,
               int32_t y0, int32_t y1, int32_t firstLabel, std::vector<PathOwnershipComponentStats>* stats,
               CarriedStats* carried) {
    // A run of pixels of one component along a row is counted in locals and
    // added to its component when the run ends.
    int32_t runLabel = -1;
    int32_t runY = 0;
    PathOwnershipComponentStats run;
    const auto endRun = [&] {
        if (runLabel < 0) return;
        PathOwnershipComponentStats& c =
            runLabel >= firstLabel ? (*stats)[static_cast<size_t>(runLabel)] : carried->At(runLabel);
        run.minY = runY;
        run.maxY = runY;
        MergeStats(run, &c);
        runLabel = -1;
    };
    for (int32_t y = y0; y < y1; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
        const int32_t* row = labels + rowStart;
        const int32_t* up = y > 0 ? row - width : nullptr;
        const int32_t* down = y + 1 < height ? row + width : nullptr;
        const uint8_t* downBits = seamBits + rowStart + width;
        const uint8_t* rowBits = seamBits + rowStart;
        for (int32_t x = 0; x < width; ++x) {
#if defined(__SSE2__)
            // Four pixels of the run at once, when all four belong to it and
            // every neighbour lies inside the image.
            if (runLabel >= 0 && up != nullptr && down != nullptr && x >= 1 && x + 4 < width &&
                CountFourOfRun(row, up, down, rowBits, downBits, x, runLabel, &run)) {
                x += 3;
                continue;
            }
#endif
            const int32_t label = row[x];
            if (label != runLabel) {
                endRun();
                if (label < 0) continue;
                runLabel = label;
                runY = y;
                run = {};
                run.minX = x;
            }
            run.maxX = x;
            ++run.pixelCount;
            const bool hasLeft = x > 0;
            const bool hasRight = x + 1 < width;
            const bool right = hasRight && row[x + 1] == label;
            const bool downLeft = down != nullptr && hasLeft && down[x - 1] == label;
            const bool below = down != nullptr && down[x] == label;
            const bool downRight = down != nullptr && hasRight && down[x + 1] == label;
            int neighbours = int{right} + int{downLeft} + int{below} + int{downRight};
            neighbours += int{hasLeft && row[x - 1] == label};
            if (up != nullptr) {
                neighbours += int{hasLeft && up[x - 1] == label} + int{up[x] == label} +
                              int{hasRight && up[x + 1] == label};
            }
            // 0 or 1 neighbours: an end (and boundary); 2 to 7: boundary,
            // from 3 on also a junction; 8: a junction.
            run.endpointPixels += int{neighbours <= 1};
            run.boundaryPixels += int{neighbours <= 7};
            run.junctionPixels += int{neighbours >= 3};
            // The edges to the right and below, each counted once.
            const int edges = int{right} + int{below} + int{downRight} + int{downLeft};
            const int smooth = int{right && (rowBits[x + 1] & kJoinLeft) != 0} +
                               int{below && (downBits[x] & kJoinUp) != 0} +
                               int{downRight && (downBits[x + 1] & kJoinUpLeft) != 0} +
                               int{downLeft && (downBits[x - 1] & kJoinUpRight) != 0};
            run.smoothEdges += smooth;
            run.seamEdges += edges - smooth;
        }
        endRun();
    }
}

// The largest entry of [begin, end), at least -1; four at a time.
int32_t LargestLabel(const int32_t* begin, const int32_t* end) {
    int32_t largest = -1;
    const int32_t* p = begin;
#if defined(__SSE2__)
    __m128i best = _mm_set1_epi32(-1);
    for (; end - p >= 4; p += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i greater = _mm_cmpgt_epi32(v, best);
        best = _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, best));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), best);
    largest = std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
#endif
    for (; p < end; ++p) largest = std::max(largest, *p);
    return largest;
}

// `firstNumbers`, when given for these bands, holds the first number of each
// band's components.
std::vector<PathOwnershipComponentStats> CountComponents(const AcceptedPixels& pixels,
                                                         const int32_t* labels, int32_t count,
                                                         const uint8_t* seamBits, const BandPlan& plan,
                                                         const std::vector<int32_t>* firstNumbers = nullptr) {
    std::vector<PathOwnershipComponentStats> stats(static_cast<size_t>(std::max(0, count)));
    const int32_t width = pixels.image->width;
    const int32_t height = pixels.image->height;
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(std::max(0, height));
    if (total == 0) return stats;
    const int32_t bandRows = plan.RowsFor(height);
    const int32_t bands = plan.BandsFor(height);
    // Components are numbered in the order of their first pixels, so those
    // that begin in a band are numbered from one past the largest number in
    // the rows above it.
    std::vector<int32_t> firstLabel;
    if (firstNumbers != nullptr && firstNumbers->size() == static_cast<size_t>(bands)) {
        firstLabel = *firstNumbers;
    } else {
        std::vector<int32_t> largest(static_cast<size_t>(bands), 0);
        RunBands(bands, plan.workers, [&](int32_t band) {
            const size_t begin = static_cast<size_t>(band) * static_cast<size_t>(bandRows) * static_cast<size_t>(width);
            const size_t end = std::min(total, begin + static_cast<size_t>(bandRows) * static_cast<size_t>(width));
            largest[static_cast<size_t>(band)] = LargestLabel(labels + begin, labels + end) + 1;
        });
        firstLabel.assign(static_cast<size_t>(bands), 0);
        for (size_t band = 1; band < firstLabel.size(); ++band) {
            firstLabel[band] = std::max(firstLabel[band - 1], largest[band - 1]);
        }
    }
    std::vector<CarriedStats> carried(static_cast<size_t>(bands));
    RunBands(bands, plan.workers, [&](int32_t band) {
        const int32_t y0 = band * bandRows;
        CountBand(labels, seamBits, width, height, y0, std::min(height, y0 + bandRows),
                  firstLabel[static_cast<size_t>(band)], &stats, &carried[static_cast<size_t>(band)]);
    });
    for (const CarriedStats& band : carried) band.AddTo(&stats);
    return stats;
}

}  // namespace

int32_t StartLinks(const AcceptedPixels& pixels, const BandPlan& plan, LabelScratch* scratch) {
    const int32_t height = pixels.image->height;
    SizePerPixelBuffer(&scratch->labels,
                       static_cast<size_t>(pixels.image->width) * static_cast<size_t>(std::max(0, height)));
    const int32_t bands = plan.BandsFor(height);
    scratch->firstNumbers.assign(static_cast<size_t>(bands), 0);
    scratch->linked = true;
    scratch->linkedJumps = scratch->joins.jumps;
    scratch->linkedDistance = scratch->joins.distance;
    scratch->linkedPlan = plan;
    return bands;
}

void LinkBand(const AcceptedPixels& pixels, int32_t band, LabelScratch* scratch) {
    const int32_t width = pixels.image->width;
    const int32_t height = pixels.image->height;
    int32_t offsets[8];
    for (int k = 0; k < 8; ++k) offsets[k] = kJoinDy[k] * width + kJoinDx[k];
    const int32_t bandRows = scratch->linkedPlan.RowsFor(height);
    const int32_t y0 = band * bandRows;
    scratch->firstNumbers[static_cast<size_t>(band)] =
        LabelBand(pixels.mask, scratch->joins.bits.data(), JoinsUsed(scratch->linkedJumps), offsets, width, y0,
                  std::min(height, y0 + bandRows), scratch->labels.data());
}

int32_t LabelComponents(const AcceptedPixels& pixels, bool jumps, double maxDistance, std::vector<int32_t>* labels,
                        const BandPlan& plan) {
    LabelScratch scratch;
    const int32_t count = Label(pixels, jumps, maxDistance, plan, &scratch);
    labels->assign(scratch.labels.begin(), scratch.labels.end());
    return count;
}

std::vector<PathOwnershipComponentStats> ComputeComponentStats(const AcceptedPixels& pixels,
                                                               const std::vector<int32_t>& labels, int32_t count,
                                                               double seamThreshold, const BandPlan& plan) {
    LabelScratch scratch;
    PrepareJoins(pixels, false, seamThreshold, plan, &scratch);
    return CountComponents(pixels, labels.data(), count, scratch.joins.bits.data(), plan);
}

int32_t SelectOwnedComponent(const std::vector<PathOwnershipComponentStats>& stats, int32_t count,
                             uint64_t acceptedPixels, double diagonal) {
    if (count < 1) return -1;
    int32_t best = -1;
    double bestScore = -1.0;
    double bestSpan = 0.0;
    double bestFill = 1.0;
    for (int32_t i = 0; i < count; ++i) {
        const PathOwnershipComponentStats& c = stats[static_cast<size_t>(i)];
        const bool validBox = c.maxX >= c.minX && c.maxY >= c.minY;
        double span = 0.0;
        double aspect = 0.0;
        double fill = 0.0;
        if (validBox) {
            const double dx = c.maxX - c.minX;
            const double dy = c.maxY - c.minY;
            const double w = dx + 1.0;
            const double h = dy + 1.0;
            span = diagonal > 1e-12 ? std::min(1.0, std::sqrt(dx * dx + dy * dy) / diagonal) : 0.0;
            aspect = std::max(w, h) / std::max(1.0, std::min(w, h));
            fill = std::min(1.0, c.pixelCount / std::max(1.0, w * h));
        }
        double score = 0.0;
        if (c.pixelCount > 0 && acceptedPixels > 0) {
            const double aspectRatio = (std::min(aspect, 12.0) - 1.0) / 11.0;
            const double A = aspectRatio < 0.0 ? 0.35 : 0.35 + 0.65 * std::min(1.0, aspectRatio);
            const double P = 0.2 + 0.8 * c.boundaryPixels / c.pixelCount;
            const double F = 0.05 + 0.95 * (1.0 - fill);
            const double S = 0.25 + 0.75 * span;
            const double J = 1.0 - 0.7 * std::min(1.0, 3.0 * c.junctionPixels / c.pixelCount);
            const double E = c.endpointPixels > 0 ? 0.55 + 0.45 * std::min(1.0, c.endpointPixels / 6.0) : 0.35;
            score = A * P * F * F * S * J * E;
        }
        bool replace = false;
        if (score > bestScore + 1e-12) {
            replace = true;
        } else if (std::fabs(score - bestScore) <= 1e-12) {
            if (span > bestSpan + 1e-12) {
                replace = true;
            } else if (std::fabs(span - bestSpan) <= 1e-12) {
                if (fill < bestFill - 1e-12) {
                    replace = true;
                } else if (std::fabs(fill - bestFill) <= 1e-12) {
                    replace = best < 0 ? c.pixelCount > 0
                                       : c.pixelCount > stats[static_cast<size_t>(best)].pixelCount;
                }
            }
        }
        if (replace) {
            best = i;
            bestScore = score;
            bestSpan = span;
            bestFill = fill;
        }
    }
    return best;
}

namespace {

// The labelling and its component counts. With the colour-aware labelling
// the seams use the labelling's own limit, so one set of join bits serves
// both.
std::vector<PathOwnershipComponentStats> LabelAndCount(const AcceptedPixels& pixels, bool jumps,
                                                       const PathOwnershipSettings& settings, LabelScratch* scratch,
                                                       int32_t* count) {
    *count = Label(pixels, jumps, settings.colorAware ? settings.seamThreshold : -1.0, settings.plan, scratch);
    PrepareJoins(pixels, false, settings.seamThreshold, settings.plan, scratch);
    return CountComponents(pixels, scratch->labels.data(), *count, scratch->joins.bits.data(), settings.plan,
                           &scratch->firstNumbers);
}

}  // namespace

bool AnalyseJumpComponents(const AcceptedPixels& pixels, uint64_t acceptedPixels,
                           const PathOwnershipSettings& settings, LabelScratch* scratch,
                           PathOwnershipDebug* out) {
    int32_t count = 0;
    const std::vector<PathOwnershipComponentStats> stats = LabelAndCount(pixels, true, settings, scratch, &count);
    const double diagonal = std::hypot(static_cast<double>(pixels.image->width), pixels.image->height);
    const int32_t significance = SignificanceSize(acceptedPixels);
    out->jumpComponentCount = count;
    out->jumpSignificantComponentCount = static_cast<int32_t>(std::count_if(
        stats.begin(), stats.end(), [&](const PathOwnershipComponentStats& c) { return c.pixelCount >= significance; }));
    const int32_t owned = SelectOwnedComponent(stats, count, acceptedPixels, diagonal);
    if (owned >= 0) {
        const PathOwnershipComponentStats& c = stats[static_cast<size_t>(owned)];
        const BoxGeometry g = GeometryOf(c, diagonal);
        out->jumpOwnedComponentPixels = c.pixelCount;
        out->jumpOwnedComponentCoverage =
            acceptedPixels > 0 ? static_cast<double>(c.pixelCount) / static_cast<double>(acceptedPixels) : 0.0;
        out->jumpOwnedComponentAspectRatio = g.aspect;
        out->jumpOwnedComponentExtent = g.extent;
        out->jumpOwnedComponentEndpointDistance = g.endpointDistance;
        int64_t satellites = 0;
        for (size_t i = 0; i < stats.size(); ++i) {
            if (static_cast<int32_t>(i) != owned) satellites += stats[i].pixelCount;
        }
        out->jumpOwnedComponentSatellitePixels = static_cast<int32_t>(satellites);
    }
    return count == 1;
}

bool JumpComponentsFormOne(const AcceptedPixels& pixels, const PathOwnershipSettings& settings,
                           LabelScratch* scratch) {
    return Label(pixels, true, settings.colorAware ? settings.seamThreshold : -1.0, settings.plan, scratch, false) == 1;
}

void AnalysePathOwnership(const AcceptedPixels& pixels, uint64_t acceptedPixels,
                          const PathOwnershipSettings& settings, LabelScratch* scratch,
                          PathOwnershipDebug* out) {
    int32_t count = 0;
    const std::vector<PathOwnershipComponentStats> stats = LabelAndCount(pixels, false, settings, scratch, &count);
    const double diagonal = std::hypot(static_cast<double>(pixels.image->width), pixels.image->height);
    const double accepted = static_cast<double>(acceptedPixels);
    const int32_t significance = SignificanceSize(acceptedPixels);

    out->acceptedPixelCount = static_cast<int32_t>(acceptedPixels);
    out->componentCount = count;
    int32_t dominant = -1;
    for (int32_t i = 0; i < count; ++i) {
        const PathOwnershipComponentStats& c = stats[static_cast<size_t>(i)];
        if (c.pixelCount == 1) ++out->isolatedPixelCount;
        if (c.pixelCount >= significance) ++out->significantComponentCount;
        if (dominant < 0 || c.pixelCount > stats[static_cast<size_t>(dominant)].pixelCount) dominant = i;
    }
    if (dominant >= 0) {
        const PathOwnershipComponentStats& d = stats[static_cast<size_t>(dominant)];
        out->dominantComponentPixels = d.pixelCount;
        out->dominantComponentCoverage = accepted > 0 ? d.pixelCount / accepted : 0.0;
        out->dominantComponentSeamEdges = d.seamEdges;
        out->dominantComponentSmoothEdges = d.smoothEdges;
        out->dominantComponentSeamRatio = SeamRatio(d.seamEdges, d.smoothEdges);
    }
    const int32_t owned = SelectOwnedComponent(stats, count, acceptedPixels, diagonal);
    if (owned < 0) return;
    const PathOwnershipComponentStats& c = stats[static_cast<size_t>(owned)];
    const BoxGeometry g = GeometryOf(c, diagonal);
    out->ownedComponentMatchesDominant = owned == dominant;
    out->ownedComponentPixels = c.pixelCount;
    out->ownedComponentCoverage = accepted > 0 ? c.pixelCount / accepted : 0.0;
    out->ownedComponentEndpointCount = c.endpointPixels;
    out->ownedComponentJunctionCount = c.junctionPixels;
    out->ownedComponentSpan = g.span;
    out->ownedComponentAspectRatio = g.aspect;
    out->ownedComponentExtent = g.extent;
    out->ownedComponentEndpointDistance = g.endpointDistance;
    int64_t satellites = 0;
    int32_t significantSatellites = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i == owned) continue;
        satellites += stats[static_cast<size_t>(i)].pixelCount;
        if (stats[static_cast<size_t>(i)].pixelCount >= significance) ++significantSatellites;
    }
    out->ownedComponentSatellitePixels = static_cast<int32_t>(satellites);
    out->ownedComponentSignificantSatelliteCount = significantSatellites;
    out->ownedComponentSeamEdges = c.seamEdges;
    out->ownedComponentSmoothEdges = c.smoothEdges;
    out->ownedComponentSeamRatio = SeamRatio(c.seamEdges, c.smoothEdges);
}

Hsv ProvisionalColour(const Bin& bin, bool rawHueAverage) {
    Hsv hsv;
    if (bin.count <= 0) return hsv;
    if (rawHueAverage) {
        hsv.h = std::clamp(bin.hueSum / bin.count, 0.0, 1.0);
    } else {
        const double turns = std::atan2(bin.hueSinSum, bin.hueCosSum) / kTwoPi;
        hsv.h = turns - std::floor(turns);
        // A mean a hair below 0 turns rounds to exactly 1.
        if (hsv.h >= 1.0) hsv.h = 0.0;
    }
    hsv.s = bin.saturationSum / bin.count;
    hsv.v = bin.valueSum / bin.count;
    return hsv;
}

void FoldTopRowSingletons(std::vector<Bin>* cells, const BinGrid& grid, bool rawHueAverage) {
    const int32_t top = grid.valueLevels - 1;
    for (int32_t slot = 0; slot < grid.hueSlots; ++slot) {
        for (int32_t s = grid.saturationLevels - 1; s >= 1; --s) {
            Bin& single = (*cells)[grid.FlatIndex(slot, s, top)];
            if (single.count != 1) continue;
            for (int32_t below = s - 1; below >= 0; --below) {
                Bin& target = (*cells)[grid.FlatIndex(slot, below, top)];
                if (target.count <= 0) continue;
                const Bin a = WithProvisionalColour(single, rawHueAverage);
                const Bin b = WithProvisionalColour(target, rawHueAverage);
                if (ShouldForceRetainBlueContrast(a, b, HsvColorDistance({a.h, a.s, a.v}, {b.h, b.s, b.v}))) {
                    single.highContrastForceRetained = true;
                    single.highContrastForceRetentionReason = 1;
                } else {
                    MoveBin(&single, &target);
                }
                break;
            }
        }
    }
}

int32_t FoldLocalClusters(std::vector<Bin>* cells, const BinGrid& grid, bool rawHueAverage) {
    const int32_t S = grid.saturationLevels;
    const int32_t V = grid.valueLevels;
    int32_t moved = 0;
    std::vector<uint8_t> visited(static_cast<size_t>(S) * static_cast<size_t>(V));
    std::vector<int32_t> stack;
    std::vector<int32_t> members;  // plane cells: s + v * S
    const auto small = [](const Bin& bin) { return bin.count == 1 || bin.count == 2; };
    for (int32_t slot = 0; slot < grid.hueSlots; ++slot) {
        std::fill(visited.begin(), visited.end(), uint8_t{0});
        const auto binAt = [&](int32_t cell) -> Bin& { return (*cells)[grid.FlatIndex(slot, cell % S, cell / S)]; };
        for (int32_t v = 0; v < V; ++v) {
            for (int32_t s = 0; s < S; ++s) {
                const int32_t seed = s + v * S;
                if (visited[static_cast<size_t>(seed)] || !small(binAt(seed))) continue;
                members.clear();
                visited[static_cast<size_t>(seed)] = 1;
                stack.push_back(seed);
                while (!stack.empty()) {
                    const int32_t cell = stack.back();
                    stack.pop_back();
                    members.push_back(cell);
                    const int32_t cs = cell % S;
                    const int32_t cv = cell / S;
                    const int32_t next[4][2] = {{cs - 1, cv}, {cs + 1, cv}, {cs, cv - 1}, {cs, cv + 1}};
                    for (const auto& n : next) {
                        if (n[0] < 0 || n[0] >= S || n[1] < 0 || n[1] >= V) continue;
                        const int32_t neighbour = n[0] + n[1] * S;
                        if (visited[static_cast<size_t>(neighbour)] || !small(binAt(neighbour))) continue;
                        visited[static_cast<size_t>(neighbour)] = 1;
                        stack.push_back(neighbour);
                    }
                }
                if (members.size() < 2) continue;
                int32_t total = 0;
                int32_t representative = members[0];
                int32_t minS = S, maxS = -1, minV = V, maxV = -1;
                for (int32_t cell : members) {
                    const int32_t count = binAt(cell).count;
                    total += count;
                    if (count > binAt(representative).count) representative = cell;
                    minS = std::min(minS, cell % S);
                    maxS = std::max(maxS, cell % S);
                    minV = std::min(minV, cell / S);
                    maxV = std::max(maxV, cell / S);
                }
                if (total >= 5 || maxS - minS >= 2 || maxV - minV >= 2) continue;
                bool retained = false;
                for (size_t i = 0; i < members.size() && !retained; ++i) {
                    const Bin a = WithProvisionalColour(binAt(members[i]), rawHueAverage);
                    for (size_t j = i + 1; j < members.size(); ++j) {
                        const Bin b = WithProvisionalColour(binAt(members[j]), rawHueAverage);
                        if (ShouldForceRetainBlueContrast(a, b, HsvColorDistance({a.h, a.s, a.v}, {b.h, b.s, b.v}))) {
                            retained = true;
                            break;
                        }
                    }
                }
                if (retained) {
                    for (int32_t cell : members) {
                        binAt(cell).highContrastForceRetained = true;
                        binAt(cell).highContrastForceRetentionReason = 2;
                    }
                    continue;
                }
                for (int32_t cell : members) {
                    if (cell == representative) continue;
                    MoveBin(&binAt(cell), &binAt(representative));
                    ++moved;
                }
            }
        }
    }
    return moved;
}

namespace {

// Hands add(label, r, g, b) every labelled pixel in raster order.
template <int Bpp, bool Bgr, class Add>
void ForLabelledPixelsOf(const ImageView& image, const int32_t* labels, const Add& add) {
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* rowBytes = image.pixels + static_cast<std::ptrdiff_t>(image.stride) * y;
        const int32_t* rowLabels = labels + static_cast<size_t>(y) * static_cast<size_t>(image.width);
        for (int32_t x = 0; x < image.width; ++x) {
            const int32_t label = rowLabels[x];
            if (label < 0) continue;
            const uint8_t* p = rowBytes + static_cast<size_t>(x) * Bpp;
            add(label, Bgr ? p[2] : p[0], p[1], Bgr ? p[0] : p[2]);
        }
    }
}

template <class Add>
void ForLabelledPixels(const ImageView& image, const int32_t* labels, const Add& add) {
    switch (image.format) {
        case PixelFormat::Rgb24:
            return ForLabelledPixelsOf<3, false>(image, labels, add);
        case PixelFormat::Bgr24:
            return ForLabelledPixelsOf<3, true>(image, labels, add);
        case PixelFormat::Rgba32:
            return ForLabelledPixelsOf<4, false>(image, labels, add);
        case PixelFormat::Bgra32:
            return ForLabelledPixelsOf<4, true>(image, labels, add);
    }
}

// Adds value(r, g, b) of every labelled pixel to sums[label] (and counts it
// in counts[label], when given) in raster order. The running sum of the
// label last seen is kept aside, so that a run of one region's pixels does
// not go through memory; each region's additions are the same ones in the
// same order.
template <class Value>
void SumInRasterOrder(const ImageView& image, const int32_t* labels, double* sums, int32_t* counts,
                      const Value& value) {
    int32_t runLabel = -1;
    double running = 0.0;
    int32_t runCount = 0;
    const auto endRun = [&] {
        if (runLabel < 0) return;
        sums[runLabel] = running;
        if (counts != nullptr) counts[runLabel] += runCount;
    };
    ForLabelledPixels(image, labels, [&](int32_t label, int r, int g, int b) {
        if (label != runLabel) {
            endRun();
            runLabel = label;
            running = sums[label];
            runCount = 0;
        }
        running += value(r, g, b);
        ++runCount;
    });
    endRun();
}

// SumInRasterOrder for two sums at once (no counts): two running sums, each
// with the additions it would have alone.
template <class ValueA, class ValueB>
void SumPairInRasterOrder(const ImageView& image, const int32_t* labels, double* sumsA, const ValueA& valueA,
                          double* sumsB, const ValueB& valueB) {
    int32_t runLabel = -1;
    double runningA = 0.0;
    double runningB = 0.0;
    const auto endRun = [&] {
        if (runLabel < 0) return;
        sumsA[runLabel] = runningA;
        sumsB[runLabel] = runningB;
    };
    ForLabelledPixels(image, labels, [&](int32_t label, int r, int g, int b) {
        if (label != runLabel) {
            endRun();
            runLabel = label;
            runningA = sumsA[label];
            runningB = sumsB[label];
        }
        runningA += valueA(r, g, b);
        runningB += valueB(r, g, b);
    });
    endRun();
}

// s of every pair of an 8-bit maximum and delta (index max * 256 + delta),
// as PixelHsv divides them.
const std::vector<double>& SaturationOfBytes() {
    static const std::vector<double> table = [] {
        std::vector<double> s(size_t{256} * 256, 0.0);
        for (int maxC = 1; maxC < 256; ++maxC) {
            for (int delta = 1; delta <= maxC; ++delta) {
                s[static_cast<size_t>(maxC) * 256 + static_cast<size_t>(delta)] = static_cast<double>(delta) / maxC;
            }
        }
        return s;
    }();
    return table;
}

}  // namespace

std::vector<Bin> GrowRegions(const AcceptedPixels& pixels, double mergeThreshold, int32_t* regions,
                             const BandPlan& plan, LabelScratch* scratchIn) {
    LabelScratch ownScratch;
    LabelScratch* scratch = scratchIn != nullptr ? scratchIn : &ownScratch;
    const int32_t count = Label(pixels, false, mergeThreshold, plan, scratch);
    *regions = count;
    std::vector<Bin> bins(static_cast<size_t>(count));
    const ImageView& image = *pixels.image;
    const int32_t* labels = scratch->labels.data();
    const HueCircle& circle = HueCircle::Instance();
    // Each region's sums are added in raster order, so they are the numbers
    // a plain pass over its pixels gives.
    if (plan.workers <= 1) {
        ForLabelledPixels(image, labels, [&](int32_t label, int r, int g, int b) {
            const Hsv hsv = PixelHsv(r, g, b);
            const HueCircle::Turn& turn = circle.At(HueIndex(r, g, b));
            Bin& bin = bins[static_cast<size_t>(label)];
            ++bin.count;
            bin.hueSum += hsv.h;
            bin.hueCosSum += turn.cos;
            bin.hueSinSum += turn.sin;
            bin.saturationSum += hsv.s;
            bin.valueSum += hsv.v;
        });
        return bins;
    }
    // Each sum depends only on its own earlier additions, so the sums go to
    // threads of their own, each over every pixel in raster order, into
    // arrays of their own. Hue and saturation come from tables, not
    // divisions: the very numbers PixelHsv gives.
    const std::vector<double>& saturations = SaturationOfBytes();
    std::vector<std::vector<double>> sums(5, std::vector<double>(bins.size(), 0.0));
    std::vector<int32_t> counts(bins.size(), 0);
    const auto saturationOf = [&](int r, int g, int b) {
        const int maxC = std::max({r, g, b});
        return saturations[static_cast<size_t>(maxC) * 256 + static_cast<size_t>(maxC - std::min({r, g, b}))];
    };
    const auto valueOf = [](int r, int g, int b) { return kValueOfByte[static_cast<size_t>(std::max({r, g, b}))]; };
    // Each sum is a chain of additions, each waiting for the one before:
    // with fewer than five threads, saturation and value share a pass, their
    // two chains side by side, rather than value waiting for a free thread.
    const bool paired = plan.workers < 5;
    RunBands(paired ? 4 : 5, plan.workers, [&](int32_t sum) {
        double* into = sums[static_cast<size_t>(sum)].data();
        if (paired && sum == 3) {
            SumPairInRasterOrder(image, labels, into, saturationOf, sums[4].data(), valueOf);
            return;
        }
        switch (sum) {
            case 0:
                SumInRasterOrder(image, labels, into, counts.data(),
                                 [&](int r, int g, int b) { return circle.HueAt(HueIndex(r, g, b)); });
                break;
            case 1:
                SumInRasterOrder(image, labels, into, nullptr,
                                 [&](int r, int g, int b) { return circle.At(HueIndex(r, g, b)).cos; });
                break;
            case 2:
                SumInRasterOrder(image, labels, into, nullptr,
                                 [&](int r, int g, int b) { return circle.At(HueIndex(r, g, b)).sin; });
                break;
            case 3:
                SumInRasterOrder(image, labels, into, nullptr, saturationOf);
                break;
            default:
                SumInRasterOrder(image, labels, into, nullptr, valueOf);
                break;
        }
    });
    for (size_t i = 0; i < bins.size(); ++i) {
        bins[i].count = counts[i];
        bins[i].hueSum = sums[0][i];
        bins[i].hueCosSum = sums[1][i];
        bins[i].hueSinSum = sums[2][i];
        bins[i].saturationSum = sums[3][i];
        bins[i].valueSum = sums[4][i];
    }
    return bins;
}

void ClassifyComponentStructure(const std::vector<Bin>& cells, const BinGrid& grid,
                                const ComponentStructureSettings& settings,
                                std::vector<BuildBinsResult::SlotComponentStructure>* slots) {
    const int32_t S = grid.saturationLevels;
    const int32_t V = grid.valueLevels;
    std::vector<uint8_t> visited(static_cast<size_t>(S) * static_cast<size_t>(V));
    std::vector<int32_t> stack;
    for (int32_t slot = 0; slot < grid.hueSlots; ++slot) {
        BuildBinsResult::SlotComponentStructure& out = (*slots)[static_cast<size_t>(slot)];
        std::fill(visited.begin(), visited.end(), uint8_t{0});
        const auto countAt = [&](int32_t s, int32_t v) { return cells[grid.FlatIndex(slot, s, v)].count; };
        int64_t largestTotal = 0;
        int64_t allTotal = 0;
        for (int32_t v = 0; v < V; ++v) {
            for (int32_t s = 0; s < S; ++s) {
                if (countAt(s, v) <= 0) continue;
                ++out.occupiedSubBins;
                if (visited[static_cast<size_t>(s + v * S)]) continue;
                visited[static_cast<size_t>(s + v * S)] = 1;
                stack.push_back(s + v * S);
                int64_t total = 0;
                int32_t cellCount = 0;
                while (!stack.empty()) {
                    const int32_t cell = stack.back();
                    stack.pop_back();
                    const int32_t cs = cell % S;
                    const int32_t cv = cell / S;
                    total += countAt(cs, cv);
                    ++cellCount;
                    const int32_t next[4][2] = {{cs - 1, cv}, {cs + 1, cv}, {cs, cv - 1}, {cs, cv + 1}};
                    for (const auto& n : next) {
                        if (n[0] < 0 || n[0] >= S || n[1] < 0 || n[1] >= V) continue;
                        const int32_t neighbour = n[0] + n[1] * S;
                        if (visited[static_cast<size_t>(neighbour)] || countAt(n[0], n[1]) <= 0) continue;
                        visited[static_cast<size_t>(neighbour)] = 1;
                        stack.push_back(neighbour);
                    }
                }
                ++out.componentCount;
                allTotal += total;
                if (total > largestTotal) {
                    largestTotal = total;
                    out.largestComponentBins = cellCount;
                }
            }
        }
        out.largestComponentShare =
            allTotal > 0 ? static_cast<double>(largestTotal) / static_cast<double>(allTotal) : 0.0;
        out.fragmentedShare = 1.0 - out.largestComponentShare;
        if (out.componentCount <= 1 || out.largestComponentShare >= settings.coherentShare) {
            out.activeRegime = static_cast<int32_t>(ComponentStructureRegime::Coherent);
        } else if (out.largestComponentShare >= settings.mixedShare) {
            out.activeRegime = static_cast<int32_t>(ComponentStructureRegime::Mixed);
        } else {
            out.activeRegime = static_cast<int32_t>(ComponentStructureRegime::Fragmented);
        }
    }
}

void ClassifySplitPressure(const SplitPressureSettings& settings,
                           std::vector<BuildBinsResult::SlotSplitPressure>* slots) {
    for (BuildBinsResult::SlotSplitPressure& slot : *slots) {
        slot.slotPressureIndex = slot.rawBoundaryScore / (slot.rawVariationScore + settings.epsilon);
        if (slot.slotPressureIndex >= settings.brokenMinIndex) {
            slot.activeRegime = static_cast<int32_t>(SplitPressureRegime::Broken);
        } else if (slot.slotPressureIndex >= settings.stableMaxIndex) {
            slot.activeRegime = static_cast<int32_t>(SplitPressureRegime::Mid);
        } else {
            slot.activeRegime = static_cast<int32_t>(SplitPressureRegime::Stable);
        }
    }
}

}  // namespace hue_recovered
