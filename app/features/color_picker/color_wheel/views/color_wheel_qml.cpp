/*
 * Registers the colour wheel's QML item types under the "Quorvel.ColorWheel" module at version
 * 1.0, so QML can create them by the names given. TeardropShapeItem is exposed as "TeardropShape";
 * the other types keep their class names.
 */
#include "features/color_picker/color_wheel/views/color_wheel_qml.h"

#include "features/color_picker/color_wheel/views/bezier_curves_component.h"
#include "features/color_picker/color_wheel/views/color_wheel_view.h"
#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"
#include "features/color_picker/color_wheel/views/native_picker_background.h"
#include "features/color_picker/shared/teardrop_shape_item.h"

#include <QQmlEngine>

namespace quorvel {

void registerColorWheelQmlTypes()
{
    // A function-local static flag turns every call after the first into a no-op, so each type is
    // registered once per process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const char* uri = "Quorvel.ColorWheel";
    qmlRegisterType<HueVectorColorWheel>(uri, 1, 0, "HueVectorColorWheel");
    qmlRegisterType<TeardropShapeItem>(uri, 1, 0, "TeardropShape");
    qmlRegisterType<BezierCurvesComponent>(uri, 1, 0, "BezierCurvesComponent");
    qmlRegisterType<HueWheelGlow>(uri, 1, 0, "HueWheelGlow");
    qmlRegisterType<NativePickerBackground>(uri, 1, 0, "NativePickerBackground");
    qmlRegisterType<ColorWheelView>(uri, 1, 0, "ColorWheelView");
}

} // namespace quorvel
