#pragma once

#include "core/registries/image_palette_extraction.h"

namespace quorvel::hue_image_to_colors {

// The package behind the App's image palette extraction: the home tab's
// photo flow finds it in the ServiceRegistry.
class HueImagePaletteExtraction final : public ImagePaletteExtraction {
public:
    QCoro::Task<ImagePalette> extract(QString path, int maxColors) override;

    // Registers it, built on first lookup.
    static void registerService();
};

} // namespace quorvel::hue_image_to_colors
