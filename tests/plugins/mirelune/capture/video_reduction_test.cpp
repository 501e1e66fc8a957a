/*
 * Checks two reductions of raw frames whose pixels are four bytes each, in blue, green, red, alpha
 * order. The first finds the picture inside letterbox bars and reduces it to a 3 × 3 grid of
 * weighted ARGB colours. The second scales any frame to a fixed 640 × 360 opaque copy. The local
 * Frame helper builds test frames with an optional padded stride. It fills the padding with a
 * marker byte, so any read past a row's pixels would change the results. Its cells() passes the
 * box that box() detects, so the averages cover only the picture.
 */
#include "capture/frame_scaler.h"
#include "capture/video_frame_reduction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace mirelune;

namespace {

// Rows lie stride bytes apart, with stride = 4 · width + padding.
struct Frame {
    int64_t width, height, stride;
    std::vector<uint8_t> bytes;

    Frame(int64_t w, int64_t h, int64_t padding = 0) : width(w), height(h), stride(4 * w + padding)
    {
        // Padding bytes are garbage that must never be read.
        bytes.assign(static_cast<size_t>(stride * h), 0xEE);
        // Every visible pixel starts opaque black, which leaves 0xEE only in the padding.
        fill(0, h, 0, 0, 0);
    }
    void set(int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b)
    {
        // Byte offset of a pixel, e.g. x = 2, y = 1 in an unpadded 640-wide frame gives 1 · 2560 +
        // 8 = 2568.
        uint8_t* p = bytes.data() + y * stride + 4 * x;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0xFF;
    }
    // Fills rows y0 up to but not including y1, across the full width.
    void fill(int64_t y0, int64_t y1, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = 0; x < width; ++x)
                set(x, y, r, g, b);
    }
    ContentBox box() const { return detectActiveContentView(bytes.data(), width, height, stride); }
    ScreenColours cells() const { return screenCellColours(bytes.data(), width, height, stride, box()); }
};

// Adds the three channels into the low 24 bits above kOpaqueBlack, e.g. argb(0x33, 0x66, 0x99)
// adds 0x336699.
constexpr ScreenColour argb(uint8_t r, uint8_t g, uint8_t b)
{
    return kOpaqueBlack + (int64_t{r} << 16) + (int64_t{g} << 8) + b;
}

}  // namespace

TEST(VideoFrameReduction, UniformFramesGiveNineEqualCellsWhateverTheStride)
{
    struct Case {
        int64_t width, height, padding;
        uint8_t r, g, b;
    };
    // Padded strides, a 7 × 5 frame with 12 padding bytes and a single pixel must all give the
    // fill colour in every cell and a box covering the whole frame.
    for (const Case& c : {Case{640, 360, 0, 0x33, 0x66, 0x99}, Case{640, 360, 64, 200, 10, 30},
                          Case{1920, 1080, 0, 255, 255, 255}, Case{7, 5, 12, 1, 2, 3}, Case{1, 1, 0, 9, 8, 7}}) {
        Frame frame(c.width, c.height, c.padding);
        frame.fill(0, c.height, c.r, c.g, c.b);
        const ScreenColours cells = frame.cells();
        for (ScreenColour cell : cells)
            EXPECT_EQ(cell, argb(c.r, c.g, c.b)) << c.width << "x" << c.height << " padding " << c.padding;
        EXPECT_EQ(frame.box(), (ContentBox{0, c.width, 0, c.height}));
    }
    // An all-black frame still reports the whole frame as its box rather than an empty one.
    Frame black(640, 360);
    for (ScreenColour cell : black.cells())
        EXPECT_EQ(cell, kOpaqueBlack);
    EXPECT_EQ(black.box(), (ContentBox{0, 640, 0, 360}));
}

