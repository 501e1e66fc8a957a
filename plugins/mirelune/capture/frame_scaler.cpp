#include "capture/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace mirelune {

FrameScaler::FrameScaler(int64_t outWidth, int64_t outHeight)
    : m_outWidth(std::max<int64_t>(outWidth, 1))
    , m_outHeight(std::max<int64_t>(outHeight, 1))
    , m_out(static_cast<size_t>(4 * m_outWidth * m_outHeight), 0)
    , m_sums(static_cast<size_t>(3 * m_outWidth), 0)
{
}

void FrameScaler::prepareSpans(int64_t width, int64_t height)
{
    if (width == m_spanWidth && height == m_spanHeight)
        return;
    // Every output pixel covers at least one source pixel, also when the
    // source is smaller than the output.
    auto spans = [](int64_t in, int64_t out, std::vector<int32_t>& start, std::vector<int32_t>& end) {
        start.resize(static_cast<size_t>(out));
        end.resize(static_cast<size_t>(out));
        for (int64_t i = 0; i < out; ++i) {
            const int64_t a = std::min(i * in / out, in - 1);
            const int64_t b = std::max((i + 1) * in / out, a + 1);
            start[static_cast<size_t>(i)] = static_cast<int32_t>(a);
            end[static_cast<size_t>(i)] = static_cast<int32_t>(b);
        }
    };
    spans(width, m_outWidth, m_columnStart, m_columnEnd);
    spans(height, m_outHeight, m_rowStart, m_rowEnd);
    m_spanWidth = width;
    m_spanHeight = height;
}

bool FrameScaler::scale(const uint8_t* source, int64_t width, int64_t height, int64_t bytesPerRow)
{
    if (source == nullptr || width <= 0 || height <= 0 || bytesPerRow < 4 * width || width > INT32_MAX ||
        height > INT32_MAX)
        return false;
    prepareSpans(width, height);
    for (int64_t oy = 0; oy < m_outHeight; ++oy) {
        const int64_t y0 = m_rowStart[static_cast<size_t>(oy)];
        const int64_t y1 = m_rowEnd[static_cast<size_t>(oy)];
        std::fill(m_sums.begin(), m_sums.end(), 0u);
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* row = source + y * bytesPerRow;
            uint32_t* sum = m_sums.data();
            for (int64_t ox = 0; ox < m_outWidth; ++ox, sum += 3) {
                const int32_t x1 = m_columnEnd[static_cast<size_t>(ox)];
                uint32_t b = 0, g = 0, r = 0;
                for (const uint8_t* p = row + 4 * int64_t{m_columnStart[static_cast<size_t>(ox)]};
                     p < row + 4 * int64_t{x1}; p += 4) {
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
            }
        }
        uint8_t* out = m_out.data() + 4 * oy * m_outWidth;
        const uint32_t rows = static_cast<uint32_t>(y1 - y0);
        const uint32_t* sum = m_sums.data();
        for (int64_t ox = 0; ox < m_outWidth; ++ox, sum += 3, out += 4) {
            const uint32_t count =
                rows * static_cast<uint32_t>(m_columnEnd[static_cast<size_t>(ox)] - m_columnStart[static_cast<size_t>(ox)]);
            const uint32_t half = count / 2;
            out[0] = static_cast<uint8_t>((sum[0] + half) / count);
            out[1] = static_cast<uint8_t>((sum[1] + half) / count);
            out[2] = static_cast<uint8_t>((sum[2] + half) / count);
            out[3] = 0xFF;
        }
    }
    return true;
}

}  // namespace mirelune
