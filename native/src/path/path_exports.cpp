// Picker path and picker frame exports.

#include <vector>

#include "hue_recovered_path.h"
#include "path/gradient_path.h"
#include "picker/color_math.h"
#include "picker/export_guard.h"
#include "picker/picker_replay.h"
#include "picker/standard_visual_palette.h"
#include "quorvel_export.h"
#include "session/special_session.h"

namespace hue_recovered {

namespace {

// Checks the request and builds its path; 0 or the export's failure code.
int32_t BuildRequestedPath(const HueRecoveredPickerPathRequest& request, PickerPathResult* path) {
    if (request.pickerCount < 1 || request.pickerCount > HUE_RECOVERED_PATH_MAX_PICKERS) {
        return HUE_RECOVERED_ERROR_INVALID;
    }
    if (!AllFinite({request.curveDensity, request.adaptiveSpacing})) return HUE_RECOVERED_ERROR_INVALID;
    std::vector<Point2d> pickers;
    pickers.reserve(static_cast<size_t>(request.pickerCount));
    for (int32_t i = 0; i < request.pickerCount; ++i) {
        const HueRecoveredPoint& p = request.pickers[i];
        if (!AllFinite({p.x, p.y})) return HUE_RECOVERED_ERROR_INVALID;
        pickers.push_back({p.x, p.y});
    }

    GradientPathConfig config;
    config.controlCount = request.controlCount;
    config.maxPoints = request.maxPoints;
    config.distribution = request.distribution;
    config.curveMode = request.curveMode;
    config.curveDensity = request.curveDensity;
    config.adaptiveSpacing = request.adaptiveSpacing;
    config.adaptive = request.adaptive != 0;
    // Any list past its capacity fails with 4 whatever its exact length, so
    // the work is bounded here without changing a result: a gradient target
    // above 33 still yields more than 32 points, and more than 257 samples
    // per segment still more than 256 curve points.
    constexpr int32_t kGradientBound = HUE_RECOVERED_PATH_MAX_GRADIENT + 1;
    if (config.maxPoints > kGradientBound) config.maxPoints = kGradientBound;
    constexpr double kSegmentBound = HUE_RECOVERED_PATH_MAX_CURVE + 1;
    if (21.0 * config.curveDensity + 0.5 >= kSegmentBound + 1.0) config.curveDensity = kSegmentBound / 21.0;

    const PickerPathRuntime runtime;
    if (runtime.BuildFromPickers(pickers, config, path).failed) return 3;
    // Finite pickers far outside the wheel can still overflow along the way;
    // no caller, and no colour lookup, can use such a point. Lists past
    // their capacity are never written, so only the others are checked.
    const bool gradientFits = path->gradient.size() <= HUE_RECOVERED_PATH_MAX_GRADIENT;
    const bool curveFits = gradientFits && path->curve.size() <= HUE_RECOVERED_PATH_MAX_CURVE;
    for (const std::vector<Point2d>* list : {&path->pickers, gradientFits ? &path->gradient : nullptr,
                                             curveFits ? &path->curve : nullptr}) {
        if (list == nullptr) continue;
        for (const Point2d& p : *list) {
            if (!AllFinite({p.x, p.y})) return 3;
        }
    }
    return HUE_RECOVERED_OK;
}

void WritePoints(const std::vector<Point2d>& points, HueRecoveredPoint* out, size_t capacity, bool clearRest) {
    for (size_t i = 0; i < points.size(); ++i) out[i] = {points[i].x, points[i].y};
    if (clearRest) {
        for (size_t i = points.size(); i < capacity; ++i) out[i] = {0.0, 0.0};
    }
}

// Writes the lists in order, each with its count, and stops with 4 at the
// first that exceeds its capacity: the lists before it stay written.
int32_t WritePathLists(const PickerPathResult& path, HueRecoveredPickerPathResult* out, bool clearRest) {
    // At most five control points come out of any configuration.
    if (path.pickers.size() > HUE_RECOVERED_PATH_MAX_CONTROL) return 4;
    WritePoints(path.pickers, out->pickers, HUE_RECOVERED_PATH_MAX_CONTROL, clearRest);
    out->pickerCount = static_cast<int32_t>(path.pickers.size());
    if (path.gradient.size() > HUE_RECOVERED_PATH_MAX_GRADIENT) return 4;
    WritePoints(path.gradient, out->gradient, HUE_RECOVERED_PATH_MAX_GRADIENT, clearRest);
    out->gradientCount = static_cast<int32_t>(path.gradient.size());
    if (path.curve.size() > HUE_RECOVERED_PATH_MAX_CURVE) return 4;
    WritePoints(path.curve, out->curve, HUE_RECOVERED_PATH_MAX_CURVE, clearRest);
    out->curveCount = static_cast<int32_t>(path.curve.size());
    return HUE_RECOVERED_OK;
}

// Colour records read the standard wheel in its y-up model frame; a session
// is read as the caller's frame asks.
struct FrameColourSource {
    const SpecialSessionDescriptor* session = nullptr;
    const StandardVisualPaletteModel* model = nullptr;
    bool flipY = false;

