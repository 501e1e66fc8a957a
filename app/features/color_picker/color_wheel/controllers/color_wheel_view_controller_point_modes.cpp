// Point modes: bracket (0, 2 and 4 placed by the user, 1 and 3 on the path)
// and scatter (five independent bubbles), saved per light.

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include "core/ble/ble_device.h"
#include "core/utils/app_log.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_interaction_command_handler.h"

#include <QSettings>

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
    QSettings settings;
    settings.setValue(devicePointModeKey(light->id()), pointModeName(mode));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        AppLog::print(QStringLiteral("[ColorWheel] failed to save point mode: ")
                      + (settings.status() == QSettings::AccessError
                             ? QStringLiteral("the settings file cannot be written")
                             : QStringLiteral("the settings file cannot be read")));
    }
}

void ColorWheelViewController::rebuildScatterDisplayValuesFromCurrentState()
{
    // Points the bracket path placed give way to the scatter layout; points
    // the user dragged, or that came from the light or a scene, stay.
    for (DeviceColorValue& color : m_deviceColors) {
        if (color.source() == ColorPointSource::pathRebuild)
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
