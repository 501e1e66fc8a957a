// Registration and point/colour mapping of special palette sessions.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hue_recovered_special_session.h"
#include "picker/color_math.h"
#include "picker/export_guard.h"
#include "picker/special_hue_families.h"
#include "quorvel_export.h"
#include "session/special_session.h"
#include "session/special_session_mapping.h"

namespace hue_recovered {

namespace {

// Pairs point k with colour k to make one entry per used slot. A count below 1 gives an empty
// list. A count above HUE_RECOVERED_MAX_ANCHORS is cut to that limit and the later slots are never
// read, so both arrays need at least the used number of elements.
std::vector<VisualPaletteAnchor> ReadEntries(int32_t count, const HueRecoveredPoint* points,
                                             const HueRecoveredAnchorRgb* colours) {
    std::vector<VisualPaletteAnchor> entries;
    if (count < 1) return entries;
    const int used = count < HUE_RECOVERED_MAX_ANCHORS ? count : HUE_RECOVERED_MAX_ANCHORS;
    entries.reserve(static_cast<size_t>(used));
    for (int k = 0; k < used; ++k) {
        entries.push_back({{points[k].x, points[k].y}, {colours[k].r, colours[k].g, colours[k].b}});
    }
    return entries;
}

// A NaN would break the angle sort and poison every colour of the wheel.
bool EntriesFinite(const std::vector<VisualPaletteAnchor>& entries) {
    // Checks all five numbers of each entry; one non-finite value rejects the whole list.
    for (const VisualPaletteAnchor& e : entries) {
        if (!AllFinite({e.point.x, e.point.y, e.rgb.r, e.rgb.g, e.rgb.b})) return false;
    }
    return true;
}

void PrintInvalidDescriptor(const char* token) {
    std::fprintf(stderr, "[HueSpecialSession/upsert] invalid descriptor token=%s\n", token);
}

// The last session each thread resolved, one per forward export. A hit always
// compares the token's text, so a token freed and another allocated at the
// same address can never be served the earlier palette.
struct SessionCache {
    bool valid = false;
    std::string token;
    SpecialSessionDescriptor descriptor;
};

// Returns a pointer into the calling thread's cache, which stays valid until that cache is next
// used. A hit compares the token text and takes no registry lock; a miss copies the session out of
// the registry under its lock.
const SpecialSessionDescriptor* CachedSession(SessionCache& cache, const char* token) {
    if (cache.valid && std::strcmp(cache.token.c_str(), token) == 0) return &cache.descriptor;
    // Invalid while the copy is in progress, so that a failure half-way can
    // never leave a mixed descriptor behind a valid token.
    const bool wasValid = cache.valid;
    cache.valid = false;
    if (!ResolveSpecialSessionDescriptor(token, &cache.descriptor)) {
        // Restoring the old flag holds up because a failed resolve leaves the descriptor
        // untouched, so the cached copy still matches the cached token.
        cache.valid = wasValid;  // an unknown token leaves the cache as it was
        return nullptr;
    }
    // The token text is stored only after a successful copy, so a valid flag always pairs a token
    // with its own descriptor.
    cache.token.assign(token);
    cache.valid = true;
    return &cache.descriptor;
}

// Shared by the two forward exports: 0 with the colour, or the failure code.
int32_t SessionPointColour(SessionCache& cache, const HueRecoveredSpecialSessionPointRequest& request, Rgb* out) {
    // Null and empty tokens are rejected before the cache is touched, so they never disturb the
    // cached session.
    if (request.token == nullptr || request.token[0] == '\0') return HUE_RECOVERED_ERROR_INVALID;
    if (!AllFinite({request.x, request.y})) return HUE_RECOVERED_ERROR_INVALID;
    const SpecialSessionDescriptor* descriptor = CachedSession(cache, request.token);
    if (descriptor == nullptr) return HUE_RECOVERED_ERROR_INVALID;
    *out = BuildDescriptorSpecialRgb(*descriptor, {request.x, request.flipY != 0 ? -request.y : request.y});
    return HUE_RECOVERED_OK;
}

}  // namespace

}  // namespace hue_recovered

using namespace hue_recovered;

