#pragma once

#include "packages/hue_image_to_colors/hue_image_values.h"

#include <QCoroTask>

namespace quorvel::hue_image_to_colors {

class HueNativeDecodePlatform;
class HueNativeExtractor;

// A palette from a picture, through the colour engine. The extractor and the
// decoder are made on first use and kept for the life of the process.
class HueImageToColors {
public:
    // Up to maxColors (brought into 1..16) colours and the white point of the
    // picture at the source's path. Reading, decoding and the engine run on a
    // worker thread; the errors reach the awaiter (std::runtime_error).
    static QCoro::Task<HueExtractionResult> extract(HueImageSource source, int maxColors);
    // The same over a given decoder and extractor, which must outlive the task.
    static QCoro::Task<HueExtractionResult> extract(HueImageSource source, int maxColors,
                                                    const HueNativeDecodePlatform& decoder,
                                                    HueNativeExtractor& extractor);

private:
    static HueNativeExtractor& extractor();
    static const HueNativeDecodePlatform& decoder();
};

} // namespace quorvel::hue_image_to_colors
