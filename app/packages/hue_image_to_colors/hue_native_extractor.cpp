/*
 * Calls the engine's image function, found by symbol name on first use, with a copy of the pixels
 * in the engine's own heap. It turns the result record back into 8-bit colours and the white
 * point. resolve caches the lookup under a mutex so that worker threads can share one extractor.
 */
#include "packages/hue_image_to_colors/hue_native_extractor.h"

#include "core/color/native_engine_color.h"
#include "core/color/native_record.h"
#include "core/color/native_symbol.h"
#include "packages/hue_image_to_colors/hue_extract_records.h"
#include "packages/hue_image_to_colors/huge_pages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvel::hue_image_to_colors {
namespace {

constexpr const char* kProcessImage = "hue_recovered_process_image";

struct HeapRelease {
    void operator()(void* pointer) const { NativeHeap::release(pointer); }
};

} // namespace

HueNativeExtractor::HueNativeExtractor(NativeSymbolLookup lookup) : m_lookup(std::move(lookup)) {}

void* HueNativeExtractor::resolve()
{
    std::lock_guard lock(m_mutex);
    // m_searched is set before the lookup, so a failed lookup is not retried; each later call
    // hands the same cached result to requireSymbol.
    if (!m_searched) {
        // With no lookup given at construction, the process's own symbols are searched.
        if (!m_lookup)
            m_lookup = processSymbolLookup();
        m_searched = true;
        m_function = m_lookup(kProcessImage);
    }
    return requireSymbol(m_function, kProcessImage);
}

HueExtractionResult HueNativeExtractor::extractFromBgrBytes(QByteArray bytes, int width, int height, int rowBytes,
                                                            int maxColors)
{
    const auto processImage = reinterpret_cast<ProcessImageFn>(resolve());
    // The engine reads rowBytes × height bytes from the copy; fewer would be
    // read past its end.
    if (rowBytes > 0 && height > 0 && qint64(rowBytes) * height > bytes.size()) {
        throw std::invalid_argument("pixel bytes (" + std::to_string(bytes.size()) + ") fewer than rowBytes × height ("
                                    + std::to_string(qint64(rowBytes) * height) + ")");
    }

    NativeRecord<HueExtractRequestRecord> request;
    NativeRecord<HueRecoveredPackageRecord> package;
    // At least one byte is asked for, so an empty picture still gets a real allocation. The
    // unique_ptr returns the buffer to the engine's heap on every exit, including a throw.
    const std::unique_ptr<void, HeapRelease> pixels(NativeHeap::allocate(std::max<std::size_t>(bytes.size(), 1)));
    adviseHugePages(pixels.get(), std::size_t(bytes.size()));
    std::memcpy(pixels.get(), bytes.constData(), std::size_t(bytes.size()));
    // Drops this function's hold on the decoded pixels before the engine runs, so only the
    // engine's copy has to stay.
    bytes = QByteArray();

    request->pixels = static_cast<const std::uint8_t*>(pixels.get());
    request->width = width;
    request->height = height;
    request->rowBytes = rowBytes;
    request->pixelFormat = kPixelFormatBgr24;
    request->maxColors = maxColors;
    if (const std::int32_t status = processImage(request.get(), package.get()))
        throw std::runtime_error(std::string(kProcessImage) + " failed with code " + std::to_string(status));

    HueExtractionResult result;
    // The count is kept within the arrays: a count of 20 reads 16 colours, and a negative count
    // reads none.
    const int count = std::clamp(package->count, 0, kMaxPaletteColors);
    result.colors.reserve(count);
    for (int i = 0; i < count; ++i) {
        const HueRgbRecord& c = package->colors[i];
        result.colors.append({NativeEngineColor::channel8(c.r), NativeEngineColor::channel8(c.g),
                              NativeEngineColor::channel8(c.b)});
    }
    result.whiteKelvin = package->whiteKelvin;
    result.whiteMired = package->whiteMired;
    result.whiteBrightness = package->whiteBrightness;
    return result;
}

} // namespace quorvel::hue_image_to_colors
