// The standard picker entry points and the runtime queries.

#include <algorithm>
#include <vector>

#include "hue_recovered_picker.h"
#include "hue_recovered_runtime.h"
#include "picker/color_math.h"
#include "picker/export_guard.h"
#include "picker/picker_replay.h"
#include "picker/special_visual_palette.h"
#include "picker/standard_visual_palette.h"
#include "quorvel_export.h"

namespace hue_recovered {

namespace {

// Copies the request's parallel point and colour arrays into anchors. A count of zero or less
// gives an empty list, and larger counts are capped at HUE_RECOVERED_MAX_ANCHORS.
std::vector<VisualPaletteAnchor> ReadSpecialAnchors(const HueRecoveredPickerDisplayPointRequest& request) {
    std::vector<VisualPaletteAnchor> anchors;
    if (request.anchorCount < 1) return anchors;
    const int count = std::min<int32_t>(request.anchorCount, HUE_RECOVERED_MAX_ANCHORS);
    anchors.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const HueRecoveredPoint& p = request.anchorPoints[k];
        const HueRecoveredAnchorRgb& c = request.anchorColors[k];
        anchors.push_back({{p.x, p.y}, {c.r, c.g, c.b}});
    }
    return anchors;
}

// The anchor coordinates and colours come straight from the caller, so each one is checked here
// before it reaches any arithmetic.
bool AnchorsFinite(const std::vector<VisualPaletteAnchor>& anchors) {
    return std::all_of(anchors.begin(), anchors.end(), [](const VisualPaletteAnchor& a) {
        return AllFinite({a.point.x, a.point.y, a.rgb.r, a.rgb.g, a.rgb.b});
    });
}

// The display colour of a request; its chromaticity, for the standard wheel,
// comes from the model instead (see DisplayPointToXy).
bool DisplayPointToRgb(const HueRecoveredPickerDisplayPointRequest& request, Rgb* out) {
    // Standard wheel: the replay is always flipped for special == 0, and y is negated before it
    // reaches the model.
    if (request.special == 0) {
        const PickerReplay replay = CreateReplay(request.flipY, 0);
        const StandardVisualPaletteModel model(&replay);
        *out = model.PointToDisplayRgb({request.x, -request.y});
        return true;
    }
    // Special wheel with anchors: non-finite anchors make this return false. This is the only
    // false result, and the callers turn it into HUE_RECOVERED_ERROR_INVALID.
    const std::vector<VisualPaletteAnchor> anchors = ReadSpecialAnchors(request);
    if (!anchors.empty()) {
        if (!AnchorsFinite(anchors)) return false;
        // On this path y is negated only when the caller asks for a flip.
        const Point2d point{request.x, request.flipY != 0 ? -request.y : request.y};
        *out = BuildSpecialVisualPaletteRgbFromAnchors(anchors, point);
        return true;
    }
    // Special wheel without anchors: the point is passed unchanged, and flipY only decides the
    // replay's geometry.
    const PickerReplay replay = CreateReplay(request.flipY, 1);
    *out = BuildSpecialVisualPaletteRgb(replay, {request.x, request.y});
    return true;
}

}  // namespace

}  // namespace hue_recovered

using namespace hue_recovered;

// Null pointers are rejected before the guard, so they report HUE_RECOVERED_ERROR_NULL. Non-finite
// coordinates and any exception report HUE_RECOVERED_ERROR_INVALID.
QUORVEL_EXPORT int32_t hue_recovered_picker_display_point_to_xy(const HueRecoveredPickerDisplayPointRequest* request,
                                                                HueRecoveredPoint* out) {
    if (request == nullptr || out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        if (!AllFinite({request->x, request->y})) return HUE_RECOVERED_ERROR_INVALID;
        Xy xy;
        if (request->special == 0) {
            const PickerReplay replay = CreateReplay(request->flipY, 0);
            const StandardVisualPaletteModel model(&replay);
            // The standard wheel takes its chromaticity from the model directly, not from the
            // display colour.
            xy = model.PointToXy({request->x, -request->y});
        } else {
            Rgb rgb;
            if (!DisplayPointToRgb(*request, &rgb)) return HUE_RECOVERED_ERROR_INVALID;
            // Special wheels derive xy from the display colour they render.
            xy = DisplayRgbToCieXy(rgb);
        }
        *out = {xy.x, xy.y};
        return HUE_RECOVERED_OK;
    });
}

// Returns the same display colour that the special branch of
// hue_recovered_picker_display_point_to_xy converts to xy.
QUORVEL_EXPORT int32_t hue_recovered_picker_display_point_to_rgb(const HueRecoveredPickerDisplayPointRequest* request,
                                                                 HueRecoveredPickerRgbResult* out) {
    if (request == nullptr || out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        if (!AllFinite({request->x, request->y})) return HUE_RECOVERED_ERROR_INVALID;
        Rgb rgb;
        if (!DisplayPointToRgb(*request, &rgb)) return HUE_RECOVERED_ERROR_INVALID;
        *out = {rgb.r, rgb.g, rgb.b};
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_picker_xy_to_display_point(const HueRecoveredPickerXyRequest* request,
                                                                HueRecoveredPoint* out) {
    if (request == nullptr || out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        if (!AllFinite({request->x, request->y})) return HUE_RECOVERED_ERROR_INVALID;
        const Xy xy{request->x, request->y};
        Point2d p;
        // A seed value of zero selects the model's plain inverse, whose result always has y
        // negated.
        if (request->seed == 0) {
            const PickerReplay replay = CreateReplay(request->flipY, 0);
            const StandardVisualPaletteModel model(&replay);
            if (!model.XyToPoint(xy, &p)) return HUE_RECOVERED_ERROR_INVALID;
            *out = {p.x, -p.y};
        } else {
            // The seed inverse is built with flip 0. Its geometry is still flipped, because
            // CreateReplay flips every standard replay. The caller's flipY only decides whether
            // the output y is negated.
            const PickerReplay replay = CreateReplay(0, 0);
            const StandardVisualPaletteModel model(&replay);
            if (!model.XyToSeedPoint(xy, &p)) return HUE_RECOVERED_ERROR_INVALID;
            *out = {p.x, request->flipY != 0 ? -p.y : p.y};
        }
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_picker_display_rgb_to_point(const HueRecoveredPickerDisplayRgbRequest* request,
                                                                 HueRecoveredPoint* out) {
    if (request == nullptr || out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    // Only the standard wheel has an inverse here, so special requests are refused before any work
    // is done.
    if (request->special != 0) return HUE_RECOVERED_ERROR_INVALID;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        if (!AllFinite({request->r, request->g, request->b})) return HUE_RECOVERED_ERROR_INVALID;
        const PickerReplay replay = CreateReplay(request->flipY, 0);
        const StandardVisualPaletteModel model(&replay);
        Point2d p;
        // When the model cannot place the colour, the export returns the literal code 3.
        if (!model.DisplayRgbToPoint({request->r, request->g, request->b}, &p)) return 3;
        *out = {p.x, -p.y};
        return HUE_RECOVERED_OK;
    });
}

// Returns a fixed revision constant.
QUORVEL_EXPORT int32_t hue_recovered_runtime_revision(void) { return 20260403; }

// Both display-mode queries report the mapped mode.
QUORVEL_EXPORT int32_t hue_recovered_runtime_primary_display_mode(void) {
    return static_cast<int32_t>(PickerDisplayMode::kMapped);
}

QUORVEL_EXPORT int32_t hue_recovered_runtime_standard_display_mode(void) {
    return static_cast<int32_t>(PickerDisplayMode::kMapped);
}
