/*
 * Reduces a 32-bit BGRA frame to one colour per screen zone. A black-bar detector, one per mode,
 * measures black rows and columns at the frame edges and takes the median of recent candidates to
 * get the content rectangle. Each zone from the video or game table is scaled into that rectangle,
 * sampled on a grid, and reduced to a Tukey trimean per channel. AnalyseScreenBgra is the entry
 * point, and it holds the mode's mutex across detection and analysis. A frame of a new size clears
 * the detector's history.
 */
#include "screen/frame_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hue_recovered::video {

namespace {

// A pixel is black when its B, G and R bytes are all <= 9.
constexpr uint8_t kBlackMax = 9;

// Bytes are read as B, G, R, A, and the alpha byte is ignored.
bool PixelBlack(const uint8_t* p) { return p[0] <= kBlackMax && p[1] <= kBlackMax && p[2] <= kBlackMax; }

// Two pixels at once: with the alpha bytes cleared, adding 127 - 9 to every
// colour byte sets its top bit exactly when the byte exceeds 9 (a byte that
// already has its top bit set is caught by the OR; its carry can only land
// in a later byte of a pair that is already non-black).
bool PixelPairBlack(const uint8_t* p) {
    // With a little-endian load, this mask clears bytes 3 and 7, which are the two alpha bytes.
    // memcpy reads the 8 bytes without needing alignment.
    constexpr uint64_t kColourBytes = 0x00FFFFFF00FFFFFFull;
    constexpr uint64_t kBias = 0x0076767600767676ull;
    constexpr uint64_t kTopBits = 0x0080808000808080ull;
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    w &= kColourBytes;
    // For example, a byte of 9 plus 0x76 gives 0x7F, with the top bit clear, while a byte of 10
    // gives 0x80, with the top bit set.
    return (((w + kBias) | w) & kTopBits) == 0;
}

#if defined(__SSE2__)
// Four pixels at once: a colour byte above 9 survives a saturating
// subtraction of 9; alpha bytes are masked off first.
inline __m128i QuadExcess(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i colour = _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF));
    // For example, a byte of 12 becomes 3 and a byte of 9 becomes 0. Only bytes above 9 leave
    // anything behind.
    return _mm_subs_epu8(colour, _mm_set1_epi8(kBlackMax));
}

inline bool NoExcess(__m128i excess) {
    // cmpeq turns each zero byte into 0xFF, so the 16-bit mask is full only when all 16 bytes are
    // zero.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(excess, _mm_setzero_si128())) == 0xFFFF;
}

bool PixelQuadBlack(const uint8_t* p) { return NoExcess(QuadExcess(p)); }
#else
bool PixelQuadBlack(const uint8_t* p) { return PixelPairBlack(p) && PixelPairBlack(p + 8); }
#endif

// count is in pixels, and exactly count * 4 bytes are read. For example, with SSE2 and count 37,
// two blocks cover pixels 0..31, pairs cover 32..35, and PixelBlack tests pixel 36.
bool PixelsBlack(const uint8_t* row, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    // Whole blocks of 16 pixels are tested together: a black row is read in
    // full anyway, and a content row fails within its first block.
    for (; i + 16 <= count; i += 16) {
        const uint8_t* p = row + size_t{i} * 4;
        const __m128i excess = _mm_or_si128(_mm_or_si128(QuadExcess(p), QuadExcess(p + 16)),
                                            _mm_or_si128(QuadExcess(p + 32), QuadExcess(p + 48)));
        if (!NoExcess(excess)) return false;
    }
#endif
    for (; i + 2 <= count; i += 2) {
        if (!PixelPairBlack(row + size_t{i} * 4)) return false;
    }
    return i == count || PixelBlack(row + size_t{i} * 4);
}

// Black pixels at the start of a row, counting at most `cap`.
uint32_t LeadingBlack(const uint8_t* row, uint32_t cap) {
    uint32_t i = 0;
    while (i + 4 <= cap && PixelQuadBlack(row + size_t{i} * 4)) i += 4;
    while (i < cap && PixelBlack(row + size_t{i} * 4)) ++i;
    return i;
}

