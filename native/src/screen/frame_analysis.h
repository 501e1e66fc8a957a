#pragma once

// Screen frame analysis: the content rectangle inside letterbox and pillarbox
// bars (smoothed over the mode's recent frames), 14 fixed zones mapped into
// it, and per zone a Tukey trimean of sparse samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "hue_recovered_screen.h"

namespace hue_recovered::video {

inline constexpr size_t kZoneCount = 14;

// Fractions of the frame (or of the content rectangle), origin top-left.
struct NormalizedRoi {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

struct SampleCoordinate {
    uint32_t x = 0;
    uint32_t y = 0;
};

struct TukeyTrimeanResult {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    uint32_t histogramRed[256] = {};
    uint32_t histogramGreen[256] = {};
    uint32_t histogramBlue[256] = {};
    uint32_t sampleCount = 0;
};

struct RoiAnalysis {
    NormalizedRoi frameRoi;  // the zone inside the content rectangle, as frame fractions
    uint32_t widthPx = 0;
    uint32_t heightPx = 0;
    uint32_t sampleTarget = 0;
    TukeyTrimeanResult trimean;
};

using RoiAnalyses = std::array<RoiAnalysis, kZoneCount>;

struct RoiTable {
    NormalizedRoi kRois[kZoneCount];
};

// Zone tables; index = zone number throughout the screen path.
const RoiTable& OfficialVideoRois();
const RoiTable& OfficialGameRois();

// Finds black bars (every B, G and R byte <= 9) of at most 23 % per side and
// returns the per-component median of the last 200 candidates. A change of
// frame size starts a new history.
class BlackBarDetector {
public:
    static constexpr size_t kHistory = 200;

    // Throws std::invalid_argument for a null frame, a zero size or a stride
    // below 4 * width (nothing is recorded then).
    NormalizedRoi Observe(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride);
    void Reset();

    size_t HistorySize() const { return m_count; }

private:
    uint32_t m_lastWidth = 0;
    uint32_t m_lastHeight = 0;
    // Ring of the latest candidates, oldest at m_first.
    std::array<NormalizedRoi, kHistory> m_history{};
    size_t m_first = 0;
    size_t m_count = 0;
};

// Throws for an invalid frame, a content rectangle out of range or a zone that
// truncates to no pixels or overruns the frame.
// With `skipClearAlpha`, samples whose alpha byte is 0 are left out (a zone
// may then have none).
RoiAnalyses AnalyzeOfficialVideo32Bgra(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
                                       NormalizedRoi content, bool skipClearAlpha = false);
RoiAnalyses AnalyzeOfficialGame32Bgra(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride,
                                      NormalizedRoi content, bool skipClearAlpha = false);

// Column-major grid of up to `count` offsets inside a width x height box,
// starting at its top-left pixel.
std::vector<SampleCoordinate> GenerateLinearSampleCoordinates(uint32_t width, uint32_t height, uint32_t count);

// Quartiles from 256-bin histograms; `samples` are consecutive BGRA pixels.
TukeyTrimeanResult ComputeTukeyTrimean32Bgra(const uint8_t* samples, size_t sampleCount);

// The mode's bar detector and the lock that guards it (created on first use).
BlackBarDetector& ModeBlackBarDetector(bool game);
std::mutex& ModeBlackBarMutex(bool game);

// 0 with areas[0..13] written; 1 for bad arguments; 2 when the analysis
// fails (areas untouched). Never throws.
int32_t AnalyseScreenBgra(const HueRecoveredVideoFrame* frame, HueRecoveredVideoArea* areas, int areaCount,
                          bool game) noexcept;

// Frames above this many pixels are refused before anything is allocated.
inline constexpr uint64_t kMaxFramePixels = uint64_t{1} << 28;

}  // namespace hue_recovered::video
