/*
 * Runs decoding and palette extraction together as one job on a worker thread and returns the
 * result as a task. The short overload uses a decoder and an extractor made on first use and
 * shared by every later call.
 */
#include "packages/hue_image_to_colors/hue_image_to_colors.h"

#include "packages/hue_image_to_colors/hue_extract_records.h"
#include "packages/hue_image_to_colors/hue_native_decode_platform.h"
#include "packages/hue_image_to_colors/hue_native_extractor.h"
#include "packages/hue_image_to_colors/worker_job.h"

#include <algorithm>

namespace quorvel::hue_image_to_colors {

QCoro::Task<HueExtractionResult> HueImageToColors::extract(HueImageSource source, int maxColors)
{
    return extract(std::move(source), maxColors, decoder(), extractor());
}

QCoro::Task<HueExtractionResult> HueImageToColors::extract(HueImageSource source, int maxColors,
                                                           const HueNativeDecodePlatform& decoder,
                                                           HueNativeExtractor& extractor)
{
    // For example, 0 becomes 1 and 40 becomes 16.
    const int wanted = std::clamp(maxColors, 1, kMaxPaletteColors);
    // One job: the decoded pixels never wait on the UI loop, and are freed
    // as soon as the engine has its copy.
    return runOnWorker<HueExtractionResult>([&decoder, &extractor, path = std::move(source.path), wanted] {
        NativeDecodedImage decoded = decoder.decode(path);
        return extractor.extractFromBgrBytes(std::move(decoded.bytes), decoded.width, decoded.height,
                                             decoded.rowBytes, wanted);
    });
}

HueNativeExtractor& HueImageToColors::extractor()
{
    static HueNativeExtractor extractor;
    return extractor;
}

const HueNativeDecodePlatform& HueImageToColors::decoder()
{
    static const HueQtDecodePlatform decoder;
    return decoder;
}

} // namespace quorvel::hue_image_to_colors