// A null request, a null token or an empty token returns HUE_RECOVERED_ERROR_NULL after printing a
// line. The rest runs under GuardedExport, which supplies HUE_RECOVERED_ERROR_INVALID as its
// fallback code. Non-finite anchor or rim data is refused before a descriptor is built, so the
// registry never receives one.
QUORVEL_EXPORT int32_t hue_recovered_special_session_upsert(const HueRecoveredSpecialSessionDescriptor* request) {
    if (request == nullptr || request->token == nullptr) {
        PrintInvalidDescriptor("<null>");
        return HUE_RECOVERED_ERROR_NULL;
    }
    if (request->token[0] == '\0') {
        PrintInvalidDescriptor(request->token);
        return HUE_RECOVERED_ERROR_NULL;
    }
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        const std::vector<VisualPaletteAnchor> anchors =
            ReadEntries(request->anchorCount, request->anchorPoints, request->anchorColors);
        const std::vector<VisualPaletteAnchor> rim = ReadEntries(request->rimCount, request->rimPoints, request->rimColors);
        if (!EntriesFinite(anchors) || !EntriesFinite(rim)) {
            PrintInvalidDescriptor(request->token);
            return HUE_RECOVERED_ERROR_INVALID;
        }
        // The counts passed here are those after truncation to HUE_RECOVERED_MAX_ANCHORS, not the
        // request's own counts.
        StoreSpecialSession(request->token, BuildSpecialSessionDescriptor(anchors, rim), anchors.size(), rim.size());
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_special_session_display_point_to_xy(
    const HueRecoveredSpecialSessionPointRequest* request, HueRecoveredPoint* outXy) {
    if (request == nullptr || outXy == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        // Each forward export keeps its own thread_local cache, so neither export evicts the
        // other's session and no lock guards the cache.
        thread_local SessionCache cache;
        Rgb rgb;
        const int32_t code = SessionPointColour(cache, *request, &rgb);
        if (code != HUE_RECOVERED_OK) return code;
        // Only this export converts the session colour to CIE xy; the RGB export returns it
        // unchanged.
        const Xy xy = DisplayRgbToCieXy(rgb);
        *outXy = {xy.x, xy.y};
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_special_session_display_point_to_rgb(
    const HueRecoveredSpecialSessionPointRequest* request, HueRecoveredPickerRgbResult* out) {
    if (request == nullptr || out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        thread_local SessionCache cache;
        Rgb rgb;
        const int32_t code = SessionPointColour(cache, *request, &rgb);
        if (code != HUE_RECOVERED_OK) return code;
        *out = {rgb.r, rgb.g, rgb.b};
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_special_session_xy_to_display_point(
    const HueRecoveredSpecialSessionInverseRequest* request, HueRecoveredPoint* outPoint) {
    if (request == nullptr || outPoint == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        if (!AllFinite({request->x, request->y})) return HUE_RECOVERED_ERROR_INVALID;
        SpecialSessionDescriptor descriptor;
        // The inverse exports resolve a fresh copy on every call instead of caching. A null token
        // makes the resolve fail and returns HUE_RECOVERED_ERROR_INVALID.
        if (!ResolveSpecialSessionDescriptor(request->token, &descriptor)) return HUE_RECOVERED_ERROR_INVALID;
        const Rgb target = WideGamutXyToDisplayRgb({request->x, request->y});
        Point2d p;
        if (!SolveDescriptorDisplayPointFromRgb(descriptor, target, &p)) return HUE_RECOVERED_ERROR_INVALID;
        *outPoint = {p.x, request->flipY != 0 ? -p.y : p.y};
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_special_session_display_rgb_to_point(
    const char* token, const HueRecoveredPickerDisplayRgbRequest* request, HueRecoveredPoint* outPoint) {
    if (token == nullptr || request == nullptr || outPoint == nullptr || token[0] == '\0') {
        return HUE_RECOVERED_ERROR_NULL;
    }
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        SpecialSessionDescriptor descriptor;
        if (!ResolveSpecialSessionDescriptor(token, &descriptor)) return HUE_RECOVERED_ERROR_INVALID;
        if (!AllFinite({request->r, request->g, request->b})) return 3;
        // Channels are clamped to [0, 1] before solving, so (1.2, -0.1, 0.5) is solved as (1, 0,
        // 0.5).
        const Rgb target{Clamp01(request->r), Clamp01(request->g), Clamp01(request->b)};
        Point2d p;
        if (!SolveDescriptorDisplayPointFromRgb(descriptor, target, &p)) return 3;
        *outPoint = {p.x, request->flipY != 0 ? -p.y : p.y};
        return HUE_RECOVERED_OK;
    });
}
