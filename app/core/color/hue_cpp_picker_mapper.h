#pragma once

#include "core/color/hue_special_palette_anchor.h"
#include "core/color/native_color_library.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <span>

namespace quorvel {

// The application's one entry to the colour engine's picker-wheel mapping:
// where a CIE xy or display colour lies on the standard wheel, which xy and
// colour a wheel point stands for, and how up to five colours spread over the
// wheel. The engine owns the wheel's colour truth; for the standard wheel the
// application keeps no computation of its own, so a missing engine function is
// an error. Only the built-in special palette falls back to HuePaletteMath.
//
// Display points are unit-disc coordinates, x right, y down. Errors:
// std::runtime_error for a missing function or a failed engine call,
// std::invalid_argument for bad input (checked before the engine is touched).
// UI thread only.
class HueCppPickerMapper {
public:
    // Each engine function is resolved by name on first use, once; a missing
    // one is remembered and never looked up again.
    enum class Operation {
        displayPointToXy,
        xyToDisplayPoint,
        displayPointToRgb,
        displayRgbToPoint,
        discreteColorsToDisplayPoints,
        specialSessionUpsert,
        specialSessionPointToXy,
        specialSessionPointToRgb,
        specialSessionInverse,
        specialSessionRgbToPoint,
    };
    static constexpr std::size_t kOperationCount = 10;
    static constexpr double kMaxDiscreteMinDistance = 1.92;

    static HueCppPickerMapper& instance();

    // Functions are looked up through lookup; by default in the running process.
    explicit HueCppPickerMapper(NativeSymbolLookup lookup = {});
    HueCppPickerMapper(const HueCppPickerMapper&) = delete;
    HueCppPickerMapper& operator=(const HueCppPickerMapper&) = delete;

    // seed asks the engine's seed solver (special-palette orientation) instead
    // of the exact inverse.
    QPointF xyToDisplayPoint(QPointF xy, bool seed);
    QPointF displayPointToXy(QPointF point);
    // Opaque, 8 bits per channel.
    QColor displayPointToDisplayColor(QPointF point, bool special);
    QPointF displayColorToDisplayPoint(const QColor& color);
    // One display point per xy, in order, kept minDistance apart. rgbColors may
    // be shorter than cieXys or hold empty entries.
    QList<QPointF> discreteColorsToDisplayPoints(std::span<const QPointF> cieXys,
                                                 std::span<const std::optional<QColor>> rgbColors,
                                                 double minDistance);

    // Special-palette sessions: the engine keeps one wheel per token for the
    // life of the process. Registration always calls the engine (replacing a
    // wheel of the same token) and sends at most eight anchors; it returns
    // false when the engine lacks the function, refuses the session, or there
    // is no token or no anchor. The conversions answer nothing when the engine
    // lacks the function or knows no session under the token; none of these
    // raise for an engine failure.
    bool registerSpecialSession(const QString& token, const QList<HueSpecialPaletteAnchor>& anchors);
    std::optional<QColor> specialSessionDisplayPointToColor(const QString& token, QPointF point);
    std::optional<QPointF> specialSessionDisplayPointToXy(const QString& token, QPointF point);
    std::optional<QPointF> specialSessionXyToDisplayPoint(const QString& token, QPointF xy);
    std::optional<QPointF> specialSessionDisplayRgbToPoint(const QString& token, const QColor& color);

    // The engine function of an operation, or null when the engine lacks it.
    void* resolve(Operation operation);

private:
    template <typename Fn>
    Fn resolveAs(Operation operation)
    {
        return reinterpret_cast<Fn>(resolve(operation));
    }
    [[noreturn]] static void throwMissingStandardPaletteNative(const char* operationName);

    NativeSymbolLookup m_lookup;
    std::array<void*, kOperationCount> m_functions{};
    std::array<bool, kOperationCount> m_lookupFailed{};
    std::array<bool, kOperationCount> m_symbolLogged{};
};

} // namespace quorvel
