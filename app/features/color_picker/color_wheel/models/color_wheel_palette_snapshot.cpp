/*
 * Builds the five-colour palette a wheel shows for a light. A bound scene with colour data
 * supplies its colours in display order. Otherwise the light's own xyY colours supply them, with
 * display colours taken from each colour's RGB. Both lists pass through fromColors, which tags
 * each colour with its source and pads or trims both lists to five.
 */
#include "features/color_picker/color_wheel/models/color_wheel_palette_snapshot.h"

#include "core/ble/ble_device.h"
#include "core/color/xyy_color.h"
#include "core/registries/scene_view_model.h"

namespace quorvel {
namespace {

// Repeats the last entry up to five (an empty list takes five fillers), then
// keeps the first five.
template <typename T>
QList<T> padToFive(QList<T> values, const T& filler)
{
    if (values.isEmpty())
        return QList<T>(ColorWheelPaletteSnapshot::kColorCount, filler);
    // For example, [a, b] becomes [a, b, b, b, b], and seven entries are cut to the first five.
    while (values.size() < ColorWheelPaletteSnapshot::kColorCount)
        values.append(values.constLast());
    return values.first(ColorWheelPaletteSnapshot::kColorCount);
}

ColorWheelPaletteSnapshot fromColors(const QList<XYYColor>& colors, const QList<QColor>& displayColors,
                                     ColorPointSource source, const DeviceColorValue& defaultColor)
{
    QList<DeviceColorValue> deviceColors;
    deviceColors.reserve(colors.size());
    for (const XYYColor& color : colors)
        deviceColors.append(DeviceColorValue::fromXYYColor(color, source));
    ColorWheelPaletteSnapshot snapshot;
    // Device and display lists are padded separately, so each repeats its own last entry.
    snapshot.deviceColors = padToFive(deviceColors, defaultColor);
    // A missing display colour is padded with black.
    snapshot.preferredDisplayColors = padToFive(displayColors, QColor(Qt::black));
    return snapshot;
}

} // namespace

ColorWheelPaletteSnapshot ColorWheelPaletteSnapshotService::buildSnapshot(const DeviceColorValue& defaultColor,
                                                                          const BleDevice& light)
{
    // A bound scene without colour data falls through to the light's own colours.
    if (const SceneViewModel* bound = light.sceneViewModel(); bound && !bound->scene().colorDataList().isEmpty()) {
        const SceneModel& scene = bound->scene();
        ColorWheelPaletteSnapshot snapshot = fromColors(scene.displayOrderedXyyColors(), scene.displayOrderedColors(),
                                                        ColorPointSource::scene, defaultColor);
        snapshot.sourceKind = ColorWheelPaletteSourceKind::scene;
        snapshot.cacheKey = QStringLiteral("scene:") + scene.name();
        return snapshot;
    }

    // A light that reports no colours yields five copies of defaultColor.
    const QList<XYYColor> colors = light.xyYColors().value_or(QList<XYYColor>());
    QList<QColor> displayColors;
    displayColors.reserve(colors.size());
    for (const XYYColor& color : colors)
        displayColors.append(color.rgbColor());
    ColorWheelPaletteSnapshot snapshot = fromColors(colors, displayColors, ColorPointSource::device, defaultColor);
    snapshot.sourceKind = ColorWheelPaletteSourceKind::device;
    snapshot.cacheKey = QStringLiteral("device:") + light.id();
    return snapshot;
}

} // namespace quorvel
