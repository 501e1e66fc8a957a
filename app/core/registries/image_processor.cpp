/*
 * Turns an encoded photo into a centre-square PNG thumbnail. squareThumbnail works synchronously.
 * It checks the reported size against the pixel limits and asks the decoder for a reduced size
 * when it can. It then crops the middle square, scales it and applies the file's orientation tag
 * last. processToSquareThumbnail runs that on the thread pool, reading the file there too. It
 * carries errors back as text in JobResult, then logs and rethrows them on the awaiting side.
 */
#include "core/registries/image_processor.h"

#include "log/app_log.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cmath>
#include <stdexcept>

namespace quorvel {
namespace {

[[noreturn]] void cannotDecode()
{
    throw std::runtime_error("Can not decode image");
}

// The orientation tag, applied to the finished square (cheaper than to the photo).
QImage oriented(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    // Rotate270 is the flag set mirror, flip and rotate90; mirroring both ways and then turning 90
    // degrees equals one 270-degree turn, done here as a single transform.
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    // For other combinations the image is mirrored horizontally and/or vertically first, then
    // turned 90 degrees when the Rotate90 bit is set.
    image = image.mirrored(transformation & QImageIOHandler::TransformationMirror,
                           transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

struct JobResult {
    QByteArray png;
    QString error;
};

} // namespace

QByteArray ImageProcessor::squareThumbnail(const QByteArray& encoded, int size)
{
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Auto-transform is off so the tag is read here and applied to the small square instead of to
    // the full photo.
    reader.setAutoTransform(false);
    const QImageIOHandler::Transformations transformation = reader.transformation();

    const QSize full = reader.size();
    // When the reader cannot tell the size, these limits are skipped and the decode itself
    // decides.
    if (full.isValid()) {
        const qint64 pixels = qint64(full.width()) * full.height();
        // A size reported as empty or above kMaxSourcePixels is refused before any pixel data is
        // decoded.
        if (pixels <= 0 || pixels > kMaxSourcePixels)
            cannotDecode();
        const int side = std::min(full.width(), full.height());
        if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
            // Decoding at reduced size keeps a large photo's memory and time
            // small; twice the target keeps the final resize sharp.
            const double factor = double(side) / (2.0 * size);
            // Example with size 256 and a 4000x3000 photo: side 3000, factor 3000/512 = 5.86,
            // decoded at 683x512. A photo whose short side is at most twice the target decodes at
            // full size.
            if (factor > 1.0)
                reader.setScaledSize(QSize(std::max(1, int(std::lround(full.width() / factor))),
                                           std::max(1, int(std::lround(full.height() / factor)))));
        } else if (pixels > kMaxFullDecodePixels) {
            cannotDecode();
        }
    }

    const QImage image = reader.read();
    if (image.isNull())
        cannotDecode();

    // The crop is taken from the decoded image: 683x512 gives side 512, left (683-512)/2 = 85 and
    // top 0.
    const int side = std::min(image.width(), image.height());
    const int left = (image.width() - side) / 2;
    const int top = (image.height() - side) / 2;
    const QImage square = oriented(
        image.copy(left, top, side, side).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        transformation);

    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!square.save(&out, "PNG"))
        throw std::runtime_error("Can not encode PNG");
    return png;
}

QCoro::Task<QByteArray> ImageProcessor::processToSquareThumbnail(QString filePath)
{
    // The read and the decode run on the global thread pool; exceptions become text there because
    // the future carries only a JobResult.
    QFuture<JobResult> job = QtConcurrent::run([filePath]() -> JobResult {
        try {
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly))
                return {{}, file.errorString()};
            return {squareThumbnail(file.readAll(), kThumbnailSize), {}};
        } catch (const std::exception& error) {
            return {{}, QString::fromUtf8(error.what())};
        }
    });
    // Suspends until the pool job has finished.
    JobResult result = co_await job;
    if (!result.error.isEmpty()) {
        AppLog::print(QStringLiteral("图片处理失败: ") + result.error);
        // A non-empty error means there is no thumbnail; it is logged and rethrown to the awaiter
        // as a runtime_error.
        throw std::runtime_error(result.error.toStdString());
    }
    co_return result.png;
}

} // namespace quorvel