// Black pixels at the end of a row of `width`, counting at most `cap`.
uint32_t TrailingBlack(const uint8_t* row, uint32_t width, uint32_t cap) {
    uint32_t n = 0;
    while (n + 4 <= cap && PixelQuadBlack(row + (size_t{width} - n - 4) * 4)) n += 4;
    while (n < cap && PixelBlack(row + (size_t{width} - n - 1) * 4)) ++n;
    return n;
}

// Partly sorts the first n values in place and returns the one at index n / 2. For an even n this
// is the upper middle; for example, n = 4 gives the third smallest. n must be at least 1.
float MedianOf(std::array<float, BlackBarDetector::kHistory>& values, size_t n) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.begin() + static_cast<std::ptrdiff_t>(n));
    return *middle;
}

RoiAnalyses AnalyzeRois32Bgra(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
                              const RoiTable& table, NormalizedRoi c, bool skipClearAlpha) {
    if (bgra == nullptr || stride < size_t{width} * 4) throw std::invalid_argument("invalid 32BGRA frame");
    if (!(c.left >= 0.0f && c.top >= 0.0f && c.left < c.right && c.top < c.bottom && c.right <= 1.0f &&
          c.bottom <= 1.0f)) {
        throw std::runtime_error("invalid black-bar content rectangle");
    }
    RoiAnalyses result{};
    const float cw = c.right - c.left;
    const float ch = c.bottom - c.top;
    for (size_t i = 0; i < kZoneCount; ++i) {
        const NormalizedRoi& roi = table.kRois[i];
        RoiAnalysis& out = result[i];
        // Zone coordinates are fractions of the content rectangle. For example, a zone from 0.5 to
        // 1.0 inside content from 0.1 to 0.9 maps to 0.5..0.9 of the frame.
        out.frameRoi.left = roi.left * cw + c.left;
        out.frameRoi.right = roi.right * cw + c.left;
        out.frameRoi.top = roi.top * ch + c.top;
        out.frameRoi.bottom = roi.bottom * ch + c.top;
        const float fw = static_cast<float>(width);
        const float fh = static_cast<float>(height);
        // Float products are truncated to whole pixels, so the bounds are checked again before any
        // read.
        const uint32_t widthPx = static_cast<uint32_t>((out.frameRoi.right - out.frameRoi.left) * fw);
        const uint32_t heightPx = static_cast<uint32_t>((out.frameRoi.bottom - out.frameRoi.top) * fh);
        const uint32_t x0 = static_cast<uint32_t>(out.frameRoi.left * fw);
        const uint32_t y0 = static_cast<uint32_t>(out.frameRoi.top * fh);
        if (widthPx == 0 || heightPx == 0 || uint64_t{x0} + widthPx > width || uint64_t{y0} + heightPx > height) {
            throw std::runtime_error("invalid official ROI after pixel conversion");
        }
        // The sample target grows with zone area under integer division. For example, a zone of
        // 960×1080 gives 1036800 * 500 / 294912 = 1757. A target of 0 yields no coordinates and an
        // empty trimean.
        const uint64_t target = uint64_t{widthPx} * heightPx * 500 / 294912;
        out.widthPx = widthPx;
        out.heightPx = heightPx;
        out.sampleTarget = static_cast<uint32_t>(target);
        const std::vector<SampleCoordinate> coordinates =
            GenerateLinearSampleCoordinates(widthPx, heightPx, out.sampleTarget);
        // The buffer is sized for every coordinate. Samples skipped for clear alpha shorten the
        // count taken from dst.
        std::vector<uint8_t> samples(coordinates.size() * 4);
        uint8_t* dst = samples.data();
        for (const SampleCoordinate& s : coordinates) {
            const uint8_t* src = bgra + (uint64_t{y0} + s.y) * stride + (uint64_t{x0} + s.x) * 4;
            if (skipClearAlpha && src[3] == 0) continue;
            std::memcpy(dst, src, 4);
            dst += 4;
        }
        out.trimean = ComputeTukeyTrimean32Bgra(samples.data(), static_cast<size_t>(dst - samples.data()) / 4);
    }
    return result;
}

}  // namespace

