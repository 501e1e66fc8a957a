/*
 * Maps each wheel point mode to a translated title.
 */
#include "features/color_picker/models/color_wheel_point_mode.h"

#include "l10n/translator.h"

namespace quorvel {

QString colorWheelPointModeTitle(ColorWheelPointMode mode)
{
    switch (mode) {
    case ColorWheelPointMode::bracket: return tr(QStringLiteral("bracketLight"));
    // scatter, and any value outside the enum, gets the "scatter" title.
    case ColorWheelPointMode::scatter: break;
    }
    return tr(QStringLiteral("scatter"));
}

} // namespace quorvel
