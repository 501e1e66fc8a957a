#pragma once

// Reduction of one BGRA frame to a 3 × 3 field of weighted average colours
// over the picture area, with letterbox bars at top and bottom left out.
// Sparse: about ten samples per cell axis and 32 per examined bar row.

#include <QVariantMap>

#include <array>
#include <vector>
#include <cstdint>

namespace mirelune {

struct CaptureRect;

// Half-open pixel ranges [xMin, xMax) × [yMin, yMax) of the picture.
struct ContentBox {
    int64_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool operator==(const ContentBox&) const = default;
};

// 0xAARRGGBB, alpha always 0xFF.
using ScreenColour = int64_t;
constexpr ScreenColour kOpaqueBlack = 0xFF000000LL;
using ScreenColours = std::array<ScreenColour, 9>;

// Width, height and stride must be positive, stride ≥ 4 × width.
ContentBox detectActiveContentView(const uint8_t* buffer, int64_t width, int64_t height, int64_t bytesPerRow);
// Cells row by row from the top, left to right. With `previous`, samples
// whose alpha byte is 0 are left out, and a cell with none left keeps its
// previous colour.
ScreenColours screenCellColours(const uint8_t* buffer, int64_t width, int64_t height, int64_t bytesPerRow,
                                const ContentBox& box, const ScreenColours* previous = nullptr);
// Marks the frame's pixels as picture (alpha 0xFF) or as left out (alpha 0,
// inside any of `areas`, which are clipped to the frame). The alpha byte
// carries nothing else in a captured frame.
void markExcludedAreas(uint8_t* buffer, int64_t width, int64_t height, int64_t bytesPerRow,
                       const std::vector<CaptureRect>& areas);
// Where `windows` (in the coordinates `source` is given in) lie on a frame
// of `source` scaled to width × height: clipped to the source, in the
// frame's pixels. Those wholly outside it are dropped.
std::vector<CaptureRect> windowAreasInFrame(const std::vector<CaptureRect>& windows, const CaptureRect& source,
                                            int64_t width, int64_t height);
QVariantMap makeScreenColorField(const ScreenColours& colours);
ScreenColours blackScreenColours();

}  // namespace mirelune