const RoiTable& OfficialVideoRois() {
    static const RoiTable table{{
        {0.5f, 0.0f, 1.0f, 1.0f},
        {0.25f, 0.0f, 0.75f, 1.0f},
        {0.0f, 0.0f, 0.5f, 1.0f},
        {0.3f, 0.3f, 0.7f, 0.7f},
        {0.2f, 0.8f, 0.8f, 1.0f},
        {0.7f, 0.67f, 1.0f, 1.0f},
        {0.8f, 0.24f, 1.0f, 0.76f},
        {0.7f, 0.0f, 1.0f, 0.375f},
        {0.6f, 0.0f, 0.9f, 0.2f},
        {0.35f, 0.0f, 0.65f, 0.2f},
        {0.1f, 0.0f, 0.4f, 0.2f},
        {0.0f, 0.0f, 0.3f, 0.375f},
        {0.0f, 0.24f, 0.2f, 0.76f},
        {0.0f, 0.67f, 0.29f, 1.0f},
    }};
    return table;
}

const RoiTable& OfficialGameRois() {
    static const RoiTable table{{
        {0.5f, 0.1f, 1.0f, 0.9f},
        {0.3f, 0.0f, 0.7f, 1.0f},
        {0.0f, 0.1f, 0.5f, 0.9f},
        {0.33f, 0.3f, 0.67f, 0.67f},
        {0.23f, 0.74f, 0.77f, 1.0f},
        {0.66f, 0.62f, 1.0f, 1.0f},
        {0.74f, 0.27f, 1.0f, 0.73f},
        {0.7f, 0.0f, 1.0f, 0.375f},
        {0.6f, 0.0f, 0.9f, 0.2f},
        {0.35f, 0.0f, 0.65f, 0.2f},
        {0.1f, 0.0f, 0.4f, 0.2f},
        {0.0f, 0.0f, 0.3f, 0.375f},
        {0.0f, 0.27f, 0.26f, 0.73f},
        {0.0f, 0.62f, 0.34f, 1.0f},
    }};
    return table;
}

// Returns the per-field median of the last kHistory candidates (fewer at first), so a change seen
// in only a few frames is outvoted.
NormalizedRoi BlackBarDetector::Observe(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride) {
    if (bgra == nullptr || width == 0 || height == 0 || stride < size_t{width} * 4) {
        throw std::invalid_argument("invalid 32BGRA frame for black bar detection");
    }
    if (width != m_lastWidth || height != m_lastHeight) {
        m_first = 0;
        m_count = 0;
        m_lastWidth = width;
        m_lastHeight = height;
    }

    // Each side is probed for at most 23% of the dimension; for example, 1080 rows give 248. Since
    // 2 × 0.23 < 1, the top and bottom bands never overlap, and neither do the left and right.
    const uint32_t maxRows = static_cast<uint32_t>(static_cast<double>(height) * 0.23);
    const uint32_t maxCols = static_cast<uint32_t>(static_cast<double>(width) * 0.23);
    auto row = [&](uint32_t y) { return bgra + uint64_t{y} * stride; };

    uint32_t top = 0;
    while (top < maxRows && PixelsBlack(row(top), width)) ++top;
    uint32_t bottom = 0;
    while (bottom < maxRows && PixelsBlack(row(height - 1 - bottom), width)) ++bottom;

    // A column run is black when every row starts (or ends) with it, so the
    // run is the shortest per-row run: rows are read in memory order, and
    // each row reads no further than the shortest run found so far.
    uint32_t left = maxCols;
    // The loop stops early once a row has no leading black pixels, because then left is 0.
    for (uint32_t y = 0; y < height && left > 0; ++y) left = std::min(left, LeadingBlack(row(y), left));
    uint32_t right = maxCols;
    for (uint32_t y = 0; y < height && right > 0; ++y) right = std::min(right, TrailingBlack(row(y), width, right));

    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    NormalizedRoi candidate{static_cast<float>(left) / fw, static_cast<float>(top) / fh,
                            static_cast<float>(width - right) / fw, static_cast<float>(height - bottom) / fh};
    // Black in every probed band: treated as having no bars.
    if (top == maxRows && bottom == maxRows) {
        candidate.top = 0.0f;
        candidate.bottom = 1.0f;
    }
    if (left == maxCols && right == maxCols) {
        candidate.left = 0.0f;
        candidate.right = 1.0f;
    }

    // The history is a ring buffer. When it is full, the oldest entry at m_first is overwritten
    // and m_first moves on; until then, the new entry goes after the last one.
    if (m_count == kHistory) {
        m_history[m_first] = candidate;
        m_first = (m_first + 1) % kHistory;
    } else {
        m_history[(m_first + m_count) % kHistory] = candidate;
        ++m_count;
    }

    std::array<float, kHistory> values{};
    // The pointer to member picks one field. values is refilled for each field because MedianOf
    // reorders it.
    auto component = [&](float NormalizedRoi::*field) {
        for (size_t i = 0; i < m_count; ++i) values[i] = m_history[(m_first + i) % kHistory].*field;
        return MedianOf(values, m_count);
    };
    return {component(&NormalizedRoi::left), component(&NormalizedRoi::top), component(&NormalizedRoi::right),
            component(&NormalizedRoi::bottom)};
}

