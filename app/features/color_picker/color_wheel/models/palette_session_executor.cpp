/*
 * Turns device colours into wheel display values through one of three shared executors, chosen by
 * palette kind in forKind. The standard executor resolves each colour from its xy alone. The
 * special executor resolves each colour from the whole device value and then commits seeds for the
 * full list. exportDisplayOrderedColors rebuilds xyY colours, preferring a device colour's own
 * saved point and RGB over its display value.
 */
#include "features/color_picker/color_wheel/models/palette_session_executor.h"

#include "features/color_picker/controllers/palette_session_vm.h"

#include <stdexcept>

namespace quorvel {
namespace {

std::optional<QColor> preferredAt(const QList<QColor>& preferred, qsizetype index)
{
    // Past the end of the list there is no preferred colour, so the context picks one.
    if (index < preferred.size())
        return preferred[index];
    return std::nullopt;
}

} // namespace

QList<XYYColor> ColorWheelPaletteSessionExecutor::exportDisplayOrderedColors(
    const QList<DeviceColorValue>& deviceColors, const QList<PaletteDisplayValue>& displayValues) const
{
    // Each display value needs a device colour at the same index; extra device colours are
    // ignored.
    if (deviceColors.size() < displayValues.size())
        throw std::out_of_range("a display value has no device colour");
    QList<XYYColor> colors;
    colors.reserve(displayValues.size());
    for (qsizetype i = 0; i < displayValues.size(); ++i) {
        const DeviceColorValue& device = deviceColors[i];
        const PaletteDisplayValue& display = displayValues[i];
        // The device colour's saved point and RGB win, and the display value fills in whichever is
        // missing.
        colors.append(XYYColor::fromComponents(device.xy(), device.normalizedPoint().value_or(display.normalizedPoint),
                                               device.displayRgb().value_or(display.displayColor)));
    }
    return colors;
}

const ColorWheelPaletteSessionExecutor& ColorWheelPaletteSessionExecutor::forKind(PaletteSemanticKind kind)
{
    // Built once and returned by reference; callers share these instances.
    static const StandardPaletteSessionExecutor standard;
    static const SpecialPaletteSessionExecutor special;
    static const DeviceBasicPaletteSessionExecutor deviceBasic;
    switch (kind) {
    case PaletteSemanticKind::special:
        return special;
    case PaletteSemanticKind::deviceBasic:
        return deviceBasic;
    case PaletteSemanticKind::standard:
        break;
    }
    // Standard is also the result for any kind without its own case.
    return standard;
}

QList<PaletteDisplayValue> StandardPaletteSessionExecutor::buildDisplayValues(
    const ColorWheelPaletteSessionContext& context, const QList<DeviceColorValue>& deviceColors,
    const QList<QColor>& preferredDisplayColors) const
{
    QList<PaletteDisplayValue> values;
    values.reserve(deviceColors.size());
    for (qsizetype i = 0; i < deviceColors.size(); ++i)
        values.append(context.resolveStandardDisplayValue(deviceColors[i].xy(), preferredAt(preferredDisplayColors, i)));
    return values;
}

QList<PaletteDisplayValue> SpecialPaletteSessionExecutor::buildDisplayValues(
    const ColorWheelPaletteSessionContext& context, const QList<DeviceColorValue>& deviceColors,
    const QList<QColor>& preferredDisplayColors) const
{
    QList<PaletteDisplayValue> values;
    values.reserve(deviceColors.size());
    for (qsizetype i = 0; i < deviceColors.size(); ++i)
        values.append(context.resolveSpecialDisplayValue(deviceColors[i], preferredAt(preferredDisplayColors, i)));
    // Seeds are committed once, after every value in the list has been resolved.
    context.commitSpecialSeeds(deviceColors, values);
    return values;
}

} // namespace quorvel
