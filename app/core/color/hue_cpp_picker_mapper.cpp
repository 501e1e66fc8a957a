/*
 * Connects the application to the colour engine's picker functions, which it finds by exported
 * name. resolve looks up each operation's function once per mapper, trying name prefixes in a
 * fixed order, and caches either the pointer or the failure. Each conversion fills a request
 * record, calls the function and turns a nonzero status into std::runtime_error. Input to the
 * discrete spread is validated before any lookup, and its output is checked for count and range.
 * Only displayPointToDisplayColor with special set falls back to HuePaletteMath when the function
 * is missing.
 */
#include "core/color/hue_cpp_picker_mapper.h"

#include "core/color/display_color.h"
#include "core/color/hue_palette_math.h"
#include "core/color/native_engine_color.h"
#include "core/color/native_picker_records.h"
#include "core/color/native_record.h"
#include "log/app_log.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

using Operation = HueCppPickerMapper::Operation;

// Which exported names an operation answers to, tried in order. The engine
// exports the plain form; the others are names earlier engines used.
enum NameForms : unsigned { kIosBridge = 1u, kExperimental = 2u, kPlain = 4u };

// One row per Operation: key names the operation in log lines, and suffix is appended to each
// prefix that forms allows.
struct OperationInfo {
    const char* key; // as logged
    const char* suffix;
    unsigned forms;
};

// Indexed by the Operation value, so the rows must stay in enum order; the array holds
// kOperationCount entries.
constexpr std::array<OperationInfo, HueCppPickerMapper::kOperationCount> kOperations{{
    {"displayPointToXy", "picker_display_point_to_xy", kIosBridge | kExperimental | kPlain},
    {"xyToDisplayPoint", "picker_xy_to_display_point", kIosBridge | kExperimental | kPlain},
    {"displayPointToRgb", "picker_display_point_to_rgb", kIosBridge | kExperimental | kPlain},
    {"displayRgbToPoint", "picker_display_rgb_to_point", kIosBridge | kExperimental | kPlain},
    {"discreteColorsToDisplayPoints", "picker_discrete_colors_to_points", kPlain},
    {"specialSessionUpsert", "special_session_upsert", kIosBridge | kPlain},
    {"specialSessionPointToXy", "special_session_display_point_to_xy", kIosBridge | kPlain},
    {"specialSessionPointToRgb", "special_session_display_point_to_rgb", kIosBridge | kPlain},
    {"specialSessionInverse", "special_session_xy_to_display_point", kIosBridge | kPlain},
    {"specialSessionRgbToPoint", "special_session_display_rgb_to_point", kIosBridge | kPlain},
}};

const OperationInfo& info(Operation operation)
{
    // There is no bounds check, so operation must be one of the declared enumerators.
    return kOperations[std::size_t(operation)];
}

[[noreturn]] void throwStatus(const char* function, std::int32_t status)
{
    throw std::runtime_error(std::string(function) + " failed with code " + std::to_string(status));
}

[[noreturn]] void throwArgument(const char* name, const QString& message, const QString& value)
{
    throw std::invalid_argument(
        (QStringLiteral("Invalid argument (%1): %2: %3").arg(QLatin1String(name), message, value)).toStdString());
}

// Gives text such as (0.5, -1), writing each number in the shortest form that reads back as the
// same double.
QString formatMapperPoint(double x, double y)
{
    return QStringLiteral("(") + DisplayColor::formatNumber(x) + QStringLiteral(", ")
        + DisplayColor::formatNumber(y) + QStringLiteral(")");
}

} // namespace

HueCppPickerMapper& HueCppPickerMapper::instance()
{
    // Function-local static, built on the first call with an empty lookup, so resolve installs the
    // process lookup only when it first needs it.
    static HueCppPickerMapper mapper;
    return mapper;
}

HueCppPickerMapper::HueCppPickerMapper(NativeSymbolLookup lookup) : m_lookup(std::move(lookup)) {}

