// The GL renderer on an offscreen OpenGL ES 2 context: EGL's surfaceless
// platform (Mesa's software rasteriser where no GPU is present) with a
// framebuffer object as the target.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl/temperature_gl_renderer.h"
#include "hue_recovered_render.h"

namespace hue_recovered {
namespace {

class TemperatureGl : public ::testing::Test {
protected:
    // Runs once for the suite. eglGetPlatformDisplayEXT is an extension entry point, so it is
    // looked up at run time. The context is created with EGL_NO_CONFIG_KHR and made current with
    // no surfaces, so all drawing goes to framebuffer objects.
    static void SetUpTestSuite() {
        const auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        ASSERT_NE(getPlatformDisplay, nullptr) << "EGL has no platform display extension";
        s_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        ASSERT_NE(s_display, EGL_NO_DISPLAY) << "no surfaceless EGL platform (Mesa's libegl-mesa0)";
        ASSERT_TRUE(eglInitialize(s_display, nullptr, nullptr)) << std::hex << eglGetError();
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        s_context = eglCreateContext(s_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
        ASSERT_NE(s_context, EGL_NO_CONTEXT) << std::hex << eglGetError();
        ASSERT_TRUE(eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_context));
    }

    static void TearDownTestSuite() {
        // Returns early if setup failed before a display was obtained. The context is released
        // from being current before it is destroyed.
        if (s_display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s_context != EGL_NO_CONTEXT) eglDestroyContext(s_display, s_context);
        eglTerminate(s_display);
    }

    void SetUp() override {
        // A failed suite setup leaves s_context unset, and this assert stops each test before it
        // issues GL calls.
        ASSERT_NE(s_context, EGL_NO_CONTEXT);
        // Each test gets its own framebuffer object, left bound so the renderer draws into it.
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    }

    void TearDown() override {
        // Renderer objects are deleted while the context is still current. The default framebuffer
        // is bound again before the test's one is deleted.
        m_renderer.Reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        if (m_texture != 0) glDeleteTextures(1, &m_texture);
    }

