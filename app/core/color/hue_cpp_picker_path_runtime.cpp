/*
 * Calls two engine functions by fixed exported name. One builds a picker path of control, gradient
 * and curve points from picker positions; the other builds the same path plus colours for its
 * control and gradient points. Each runtime is a process-wide singleton that looks up its function
 * on first use. Both share fillPathRequest and countsFit, so result counts are bounded before any
 * array is read. The path builder throws on bad input or engine failure and retries a failed
 * lookup; the frame builder answers nothing instead and remembers a failed lookup.
 */
#include "core/color/hue_cpp_picker_path_runtime.h"

#include "core/color/native_engine_color.h"
#include "core/color/native_record.h"
#include "core/color/native_session_path_records.h"
#include "core/color/native_text.h"

#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

constexpr const char* kPathFunction = "hue_recovered_build_picker_path";
constexpr const char* kFrameFunction = "hue_recovered_build_picker_frame";

// The public capacity constants must equal the fixed native array sizes, and any mismatch stops
// compilation.
static_assert(PickerPathCapacity::pickers == native::kMaxPathPickers);
static_assert(PickerPathCapacity::controlPoints == native::kMaxPathControlPoints);
static_assert(PickerPathCapacity::gradientPoints == native::kMaxPathGradientPoints);
static_assert(PickerPathCapacity::curvePoints == native::kMaxPathCurvePoints);

// The path configuration both bridges send: the engine's default spacing of
// gradient points, a natural cubic spline sampled 21 times per segment, and a
// fixed gradient count (the automatic count's density is sent but unused).
void fillPathRequest(native::HueRecoveredPickerPathRequest& request, int gradientCount,
                     const QList<QPointF>& pickers, int controlCount)
{
    request.controlCount = controlCount;
    request.gradientCount = gradientCount;
    request.gradientMode = 0;
    request.curveKind = 7;
    request.curveDensity = 1.0;
    request.autoDensity = 75.0 / 37.0;
    request.autoCount = 0;
    request.pickerCount = std::int32_t(pickers.size());
    // Callers must already have checked pickers.size() against PickerPathCapacity::pickers,
    // because this loop writes that many entries into a fixed array.
    for (qsizetype i = 0; i < pickers.size(); ++i)
        request.pickers[i] = {pickers[i].x(), pickers[i].y()};
}

bool countsFit(const native::HueRecoveredPickerPathResult& result)
{
    // Each count must lie between 0 and its array's capacity, because readPath uses these counts
    // to index the fixed arrays.
    return result.controlPointCount >= 0 && result.controlPointCount <= native::kMaxPathControlPoints
        && result.gradientPointCount >= 0 && result.gradientPointCount <= native::kMaxPathGradientPoints
        && result.curvePointCount >= 0 && result.curvePointCount <= native::kMaxPathCurvePoints;
}

QList<QPointF> readPoints(const native::HueRecoveredPoint* points, int count)
{
    QList<QPointF> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append({points[i].x, points[i].y});
    return out;
}

// Only after countsFit: the counts index the fixed arrays.
HueCppPickerPathResult readPath(const native::HueRecoveredPickerPathResult& result)
{
    return {readPoints(result.controlPoints, result.controlPointCount),
            readPoints(result.gradientPoints, result.gradientPointCount),
            readPoints(result.curvePoints, result.curvePointCount)};
}

QList<HueCppPickerFrameColor> readColors(const native::HueRecoveredPickerFrameColor* colors, int count)
{
    QList<HueCppPickerFrameColor> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const native::HueRecoveredPickerFrameColor& c = colors[i];
        // Each colour entry keeps its display point, its colour built from the engine's channels
        // and its CIE xy.
        out.append({{c.point.x, c.point.y}, NativeEngineColor::fromChannels(c.r, c.g, c.b), {c.xy.x, c.xy.y}});
    }
    return out;
}

NativeSymbolLookup processLookup()
{
    // HueFfiLibrary::open may throw. The path runtime lets that exception propagate out of build,
    // while the frame runtime catches it.
    void* process = HueFfiLibrary::open();
    return [process](const char* name) { return lookupNativeSymbol(process, name); };
}

} // namespace

HueCppPickerPathRuntime& HueCppPickerPathRuntime::instance()
{
    static HueCppPickerPathRuntime runtime;
    return runtime;
}

HueCppPickerPathRuntime::HueCppPickerPathRuntime(NativeSymbolLookup lookup) : m_lookup(std::move(lookup)) {}

