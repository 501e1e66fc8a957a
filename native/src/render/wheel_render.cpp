/*
 * Paints the picker and temperature wheels into caller buffers of premultiplied RGBA.
 * WheelGeometry maps each pixel to a coverage and a unit-disc point, PaintRows writes one band of
 * rows through a colour function, and the two render functions validate the buffer and hand bands
 * to RunRowBands. The picker render picks one of four colour sources by mode and inputs: the
 * standard mapped palette, compact angular Oklab stops, the special replay palette, or the anchor
 * palette. Anchors, stops and geometry are built before the bands start and only read inside them.
 */
#include "render/wheel_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "picker/color_math.h"
#include "picker/color_space_mapper.h"
#include "picker/color_temperature.h"
#include "picker/color_wheel.h"
#include "picker/export_guard.h"
#include "picker/oklab.h"
#include "picker/picker_replay.h"
#include "picker/special_hue_families.h"
#include "picker/special_visual_palette.h"
#include "picker/standard_visual_palette.h"
#include "render/row_bands.h"

namespace hue_recovered {

namespace {

// The byte count is taken in 64 bits so size * size * 4 cannot overflow; size 10 needs 400 bytes,
// and a negative length always fails.
int32_t ValidateBuffer(int32_t size, int32_t length) {
    if (size < 1) return HUE_RECOVERED_ERROR_INVALID;
    const int64_t needed = static_cast<int64_t>(size) * size * 4;
    if (length < 0 || needed > length) return HUE_RECOVERED_RENDER_ERROR_BUFFER;
    return HUE_RECOVERED_OK;
}

// A pixel of the disc: its coverage and its point on the unit disc (rim
// pixels of the anti-aliased edge take the colour of the rim).
struct WheelPixel {
    double alpha = 0.0;
    Point2d p;
};

class WheelGeometry {
public:
    // m_c is the grid coordinate of the image centre and m_r the disc radius in pixels: size 4
    // gives c = 1.5 and r = 2.
    WheelGeometry(int32_t size, bool negateY) : m_c((size - 1) * 0.5), m_r(size * 0.5), m_negateY(negateY) {}

