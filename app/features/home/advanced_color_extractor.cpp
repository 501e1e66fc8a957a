/*
 * Turns a photo file into the colours and white point for a new scene. It checks that the file
 * exists and finds the registered palette package, then awaits its extraction of up to kMaxColors
 * colours. It copies the colours without alpha and normalises the package's white point, logging
 * the raw and derived values. Failures at any of these steps are thrown to the awaiting caller.
 */
#include "features/home/advanced_color_extractor.h"

#include "core/color/scene_color_temperature_converter.h"
#include "core/database/database_errors.h"
#include "core/registries/image_palette_extraction.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace quorvel {

// Positive mired wins even when a kelvin is also given. With mired 0, rawKelvin 5600.4 is rounded
// to 5600 and passed to sanitizeKelvin. A NaN mired fails the > 0 test and falls through to the
// kelvin path.
int AdvancedColorExtractor::normalizedKelvin(double rawKelvin, double rawMired)
{
    if (rawMired > 0)
        return SceneColorTemperatureConverter::kelvinFromMired(rawMired);
    // A value out of int range (or not a number) counts as none.
    const double rounded = std::round(rawKelvin);
    if (!std::isfinite(rounded) || std::abs(rounded) > 1e9)
        return SceneColorTemperatureConverter::sanitizeKelvin(std::nullopt);
    return SceneColorTemperatureConverter::sanitizeKelvin(int(rounded));
}

QCoro::Task<ExtractedScenePalette> AdvancedColorExtractor::extractScenePaletteFromFile(QString path)
{
    // The runtime_error carries the missing path in its message.
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QStringLiteral("图像文件不存在: %1").arg(path).toStdString());
    std::shared_ptr<ImagePaletteExtraction> package = ServiceRegistry::instance().find<ImagePaletteExtraction>();
    if (!package)
        throw StateError(QStringLiteral("The image palette package is not available"));
    auto extracting = package->extract(path, kMaxColors);
    const ImagePalette palette = co_await extracting;
    if (palette.colors.isEmpty())
        throw StateError(QStringLiteral("Native color extraction returned an empty palette"));

    ExtractedScenePalette result;
    // Rebuilding each colour from red, green and blue drops its alpha, so every stored colour is
    // fully opaque.
    for (const QColor& color : palette.colors)
        result.colors.append(QColor(color.red(), color.green(), color.blue()));
    result.rawKelvin = palette.whiteKelvin;
    result.rawMired = palette.whiteMired;
    result.rawBrightness = palette.whiteBrightness;
    result.normalizedKelvin = normalizedKelvin(palette.whiteKelvin, palette.whiteMired);

    // This is used only for logging. For example, mired 250 gives 1000000 / 250 = 4000; without a
    // mired it shows 4000.
    const double derived = palette.whiteMired > 0 ? std::round(1000000.0 / palette.whiteMired) : 4000.0;
    AppLog::print(QStringLiteral("[AdvancedColorExtractor] rawKelvin=%1 rawMired=%2 rawBrightness=%3 "
                                 "derivedKelvinFromMired=%4 normalizedKelvin=%5")
                      .arg(palette.whiteKelvin, 0, 'f', 2)
                      .arg(palette.whiteMired, 0, 'f', 2)
                      .arg(palette.whiteBrightness, 0, 'f', 4)
                      .arg(derived, 0, 'f', 0)
                      .arg(result.normalizedKelvin));
    // This flags a kelvin above 13000 that comes with a positive mired, so the two raw readings
    // can be compared in the log.
    if (palette.whiteKelvin > 13000 && palette.whiteMired > 0) {
        AppLog::print(QStringLiteral("[AdvancedColorExtractor] whiteKelvin exceeds expected range; check native "
                                     "unit/algorithm. rawKelvin=%1 rawMired=%2 derivedKelvinFromMired=%3")
                          .arg(palette.whiteKelvin)
                          .arg(palette.whiteMired)
                          .arg(derived, 0, 'f', 0));
    }
    co_return result;
}

} // namespace quorvel
