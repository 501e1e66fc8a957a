// A photo handed to the image palette package (arbitrary bytes as a picture
// file): decoded by the package's in-process decoder, and a small picture's
// pixels passed on to the engine's palette call as the package does it.
#include "fuzz_app_support.h"

#include "hue_recovered_palette.h"
#include "packages/hue_image_to_colors/hue_native_decode_platform.h"
#include "packages/hue_image_to_colors/hue_native_extractor.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::hue_image_to_colors;

namespace image_palette_fuzz {

QString g_path;
HueNativeExtractor* g_extractor = nullptr;

} // namespace image_palette_fuzz

using namespace image_palette_fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp(true);
    g_path = QDir::tempPath() + QStringLiteral("/quorvel-fuzz-photo-%1").arg(QCoreApplication::applicationPid());
    g_extractor = new HueNativeExtractor([](const char*) { return reinterpret_cast<void*>(&hue_recovered_process_image); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int maxColors = int(data[0] % 18); // 0 and 17 lie outside 1..16
    fuzz::writeFile(g_path, data + 1, size - 1);
    const HueQtDecodePlatform decoder;
    try {
        NativeDecodedImage decoded = decoder.decode(g_path);
        // The engine's own target fuzzes its pixels; here the hand-over.
        if (qint64(decoded.width) * decoded.height <= 4096)
            (void)g_extractor->extractFromBgrBytes(std::move(decoded.bytes), decoded.width, decoded.height,
                                                   decoded.rowBytes, maxColors);
    } catch (const std::exception&) {
    }
    return 0;
}
