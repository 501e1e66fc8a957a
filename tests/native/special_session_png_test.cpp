/*
 * Tests the exported writer that renders a registered special session into a PNG file, together
 * with RenderSpecialSession and its error reporting. A suite-wide setup registers one three-colour
 * session under kToken, and each test works in its own temporary folder. Rendered pixels are
 * compared with the per-point colour export, and written files are read back through QImage. The
 * render is premultiplied RGBA shaped as a disc with a soft edge and transparent corners, while
 * the file holds straight alpha. Failures return a numeric code plus text cut to the caller's
 * buffer and leave no file behind.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "hue_recovered_png.h"
#include "hue_recovered_special_session.h"
#include "png/png_encoder.h"
#include "png/special_session_png.h"

namespace hue_recovered {
namespace {

namespace fs = std::filesystem;

// The session token shared by registration, every render and every point lookup in this file.
constexpr const char* kToken = "special-session:v1:0.6400,0.3300,255,0,0|0.3000,0.6000,0,255,0|0.1500,0.0600,0,0,255";

class SessionPngFile : public ::testing::Test {
protected:
    // Registers the session once before any test runs. The memset zeroes every slot and count, so
    // the rim count and the anchor slots past the third stay zero.
    static void SetUpTestSuite() {
        HueRecoveredSpecialSessionDescriptor descriptor;
        std::memset(&descriptor, 0, sizeof descriptor);
        descriptor.version = 2;
        descriptor.token = kToken;
        descriptor.anchorCount = 3;
        const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = 0; k < 3; ++k) {
            // Steps each anchor's angle by a fixed amount, so the three colours sit around a
            // circle of radius 0.6. The fourth colour component is left at 0.
            const double angle = 2.0943951023931953 * k;
            descriptor.anchorPoints[k] = {0.6 * std::cos(angle), 0.6 * std::sin(angle)};
            descriptor.anchorColors[k] = {colours[k][0], colours[k][1], colours[k][2], 0.0};
        }
        ASSERT_EQ(hue_recovered_special_session_upsert(&descriptor), 0);
    }

    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the
        // folder, so the writable buffer of pattern ends up holding the folder's path.
        std::string pattern = (fs::temp_directory_path() / "quorvel-session-png-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    // Removes the folder and anything left in it after each test.
    void TearDown() override { fs::remove_all(m_dir); }

    bool FolderEmpty() const { return fs::is_empty(m_dir); }

    fs::path m_dir;
};

// Renders premultiplied RGBA through the internal entry point. EXPECT rather than ASSERT lets this
// helper return a value; a failed render records its error text and still returns rgba.
std::vector<uint8_t> Rendered(int32_t size, int32_t flipY, int workers) {
    std::vector<uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(RenderSpecialSession(size, flipY, kToken, &rgba, &error, workers)) << error;
    return rgba;
}

TEST_F(SessionPngFile, DecodesToTheStraightAlphaSessionRender) {
    // Covers the smallest image (1 x 1), an even width (24) and an odd width (25) with flipY set,
    // so both centre layouts and the flip are exercised.
    for (const auto& [size, flipY] : {std::pair{1, 0}, {24, 0}, {25, 1}}) {
        const std::string path = (m_dir / "session.png").string();
        // Seeded with a marker that a successful call must leave as it is.
        char error[8] = "unused";
        ASSERT_EQ(hue_recovered_generate_special_session_palette_png_file(size, flipY, kToken, path.c_str(), error,
                                                                          sizeof error),
                  0);
        EXPECT_STREQ(error, "unused");

        std::vector<uint8_t> expected = Rendered(size, flipY, 1);
        // The PNG stores straight alpha, so the single-worker premultiplied render is converted
        // before the bytes are compared.
        ConvertPremultipliedRgbaToStraight(size, &expected);
        QImage image(QString::fromStdString(path), "PNG");
        ASSERT_FALSE(image.isNull());
        image = image.convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(image.width(), size);
        std::vector<uint8_t> decoded;
        // Copies size * 4 bytes from each scanline, dropping any row padding QImage may add, so
        // decoded has the same layout as the rendered buffer.
        for (int y = 0; y < size; ++y) decoded.insert(decoded.end(), image.constScanLine(y), image.constScanLine(y) + size * 4);
        EXPECT_EQ(decoded, expected) << size;
        // The first directory entry must carry the target name.
        EXPECT_EQ(fs::directory_iterator(m_dir)->path().filename(), "session.png");
    }
}

// Opaque pixels carry the session's colour at the pixel's point; the single
// pixel of a 1 x 1 image is the opaque centre.
TEST_F(SessionPngFile, PixelsAreTheSessionColoursInsideASoftDisc) {
    // A 1 x 1 render is one opaque pixel at the centre point (0, 0). Its 8-bit channels are the
    // export's colour rounded from 0..1 to 0..255.
    const std::vector<uint8_t> one = Rendered(1, 0, 1);
    HueRecoveredSpecialSessionPointRequest request{kToken, 0.0, 0.0, 0, 0};
    HueRecoveredPickerRgbResult centre;
    ASSERT_EQ(hue_recovered_special_session_display_point_to_rgb(&request, &centre), 0);
    EXPECT_EQ(one, (std::vector<uint8_t>{static_cast<uint8_t>(std::lround(centre.r * 255)),
                                         static_cast<uint8_t>(std::lround(centre.g * 255)),
                                         static_cast<uint8_t>(std::lround(centre.b * 255)), 255}));

    constexpr int kSize = 16;
    for (int flipY : {0, 1}) {
        const std::vector<uint8_t> rgba = Rendered(kSize, flipY, 1);
        int soft = 0;
        for (int row = 0; row < kSize; ++row) {
            for (int column = 0; column < kSize; ++column) {
                const uint8_t* px = &rgba[(row * kSize + column) * 4];
                // Fully transparent pixels lie outside the disc, and partly transparent ones form
                // its soft edge. Only opaque pixels are compared with the export, because the
                // others carry premultiplied colour.
                if (px[3] == 0) continue;
                if (px[3] < 255) {
                    ++soft;
                    continue;
                }
                // Pixel centres map to (column - 7.5) / 8, and rows the same way, spanning -0.9375
                // to 0.9375. The same flipY goes to the export, so both sides flip y alike.
                request = {kToken, (column - 7.5) / 8.0, (row - 7.5) / 8.0, flipY, 0};
                HueRecoveredPickerRgbResult c;
                ASSERT_EQ(hue_recovered_special_session_display_point_to_rgb(&request, &c), 0);
                EXPECT_EQ(px[0], std::lround(c.r * 255)) << column << "," << row;
                EXPECT_EQ(px[1], std::lround(c.g * 255));
                EXPECT_EQ(px[2], std::lround(c.b * 255));
            }
        }
        EXPECT_GT(soft, 0);
        // Pixel (0, 0) centres at (-0.9375, -0.9375), about 1.33 from the centre, which is outside
        // the disc.
        EXPECT_EQ(rgba[3], 0);  // corner
    }
    // Splitting the 37 rows among 2, 3 or 4 workers (37 divides evenly by none of them) must give
    // output byte-identical to one worker.
    for (int workers : {2, 3, 4}) EXPECT_EQ(Rendered(37, 1, workers), Rendered(37, 1, 1)) << workers;
    // Pins the worker count: 0 becomes 1, 2 stays 2, and 16 is capped at 4.
    EXPECT_EQ(SessionRenderWorkerCount(0), 1);
    EXPECT_EQ(SessionRenderWorkerCount(2), 2);
    EXPECT_EQ(SessionRenderWorkerCount(16), 4);
}

// Codes: 1 for a null token or path, 2 for a failed render, 4 for a failed file write. The text
// prefix names the stage that failed.
TEST_F(SessionPngFile, ReportsFailuresWithCodeAndText) {
    const std::string good = (m_dir / "session.png").string();
    const std::string missing = (m_dir / "absent" / "session.png").string();
    struct Case {
        int32_t size;
        const char* token;
        const char* path;
        int32_t code;
        std::string text;
    };
    const Case cases[] = {
        {16, nullptr, good.c_str(), 1, "Token or path is null."},
        {16, kToken, nullptr, 1, "Token or path is null."},
        {0, kToken, good.c_str(), 2, "Session render failed: Size must be positive."},
        {-7, kToken, good.c_str(), 2, "Session render failed: Size must be positive."},
        {23171, kToken, good.c_str(), 2, "Session render failed: Size is too large."},
        {16, kToken, missing.c_str(), 4, "File write failed: Cannot open file for writing: " + missing},
    };
    for (const Case& c : cases) {
        char error[256];
        // Filling the buffer with 'x' means the string comparison passes only if the call writes a
        // terminating NUL.
        std::memset(error, 'x', sizeof error);
        EXPECT_EQ(hue_recovered_generate_special_session_palette_png_file(c.size, 0, c.token, c.path, error,
                                                                          sizeof error),
                  c.code)
            << c.text;
        EXPECT_EQ(std::string(error), c.text);
    }

    // An unknown session fails at a pixel; which one depends on the threads.
    char error[256];
    EXPECT_EQ(hue_recovered_generate_special_session_palette_png_file(16, 0, "special-session:v1:unknown",
                                                                      good.c_str(), error, sizeof error),
              2);
    // The outer prefix wraps the render's own message; only the pixel coordinates vary with the
    // thread split.
    EXPECT_TRUE(std::regex_match(error, std::regex(R"(Session render failed: Session render failed at \(\d+,\d+\))")))
        << error;
    std::vector<uint8_t> rgba;
    std::string text;
    // With one worker the scan order is fixed, so the first failing pixel is known exactly.
    EXPECT_FALSE(RenderSpecialSession(8, 0, "special-session:v1:unknown", &rgba, &text, 1));
    EXPECT_EQ(text, "Session render failed at (1,0)");  // the first pixel inside the disc

    char small[10];
    std::memset(small, 'x', sizeof small);
    // A 10-byte buffer keeps the first 9 characters and a terminator.
    EXPECT_EQ(hue_recovered_generate_special_session_palette_png_file(0, 0, kToken, good.c_str(), small, sizeof small), 2);
    EXPECT_STREQ(small, "Session r");
    std::memset(small, 'x', sizeof small);
    // A zero capacity or a null buffer still returns the code but writes nothing, as the untouched
    // 'x' shows.
    EXPECT_EQ(hue_recovered_generate_special_session_palette_png_file(0, 0, kToken, good.c_str(), small, 0), 2);
    EXPECT_EQ(hue_recovered_generate_special_session_palette_png_file(0, 0, kToken, good.c_str(), nullptr, 10), 2);
    EXPECT_EQ(small[0], 'x');
    // None of the failing calls above left a file, complete or partial, in the folder.
    EXPECT_TRUE(FolderEmpty());

    // dlopen(nullptr) returns a handle to the running program, so a non-null dlsym shows the
    // writer is exported under its plain C name.
    void* process = dlopen(nullptr, RTLD_NOW);
    EXPECT_NE(dlsym(process, "hue_recovered_generate_special_session_palette_png_file"), nullptr);
}

}  // namespace
}  // namespace hue_recovered