// Reset also clears the remembered size, so the next Observe starts with an empty history whatever
// size that frame has.
void BlackBarDetector::Reset() {
    m_first = 0;
    m_count = 0;
    m_lastWidth = 0;
    m_lastHeight = 0;
}

RoiAnalyses AnalyzeOfficialVideo32Bgra(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
                                       NormalizedRoi content, bool skipClearAlpha) {
    return AnalyzeRois32Bgra(bgra, width, height, stride, OfficialVideoRois(), content, skipClearAlpha);
}

RoiAnalyses AnalyzeOfficialGame32Bgra(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
                                      NormalizedRoi content, bool skipClearAlpha) {
    return AnalyzeRois32Bgra(bgra, width, height, stride, OfficialGameRois(), content, skipClearAlpha);
}

// Lays out a grid of about sqrt(count / aspect) rows and aspect times as many columns. It walks
// down one column at a time, starting at (0, 0), and stops at count points or when a column's x
// reaches the width. For example, count 4 on 100×100 gives (0,0), (0,50), (50,0) and (50,50).
std::vector<SampleCoordinate> GenerateLinearSampleCoordinates(uint32_t width, uint32_t height, uint32_t count) {
    std::vector<SampleCoordinate> out;
    if (count == 0 || width == 0 || height == 0) return out;
    out.reserve(count);
    out.push_back({0, 0});
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float rows = std::sqrt(static_cast<float>(count) / aspect);
    const float stepY = static_cast<float>(height) / rows;
    const float stepX = static_cast<float>(width) / (aspect * rows);
    uint32_t i = 0;
    uint32_t j = 0;
    while (out.size() < count) {
        ++j;
        // Adding 0.5 and truncating rounds a non-negative value to the nearest integer.
        uint32_t y = static_cast<uint32_t>(std::trunc(static_cast<float>(j) * stepY + 0.5f));
        if (y >= height) {
            ++i;
            j = 0;
            y = 0;
        }
        const float fx = std::trunc(static_cast<float>(i) * stepX + 0.5f);
        if (!(fx < static_cast<float>(width))) break;
        out.push_back({static_cast<uint32_t>(fx), y});
    }
    return out;
}