TEST(VideoFrameReduction, LetterboxBarsAreLeftOut)
{
    struct Case {
        const char* what;
        int64_t width, height, top, bottom;
        ContentBox expected;
    };
    // A third of 360 is 120, so a 130-row bar above or a 200-row bar below is too thick and the
    // box stays whole; two black rows are too thin to count; 46-row bars end the picture at 360 −
    // 46 = 314.
    const Case cases[] = {
        {"46-row bars, step 1", 640, 360, 46, 46, {0, 640, 46, 314}},
        {"only two black rows above", 640, 360, 2, 0, {0, 640, 0, 360}},
        {"top third all black", 640, 360, 130, 0, {0, 640, 0, 360}},
        {"1080p bars, step 4", 1920, 1080, 140, 140, {0, 1920, 140, 940}},
        {"a bar thicker than a third is not reported", 640, 360, 0, 200, {0, 640, 0, 360}},
    };
    for (const Case& c : cases) {
        Frame frame(c.width, c.height);
        frame.fill(c.top, c.height - c.bottom, 180, 40, 40);
        EXPECT_EQ(frame.box(), c.expected) << c.what;
    }

    // The cells of a letterboxed picture cover only the picture: a picture
    // red above and blue below its middle row band.
    Frame boxed(640, 360);
    // The picture spans 268 rows; red runs from row 46 to 46 + 2 · 268 / 3 = 224, and blue from
    // there to 314.
    boxed.fill(46, 314, 250, 0, 0);
    boxed.fill(46 + 2 * 268 / 3, 314, 0, 0, 250);
    const ScreenColours cells = boxed.cells();
    // Cells are in row order: 0 to 2 form the top band, which lies in red, and 6 to 8 the bottom
    // band, which lies in blue; the mixed middle band is not checked.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(cells[c], argb(250, 0, 0));
        EXPECT_EQ(cells[6 + c], argb(0, 0, 250));
    }
}

TEST(VideoFrameReduction, ALoneBrightRowInsideABarIsSkipped)
{
    Frame frame(640, 360);
    frame.fill(46, 314, 100, 100, 100);
    frame.fill(20, 21, 255, 255, 255);   // a subtitle line in the top bar
    frame.fill(340, 341, 255, 255, 255); // a progress bar in the bottom one
    // One bright row inside a bar does not end the bar, so the box still runs from 46 to 314.
    EXPECT_EQ(frame.box(), (ContentBox{0, 640, 46, 314}));
}

TEST(VideoFrameReduction, SaturationAndPositionWeightTheAverage)
{
    // A 6 × 3 frame has cells of 2 × 1 pixels: the left pixel lies on the
    // cell's edge (position weight 1), the right one at its centre (4);
    // black and grey pixels weigh 4 for saturation, saturated ones 6.
    struct Case {
        const char* what;
        uint8_t left[3], right[3];
        ScreenColour expected;
    };
    // Worked weights: black edge 1 · 4 = 4 against red centre 4 · 6 = 24 gives 255 · 24 / 28; grey
    // centre 16 against 4 gives 120 · 16 / 20 = 96; white edge 4 against black centre 16 gives 255
    // · 4 / 20 = 51; white centre gives 255 · 16 / 20 = 204.
    const Case cases[] = {
        {"saturated red at the centre", {0, 0, 0}, {255, 0, 0}, argb(255 * 24 / 28, 0, 0)},
        {"grey at the centre", {0, 0, 0}, {120, 120, 120}, argb(96, 96, 96)},
        {"white at the edge", {255, 255, 255}, {0, 0, 0}, argb(51, 51, 51)},
        {"white at the centre", {0, 0, 0}, {255, 255, 255}, argb(204, 204, 204)},
    };
    for (const Case& c : cases) {
        // The rest of the frame stays black, and only cell 0, made of pixels (0, 0) and (1, 0), is
        // checked.
        Frame frame(6, 3);
        frame.set(0, 0, c.left[0], c.left[1], c.left[2]);
        frame.set(1, 0, c.right[0], c.right[1], c.right[2]);
        EXPECT_EQ(frame.cells()[0], c.expected) << c.what;
    }
}

TEST(VideoFrameReduction, ColourFieldMapCarriesVersionAndSizes)
{
    ScreenColours colours = blackScreenColours();
    colours[4] = argb(1, 2, 3);
    // The map describes a 3 × 3 grid at version 1, with the colours in cell order.
    const QVariantMap field = makeScreenColorField(colours);
    EXPECT_EQ(field.value("version").toInt(), 1);
    EXPECT_EQ(field.value("columns").toInt(), 3);
    EXPECT_EQ(field.value("rows").toInt(), 3);
    const QVariantList list = field.value("colors").toList();
    ASSERT_EQ(list.size(), 9);
    // 4278190080 exceeds the signed 32-bit range, so an opaque colour must come out as a positive
    // number, not a negative one.
    EXPECT_EQ(list[0].toLongLong(), 4278190080LL);
    EXPECT_EQ(list[4].toLongLong(), argb(1, 2, 3));
}

