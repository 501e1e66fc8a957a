#pragma once

namespace quorvel {

// The picker page's panels, in this order.
enum class ColorPickerPageMode { temperature, standardPage, specialPage, effect };
enum class ColorPickerPageModeSource { automatic, user };

} // namespace quorvel
