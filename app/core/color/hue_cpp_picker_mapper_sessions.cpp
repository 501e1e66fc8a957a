// The special-palette session operations of the picker mapper.

#include "core/color/hue_cpp_picker_mapper.h"

#include "core/color/display_color.h"
#include "core/color/native_engine_color.h"
#include "core/color/native_record.h"
#include "core/color/native_session_path_records.h"
#include "core/color/native_text.h"
#include "log/app_log.h"

#include <algorithm>

namespace quorvel {

// Six anchors, each a unit-disc point paired with an opaque 8-bit colour. The list is built once,
// on the first call, and handed out by reference.
const QList<HueSpecialPaletteAnchor>& HueSpecialPaletteAnchor::defaultAnchors()
{
    static const QList<HueSpecialPaletteAnchor> anchors{
        {{-0.6088, -0.7934}, QColor(255, 30, 39)},  {{0.6088, -0.7934}, QColor(255, 179, 0)},
        {{0.866, 0.5}, QColor(0, 230, 118)},        {{0.05, 0.9987}, QColor(0, 176, 255)},
        {{-0.7934, 0.6088}, QColor(37, 72, 252)},   {{-0.9659, -0.2588}, QColor(224, 36, 195)},
    };
    return anchors;
}

bool HueCppPickerMapper::registerSpecialSession(const QString& token, const QList<HueSpecialPaletteAnchor>& anchors)
{
    const auto function = resolveAs<native::SpecialSessionUpsertFn>(Operation::specialSessionUpsert);
    // The function is resolved before the token and anchors are checked, so even a call with an
    // empty token performs the one-time lookup. A skip is logged with the anchor count given.
    if (!function || token.isEmpty() || anchors.isEmpty()) {
        AppLog::print(QStringLiteral("[HueCppPickerMapper] registerSpecialSession skipped token=%1 fn=%2 anchors=%3 rim=0")
                          .arg(token, function ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(anchors.size()));
        return false;
    }

    // text stays alive until after the engine call, because descriptor->token holds the value from
    // text.get().
    const NativeText text(token);
    NativeRecord<native::HueRecoveredSpecialSessionDescriptor> descriptor;
    descriptor->version = 2;
    descriptor->token = text.get();
    // Anchors beyond native::kMaxAnchors are dropped, keeping list order, and anchorCount records
    // how many were sent. For example, a ten-anchor list with a limit of eight sends the first
    // eight.
    const int anchorCount = int(std::min<qsizetype>(anchors.size(), native::kMaxAnchors));
    descriptor->anchorCount = anchorCount;
    for (int i = 0; i < anchorCount; ++i) {
        const HueSpecialPaletteAnchor& anchor = anchors[i];
        descriptor->anchorPoints[i] = {anchor.point.x(), anchor.point.y()};
        // Each colour goes as red, green and blue in 0..1 plus a fourth value of 0; the anchor
        // colour's alpha is not sent.
        descriptor->anchorColors[i] = {DisplayColor::red(anchor.color), DisplayColor::green(anchor.color),
                                       DisplayColor::blue(anchor.color), 0.0};
    }
    const std::int32_t status = function(descriptor.get());
    // rimCount is read from the descriptor after the call returns, so the log shows what the
    // descriptor holds after the engine has run.
    AppLog::print(QStringLiteral("[HueCppPickerMapper] registerSpecialSession token=%1 rc=%2 anchors=%3 rim=%4")
                      .arg(token)
                      .arg(status)
                      .arg(anchorCount)
                      .arg(descriptor->rimCount));
    // Only status 0 counts as success; any other code gives false rather than an exception.
    return status == 0;
}

std::optional<QColor> HueCppPickerMapper::specialSessionDisplayPointToColor(const QString& token, QPointF point)
{
    const auto function = resolveAs<native::SpecialSessionPointToRgbFn>(Operation::specialSessionPointToRgb);
    // A missing function or an empty token answers nothing without calling the engine.
    if (!function || token.isEmpty())
        return std::nullopt;

    const NativeText text(token);
    NativeRecord<native::HueRecoveredSpecialSessionPointRequest> request;
    NativeRecord<native::HueRecoveredPickerRgbResult> result;
    request->token = text.get();
    request->x = point.x();
    request->y = point.y();
    // Any nonzero status, whatever its cause, becomes an empty answer.
    if (function(request.get(), result.get()) != 0)
        return std::nullopt;
    return NativeEngineColor::fromChannels(result->r, result->g, result->b);
}

std::optional<QPointF> HueCppPickerMapper::specialSessionDisplayPointToXy(const QString& token, QPointF point)
{
    const auto function = resolveAs<native::SpecialSessionPointToXyFn>(Operation::specialSessionPointToXy);
    if (!function || token.isEmpty())
        return std::nullopt;

    const NativeText text(token);
    NativeRecord<native::HueRecoveredSpecialSessionPointRequest> request;
    NativeRecord<native::HueRecoveredPoint> result;
    request->token = text.get();
    request->x = point.x();
    request->y = point.y();
    // As with the colour conversion, a nonzero status gives an empty answer rather than an
    // exception.
    if (function(request.get(), result.get()) != 0)
        return std::nullopt;
    return QPointF(result->x, result->y);
}

std::optional<QPointF> HueCppPickerMapper::specialSessionXyToDisplayPoint(const QString& token, QPointF xy)
{
    const auto function = resolveAs<native::SpecialSessionInverseFn>(Operation::specialSessionInverse);
    if (!function || token.isEmpty())
        return std::nullopt;

    const NativeText text(token);
    NativeRecord<native::HueRecoveredSpecialSessionInverseRequest> request;
    NativeRecord<native::HueRecoveredPoint> result;
    request->token = text.get();
    request->x = xy.x();
    request->y = xy.y();
    // Search settings of earlier engines; the engine no longer reads them.
    request->reservedInt[0] = 14;
    request->reservedInt[1] = 220;
    if (function(request.get(), result.get()) != 0)
        return std::nullopt;
    return QPointF(result->x, result->y);
}

std::optional<QPointF> HueCppPickerMapper::specialSessionDisplayRgbToPoint(const QString& token, const QColor& color)
{
    const auto function = resolveAs<native::SpecialSessionRgbToPointFn>(Operation::specialSessionRgbToPoint);
    if (!function || token.isEmpty())
        return std::nullopt;

    const NativeText text(token);
    NativeRecord<native::HueRecoveredPickerDisplayRgbRequest> request;
    NativeRecord<native::HueRecoveredPoint> result;
    request->r = DisplayColor::red(color);
    request->g = DisplayColor::green(color);
    request->b = DisplayColor::blue(color);
    // special is always 1 here; displayColorToDisplayPoint does not set it.
    request->special = 1;
    // This function takes the token as its own first argument rather than inside the request.
    if (function(text.get(), request.get(), result.get()) != 0)
        return std::nullopt;
    return QPointF(result->x, result->y);
}

} // namespace quorvel