    // False when the pixel lies wholly outside the disc.
    bool At(int32_t column, int32_t row, WheelPixel* out) const {
        const double nx = (column - m_c) / m_r;
        double ny = (row - m_c) / m_r;
        if (m_negateY) ny = -ny;
        const double d2 = nx * nx + ny * ny;
        const double d = std::sqrt(d2);
        // Coverage is 1 at d = 1 - 0.5/r, 0.5 on the circle and 0 at 1 + 0.5/r; for size 4 the
        // corner pixel (0, 0) has d ≈ 1.061 and coverage ≈ 0.379.
        const double coverage = (1.0 - d) * m_r + 0.5;
        if (coverage <= 0.0) return false;
        out->alpha = std::min(1.0, coverage);
        // Points outside the unit circle are projected onto it, so colour functions get |p| at
        // most 1 up to rounding.
        out->p = d2 > 1.0 ? Point2d{nx / d, ny / d} : Point2d{nx, ny};
        return true;
    }

private:
    double m_c;
    double m_r;
    bool m_negateY;
};

uint8_t PremultipliedByte(double value) {
    if (!(value > 0.0)) return 0;  // negative or NaN
    const long v = std::lround(std::min(1.0, value) * 255.0);
    return static_cast<uint8_t>(std::clamp(v, 0L, 255L));
}

void WritePixel(uint8_t* px, const Rgb& rgb, double alpha) {
    px[0] = PremultipliedByte(rgb.r * alpha);
    px[1] = PremultipliedByte(rgb.g * alpha);
    px[2] = PremultipliedByte(rgb.b * alpha);
    px[3] = PremultipliedByte(alpha);
}

// Paints rows [begin, end) with colourAt(point) inside the disc.
template <typename ColourAt>
void PaintRows(uint8_t* rgba, int32_t size, const WheelGeometry& geometry, int32_t begin, int32_t end,
               const ColourAt& colourAt) {
    // Each band touches only its own rows, so concurrent bands never write the same bytes.
    const size_t rowBytes = static_cast<size_t>(size) * 4;
    for (int32_t row = begin; row < end; ++row) {
        uint8_t* px = rgba + static_cast<size_t>(row) * rowBytes;
        for (int32_t column = 0; column < size; ++column, px += 4) {
            WheelPixel pixel;
            if (!geometry.At(column, row, &pixel)) {
                // Outside pixels are cleared explicitly because the caller's buffer is not zeroed
                // beforehand.
                std::memset(px, 0, 4);
                continue;
            }
            WritePixel(px, colourAt(pixel.p), pixel.alpha);
        }
    }
}

bool AnchorsFinite(const std::vector<VisualPaletteAnchor>& anchors) {
    return std::all_of(anchors.begin(), anchors.end(), [](const VisualPaletteAnchor& a) {
        return AllFinite({a.point.x, a.point.y, a.rgb.r, a.rgb.g, a.rgb.b});
    });
}

double PolarAngle(double x, double y) {
    double angle = std::atan2(y, x);
    // atan2 gives (-pi, pi]; the second test catches a tiny negative angle whose sum with 2pi
    // rounds to 2pi, keeping the result in [0, 2pi).
    if (angle < 0.0) angle += kTwoPi;
    if (angle >= kTwoPi) angle -= kTwoPi;
    return angle;
}

using TemperatureBaseTable = std::array<Rgb, TemperatureDisplay::WheelLutSize>;

const TemperatureBaseTable& TemperatureWheelBase() {
    // Built on first use; the static initialisation runs once even when several render threads
    // arrive together. Entry i holds the base colour at normalized i / 255.
    static const TemperatureBaseTable table = [] {
        TemperatureBaseTable t{};
        for (int i = 0; i < TemperatureDisplay::WheelLutSize; ++i) {
            t[static_cast<size_t>(i)] = TemperatureDisplay::NormalizedToWheelBaseRgb(i / 255.0);
        }
        return t;
    }();
    return table;
}

}  // namespace

Rgb TemperatureWheelRgb(double normalized) {
    // The same steps as NormalizedToWheelRgb, with the base colours looked up
    // instead of computed twice per pixel.
    const TemperatureBaseTable& table = TemperatureWheelBase();
    // Interpolates between neighbouring entries: normalized 0.5 gives v = 127.5, entries 127 and
    // 128, f = 0.5; a whole v gives lo == hi and f = 0.
    const double v = Clamp01(normalized) * 255.0;
    const double lo = std::floor(v);
    const double hi = std::ceil(v);
    const double f = v - lo;
    const Rgb& a = table[static_cast<size_t>(lo)];
    const Rgb& b = table[static_cast<size_t>(hi)];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

std::vector<AngularLabStop> BuildCompactStops(const std::vector<VisualPaletteAnchor>& anchors) {
    std::vector<AngularLabStop> stops;
    for (const VisualPaletteAnchor& anchor : BuildSpecialDisplayAnchors(anchors)) {
        const Oklab lab = RgbToOklab(anchor.rgb);
        stops.push_back({PolarAngle(anchor.point.x, anchor.point.y), lab.L, lab.a, lab.b});
    }
    // Stable sorting keeps stops with equal angles in their input order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const AngularLabStop& l, const AngularLabStop& r) { return l.angle < r.angle; });
    return stops;
}

Rgb CompactStopRgb(const std::vector<AngularLabStop>& stops, const Point2d& p) {
    const double r = std::min(1.0, std::sqrt(p.x * p.x + p.y * p.y));
    const AngularLabStop& first = stops.front();
    // A single stop colours the whole ring; with more, the blend of the matching segment replaces
    // this colour.
    Oklab lab{first.L, first.a, first.b};
    const size_t n = stops.size();
    if (n > 1) {
        double theta = PolarAngle(p.x, p.y);
        // Shifting theta by 2pi lets the wrap segment, from the last stop to the first plus 2pi,
        // catch angles below the first stop: stops at 0.5 and 3.0 and theta 0.2 give 6.483, found
        // in [3.0, 6.783] with t ≈ 0.92.
        if (theta < first.angle) theta += kTwoPi;
        for (size_t k = 0; k < n; ++k) {
            const AngularLabStop& from = stops[k];
            const AngularLabStop& to = stops[(k + 1) % n];
            const double start = from.angle;
            const double end = k + 1 < n ? to.angle : first.angle + kTwoPi;
            if (start <= theta && theta <= end) {
                // Two stops at the same angle make a zero-width segment; the 1e-12 floor keeps the
                // division finite.
                const double t = std::clamp((theta - start) / std::max(1e-12, end - start), 0.0, 1.0);
                lab = {from.L + (to.L - from.L) * t, from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t};
                break;
            }
        }
    }
    return ShapeSpecialRadially(lab, OklabHue(lab), r);
}

std::vector<VisualPaletteAnchor> RenderRequestAnchors(const HueRecoveredPickerRenderRequest& request) {
    std::vector<VisualPaletteAnchor> anchors;
    // The count is capped at HUE_RECOVERED_MAX_ANCHORS, and a count of zero or below yields no
    // anchors.
    const int32_t count = std::min(static_cast<int32_t>(request.anchorCount), HUE_RECOVERED_MAX_ANCHORS);
    for (int32_t k = 0; k < count; ++k) {
        const HueRecoveredPoint& p = request.anchorPoints[k];
        const HueRecoveredAnchorRgb& c = request.anchorColors[k];
        anchors.push_back({{p.x, p.y}, {c.r, c.g, c.b}});
    }
    return anchors;
}

int32_t RenderPickerRgba(const HueRecoveredPickerRenderRequest& request, uint8_t* rgba, int32_t length, int workers) {
    // Temperature mode forwards only size and flipY; the null and buffer checks happen there.
    if (request.mode == HUE_RECOVERED_RENDER_MODE_TEMPERATURE) {
        return RenderTemperatureRgba({request.size, request.flipY}, rgba, length, workers);
    }
    if (rgba == nullptr) return HUE_RECOVERED_ERROR_NULL;
    const int32_t size = request.size;
    if (const int32_t code = ValidateBuffer(size, length); code != HUE_RECOVERED_OK) return code;

    const bool anchorMode = request.mode == HUE_RECOVERED_RENDER_MODE_ANCHORS;
    // The standard wheel always shows model +y at the top.
    const bool negateY = request.flipY != 0 || !anchorMode;
    std::vector<VisualPaletteAnchor> anchors;
    std::vector<AngularLabStop> stops;
    if (anchorMode) {
        anchors = RenderRequestAnchors(request);
        // Families are found by sorting hues, which NaN would break.
        if (!AnchorsFinite(anchors)) return HUE_RECOVERED_ERROR_INVALID;
        // Stops are built only when compactStops is exactly 1; if they come out empty, the
        // branches below fall back to the anchor or replay palette.
        if (request.compactStops == 1) stops = BuildCompactStops(anchors);
    }
    const auto geometryKind = negateY ? PickerPresentationGeometry::kFlipped : PickerPresentationGeometry::kUnflipped;
    const auto displayMode = anchorMode ? PickerDisplayMode::kSpecial : PickerDisplayMode::kMapped;
    const WheelGeometry geometry(size, negateY);

    RunRowBands(size, workers, [&](int32_t begin, int32_t end) {
        // Each band makes its own wheel, mapper and replay, so threads share only the read-only
        // anchors, stops and geometry.
        const PtColorWheel wheel{};
        const ColorLibCsmMapper mapper{};
        const PickerReplay replay(&wheel, &mapper, geometryKind, displayMode);
        if (!anchorMode) {
            PaintRows(rgba, size, geometry, begin, end,
                      [&](const Point2d& p) { return BuildStandardVisualPaletteRgb(replay, p); });
        } else if (!stops.empty()) {
            PaintRows(rgba, size, geometry, begin, end, [&](const Point2d& p) { return CompactStopRgb(stops, p); });
        } else if (anchors.empty()) {
            // The replay turns a display point into a model point itself, so
            // it is handed the point in display orientation.
            PaintRows(rgba, size, geometry, begin, end, [&](const Point2d& p) {
                return BuildSpecialVisualPaletteRgb(replay, {p.x, negateY ? -p.y : p.y});
            });
        } else {
            PaintRows(rgba, size, geometry, begin, end,
                      [&](const Point2d& p) { return BuildSpecialVisualPaletteRgbFromAnchors(anchors, p); });
        }
    });
    // Exceptions from a band, such as std::bad_alloc, leave through RunRowBands instead of
    // becoming a return code.
    return HUE_RECOVERED_OK;
}

int32_t RenderTemperatureRgba(const HueRecoveredTemperatureRenderRequest& request, uint8_t* rgba, int32_t length,
                              int workers) {
    if (rgba == nullptr) return HUE_RECOVERED_ERROR_NULL;
    const int32_t size = request.size;
    if (const int32_t code = ValidateBuffer(size, length); code != HUE_RECOVERED_OK) return code;
    const WheelGeometry geometry(size, request.flipY != 0);
    RunRowBands(size, workers, [&](int32_t begin, int32_t end) {
        PaintRows(rgba, size, geometry, begin, end, [](const Point2d& p) {
            // Colour depends only on height: y = -1 maps to 0 and y = 1 to 1. Without flipY the
            // top row lies near y = -1 and shows the low end; with flipY it shows the high end.
            return TemperatureWheelRgb(Clamp01((p.y + 1.0) * 0.5));
        });
    });
    return HUE_RECOVERED_OK;
}

}  // namespace hue_recovered