HueCppPickerPathResult HueCppPickerPathRuntime::build(int gradientCount, const QList<QPointF>& inputPickers,
                                                      int controlCount)
{
    // Input is checked before the lookup, so an empty or oversized picker list throws
    // std::invalid_argument even when the engine lacks the function.
    if (inputPickers.isEmpty())
        throw std::invalid_argument("inputPickers is empty");
    if (inputPickers.size() > PickerPathCapacity::pickers)
        throw std::invalid_argument("inputPickers exceeds native capacity");

    if (!m_function) {
        if (!m_lookup)
            m_lookup = processLookup();
        // A failed lookup is not remembered: m_function stays null, so the next build looks up the
        // function again.
        m_function = m_lookup(kPathFunction);
        if (!m_function)
            throw std::runtime_error(std::string("Failed to look up native function ") + kPathFunction);
    }
    const auto function = reinterpret_cast<native::BuildPickerPathFn>(m_function);

    NativeRecord<native::HueRecoveredPickerPathRequest> request;
    NativeRecord<native::HueRecoveredPickerPathResult> result;
    fillPathRequest(*request.get(), gradientCount, inputPickers, controlCount);
    // A nonzero status throws with its code. The result is read only after status 0 and a passing
    // countsFit.
    if (const std::int32_t status = function(request.get(), result.get()))
        throw std::runtime_error(std::string(kPathFunction) + " failed with code " + std::to_string(status));
    if (!countsFit(*result.get())) {
        throw std::runtime_error(std::string(kPathFunction) + " returned point counts beyond its capacity: "
                                 + std::to_string(result->controlPointCount) + ", "
                                 + std::to_string(result->gradientPointCount) + ", "
                                 + std::to_string(result->curvePointCount));
    }
    return readPath(*result.get());
}

HueCppPickerFrameRuntime& HueCppPickerFrameRuntime::instance()
{
    static HueCppPickerFrameRuntime runtime;
    return runtime;
}

HueCppPickerFrameRuntime::HueCppPickerFrameRuntime(NativeSymbolLookup lookup) : m_lookup(std::move(lookup)) {}

std::optional<HueCppPickerFrameResult> HueCppPickerFrameRuntime::build(const QList<QPointF>& pickers,
                                                                       const std::optional<QString>& token,
                                                                       bool special)
{
    // Bad input gives an empty answer rather than an exception, and a special frame also needs a
    // non-empty token.
    if (pickers.isEmpty() || pickers.size() > PickerPathCapacity::pickers)
        return std::nullopt;
    if (special && (!token || token->isEmpty()))
        return std::nullopt;

    if (!m_function) {
        // A failed lookup is remembered, so later calls return at once. An exception from opening
        // the library counts as a failed lookup.
        if (m_lookupFailed)
            return std::nullopt;
        try {
            if (!m_lookup)
                m_lookup = processLookup();
            m_function = m_lookup(kFrameFunction);
        } catch (...) {
            m_function = nullptr;
        }
        if (!m_function) {
            m_lookupFailed = true;
            return std::nullopt;
        }
    }
    const auto function = reinterpret_cast<native::BuildPickerFrameFn>(m_function);

    // A non-special frame sends an empty NativeText. text stays alive until after the call,
    // because request->token holds text.get().
    const NativeText text = special ? NativeText(*token) : NativeText();
    NativeRecord<native::HueRecoveredPickerFrameRequest> request;
    NativeRecord<native::HueRecoveredPickerFrameResult> result;
    // A frame always asks for a gradient count of 5 and a control count of 3; build, by contrast,
    // takes both counts from its caller.
    fillPathRequest(request->path, 5, pickers, 3);
    request->special = special ? 1 : 0;
    request->flipY = 0;
    request->token = text.get();
    if (function(request.get(), result.get()) != 0)
        return std::nullopt;

    const native::HueRecoveredPickerFrameResult& frame = *result.get();
    // Besides the capacity check, there must be exactly one colour per control point and one per
    // gradient point. For example, 3 control points with 2 colours drop the frame.
    if (!countsFit(frame.path) || frame.controlColorCount != frame.path.controlPointCount
        || frame.gradientColorCount != frame.path.gradientPointCount) {
        return std::nullopt;
    }
    return HueCppPickerFrameResult{readPath(frame.path), readColors(frame.controlColors, frame.controlColorCount),
                                   readColors(frame.gradientColors, frame.gradientColorCount)};
}

} // namespace quorvel
