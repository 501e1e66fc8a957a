/*
 * Decodes a picture file with Qt's image reader into 24-bit blue, green, red rows without padding,
 * and refuses pictures over the pixel limit. decodeFile runs decode on a worker thread; decode
 * itself blocks and reports each failure as std::runtime_error.
 */
#include "packages/hue_image_to_colors/hue_native_decode_platform.h"

#include "packages/hue_image_to_colors/huge_pages.h"
#include "packages/hue_image_to_colors/worker_job.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <stdexcept>

namespace quorvel::hue_image_to_colors {
namespace {

[[noreturn]] void noData(const QString& path)
{
    throw std::runtime_error(("QImageReader decode returned no data for " + path).toStdString());
}

} // namespace

QCoro::Task<NativeDecodedImage> HueNativeDecodePlatform::decodeFile(QString path) const
{
    // Captures this, so the decoder must outlive the returned task.
    return runOnWorker<NativeDecodedImage>([this, path] { return decode(path); });
}

NativeDecodedImage HueQtDecodePlatform::decode(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot open file '" + path + "': " + file.errorString()).toStdString());

    QImageReader reader(&file);
    // Orientation data is not applied, so the pixels keep their stored layout; rotating a picture
    // would not change its colours.
    reader.setAutoTransform(false);
    // kAllocationLimitMb works out to (kMaxPixels × 8) >> 20 = 512, the reader's cap when a
    // picture does not give its size up front.
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize size = reader.size();
    // The product is taken in 64 bits so large sizes cannot overflow. For example, 8192 × 8192 is
    // exactly kMaxPixels and passes, while 8193 × 8192 is refused.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        noData(path);

    // Most photos decode to 32-bit RGB: the reader fills a picture of that
    // format and size in place instead of allocating its own.
    QImage image;
    if (size.isValid()) {
        image = QImage(size, QImage::Format_RGB32);
        adviseHugePages(image.bits(), std::size_t(image.sizeInBytes()));
    }
    // A failed read and an empty picture both end in the same error.
    if (!reader.read(&image) || image.isNull())
        noData(path);
    // Straight (not premultiplied) 8-bit channels, so that dropping alpha
    // leaves each colour as stored.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        noData(path);

    NativeDecodedImage decoded;
    decoded.width = image.width();
    decoded.height = image.height();
    // Three bytes a pixel and no row padding, so a picture 100 pixels wide has 300-byte rows.
    decoded.rowBytes = decoded.width * 3;
    decoded.bytes.resize(qsizetype(decoded.rowBytes) * decoded.height);
    auto* out = reinterpret_cast<uchar*>(decoded.bytes.data());
    adviseHugePages(out, std::size_t(decoded.bytes.size()));
    for (int y = 0; y < decoded.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < decoded.width; ++x) {
            const QRgb pixel = row[x];
            *out++ = uchar(qBlue(pixel));
            *out++ = uchar(qGreen(pixel));
            *out++ = uchar(qRed(pixel));
        }
    }
    return decoded;
}

} // namespace quorvel::hue_image_to_colors
