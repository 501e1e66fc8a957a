#pragma once

#include "packages/hue_image_to_colors/hue_image_values.h"

#include <QCoroTask>

namespace quorvel::hue_image_to_colors {

// Turns a picture file into 24-bit blue, green, red pixels.
class HueNativeDecodePlatform {
public:
    virtual ~HueNativeDecodePlatform() = default;

    // The blocking work, on the calling thread. Throws std::runtime_error.
    virtual NativeDecodedImage decode(const QString& path) const = 0;

    // decode on a worker thread.
    QCoro::Task<NativeDecodedImage> decodeFile(QString path) const;
};

// The in-process decoder: any format Qt's image reader reads. Wider channels
// (16-bit, float) are brought to 8 bits; alpha is dropped without blending.
class HueQtDecodePlatform final : public HueNativeDecodePlatform {
public:
    // Room for a 64-megapixel photo; a larger picture is refused before its
    // pixels are allocated.
    static constexpr qint64 kMaxPixels = qint64(64) << 20;
    // The reader's own limit for pictures that do not tell their size first:
    // kMaxPixels at 16 bits per channel.
    static constexpr int kAllocationLimitMb = int((kMaxPixels * 8) >> 20);

    // Throws "QImageReader decode returned no data for <path>" for data that
    // holds no picture (or one over the limit), a file error for a file
    // that cannot be opened.
    NativeDecodedImage decode(const QString& path) const override;
};

} // namespace quorvel::hue_image_to_colors