void* HueCppPickerMapper::resolve(Operation operation)
{
    const std::size_t index = std::size_t(operation);
    // A cached pointer returns at once. A remembered failure returns null without logging again,
    // so each operation logs at most one failure per mapper.
    if (m_functions[index])
        return m_functions[index];
    if (m_lookupFailed[index])
        return nullptr;

    const OperationInfo& op = info(operation);
    try {
        // The library is opened only at the first lookup. If open throws, the catch below marks
        // this operation failed; m_lookup stays empty, so the next operation tries to open the
        // library again.
        if (!m_lookup) {
            void* process = HueFfiLibrary::open();
            m_lookup = [process](const char* name) { return lookupNativeSymbol(process, name); };
        }
        // Prefixes are tried in this fixed order and the first hit wins. For example, an operation
        // that allows all three forms takes the ios_bridge name when the library exports that name
        // as well as the plain one.
        for (const auto& [form, prefix] : {std::pair{kIosBridge, "hue_recovered_ios_bridge_"},
                                           std::pair{kExperimental, "hue_recovered_experimental_"},
                                           std::pair{kPlain, "hue_recovered_"}}) {
            if (!(op.forms & form))
                continue;
            const std::string name = std::string(prefix) + op.suffix;
            if (void* function = m_lookup(name.c_str())) {
                m_functions[index] = function;
                // The chosen symbol name is logged at most once per operation.
                if (!m_symbolLogged[index]) {
                    m_symbolLogged[index] = true;
                    AppLog::print(QStringLiteral("[HueCppPickerMapper] %1 -> symbol=%2")
                                      .arg(QLatin1String(op.key), QString::fromStdString(name)));
                }
                return function;
            }
        }
    } catch (...) {
        // Treated as missing below: the failure is remembered like any other.
    }
    // Reached when no allowed name resolved or the lookup threw. The operation stays marked as
    // failed for the rest of this mapper's life.
    m_lookupFailed[index] = true;
    AppLog::print(QStringLiteral("[HueCppPickerMapper] %1 lookup failed, falling back to the application's own "
                                 "colour mapping")
                      .arg(QLatin1String(op.key)));
    return nullptr;
}

void HueCppPickerMapper::throwMissingStandardPaletteNative(const char* operationName)
{
    throw std::runtime_error(std::string("Standard palette native mapper is unavailable for ") + operationName
                             + ". The application keeps no standard palette computation of its own.");
}

QPointF HueCppPickerMapper::xyToDisplayPoint(QPointF xy, bool seed)
{
    // The lookup runs on the first call. Later calls reuse the cached pointer or, after a failed
    // lookup, throw at once.
    const auto function = resolveAs<native::PickerXyToDisplayPointFn>(Operation::xyToDisplayPoint);
    if (!function)
        throwMissingStandardPaletteNative("xyToDisplayPoint");

    NativeRecord<native::HueRecoveredPickerXyRequest> request;
    NativeRecord<native::HueRecoveredPoint> result;
    request->x = xy.x();
    request->y = xy.y();
    request->seed = seed ? 1 : 0;
    // A nonzero status is an engine failure; result is read only after status 0.
    if (const std::int32_t status = function(request.get(), result.get()))
        throwStatus("hue_recovered_picker_xy_to_display_point", status);
    return {result->x, result->y};
}

QPointF HueCppPickerMapper::displayPointToXy(QPointF point)
{
    const auto function = resolveAs<native::PickerDisplayPointToXyFn>(Operation::displayPointToXy);
    if (!function)
        throwMissingStandardPaletteNative("displayPointToXy");

    NativeRecord<native::HueRecoveredPickerDisplayPointRequest> request;
    NativeRecord<native::HueRecoveredPoint> result;
    request->x = point.x();
    request->y = point.y();
    if (const std::int32_t status = function(request.get(), result.get()))
        throwStatus("hue_recovered_picker_display_point_to_xy", status);
    return {result->x, result->y};
}

QColor HueCppPickerMapper::displayPointToDisplayColor(QPointF point, bool special)
{
    const auto function = resolveAs<native::PickerDisplayPointToRgbFn>(Operation::displayPointToRgb);
    if (!function) {
        // With special set, a missing function falls back to HuePaletteMath. Without it, the
        // missing function is an error, because the standard palette has no local computation.
        if (special)
            return HuePaletteMath::displayColorFromNormalized(point);
        throwMissingStandardPaletteNative("displayPointToDisplayColor");
    }

    NativeRecord<native::HueRecoveredPickerDisplayPointRequest> request;
    NativeRecord<native::HueRecoveredPickerRgbResult> result;
    request->x = point.x();
    request->y = point.y();
    request->special = special ? 1 : 0;
    if (const std::int32_t status = function(request.get(), result.get()))
        throwStatus("hue_recovered_picker_display_point_to_rgb", status);
    return NativeEngineColor::fromChannels(result->r, result->g, result->b);
}

