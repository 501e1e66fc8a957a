#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <QCoroTask>

namespace quorvel {

// What a photo gives a new scene: its colours and its white point.
struct ExtractedScenePalette {
    QList<QColor> colors; // opaque, in the extractor's order
    int normalizedKelvin = 4000;
    double rawKelvin = 0;
    double rawMired = 0;
    double rawBrightness = 0;
};

// Reads a photo's palette through the image palette package registered in
// the ServiceRegistry (ImagePaletteExtraction). A missing file, a missing
// package or an empty palette raise.
class AdvancedColorExtractor {
public:
    static constexpr int kMaxColors = 5;
    static QCoro::Task<ExtractedScenePalette> extractScenePaletteFromFile(QString path);
    // Mired above 0 decides; otherwise the raw kelvin, sanitised.
    static int normalizedKelvin(double rawKelvin, double rawMired);

private:
    AdvancedColorExtractor() = delete;
};

} // namespace quorvel
