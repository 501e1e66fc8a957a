// The palette path in bracket mode: bubbles 1 and 3 follow the engine's path
// through 0, 2 and 4, and the connecting curve is drawn along it.

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include "core/ble/ble_device.h"
#include "core/color/gamut_constrainer.h"
#include "core/color/hue_cpp_picker_path_runtime.h"
#include "log/app_log.h"

#include <algorithm>
#include <exception>

namespace quorvel {

void ColorWheelViewController::setCurves(QList<BezierCurve> curves)
{
    // Emits on every call, even when the curves are unchanged.
    m_curves = std::move(curves);
    Q_EMIT curvesChanged();
}

bool ColorWheelViewController::shouldPreserveDisplayColorsOnPathRebuild() const
{
    const BleDevice* light = device();
    // Display colours are preserved while the light is bound to a scene or any deferred action is
    // still pending.
    return (light && light->sceneViewModel()) || hasDeferredAction();
}

QList<QColor> ColorWheelViewController::preservedDisplayColorsForPathRebuild() const
{
    QList<QColor> colors;
    colors.reserve(m_displayValues.size());
    for (const PaletteDisplayValue& value : m_displayValues)
        colors.append(value.displayColor);
    return colors;
}

void ColorWheelViewController::rebuildScenePathFromCpp(bool preserveDisplayColors)
{
    // A single colour has no path, so the curves are cleared and no slot is touched.
    if (colorsCount() == 1) {
        setCurves({});
        return;
    }
    const QList<QColor> preserved = preserveDisplayColors ? preservedDisplayColorsForPathRebuild() : QList<QColor>();
    // Slots 0, 2 and 4 must exist in the display values; their points are the path's control
    // points.
    const QList<QPointF> control{m_displayValues.at(0).normalizedPoint, m_displayValues.at(2).normalizedPoint,
                                 m_displayValues.at(4).normalizedPoint};

    const bool special = isSpecialPaletteActive();
    std::optional<QString> token;
    if (special) {
        if (const auto session = specialPaletteSession())
            token = session->token();
    }
    // The frame runtime is tried first, with the session token on a special palette; without a
    // frame the path runtime builds five points from the three controls and no native colours are
    // available.
    const std::optional<HueCppPickerFrameResult> frame = m_bridges.frameRuntime->build(control, token, special);
    const HueCppPickerPathResult path = frame ? frame->path : m_bridges.pathRuntime->build(5, control, 3);

    // A placed bubble (a marker's) that the path leaves where it stands keeps
    // the colour it has, which is the light's: its place came from that
    // colour (a scene's colour is placed by its display colour), and going
    // back from the place to a colour, clamped into the gamut, lands
    // elsewhere. A marker nobody moved would otherwise send the light a
    // colour nobody chose. Slots 1 and 3 follow the path.
    const QList<DeviceColorValue> standing = m_deviceColors;
    const QList<PaletteDisplayValue> standingValues = m_displayValues;
    // A slot counts as standing only if it is a control slot and its new point equals its stored
    // point exactly.
    auto standsAt = [&](int slot, QPointF point) {
        return std::ranges::count(ColorWheelBubbleTopology::kControlIndices, slot) > 0 && slot < standing.size()
            && slot < standingValues.size() && standingValues[slot].normalizedPoint == point;
    };

    // The device colour is kept for a standing slot, else taken from the frame's native colour
    // clamped into the gamut, else derived from the point; the display colour is the preserved
    // one, else the device colour's RGB, else derived.
    auto applySlot = [&](int slot, QPointF point, const HueCppPickerFrameColor* native) {
        const std::optional<QColor> kept
            = preserveDisplayColors && slot < preserved.size() ? std::optional(preserved[slot]) : std::nullopt;
        const DeviceColorValue deviceColor = standsAt(slot, point) ? standing[slot]
            : native ? DeviceColorValue::fromCieXY(GamutConstrainer().constrain(native->xy),
                                                   ColorPointSource::pathRebuild, native->color, native->point)
                     : deviceColorFromNormalized(point);
        const QColor color = kept ? *kept
            : deviceColor.displayRgb() ? *deviceColor.displayRgb()
                                       : displayColorFromDeviceColor(deviceColor, point, kept);
        setColorPointAt(slot, deviceColor, {point, color}, ColorPointSource::pathRebuild);
    };
    auto nativeAt = [](const QList<HueCppPickerFrameColor>* colors, qsizetype i) {
        return colors && i < colors->size() ? &colors->at(i) : nullptr;
    };

    // Gradient points are applied only when there are exactly five; control points then write
    // slots 0, 2 and 4 again, and only those bubbles are refreshed here.
    if (path.gradientPoints.size() == 5) {
        for (int slot = 0; slot < 5; ++slot)
            applySlot(slot, path.gradientPoints[slot], nativeAt(frame ? &frame->gradientColors : nullptr, slot));
    }
    if (path.controlPoints.size() >= 3) {
        for (int k = 0; k < 3; ++k) {
            const int slot = 2 * k;
            applySlot(slot, path.controlPoints[k], nativeAt(frame ? &frame->controlColors : nullptr, k));
            applyBubbleState(slot);
        }
    }
    calculateCurvesFromCppResult(path);
}

void ColorWheelViewController::calculateCurvesFromCppResult(const HueCppPickerPathResult& path)
{
    // With fewer than two curve points there is no curve to draw, so the curves are cleared.
    if (colorsCount() == 1 || path.curvePoints.size() < 2) {
        setCurves({});
        return;
    }
    const qsizetype n = std::min(m_deviceColors.size(), m_displayValues.size());
    // The curve runs from the first slot's point to the last slot present in both colour lists.
    setCurves({BezierCurve{m_displayValues.first().normalizedPoint, m_displayValues.at(n - 1).normalizedPoint,
                           path.curvePoints}});
}

void ColorWheelViewController::updateBezierCurves()
{
    // Scatter mode has no connecting curve, so nothing is rebuilt or written back.
    if (m_pointMode == ColorWheelPointMode::scatter) {
        setCurves({});
        return;
    }
    try {
        // Each control bubble's state is read back from its marker before the rebuild; slots
        // without a marker keep their current colour.
        for (int slot : ColorWheelBubbleTopology::kControlIndices) {
            const TeardropComponent* marker = m_teardrops.value(slot);
            if (!marker)
                continue;
            const XYYColor& color = marker->deviceColor();
            setColorPointAt(slot,
                            DeviceColorValue::fromCieXY(color.toCieXY(), ColorPointSource::pathRebuild,
                                                        color.rgbColor(), color.normalizedPosition()),
                            marker->displayValue(), ColorPointSource::pathRebuild);
        }
        rebuildScenePathFromCpp(shouldPreserveDisplayColorsOnPathRebuild());
        refreshPaletteRenderMode();
        setXyYColors();
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[ColorVC] ") + QString::fromUtf8(error.what()));
    }
}

} // namespace quorvel
