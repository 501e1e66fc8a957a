#pragma once

#include "core/color/native_color_library.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace quorvel {

// A smooth path through the user's pickers on a wheel, as the engine lays it:
// the control points the pickers are reduced to, evenly spread gradient
// points along them and a dense curve for drawing. Display points (unit
// disc, y down), in the engine's order.
struct HueCppPickerPathResult {
    QList<QPointF> controlPoints;
    QList<QPointF> gradientPoints;
    QList<QPointF> curvePoints;
};

// One control or gradient point with what the wheel shows there.
struct HueCppPickerFrameColor {
    QPointF point;
    QColor color; // opaque, 8 bits per channel
    QPointF xy;   // CIE 1931 chromaticity
};

struct HueCppPickerFrameResult {
    HueCppPickerPathResult path;
    QList<HueCppPickerFrameColor> controlColors;  // one per control point
    QList<HueCppPickerFrameColor> gradientColors; // one per gradient point
};

// What the engine can hold: pickers sent, and points of each list returned.
namespace PickerPathCapacity {
inline constexpr int pickers = 8;
inline constexpr int controlPoints = 8;
inline constexpr int gradientPoints = 32;
inline constexpr int curvePoints = 256;
} // namespace PickerPathCapacity

// The engine's path builder. UI thread only.
class HueCppPickerPathRuntime {
public:
    static HueCppPickerPathRuntime& instance();
    explicit HueCppPickerPathRuntime(NativeSymbolLookup lookup = {});
    HueCppPickerPathRuntime(const HueCppPickerPathRuntime&) = delete;
    HueCppPickerPathRuntime& operator=(const HueCppPickerPathRuntime&) = delete;

    // controlCount outside 2..5 counts as 3. Raises std::invalid_argument for
    // no pickers or more than the engine holds (before any engine call), and
    // std::runtime_error when the engine function cannot be found (looked up
    // again next time) or the build fails: with code 4 when a list would
    // exceed its capacity, as more than 13 gradient points do.
    HueCppPickerPathResult build(int gradientCount, const QList<QPointF>& inputPickers, int controlCount);

private:
    NativeSymbolLookup m_lookup;
    void* m_function = nullptr;
};

// The engine's path builder with the colours of every control and gradient
// point, on the standard wheel or inside a registered special-palette
// session. Answers nothing on any failure, so that the caller can fall back
// to the plain path. UI thread only.
class HueCppPickerFrameRuntime {
public:
    static HueCppPickerFrameRuntime& instance();
    explicit HueCppPickerFrameRuntime(NativeSymbolLookup lookup = {});
    HueCppPickerFrameRuntime(const HueCppPickerFrameRuntime&) = delete;
    HueCppPickerFrameRuntime& operator=(const HueCppPickerFrameRuntime&) = delete;

    // Three control points and five gradient points. The token names the
    // session when special is set (and is not sent otherwise); a missing
    // engine function is remembered and not looked up again.
    std::optional<HueCppPickerFrameResult> build(const QList<QPointF>& pickers, const std::optional<QString>& token,
                                                 bool special);

private:
    NativeSymbolLookup m_lookup;
    void* m_function = nullptr;
    bool m_lookupFailed = false;
};

} // namespace quorvel
