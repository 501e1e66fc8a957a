#pragma once

#include "core/color/xyy_color.h"
#include "features/color_picker/models/device_color_value.h"
#include "features/color_picker/models/palette_display_value.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <functional>
#include <optional>

namespace quorvel {

enum class PaletteSemanticKind;

// How an executor reaches the wheel controller that owns the colour state.
struct ColorWheelPaletteSessionContext {
    std::function<PaletteDisplayValue(QPointF xy, const std::optional<QColor>& preferredDisplayColor)>
        resolveStandardDisplayValue;
    std::function<PaletteDisplayValue(const DeviceColorValue& deviceColor,
                                      const std::optional<QColor>& preferredDisplayColor)>
        resolveSpecialDisplayValue;
    std::function<void(const QList<DeviceColorValue>& deviceColors, const QList<PaletteDisplayValue>& displayValues)>
        commitSpecialSeeds;
};

// Turns a palette's colours into wheel points, on the standard wheel or in a
// special palette session. Stateless.
class ColorWheelPaletteSessionExecutor {
public:
    virtual ~ColorWheelPaletteSessionExecutor() = default;

    // One display value per device colour.
    virtual QList<PaletteDisplayValue> buildDisplayValues(const ColorWheelPaletteSessionContext& context,
                                                          const QList<DeviceColorValue>& deviceColors,
                                                          const QList<QColor>& preferredDisplayColors) const
        = 0;
    virtual bool usesSpecialSession() const = 0;

    // One colour per display value, in bubble order: what the light receives
    // and a saved scene stores. Throws std::out_of_range when a display value
    // has no device colour.
    QList<XYYColor> exportDisplayOrderedColors(const QList<DeviceColorValue>& deviceColors,
                                               const QList<PaletteDisplayValue>& displayValues) const;

    // The executor of a palette session kind.
    static const ColorWheelPaletteSessionExecutor& forKind(PaletteSemanticKind kind);
};

class StandardPaletteSessionExecutor : public ColorWheelPaletteSessionExecutor {
public:
    QList<PaletteDisplayValue> buildDisplayValues(const ColorWheelPaletteSessionContext& context,
                                                  const QList<DeviceColorValue>& deviceColors,
                                                  const QList<QColor>& preferredDisplayColors) const override;
    bool usesSpecialSession() const override { return false; }
};

class DeviceBasicPaletteSessionExecutor : public StandardPaletteSessionExecutor {};

// Resolves every colour in the special session and hands the result straight
// to the controller as its colour state.
class SpecialPaletteSessionExecutor : public ColorWheelPaletteSessionExecutor {
public:
    QList<PaletteDisplayValue> buildDisplayValues(const ColorWheelPaletteSessionContext& context,
                                                  const QList<DeviceColorValue>& deviceColors,
                                                  const QList<QColor>& preferredDisplayColors) const override;
    bool usesSpecialSession() const override { return true; }
};

} // namespace quorvel
