/*
 * Turns one GenerateAsyncRequest into a PNG file. RenderAsyncRequest fills a premultiplied RGBA
 * buffer through either the temperature renderer or the picker renderer. RunAsyncJob then makes
 * the alpha straight, cuts the disc with ApplyDiscMask, encodes the image and writes it
 * atomically. It checks `stop` after rendering and after encoding, so a stopped job never touches
 * the target.
 */
#include "async_png/async_png_job.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "png/file_writer.h"
#include "png/png_encoder.h"
#include "render/row_bands.h"
#include "render/wheel_render.h"

namespace hue_recovered {

int32_t RenderAsyncRequest(const GenerateAsyncRequest& request, int workers, std::vector<uint8_t>* rgba) {
    const int32_t size = request.size;
    if (rgba == nullptr) return HUE_RECOVERED_ERROR_NULL;
    if (size < 1 || size > ASYNC_WHEEL_PNG_MAX_SIZE) return HUE_RECOVERED_ERROR_INVALID;
    // A zero or negative worker count lets WheelRenderWorkerCount choose from the hardware thread
    // count and the size.
    if (workers <= 0) workers = WheelRenderWorkerCount(std::thread::hardware_concurrency(), size);
    // Four bytes per pixel; for example, size 8 gives 8 * 8 * 4 = 256 bytes.
    const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(size) * 4;
    rgba->clear();
    ReserveImageBuffer(rgba, bytes);
    rgba->resize(bytes);
    const auto length = static_cast<int32_t>(bytes);
    // Any non-zero render_kind selects the temperature wheel; only the size and flip_y matter
    // there.
    if (request.render_kind != 0) {
        return RenderTemperatureRgba({size, request.flip_y}, rgba->data(), length, workers);
    }
    HueRecoveredPickerRenderRequest picker;
    // Zeroing first leaves every field not set below at 0, including the anchor slots past the
    // count.
    std::memset(&picker, 0, sizeof picker);
    picker.mode = request.picker_setting_a;
    picker.size = size;
    picker.flipY = request.flip_y;
    picker.compactStops = request.picker_setting_b;
    // The count is clamped so the two copy_n calls never run past the fixed anchor arrays.
    const uint32_t count = std::min<uint32_t>(request.anchor_count, HUE_RECOVERED_MAX_ANCHORS);
    picker.anchorCount = count;
    std::copy_n(request.anchors, count, picker.anchorPoints);
    std::copy_n(request.anchor_colors, count, picker.anchorColors);
    return RenderPickerRgba(picker, rgba->data(), length, workers);
}

void ApplyDiscMask(int32_t size, int32_t wheelRadius, std::vector<uint8_t>* rgba) {
    if (size < 1 || rgba == nullptr) return;
    const auto n = static_cast<size_t>(size);
    if (rgba->size() < n * n * 4) return;
    // The centre sits between pixels for even sizes: size 8 gives c = 3.5. The radius is clamped
    // to 0..c.
    const float c = static_cast<float>(size - 1) / 2.0f;
    const float r = std::min(c, static_cast<float>(std::max(wheelRadius, 0)));
    uint8_t* px = rgba->data();
    for (size_t y = 0; y < n; ++y) {
        const float dy = static_cast<float>(y) - c;
        const float dy2 = dy * dy;
        for (size_t x = 0; x < n; ++x, px += 4) {
            const float dx = static_cast<float>(x) - c;
            // With r = 3.5, a pixel at distance 3.5 gets coverage 0.5, so its alpha is halved.
            // Pixels at distance 3 or less keep full alpha, and those at 4 or more become
            // transparent.
            const float coverage = r - std::sqrt(dx * dx + dy2) + 0.5f;
            if (coverage >= 1.0f) continue;
            px[3] = coverage <= 0.0f ? 0 : static_cast<uint8_t>(std::round(static_cast<float>(px[3]) * coverage));
        }
    }
}

AsyncJobResult RunAsyncJob(const std::string& target, const GenerateAsyncRequest& request, int workers,
                           const std::atomic<bool>& stop) {
    const int32_t size = request.size;
    std::vector<uint8_t> rgba;
    if (RenderAsyncRequest(request, workers, &rgba) != HUE_RECOVERED_OK) return AsyncJobResult::kFailed;
    if (stop.load()) return AsyncJobResult::kStopped;

    // The render is premultiplied; the file holds straight alpha, and the
    // mask scales alpha alone, so colours must be straight before it.
    ConvertPremultipliedRgbaToStraight(size, &rgba);
    ApplyDiscMask(size, request.wheel_radius, &rgba);
    std::vector<uint8_t> png;
    if (!EncodeRgbaToPng(size, size, rgba, &png, nullptr)) return AsyncJobResult::kFailed;
    // Frees the raw buffer before the write, so only the PNG bytes stay in memory.
    std::vector<uint8_t>().swap(rgba);
    if (stop.load()) return AsyncJobResult::kStopped;

    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    // If a folder cannot be created, the job fails before any write is attempted.
    if (!parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) return AsyncJobResult::kFailed;
    }
    return WriteFileBytesAtomically(target, png, nullptr) ? AsyncJobResult::kReady : AsyncJobResult::kFailed;
}

}  // namespace hue_recovered