namespace mirelune {
namespace {

// Reads the four bytes of output pixel (x, y) as one native uint32, the same way the tests write
// source pixels with memcpy, so the two compare byte for byte.
uint32_t pixelAt(const FrameScaler& s, int64_t x, int64_t y)
{
    uint32_t v = 0;
    std::memcpy(&v, s.data() + y * s.bytesPerRow() + 4 * x, 4);
    return v;
}

TEST(FrameScaler, ScalesAnySourceToTheFixedSizeOpaque)
{
    struct Case {
        int64_t width, height, padding;
    };
    // Larger with a padded stride, the same size, smaller in both directions.
    for (const Case c : {Case{1920, 1080, 64}, Case{640, 360, 0}, Case{4, 2, 8}}) {
        const int64_t stride = 4 * c.width + c.padding;
        std::vector<uint8_t> frame(static_cast<size_t>(stride * c.height), 0xEE);
        for (int64_t y = 0; y < c.height; ++y)
            for (int64_t x = 0; x < c.width; ++x) {
                // Left half 0x102030, right half 0xA0B0C0, alpha left undefined.
                const uint32_t v = x < c.width / 2 ? 0x00102030u : 0x12A0B0C0u;
                std::memcpy(frame.data() + y * stride + 4 * x, &v, 4);
            }
        FrameScaler scaler;
        ASSERT_TRUE(scaler.scale(frame.data(), c.width, c.height, stride)) << c.width;
        EXPECT_EQ(scaler.width(), 640);
        EXPECT_EQ(scaler.height(), 360);
        // Columns 319 and 320 are the last left and first right output pixels, so neither half may
        // bleed across the middle on any row.
        for (int64_t y : {int64_t{0}, int64_t{179}, int64_t{359}}) {
            EXPECT_EQ(pixelAt(scaler, 0, y), 0xFF102030u) << c.width << " row " << y;
            EXPECT_EQ(pixelAt(scaler, 319, y), 0xFF102030u) << c.width << " row " << y;
            EXPECT_EQ(pixelAt(scaler, 320, y), 0xFFA0B0C0u) << c.width << " row " << y;
            EXPECT_EQ(pixelAt(scaler, 639, y), 0xFFA0B0C0u) << c.width << " row " << y;
        }
    }
}

TEST(FrameScaler, AveragesSamplesOfTheBoxAndRefusesBadFrames)
{
    // 1280 × 720 into 640 × 360: every box is 2 × 2 and all four count.
    std::vector<uint8_t> frame(static_cast<size_t>(4 * 1280 * 720));
    // In each 2 × 2 box, byte 0 is 200 on one diagonal and 0 on the other, averaging 100 (0x64);
    // byte 1 is 0 in the top row and 100 below, averaging 50 (0x32); byte 2 is 7; with alpha 0xFF
    // this reads 0xFF073264.
    for (int64_t y = 0; y < 720; ++y)
        for (int64_t x = 0; x < 1280; ++x) {
            uint8_t* p = frame.data() + 4 * (y * 1280 + x);
            p[0] = static_cast<uint8_t>(((x + y) % 2) * 200);
            p[1] = static_cast<uint8_t>((y % 2) * 100);
            p[2] = 7;
        }
    FrameScaler scaler;
    ASSERT_TRUE(scaler.scale(frame.data(), 1280, 720, 4 * 1280));
    EXPECT_EQ(pixelAt(scaler, 100, 100), 0xFF073264u);

    // Any pixel serves to show that a refused frame leaves the last good output untouched.
    const uint32_t before = pixelAt(scaler, 5, 5);
    EXPECT_FALSE(scaler.scale(nullptr, 10, 10, 40));
    EXPECT_FALSE(scaler.scale(frame.data(), 0, 10, 40));
    // A stride of 39 is short of the 4 · 10 = 40 bytes a row of 10 pixels needs.
    EXPECT_FALSE(scaler.scale(frame.data(), 10, 10, 39));
    EXPECT_EQ(pixelAt(scaler, 5, 5), before);
}

}  // namespace
}  // namespace mirelune
