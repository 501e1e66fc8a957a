#pragma once

#include <QRectF>
#include <QSizeF>

namespace quorvel {

// The picker square inside a panel: as large as fits with 12 on each side,
// centred horizontally, starting one marker height (57.32) below the top so
// that a marker at the rim's top stays inside the panel.
QRectF calculateColorPickerFrame(QSizeF size);

} // namespace quorvel