TukeyTrimeanResult ComputeTukeyTrimean32Bgra(const uint8_t* samples, size_t sampleCount) {
    TukeyTrimeanResult result;
    if (sampleCount == 0 || samples == nullptr) return result;
    // The count is capped so that it fits the 32-bit sampleCount.
    const size_t m = std::min<size_t>(sampleCount, std::numeric_limits<uint32_t>::max());
    result.sampleCount = static_cast<uint32_t>(m);
    for (size_t i = 0; i < m; ++i) {
        const uint8_t* p = samples + i * 4;
        ++result.histogramBlue[p[0]];
        ++result.histogramGreen[p[1]];
        ++result.histogramRed[p[2]];
    }
    const double dm = static_cast<double>(m);
    // The quartile ranks are 1-based. For example, m = 10 gives ranks 3, 6 and 8, and quantile
    // returns the first value whose running count reaches the rank.
    const uint64_t q1 = static_cast<uint64_t>(0.25 * dm) + 1;
    const uint64_t q2 = static_cast<uint64_t>(0.5 * dm) + 1;
    const uint64_t q3 = static_cast<uint64_t>(0.75 * dm) + 1;
    auto quantile = [](const uint32_t (&histogram)[256], uint64_t rank) {
        uint64_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            sum += histogram[v];
            if (sum >= rank) return v;
        }
        return 255;
    };
    auto trimean = [&](const uint32_t (&histogram)[256]) {
        // The trimean (Q1 + 2·Q2 + Q3) / 4 is scaled into 0..1 by dividing by 255, which makes
        // 1020 in total. For example, quartiles of 100, 120 and 140 give 480 / 1020 ≈ 0.47.
        return (quantile(histogram, q1) + 2.0 * quantile(histogram, q2) + quantile(histogram, q3)) / 1020.0;
    };
    result.r = trimean(result.histogramRed);
    result.g = trimean(result.histogramGreen);
    result.b = trimean(result.histogramBlue);
    return result;
}

// Each mode keeps its own detector as a function-local static. It must be used only while holding
// the matching mutex from ModeBlackBarMutex.
BlackBarDetector& ModeBlackBarDetector(bool game) {
    static BlackBarDetector video_black_bar_detector;
    static BlackBarDetector game_black_bar_detector;
    return game ? game_black_bar_detector : video_black_bar_detector;
}

std::mutex& ModeBlackBarMutex(bool game) {
    static std::mutex video_black_bar_mutex;
    static std::mutex game_black_bar_mutex;
    return game ? game_black_bar_mutex : video_black_bar_mutex;
}

int32_t AnalyseScreenBgra(const HueRecoveredVideoFrame* frame, HueRecoveredVideoArea* areas, int areaCount,
                          bool game) noexcept {
    if (frame == nullptr || areas == nullptr || frame->bgra == nullptr) return HUE_RECOVERED_ERROR_NULL;
    const int32_t width = static_cast<int32_t>(frame->width);
    const int32_t height = static_cast<int32_t>(frame->height);
    // areas must hold at least kZoneCount entries, and only that many are written.
    if (width <= 0 || height <= 0 || areaCount < static_cast<int>(kZoneCount) || frame->stride <= 0) {
        return HUE_RECOVERED_ERROR_NULL;
    }
    // The product is taken in 64 bits so that a large width times height cannot wrap before the
    // comparison.
    if (uint64_t(width) * uint64_t(height) > kMaxFramePixels) return HUE_RECOVERED_ERROR_INVALID;
    try {
        const size_t stride = static_cast<size_t>(frame->stride);
        // The lock covers both Observe and the zone analysis, so calls in the same mode run one at
        // a time.
        std::lock_guard<std::mutex> lock(ModeBlackBarMutex(game));
        const NormalizedRoi content =
            ModeBlackBarDetector(game).Observe(frame->bgra, frame->width, frame->height, stride);
        // The alpha bit in reserved decides whether pixels with zero alpha are left out of the
        // sampling.
        const bool skipClearAlpha = (frame->reserved & HUE_RECOVERED_VIDEO_FRAME_ALPHA_MASK) != 0;
        const RoiAnalyses result = game ? AnalyzeOfficialGame32Bgra(frame->bgra, frame->width, frame->height, stride,
                                                                    content, skipClearAlpha)
                                        : AnalyzeOfficialVideo32Bgra(frame->bgra, frame->width, frame->height, stride,
                                                                     content, skipClearAlpha);
        // areas is written only after the analysis succeeds, so a thrown error leaves it
        // unchanged.
        for (size_t i = 0; i < kZoneCount; ++i) {
            areas[i].r = result[i].trimean.r;
            areas[i].g = result[i].trimean.g;
            areas[i].b = result[i].trimean.b;
            areas[i].sampleCount = result[i].trimean.sampleCount;
        }
        return HUE_RECOVERED_OK;
    } catch (...) {
        return HUE_RECOVERED_ERROR_INVALID;
    }
}

}  // namespace hue_recovered::video
