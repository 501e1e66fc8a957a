// Point modes: bracket (0, 2 and 4 placed by the user, 1 and 3 on the path)
// and scatter (five independent bubbles), saved per light.

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include "core/ble/ble_device.h"
#include "core/utils/app_settings.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_interaction_command_handler.h"
#include "log/app_log.h"


#include <exception>

namespace quorvel {
namespace {

QString pointModeName(ColorWheelPointMode mode)
{
    return mode == ColorWheelPointMode::scatter ? QStringLiteral("scatter") : QStringLiteral("bracket");
}

} // namespace

void ColorWheelViewController::setPointMode(ColorWheelPointMode mode)
{
    if (m_pointMode == mode)
        return;
    m_pointMode = mode;
    Q_EMIT pointModeChanged();
    saveDevicePointMode(mode);
    try {
        if (mode == ColorWheelPointMode::scatter)
            rebuildScatterDisplayValuesFromCurrentState();
        applyPointMode(mode);
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[ColorVC] ") + QString::fromUtf8(error.what()));
    }
}

void ColorWheelViewController::saveDevicePointMode(ColorWheelPointMode mode)
{
    const BleDevice* light = device();
    if (!light)
        return;
    if (const auto problem = AppSettings::store({{devicePointModeKey(light->id()), pointModeName(mode)}}))
        AppLog::print(QStringLiteral("[ColorWheel] failed to save point mode: ") + *problem);
}

void ColorWheelViewController::rebuildScatterDisplayValuesFromCurrentState()
{
    // Points the bracket path placed (bubbles 1 and 3) give way to the
    // scatter layout; points the user dragged, or that came from the light or
    // a scene, stay. Bubbles 0, 2 and 4 are the path's own control points, so
    // a rebuild marks them as path-placed too, yet they are where the user
    // or the light put them.
    for (qsizetype i = 0; i < m_deviceColors.size(); ++i) {
        DeviceColorValue& color = m_deviceColors[i];
        const bool controlled = i % 2 == 0;
        if (color.source() == ColorPointSource::pathRebuild && !controlled)
            color = color.copyWith(std::nullopt, std::nullopt, std::nullopt, true);
    }
    syncPaletteDisplayValuesInPlace();
}

void ColorWheelViewController::applyPointMode(ColorWheelPointMode mode)
{
    if (colorsCount() <= 1)
        return;
    QMap<int, TeardropComponent*> markers;
    if (mode == ColorWheelPointMode::scatter) {
        setCurves({});
        markers = buildScatterMarkers();
    } else {
        rebuildScenePathFromCpp(true);
        markers = buildBracketMarkers(false);
    }
    applyOrReplaceTeardrops(markers);
    setXyYColors();
    Q_EMIT updated();
}

} // namespace quorvel