    // A size x size RGBA target, cleared to a colour the wheel never draws.
    void AttachTarget(int size) {
        // A second call replaces the previous texture, so one test can render several sizes into
        // the same framebuffer.
        if (m_texture != 0) glDeleteTextures(1, &m_texture);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // Allocates storage only, with no data; the clear below sets every pixel.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Green at half alpha: any pixel the renderer leaves alone keeps nonzero green and alpha,
        // which the corner and premultiplication checks would catch.
        glClearColor(0.0f, 1.0f, 0.0f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Rows as GL stores them: the first row is y = 0.
    std::vector<uint8_t> RenderAndRead(int size, int radius, bool flipY) {
        AttachTarget(size);
        std::string error;
        // The renderer gets the target size, the disc radius in pixels and the y flip, and a
        // failure is reported with its error text.
        EXPECT_TRUE(m_renderer.Render({size, radius, flipY}, &error)) << error;
        std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return rgba;
    }

    static const uint8_t* At(const std::vector<uint8_t>& rgba, int size, int column, int row) {
        // Pixels are row-major with four bytes each, so pixel (column, row) starts at (row * size
        // + column) * 4.
        return &rgba[(static_cast<size_t>(row) * size + column) * 4];
    }

    // Shared by all tests of the suite, since the context is made once in SetUpTestSuite.
    static inline EGLDisplay s_display = EGL_NO_DISPLAY;
    static inline EGLContext s_context = EGL_NO_CONTEXT;
    GLuint m_framebuffer = 0;
    GLuint m_texture = 0;
    TemperatureGlRenderer m_renderer;
};

// Opaque pixels agree with the CPU render of the same wheel (whose first row
// is warm as well); the two sample the gradient a fraction of a pixel apart.
TEST_F(TemperatureGl, DrawsTheWheelOfTheCpuRenderer) {
    constexpr int kSize = 48;
    for (bool flipY : {false, true}) {
        // The radius is half the 48-pixel target, so the disc spans it.
        const std::vector<uint8_t> gl = RenderAndRead(kSize, kSize / 2, flipY);
        std::vector<uint8_t> cpu(kSize * kSize * 4);
        // The CPU image is compared row by row with the GL read-back, so both must put their first
        // row at the same end.
        const HueRecoveredTemperatureRenderRequest request{kSize, flipY ? 1 : 0};
        ASSERT_EQ(hue_recovered_render_temperature_rgba(&request, cpu.data(), static_cast<int32_t>(cpu.size())), 0);
        int compared = 0;
        for (int row = 0; row < kSize; ++row) {
            for (int column = 0; column < kSize; ++column) {
                const uint8_t* g = At(gl, kSize, column, row);
                const uint8_t* c = At(cpu, kSize, column, row);
                // Only pixels opaque in both images are compared, with 8 levels of slack per
                // channel.
                if (g[3] != 255 || c[3] != 255) continue;
                for (int channel = 0; channel < 3; ++channel) {
                    EXPECT_NEAR(g[channel], c[channel], 8) << column << "," << row << " flip " << flipY;
                }
                ++compared;
            }
        }
        // More than 1152 of the 2304 pixels must have been compared.
        EXPECT_GT(compared, kSize * kSize / 2);
        // Transparent corners, premultiplied soft edge.
        EXPECT_EQ(At(gl, kSize, 0, 0)[3] | At(gl, kSize, 0, 0)[1], 0);
        int soft = 0;
        for (size_t i = 0; i < gl.size(); i += 4) {
            if (gl[i + 3] == 0 || gl[i + 3] == 255) continue;
            ++soft;
            // A premultiplied channel never exceeds its alpha; the +1 allows for rounding of the
            // two bytes.
            EXPECT_LE(std::max({gl[i], gl[i + 1], gl[i + 2]}), gl[i + 3] + 1);
        }
        EXPECT_GT(soft, 0);
    }
}

TEST_F(TemperatureGl, WarmEndAtNegativeYUnlessFlipped) {
    constexpr int kSize = 64;
    for (bool flipY : {false, true}) {
        const std::vector<uint8_t> rgba = RenderAndRead(kSize, 32, flipY);
        const uint8_t* low = At(rgba, kSize, 32, 0);           // delta.y near -radius
        const uint8_t* high = At(rgba, kSize, 32, kSize - 1);  // delta.y near +radius
        const uint8_t* warm = flipY ? high : low;
        const uint8_t* cool = flipY ? low : high;
        // The warm end is near (255, 80, 0) and the cool end near (140, 195, 255), each channel
        // with its own tolerance.
        EXPECT_NEAR(warm[0], 255, 4);
        EXPECT_NEAR(warm[1], 80, 12);
        EXPECT_NEAR(warm[2], 0, 8);
        EXPECT_NEAR(cool[0], 140, 12);
        EXPECT_NEAR(cool[1], 195, 8);
        EXPECT_NEAR(cool[2], 255, 4);
    }
}

TEST_F(TemperatureGl, RadiusIsLimitedToHalfTheTexture) {
    // A radius of 500 on a 40-pixel target draws the same bytes as radius 20, half the texture.
    EXPECT_EQ(RenderAndRead(40, 500, false), RenderAndRead(40, 20, false));
    const std::vector<uint8_t> small = RenderAndRead(40, 10, false);
    // Pixel (20, 3) is 17 pixels from the centre, beyond the radius of 10.
    EXPECT_EQ(At(small, 40, 20, 3)[3], 0);   // outside the smaller disc
    EXPECT_EQ(At(small, 40, 20, 20)[3], 255);
}

TEST_F(TemperatureGl, ReusesItsObjectsUntilReset) {
    std::string error;
    AttachTarget(16);
    // Initialize can run before any Render and creates the program, lookup texture and vertex
    // buffer; all three handles are expected to be nonzero.
    ASSERT_TRUE(m_renderer.Initialize(&error)) << error;
    const uint32_t program = m_renderer.program();
    const uint32_t texture = m_renderer.lutTexture();
    const uint32_t buffer = m_renderer.vertexBuffer();
    EXPECT_NE(program * texture * buffer, 0u);
    RenderAndRead(32, 16, false);
    RenderAndRead(24, 12, true);
    // Renders at other sizes and flips keep the same three objects.
    EXPECT_EQ(m_renderer.program(), program);
    EXPECT_EQ(m_renderer.lutTexture(), texture);
    EXPECT_EQ(m_renderer.vertexBuffer(), buffer);

    m_renderer.Reset();
    // Reset zeroes all three handles, and the next Render creates them again and draws an opaque
    // centre.
    EXPECT_EQ(m_renderer.program() | m_renderer.lutTexture() | m_renderer.vertexBuffer(), 0u);
    const std::vector<uint8_t> again = RenderAndRead(16, 8, false);
    EXPECT_EQ(At(again, 16, 8, 8)[3], 255);
}

TEST_F(TemperatureGl, ReportsInvalidConfigAndIncompleteFramebuffer) {
    std::string error;
    AttachTarget(8);
    // A non-positive size or a zero radius is rejected, each with the same message.
    const TemperatureGlRenderConfig invalid[] = {{0, 4, false}, {8, 0, false}, {-3, 4, true}};
    for (const TemperatureGlRenderConfig& config : invalid) {
        EXPECT_FALSE(m_renderer.Render(config, &error));
        EXPECT_EQ(error, "Temperature GL render config is invalid.");
    }
    EXPECT_EQ(m_renderer.program(), 0u);  // refused before any GL object was made
    // A null error pointer is accepted when the render succeeds.
    EXPECT_TRUE(m_renderer.Render({8, 4, false}, nullptr));

    // A framebuffer without a colour attachment.
    GLuint empty = 0;
    glGenFramebuffers(1, &empty);
    glBindFramebuffer(GL_FRAMEBUFFER, empty);
    EXPECT_FALSE(m_renderer.Render({8, 4, false}, &error));
    EXPECT_EQ(error, "OpenGL framebuffer is incomplete.");
    // The incomplete-framebuffer failure is also returned when there is no error string to fill.
    EXPECT_FALSE(m_renderer.Render({8, 4, false}, nullptr));
    // Restores the fixture's framebuffer before the empty one is deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glDeleteFramebuffers(1, &empty);
}

}  // namespace
}  // namespace hue_recovered
