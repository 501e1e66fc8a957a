/*
 * Adapts HueImageToColors to the ImagePaletteExtraction interface. It turns the integer colours
 * into QColors in the engine's order and copies the white point unchanged.
 */
#include "packages/hue_image_to_colors/hue_image_palette_extraction.h"

#include "core/utils/service_registry.h"
#include "packages/hue_image_to_colors/hue_image_to_colors.h"

namespace quorvel::hue_image_to_colors {

QCoro::Task<ImagePalette> HueImagePaletteExtraction::extract(QString path, int maxColors)
{
    // The path is moved into the task, so the coroutine frame owns everything it needs while it is
    // suspended.
    auto extraction = HueImageToColors::extract({std::move(path)}, maxColors);
    const HueExtractionResult result = co_await extraction;
    ImagePalette palette;
    palette.colors.reserve(result.colors.size());
    for (const HuePaletteColor& color : result.colors)
        palette.colors.append(QColor(color.r, color.g, color.b));
    palette.whiteKelvin = result.whiteKelvin;
    palette.whiteMired = result.whiteMired;
    palette.whiteBrightness = result.whiteBrightness;
    co_return palette;
}

void HueImagePaletteExtraction::registerService()
{
    // Registered under the interface type, so lookups of ImagePaletteExtraction get this class.
    ServiceRegistry::instance().lazyPut<ImagePaletteExtraction>(
        [] { return std::make_shared<HueImagePaletteExtraction>(); }, {}, true);
}

} // namespace quorvel::hue_image_to_colors
