#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hue_recovered {

// Largest side of a session render: its RGBA bytes fit a 32-bit count, like
// every other wheel render.
inline constexpr int32_t kMaxSessionRenderSize = 23170;

// Threads of a session render for `hardwareConcurrency` reported cores (0:
// unknown): 1 to 4, and 1 (the calling thread) when one core or fewer is
// reported.
int SessionRenderWorkerCount(unsigned hardwareConcurrency);

// The registered session `token` drawn into a size x size premultiplied RGBA
// image (rows from the top, transparent outside the disc, a soft rim of one
// pixel), on as many threads as the platform allows. False with `error` set
// when size < 1 or too large, or when the session cannot colour a pixel.
bool InternalRenderSpecialSession(int32_t size, int32_t flipY, const std::string& token, std::vector<uint8_t>* rgba,
                                  std::string* error);

// The same on exactly `workers` threads.
bool RenderSpecialSession(int32_t size, int32_t flipY, const std::string& token, std::vector<uint8_t>* rgba,
                          std::string* error, int workers);

}  // namespace hue_recovered
