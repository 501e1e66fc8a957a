/*
 * Tests the PNG encoder, its CRC-32 and Adler-32 helpers, premultiplied-to-straight alpha
 * conversion, atomic file replacement, and the C entry point that renders a picker palette
 * straight to a PNG file. Small images are checked byte for byte against hand-laid chunks, while
 * larger ones are decoded back through QImage and compared with the source pixels. The file tests
 * use the TempFolder fixture, which creates a fresh mkdtemp folder for each test and deletes it
 * afterwards. They end by listing the folder to show that only the final file remains.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <csignal>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hue_recovered_png.h"
#include "hue_recovered_render.h"
#include "png/file_writer.h"
#include "png/png_encoder.h"
#include "render/wheel_render.h"

namespace hue_recovered {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes with Qt's PNG reader (libpng: checks every chunk's CRC and zlib's
// Adler-32) into straight-alpha RGBA bytes.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& png, int* width, int* height) {
    QImage image;
    // On failure the result is empty and width and height are left as they were, so a comparison
    // against real pixels fails on size.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG")) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    *width = image.width();
    *height = image.height();
    std::vector<uint8_t> rgba;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        // Exactly width × 4 bytes are copied from each scanline, so any padding at the line ends
        // is dropped and the rows sit back to back.
        rgba.insert(rgba.end(), line, line + static_cast<ptrdiff_t>(image.width()) * 4);
    }
    return rgba;
}

// Every byte value in every channel, alpha included.
std::vector<uint8_t> Pattern(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // A 32-bit xorshift with shifts 13, 17 and 5. Only the low byte of each state is kept, and the
    // sequence is the same on every run.
    uint32_t state = 2463534242u;
    for (uint8_t& b : rgba) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    return rgba;
}

std::vector<uint8_t> Encode(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> png;
    EXPECT_TRUE(EncodeRgbaToPng(width, height, rgba, &png, nullptr));
    return png;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer.
        // m_dir is set only once the folder exists.
        std::string pattern = (fs::temp_directory_path() / "quorvel-png-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

TEST(PngChecksums, MatchTheirPublishedCheckValues) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    // UpdateCrc32 works on the raw register: the caller supplies the 0xFFFFFFFF start value and
    // the final inversion. 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(UpdateCrc32(0xFFFFFFFFu, bytes, check.size()) ^ 0xFFFFFFFFu, 0xCBF43926u);
    // Feeding 4 bytes and then 5 must equal a single call, so the running value can be carried
    // from one chunk to the next.
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, bytes, 4), bytes + 4, 5) ^ 0xFFFFFFFFu, 0xCBF43926u);

    const std::string wiki = "Wikipedia";
    EXPECT_EQ(UpdateAdler32(1, reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
    // Long runs of 0xFF are where deferred modulo arithmetic would overflow.
    const std::vector<uint8_t> ones(200000, 0xFF);
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t b : ones) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    EXPECT_EQ(UpdateAdler32(1, ones.data(), ones.size()), (s2 << 16) | s1);
}

TEST(PngEncoder, OnePixelImageIsTheSmallestFileByteForByte) {
    const std::vector<uint8_t> png = Encode(1, 1, Bytes({0x11, 0x22, 0x33, 0x44}));
    // 73 = 8 signature + 25 IHDR (length, type, 13 data bytes, CRC) + 28 IDAT (12 framing bytes +
    // 16 data bytes) + 12 IEND; so IDAT starts at 33 and IEND at 61.
    ASSERT_EQ(png.size(), 73u);
    EXPECT_EQ(Slice(png, 0, 8), Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(Slice(png, 8, 25), Bytes({0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0,
                                        0x1F, 0x15, 0xC4, 0x89}));
    // IDAT: zlib header, one final stored block of 5 bytes (filter + pixel),
    // Adler-32 of those 5 bytes.
    EXPECT_EQ(Slice(png, 33, 24), Bytes({0, 0, 0, 16, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF,
                                         0x00, 0x11, 0x22, 0x33, 0x44, 0x01, 0x59, 0x00, 0xAB}));
    EXPECT_EQ(Slice(png, 61, 12), Bytes({0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    int w = 0, h = 0;
    EXPECT_EQ(Decode(png, &w, &h), Bytes({0x11, 0x22, 0x33, 0x44}));
}

TEST(PngEncoder, SplitsRawDataIntoStoredBlocksOf65535Bytes) {
    const std::vector<uint8_t> rgba = Pattern(128, 128);
    const std::vector<uint8_t> png = Encode(128, 128, rgba);
    // 128 rows of 513 bytes: 65664 raw bytes in blocks of 65535 and 129.
    ASSERT_EQ(png.size(), 8u + 25 + 12 + (2 + 65664 + 2 * 5 + 4) + 12);
    // 2 zlib header bytes + 65664 raw bytes + two 5-byte block headers + 4 Adler-32 bytes = 65680
    // = 0x00010090.
    EXPECT_EQ(Slice(png, 33, 4), Bytes({0x00, 0x01, 0x00, 0x90}));  // IDAT length 65680
    // Offset 43 is 33 + 8 chunk-header bytes + 2 zlib-header bytes. It holds a non-final stored
    // block with LEN 0xFFFF and NLEN 0x0000, both little-endian.
    EXPECT_EQ(Slice(png, 43, 5), Bytes({0x00, 0xFF, 0xFF, 0x00, 0x00}));
    // The second block is final (0x01), with LEN 129 = 0x0081 and NLEN 0xFF7E, each stored low
    // byte first.
    EXPECT_EQ(Slice(png, 43 + 5 + 65535, 5), Bytes({0x01, 0x81, 0x00, 0x7E, 0xFF}));
    int w = 0, h = 0;
    EXPECT_EQ(Decode(png, &w, &h), rgba);
}

TEST(PngEncoder, EveryShapeDecodesToItsPixels) {
    // Rows are 4 × width + 1 bytes. 16385 × 1 is a single 65541-byte row that crosses a block
    // boundary, and 300 × 61 gives 73261 bytes with the boundary falling mid-row.
    const std::pair<int, int> shapes[] = {{3, 200}, {97, 45}, {300, 61}, {16385, 1}};
    for (const auto& [width, height] : shapes) {
        const std::vector<uint8_t> rgba = Pattern(width, height);
        int w = 0, h = 0;
        EXPECT_EQ(Decode(Encode(width, height, rgba), &w, &h), rgba) << width << "x" << height;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
}

// Each call fails before writing anything, so png keeps its three bytes and error holds the
// message from the last call. A null output pointer is refused too.
TEST(PngEncoder, RefusesWhatItCannotEncode) {
    std::vector<uint8_t> png = Bytes({1, 2, 3});
    std::string error;
    EXPECT_FALSE(EncodeRgbaToPng(1, 1, Bytes({1, 2, 3, 4}), nullptr, &error));
    EXPECT_FALSE(EncodeRgbaToPng(0, 1, {}, &png, &error));
    EXPECT_FALSE(EncodeRgbaToPng(2, -1, {}, &png, &error));
    EXPECT_FALSE(EncodeRgbaToPng(2, 2, Bytes({1, 2, 3, 4}), &png, &error));
    EXPECT_EQ(error, "image data does not match its size");
    EXPECT_EQ(png, Bytes({1, 2, 3}));
    // PNG chunks hold at most 2^31 - 1 bytes.
    EXPECT_TRUE(PngImageFitsOneChunk(23169, 23169));
    EXPECT_FALSE(PngImageFitsOneChunk(23170, 23170));
    EXPECT_FALSE(PngImageFitsOneChunk(1, std::numeric_limits<int32_t>::max()));
}

TEST(PngEncoder, PremultipliedPixelsBecomeStraight) {
    std::vector<uint8_t> rgba = Bytes({100, 50, 0, 128,  10, 20, 30, 0,  1, 2, 3, 255,  3, 1, 2, 1,  64, 64, 64, 64});
    ConvertPremultipliedRgbaToStraight(2, &rgba);  // only the first 2 x 2 pixels
    // Only the first 2 × 2 pixels change. 100 × 255 / 128 ≈ 199.2 rounds to 199, and 50 × 255 /
    // 128 ≈ 99.6 rounds to 100. Alpha 0 clears the colour and alpha 255 keeps it. At alpha 1, the
    // values 3, 1, 2 would become 765, 255, 510, so they clamp to 255. The fifth pixel is left as
    // it was.
    EXPECT_EQ(rgba, Bytes({199, 100, 0, 128,  0, 0, 0, 0,  1, 2, 3, 255,  255, 255, 255, 1,  64, 64, 64, 64}));

    std::vector<uint8_t> tooShort = Bytes({100, 50, 0, 128});
    // A buffer shorter than size × size × 4, a size of 0 and a null buffer all return without
    // changing anything.
    ConvertPremultipliedRgbaToStraight(2, &tooShort);
    ConvertPremultipliedRgbaToStraight(0, &tooShort);
    ConvertPremultipliedRgbaToStraight(1, nullptr);
    EXPECT_EQ(tooShort, Bytes({100, 50, 0, 128}));
}

using AtomicFile = TempFolder;

TEST_F(AtomicFile, ReplacesTheFileAndLeavesNothingElse) {
    const std::string path = (m_dir / "wheel.png").string();
    ASSERT_TRUE(WriteFileBytesAtomically(path, Bytes({1, 2, 3, 4, 5}), nullptr));
    ASSERT_TRUE(WriteFileBytesAtomically(path, Bytes({9, 8}), nullptr));
    EXPECT_EQ(ReadFile(path), Bytes({9, 8}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"wheel.png"});
}

TEST_F(AtomicFile, AFailedWriteKeepsTheOldFileAndRemovesItsTemporary) {
    const std::string path = (m_dir / "wheel.png").string();
    ASSERT_TRUE(WriteFileBytesAtomically(path, Bytes({7, 7, 7}), nullptr));

    // A file-size limit makes the write stop part way.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, an over-limit write returns an error instead of the signal ending the
    // test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // A 1000-byte limit leaves the old 3-byte file alone but stops the 5000-byte write part way.
    // The limit and the handler are restored before any expectation.
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error;
    const bool written = WriteFileBytesAtomically(path, std::vector<uint8_t>(5000, 1), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "Failed to write all bytes to: " + path);
    EXPECT_EQ(ReadFile(path), Bytes({7, 7, 7}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"wheel.png"});
}

TEST_F(AtomicFile, ReportsTheFinalPathWhenItCannotOpenOrReplace) {
    std::string error;
    const std::string missing = (m_dir / "no-such-folder" / "wheel.png").string();
    EXPECT_FALSE(WriteFileBytesAtomically(missing, Bytes({1}), &error));
    EXPECT_EQ(error, "Cannot open file for writing: " + missing);

    const std::string folder = (m_dir / "taken").string();
    fs::create_directory(folder);
    // The target is a directory, so the write gets as far as replacing and fails there. The
    // listing and the empty folder show that the temporary was removed and the directory left
    // untouched.
    EXPECT_FALSE(WriteFileBytesAtomically(folder, Bytes({1}), &error));
    EXPECT_EQ(error, "Cannot replace file: " + folder);
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"});
    EXPECT_TRUE(fs::is_empty(folder));
}

HueRecoveredPickerRenderRequest RenderRequest(int32_t mode, int32_t size, int32_t flipY) {
    HueRecoveredPickerRenderRequest request;
    std::memset(&request, 0, sizeof request);
    request.mode = mode;
    request.size = size;
    request.flipY = flipY;
    return request;
}

using PalettePngFile = TempFolder;

TEST_F(PalettePngFile, DecodesToTheStraightAlphaRender) {
    HueRecoveredPickerRenderRequest anchors = RenderRequest(1, 33, 1);
    anchors.compactStops = 1;
    anchors.anchorCount = 2;
    anchors.anchorPoints[0] = {0.5, 0.5};
    anchors.anchorColors[0] = {1.0, 0.3, 0.1, 0.0};
    anchors.anchorPoints[1] = {-0.5, 0.2};
    anchors.anchorColors[1] = {0.1, 0.4, 1.0, 0.0};
    const HueRecoveredPickerRenderRequest requests[] = {RenderRequest(0, 64, 0), anchors, RenderRequest(2, 20, 0)};
    for (const HueRecoveredPickerRenderRequest& request : requests) {
        const std::string path = (m_dir / "palette.png").string();
        char error[16];
        std::memset(error, 'x', sizeof error);
        ASSERT_EQ(hue_recovered_generate_palette_png_file(&request, path.c_str(), error, sizeof error), 0);
        EXPECT_EQ(error[0], 'x');  // untouched on success

        const int size = request.size;
        std::vector<uint8_t> expected(static_cast<size_t>(size) * size * 4);
        // The expected pixels come from rendering the same request and converting it from
        // premultiplied to straight alpha, which is what the file must decode to.
        ASSERT_EQ(RenderPickerRgba(request, expected.data(), static_cast<int32_t>(expected.size()), 1), 0);
        ConvertPremultipliedRgbaToStraight(size, &expected);
        int w = 0, h = 0;
        const std::vector<uint8_t> decoded = Decode(ReadFile(path), &w, &h);
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        EXPECT_EQ(decoded, expected) << "mode " << request.mode;
        // This is asserted before the corner slices so that they stay inside the buffer. The
        // corners checked are the first pixel, the last pixel of the first row and the last pixel;
        // each is fully transparent in all three renders.
        ASSERT_EQ(decoded.size(), expected.size());
        for (size_t corner : {size_t{0}, static_cast<size_t>(size - 1) * 4, decoded.size() - 4}) {
            EXPECT_EQ(Slice(decoded, corner, 4), Bytes({0, 0, 0, 0}));
        }
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"palette.png"});
}

TEST_F(PalettePngFile, ReportsFailuresWithCodeAndText) {
    const std::string missing = (m_dir / "absent" / "palette.png").string();
    const std::string good = (m_dir / "palette.png").string();
    const HueRecoveredPickerRenderRequest standard = RenderRequest(0, 16, 0);
    struct Case {
        const HueRecoveredPickerRenderRequest* request;
        int32_t size;
        const char* path;
        int32_t code;
        std::string text;
    };
    // A null argument and size 0 share code 1, size -4 gives code 2, and an oversized render and a
    // failed write share code 3. Each message is checked whole.
    const Case cases[] = {
        {nullptr, 0, good.c_str(), 1, "Request or path is null."},
        {&standard, 16, nullptr, 1, "Request or path is null."},
        {&standard, 0, good.c_str(), 1, "Render failed."},
        {&standard, -4, good.c_str(), 2, "Render failed."},
        {&standard, 23171, good.c_str(), 3, "Render failed."},  // refused before any allocation
        {&standard, 16, missing.c_str(), 3, "File write failed: Cannot open file for writing: " + missing},
    };
    for (const Case& c : cases) {
        HueRecoveredPickerRenderRequest request = standard;
        request.size = c.size;
        const HueRecoveredPickerRenderRequest* pointer = c.request != nullptr ? &request : nullptr;
        std::vector<char> error(512, 'x');
        EXPECT_EQ(hue_recovered_generate_palette_png_file(pointer, c.path, error.data(), 512), c.code) << c.text;
        EXPECT_EQ(std::string(error.data()), c.text);
        // Every byte of the 512-byte buffer after the message must be zero, so the call clears the
        // whole buffer and not just the terminator.
        EXPECT_TRUE(std::all_of(error.begin() + static_cast<ptrdiff_t>(c.text.size()), error.end(),
                                [](char ch) { return ch == '\0'; }));
    }
    // No case leaves a file behind, not even the ones given the valid path.
    EXPECT_TRUE(Entries().empty());

    // The message is cut to the buffer; no buffer, no message, same code.
    char small[12];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(hue_recovered_generate_palette_png_file(&standard, missing.c_str(), small, sizeof small), 3);
    // A 12-byte buffer holds 11 characters plus the terminator, so the message is cut to "File
    // write ". A size of 0 or a null buffer gets nothing written, and the code is still 3.
    EXPECT_STREQ(small, "File write ");
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(hue_recovered_generate_palette_png_file(&standard, missing.c_str(), small, 0), 3);
    EXPECT_EQ(hue_recovered_generate_palette_png_file(&standard, missing.c_str(), nullptr, 12), 3);
    EXPECT_EQ(small[0], 'x');
}

}  // namespace
}  // namespace hue_recovered
