#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace quorvel {

// Square scene thumbnails from the user's photos.
class ImageProcessor {
public:
    static constexpr int kThumbnailSize = 200;
    // Pictures larger than this are refused outright.
    static constexpr qint64 kMaxSourcePixels = 200'000'000;
    // Formats that cannot be scaled while decoding are decoded whole only up
    // to this size (32 bits a pixel).
    static constexpr qint64 kMaxFullDecodePixels = 32'000'000;

    // Reads the file and makes its thumbnail on a worker thread; the PNG
    // bytes. Throws std::runtime_error (logged) when it cannot.
    static QCoro::Task<QByteArray> processToSquareThumbnail(QString filePath);

    // The worker's job: decode (any format Qt reads, upright per its
    // orientation tag), keep the centre square, resize it to size × size and
    // encode PNG. Throws std::runtime_error("Can not decode image").
    static QByteArray squareThumbnail(const QByteArray& encoded, int size);
};

} // namespace quorvel
