#pragma once

// The steps of one wheel PNG job: render, straight alpha, disc mask, encode,
// write.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "async_wheel_png.h"

namespace hue_recovered {

// Renders the wheel of `request` into `rgba` (replaced by size * size * 4
// premultiplied bytes) on `workers` threads (0: as many as the platform
// allows). Returns the renderer's result, 0 on success. The colour wheel takes
// its mode from picker_setting_a and its compact-stops flag from
// picker_setting_b. May throw std::bad_alloc.
int32_t RenderAsyncRequest(const GenerateAsyncRequest& request, int workers, std::vector<uint8_t>* rgba);

// Cuts a size x size straight-alpha image to the disc of `wheelRadius` pixels
// (at most the inscribed one) with a one-pixel soft rim, in single precision.
// Colours stay as they are; only alpha is scaled. Does nothing when the
// vector is missing or shorter than the image.
void ApplyDiscMask(int32_t size, int32_t wheelRadius, std::vector<uint8_t>* rgba);

enum class AsyncJobResult { kReady, kFailed, kStopped };

// One whole job for the absolute path `target`. Missing folders are created;
// the file is written beside `target` and renamed over it, so a failure
// leaves the old file (if any) and no temporary. `stop` is read between the
// steps: once it is set, the job ends without writing. May throw.
AsyncJobResult RunAsyncJob(const std::string& target, const GenerateAsyncRequest& request, int workers,
                           const std::atomic<bool>& stop);

}  // namespace hue_recovered