    HueRecoveredPickerFrameColor ColourOf(const Point2d& p) const {
        Rgb rgb;
        Xy xy;
        if (session != nullptr) {
            rgb = BuildDescriptorSpecialRgb(*session, {p.x, flipY ? -p.y : p.y});
            xy = DisplayRgbToCieXy(rgb);
        } else {
            const Point2d q{p.x, -p.y};
            rgb = model->PointToDisplayRgb(q);
            xy = model->PointToXy(q);
        }
        return {{p.x, p.y}, rgb.r, rgb.g, rgb.b, 0.0, xy.x, xy.y};
    }
};

}  // namespace

}  // namespace hue_recovered

using namespace hue_recovered;

QUORVEL_EXPORT int32_t hue_recovered_build_picker_path(const HueRecoveredPickerPathRequest* request,
                                                       HueRecoveredPickerPathResult* result) {
    if (request == nullptr || result == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(3, [&]() -> int32_t {
        PickerPathResult path;
        const int32_t code = BuildRequestedPath(*request, &path);
        if (code != HUE_RECOVERED_OK) return code;
        // Unused entries are cleared; the padding after the counts is left alone.
        return WritePathLists(path, result, true);
    });
}

QUORVEL_EXPORT int32_t hue_recovered_build_picker_frame(const HueRecoveredPickerFrameRequest* request,
                                                        HueRecoveredPickerFrameResult* result) {
    if (request == nullptr || result == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(3, [&]() -> int32_t {
        PickerPathResult path;
        const int32_t code = BuildRequestedPath(request->path, &path);
        if (code != HUE_RECOVERED_OK) return code;

        // Unused entries keep what the caller put there.
        const int32_t written = WritePathLists(path, &result->path, false);
        if (written != HUE_RECOVERED_OK) return written;

        SpecialSessionDescriptor session;
        const bool special = request->special != 0;
        if (special && !ResolveSpecialSessionDescriptor(request->sessionToken, &session)) return 5;

        const PickerReplay replay = CreateReplay(request->flipY, special ? 1 : 0);
        const StandardVisualPaletteModel model(&replay);
        const FrameColourSource source{special ? &session : nullptr, &model, request->flipY != 0};

        result->pickerColorCount = static_cast<int32_t>(path.pickers.size());
        for (size_t i = 0; i < path.pickers.size(); ++i) result->pickerColors[i] = source.ColourOf(path.pickers[i]);
        result->gradientColorCount = static_cast<int32_t>(path.gradient.size());
        for (size_t i = 0; i < path.gradient.size(); ++i) result->gradientColors[i] = source.ColourOf(path.gradient[i]);
        return HUE_RECOVERED_OK;
    });
}
