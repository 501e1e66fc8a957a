#pragma once

// Scales BGRA frames of any size to the fixed size the reduction and the
// frame copy expect. Each output pixel averages up to 2 × 2 samples spread
// over its box of source pixels (at a quarter and three quarters of it), so
// a 1080p frame is read on two rows of three. Alpha comes out opaque: X
// servers leave it undefined in depth-24 images.

#include <cstdint>
#include <vector>

namespace mirelune {

class FrameScaler {
public:
    static constexpr int64_t kWidth = 640;
    static constexpr int64_t kHeight = 360;

    FrameScaler(int64_t outWidth = kWidth, int64_t outHeight = kHeight);

    // Width, height positive and stride ≥ 4 × width, else false and the
    // output untouched.
    bool scale(const uint8_t* source, int64_t width, int64_t height, int64_t bytesPerRow);
    // For sources whose pixels are RGBA rather than BGRA.
    void swapRedAndBlue();

    const uint8_t* data() const { return m_out.data(); }
    int64_t width() const { return m_outWidth; }
    int64_t height() const { return m_outHeight; }
    int64_t bytesPerRow() const { return 4 * m_outWidth; }

private:
    void prepareSpans(int64_t width, int64_t height);

    const int64_t m_outWidth;
    const int64_t m_outHeight;
    std::vector<uint8_t> m_out;
    // The two sample columns (byte offsets) and rows of every output column
    // and row, kept while the source size stays the same; equal when the box
    // is one pixel wide or high.
    int64_t m_spanWidth = -1;
    int64_t m_spanHeight = -1;
    std::vector<uint32_t> m_columns;
    std::vector<int32_t> m_rows;
};

}  // namespace mirelune