QPointF HueCppPickerMapper::displayColorToDisplayPoint(const QColor& color)
{
    const auto function = resolveAs<native::PickerDisplayRgbToPointFn>(Operation::displayRgbToPoint);
    if (!function)
        throwMissingStandardPaletteNative("displayColorToDisplayPoint");

    NativeRecord<native::HueRecoveredPickerDisplayRgbRequest> request;
    NativeRecord<native::HueRecoveredPoint> result;
    // Only red, green and blue go to the engine, as doubles in 0..1 read from Qt's 16-bit
    // channels; alpha is not sent.
    request->r = DisplayColor::red(color);
    request->g = DisplayColor::green(color);
    request->b = DisplayColor::blue(color);
    if (const std::int32_t status = function(request.get(), result.get()))
        throwStatus("hue_recovered_picker_display_rgb_to_point", status);
    return {result->x, result->y};
}

QList<QPointF> HueCppPickerMapper::discreteColorsToDisplayPoints(std::span<const QPointF> cieXys,
                                                                 std::span<const std::optional<QColor>> rgbColors,
                                                                 double minDistance)
{
    const std::size_t n = cieXys.size();
    // These checks run before the engine function is resolved, so bad input throws
    // std::invalid_argument even when the engine lacks the function.
    if (n < 1 || n > std::size_t(native::kMaxDiscreteColors)) {
        throwArgument("cieXys.length", QStringLiteral("Discrete picker supports between 1 and 5 colors."),
                      QString::number(n));
    }
    // The isfinite test rejects NaN and infinities, which the range comparisons alone would not
    // catch for NaN. For example, 1.92 passes, while 1.93 and 0 throw.
    if (!std::isfinite(minDistance) || minDistance <= 0.0 || minDistance > kMaxDiscreteMinDistance) {
        throwArgument("minDistance", QStringLiteral("Must be finite and within (0, 1.92]."),
                      DisplayColor::formatNumber(minDistance));
    }
    for (const QPointF& xy : cieXys) {
        if (!std::isfinite(xy.x()) || !std::isfinite(xy.y())) {
            throwArgument("cieXys", QStringLiteral("Every CIE xy coordinate must be finite."),
                          formatMapperPoint(xy.x(), xy.y()));
        }
    }

    const auto function =
        resolveAs<native::PickerDiscreteColorsToPointsFn>(Operation::discreteColorsToDisplayPoints);
    if (!function)
        throwMissingStandardPaletteNative("discreteColorsToDisplayPoints");

    NativeRecord<native::HueRecoveredDiscreteColorsRequest> request;
    NativeRecord<native::HueRecoveredDiscretePointsResult> result;
    request->count = std::int32_t(n);
    for (std::size_t i = 0; i < n; ++i) {
        native::HueRecoveredDiscreteColorItem& item = request->items[i];
        item.x = cieXys[i].x();
        item.y = cieXys[i].y();
        // Colours are optional per item. When the index is past rgbColors or the entry is empty,
        // no colour fields are written and hasColor is not set to 1, so that item gives the engine
        // only its xy.
        if (i < rgbColors.size() && rgbColors[i]) {
            item.r = DisplayColor::red(*rgbColors[i]);
            item.g = DisplayColor::green(*rgbColors[i]);
            item.b = DisplayColor::blue(*rgbColors[i]);
            item.hasColor = 1;
        }
    }
    request->minDistance = minDistance;

    if (const std::int32_t status = function(request.get(), result.get()))
        throwStatus("hue_recovered_picker_discrete_colors_to_points", status);
    // The engine must return exactly one point per input. Any other count is treated as an engine
    // failure, and no points are padded or dropped.
    if (result->count != std::int32_t(n)) {
        throw std::runtime_error("hue_recovered_picker_discrete_colors_to_points returned an invalid point count: "
                                 + std::to_string(result->count) + " (requested " + std::to_string(n) + ").");
    }
    QList<QPointF> points;
    points.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i) {
        const native::HueRecoveredPoint& p = result->points[i];
        // Each coordinate is checked separately: it must be finite with an absolute value of at
        // most 1.000001, a small tolerance over 1. For example, 1.0000005 passes and 1.00001
        // throws.
        const bool onDisc = std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= 1.000001
            && std::fabs(p.y) <= 1.000001;
        if (!onDisc) {
            throw std::runtime_error(
                "hue_recovered_picker_discrete_colors_to_points returned an invalid normalized point at index "
                + std::to_string(i) + ": " + formatMapperPoint(p.x, p.y).toStdString() + ".");
        }
        // Points keep input order, so points[i] belongs to cieXys[i].
        points.append({p.x, p.y});
    }
    return points;
}

} // namespace quorvel
