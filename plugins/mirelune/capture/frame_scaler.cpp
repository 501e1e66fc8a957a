/*
 * Scales a frame of any size into a fixed-size buffer by averaging four samples per output pixel.
 * prepareSpans computes, once per source size, two sample columns (as byte offsets) and two sample
 * rows for each output column and row; scale then reads those four pixels and writes the rounded
 * mean, with opaque alpha. swapRedAndBlue can afterwards exchange the first and third channels in
 * place.
 */
#include "capture/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace mirelune {

// Output sizes below one become one; the buffer starts all zero, so data() is black and
// transparent until the first scale().
FrameScaler::FrameScaler(int64_t outWidth, int64_t outHeight)
    : m_outWidth(std::max<int64_t>(outWidth, 1))
    , m_outHeight(std::max<int64_t>(outHeight, 1))
    , m_out(static_cast<size_t>(4 * m_outWidth * m_outHeight), 0)
{
}

void FrameScaler::prepareSpans(int64_t width, int64_t height)
{
    // The tables depend only on the source size, so they are rebuilt only when it changes.
    if (width == m_spanWidth && height == m_spanHeight)
        return;
    // Box i of n over `in` pixels is [i·in/n, (i+1)·in/n); its samples sit at
    // a quarter and three quarters of it, at least one pixel per box also
    // when the source is smaller than the output.
    auto samples = [](int64_t in, int64_t out, auto store) {
        for (int64_t i = 0; i < out; ++i) {
            // Example: 1920 columns into 640 gives box 0 as [0, 3), sampled at 0 and 2; 100
            // columns into 640 gives box 0 as [0, 1), both samples at 0.
            const int64_t a = std::min(i * in / out, in - 1);
            const int64_t b = std::max((i + 1) * in / out, a + 1);
            const int64_t span = b - a;
            store(i, a + span / 4, std::min(a + (3 * span) / 4, b - 1));
        }
    };
    m_columns.resize(static_cast<size_t>(2 * m_outWidth));
    m_rows.resize(static_cast<size_t>(2 * m_outHeight));
    samples(width, m_outWidth, [&](int64_t i, int64_t first, int64_t second) {
        // Column offsets are in bytes, four per pixel.
        m_columns[static_cast<size_t>(2 * i)] = static_cast<uint32_t>(4 * first);
        m_columns[static_cast<size_t>(2 * i + 1)] = static_cast<uint32_t>(4 * second);
    });
    samples(height, m_outHeight, [&](int64_t i, int64_t first, int64_t second) {
        m_rows[static_cast<size_t>(2 * i)] = static_cast<int32_t>(first);
        m_rows[static_cast<size_t>(2 * i + 1)] = static_cast<int32_t>(second);
    });
    m_spanWidth = width;
    m_spanHeight = height;
}

bool FrameScaler::scale(const uint8_t* source, int64_t width, int64_t height, int64_t bytesPerRow)
{
    // The width limit keeps every column byte offset within uint32, the height limit every row
    // within int32.
    if (source == nullptr || width <= 0 || height <= 0 || bytesPerRow < 4 * width || width > INT32_MAX / 4 ||
        height > INT32_MAX)
        return false;
    prepareSpans(width, height);
    const uint32_t* columns = m_columns.data();
    for (int64_t oy = 0; oy < m_outHeight; ++oy) {
        // Row pointers are widened to int64 before multiplying by the stride.
        const uint8_t* top = source + int64_t{m_rows[static_cast<size_t>(2 * oy)]} * bytesPerRow;
        const uint8_t* bottom = source + int64_t{m_rows[static_cast<size_t>(2 * oy + 1)]} * bytesPerRow;
        uint8_t* out = m_out.data() + 4 * oy * m_outWidth;
        for (int64_t ox = 0; ox < m_outWidth; ++ox, out += 4) {
            const uint8_t* p = top + columns[2 * ox];
            const uint8_t* q = top + columns[2 * ox + 1];
            const uint8_t* r = bottom + columns[2 * ox];
            const uint8_t* t = bottom + columns[2 * ox + 1];
            // Adding 2 before the shift rounds the mean to nearest: samples 10, 11, 11, 11 give 43
            // / 4 = 10.
            out[0] = static_cast<uint8_t>((p[0] + q[0] + r[0] + t[0] + 2) >> 2);
            out[1] = static_cast<uint8_t>((p[1] + q[1] + r[1] + t[1] + 2) >> 2);
            out[2] = static_cast<uint8_t>((p[2] + q[2] + r[2] + t[2] + 2) >> 2);
            out[3] = 0xFF;
        }
    }
    return true;
}

void FrameScaler::swapRedAndBlue()
{
    for (size_t i = 0; i + 3 < m_out.size(); i += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, &m_out[i], 4);
        // Exchanges the lowest and third bytes of the 32-bit value and keeps the other two; memcpy
        // avoids any alignment assumption.
        pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
        std::memcpy(&m_out[i], &pixel, 4);
    }
}

}  // namespace mirelune
