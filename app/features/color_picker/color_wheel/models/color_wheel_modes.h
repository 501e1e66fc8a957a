#pragma once

namespace quorvel {

// Which picture and colour mapping the wheel uses: the standard wheel, or the
// special palette session of a gradient scene.
enum class PaletteBackgroundMode { standardPage, specialPage };
enum class PalettePresentationMode { automatic, standard, special };
enum class ColorWheelSessionPhase { idle, hydrating, syncingPalette };
// The wheel's interaction mode as the page sees it.
enum class ColorWheelMode { edit, preview, splitting };
// Jobs skipped during a drag, carried out when it ends.
enum class ColorWheelDeferredAction { reloadFromDevice, refreshPalette, exitSceneToColor, rebuildPath, writebackDevice };

} // namespace quorvel
