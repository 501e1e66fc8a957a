#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <QCoroTask>

namespace quorvel {

// A photo's palette and white point as the image palette package reads them.
struct ImagePalette {
    QList<QColor> colors; // in the engine's order
    double whiteKelvin = 0;
    double whiteMired = 0;
    double whiteBrightness = 0;
};

// How the App reaches the image palette package: the package registers its
// implementation in the ServiceRegistry under this type. Failures (a file
// that cannot be read or decoded) are raised through the task.
class ImagePaletteExtraction {
public:
    virtual ~ImagePaletteExtraction() = default;
    virtual QCoro::Task<ImagePalette> extract(QString path, int maxColors) = 0;
};

} // namespace quorvel
