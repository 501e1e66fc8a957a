#pragma once

#include "features/color_picker/models/device_color_value.h"

#include <QColor>
#include <QList>
#include <QString>

namespace quorvel {

class BleDevice;

enum class ColorWheelPaletteSourceKind { scene, device };

// The palette a wheel shows for a light, always exactly five colours: the
// bound scene's colours in display order, else the light's own.
struct ColorWheelPaletteSnapshot {
    static constexpr int kColorCount = 5;

    ColorWheelPaletteSourceKind sourceKind = ColorWheelPaletteSourceKind::device;
    QList<DeviceColorValue> deviceColors;
    QList<QColor> preferredDisplayColors;
    // "device:" + id or "scene:" + name; for diagnostics only.
    QString cacheKey;
};

class ColorWheelPaletteSnapshotService {
public:
    // defaultColor fills the palette of a light without colours.
    static ColorWheelPaletteSnapshot buildSnapshot(const DeviceColorValue& defaultColor, const BleDevice& light);
};

} // namespace quorvel
