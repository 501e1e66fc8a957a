#pragma once

// Frames and lights for the screen analysis tests: BGRA frames built in
// memory, black by default, with painted rectangles and gradients.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hue_recovered_screen.h"

namespace screen_test {

struct Bgr {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
};

class TestFrame {
public:
    TestFrame(uint32_t width, uint32_t height, uint32_t rowPadding = 0)
        : m_width(width), m_height(height), m_stride(width * 4 + rowPadding),
          m_pixels(size_t{m_stride} * height, 0) {
        // Alpha is never read: give it a value that would fail a black test.
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) At(x, y)[3] = 0xFF;
        }
    }

    uint8_t* At(uint32_t x, uint32_t y) { return m_pixels.data() + size_t{y} * m_stride + size_t{x} * 4; }

    void Set(uint32_t x, uint32_t y, Bgr c) {
        uint8_t* p = At(x, y);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }

    // Pixels x0 <= x < x1, y0 <= y < y1.
    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Bgr c) {
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) Set(x, y, c);
        }
    }

    void FillWith(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const std::function<Bgr(uint32_t, uint32_t)>& f) {
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) Set(x, y, f(x, y));
        }
    }

    // Pixels x0 <= x < x1, y0 <= y < y1 marked as not part of the picture.
    void Mask(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) At(x, y)[3] = 0;
        }
    }

    // Red rising to the right, green rising downwards, blue constant.
    void Gradient(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        FillWith(x0, y0, x1, y1, [&](uint32_t x, uint32_t y) {
            return Bgr{120, static_cast<uint8_t>(40 + 200 * (y - y0) / (y1 - y0)),
                       static_cast<uint8_t>(40 + 200 * (x - x0) / (x1 - x0))};
        });
    }

    HueRecoveredVideoFrame View() const {
        HueRecoveredVideoFrame frame;
        std::memset(&frame, 0, sizeof frame);
        frame.bgra = m_pixels.data();
        frame.width = m_width;
        frame.height = m_height;
        frame.stride = static_cast<int32_t>(m_stride);
        frame.reserved = m_flags;
        return frame;
    }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    size_t stride() const { return m_stride; }
    const uint8_t* data() const { return m_pixels.data(); }

private:
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_stride;
    std::vector<uint8_t> m_pixels;
    uint32_t m_flags = 0;
};

inline HueRecoveredSpatialLightInput Light(const std::string& name, double x, double y, double z) {
    HueRecoveredSpatialLightInput light;
    std::memset(&light, 0, sizeof light);
    std::memcpy(light.name, name.data(), std::min(name.size(), sizeof light.name));
    light.x = x;
    light.y = y;
    light.z = z;
    return light;
}

// Output records filled with a byte pattern, to see what a call wrote.
inline std::vector<HueRecoveredSpatialLightOutput> SentinelOutputs(size_t count) {
    std::vector<HueRecoveredSpatialLightOutput> outputs(count);
    std::memset(outputs.data(), 0xA5, count * sizeof(HueRecoveredSpatialLightOutput));
    return outputs;
}

inline bool AllBytesAre(const void* data, size_t size, uint8_t value) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != value) return false;
    }
    return true;
}

}  // namespace screen_test
