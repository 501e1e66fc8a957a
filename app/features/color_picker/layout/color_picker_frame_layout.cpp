/*
 * Places the picker square inside a panel of the given size.
 */
#include "features/color_picker/layout/color_picker_frame_layout.h"

#include <algorithm>

namespace quorvel {

namespace {
constexpr double kSideMargin = 24.0;
constexpr double kTop = 57.32;
} // namespace

QRectF calculateColorPickerFrame(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // For a 400 by 500 panel, d = min(376, 442.68) = 376 and x = 12. Either term clamps at 0 for
    // tiny panels.
    const double d = std::min(std::max(0.0, w - kSideMargin), std::max(0.0, h - kTop));
    return QRectF((w - d) / 2.0, kTop, d, d);
}

} // namespace quorvel
