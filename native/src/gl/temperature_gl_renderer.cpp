/*
 * Draws the temperature wheel with three GL objects: a linked shader program, a one-row lookup
 * texture of wheel base colours, and a vertex buffer holding a full-screen quad. Initialize or
 * Render creates whichever of these is missing. Each Ensure step returns at once when its object
 * exists, so a retry after a failure rebuilds only what is still absent. Render sets the uniforms,
 * draws the quad over a square viewport and unbinds what it bound. Reset, also run by the
 * destructor, deletes the objects and returns every handle to 0 and every location to -1, so the
 * GL context must be current when the renderer dies.
 */
#include "gl/temperature_gl_renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "picker/color_math.h"
#include "picker/color_temperature.h"

namespace hue_recovered {

namespace {

// vUv maps the quad corners -1..1 to 0..1. The fragment shader scales it to pixel coordinates,
// pixel = vUv * (size - 1), and measures from centre (size - 1) / 2. Alpha is clamp((1 - dist) *
// radius + 0.5), which is 0.5 exactly on the rim. With size 256 and radius 128, a pixel 128.5 from
// the centre gets (1 - 1.0039) * 128 + 0.5 = 0, so it is cleared.
constexpr const char* kVertexShader = R"(
attribute vec2 aPosition;
varying vec2 vUv;
void main() {
    vUv = aPosition * 0.5 + 0.5;
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// Desktop GL contexts take the same source; they know no precision qualifier.
constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform float uTextureSize;
uniform float uWheelRadius;
uniform float uFlipY;
uniform sampler2D uTemperatureLut;
varying vec2 vUv;
const float kEdgeSoftness = 1.0;
void main() {
    vec2 pixel = vUv * (uTextureSize - 1.0);
    vec2 centre = vec2((uTextureSize - 1.0) * 0.5);
    vec2 delta = pixel - centre;
    if (uFlipY > 0.5) {
        delta.y = -delta.y;
    }
    float textureRadius = max(uTextureSize * 0.5, 1.0);
    float wheelRadius = min(textureRadius, max(uWheelRadius, 1.0));
    float dist = length(delta) / wheelRadius;
    float discAlpha = clamp((1.0 - dist) * wheelRadius / kEdgeSoftness + 0.5, 0.0, 1.0);
    if (discAlpha <= 0.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    float n = clamp((delta.y / wheelRadius + 1.0) * 0.5, 0.0, 1.0);
    vec3 colour = texture2D(uTemperatureLut, vec2(n, 0.5)).rgb;
    gl_FragColor = vec4(colour * discAlpha, discAlpha);
}
)";

// Corners in triangle-strip order: (-1,-1), (1,-1), (-1,1), (1,1) form two triangles that cover
// all of clip space; Render draws these 4 vertices.
constexpr std::array<GLfloat, 8> kQuad = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

// Every caller passes its `error` through unchanged, so a null pointer simply drops the message.
void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Errors left by earlier GL work of the caller must not be taken for ours.
void ClearGlErrors() {
    // glGetError hands back one pending flag per call; the cap of 32 reads makes the loop end even
    // if errors keep being reported.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Returns the shader name, or 0 after writing the info log to `error` and deleting the shader that
// failed to compile.
GLuint CompileShader(GLenum type, const char* source, std::string* error) {
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        SetError(error, "Cannot create a shader.");
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one byte, so log.data() is a terminated string even when the driver reports a
        // log length of 0.
        std::vector<char> log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        SetError(error, log.data());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Reset issues GL deletes, so the context must still be current here.
TemperatureGlRenderer::~TemperatureGlRenderer() { Reset(); }

bool TemperatureGlRenderer::Initialize(std::string* error) {
    // Short-circuit: a later step runs only after the earlier ones succeed.
    return EnsureProgram(error) && EnsureTemperatureLut(error) && CreateBuffer(error);
}

bool TemperatureGlRenderer::EnsureProgram(std::string* error) {
    // m_program is nonzero only after a successful link, so a linked renderer skips all of this.
    if (m_program != 0) return true;
    // Shaders kept from a failed link are replaced, not leaked.
    if (m_vertexShader != 0) glDeleteShader(m_vertexShader);
    if (m_fragmentShader != 0) glDeleteShader(m_fragmentShader);
    // Cleared before the vertex compile, so a failure there does not leave a deleted name for
    // Reset to delete again.
    m_fragmentShader = 0;
    m_vertexShader = CompileShader(GL_VERTEX_SHADER, kVertexShader, error);
    if (m_vertexShader == 0) return false;
    m_fragmentShader = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (m_fragmentShader == 0) return false;

    m_program = glCreateProgram();
    if (m_program == 0) {
        SetError(error, "Cannot create a shader program.");
        return false;
    }
    glAttachShader(m_program, m_vertexShader);
    glAttachShader(m_program, m_fragmentShader);
    glLinkProgram(m_program);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(m_program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(m_program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        SetError(error, log.data());
        // The program is dropped so the next call starts over; the two shaders stay in their
        // members and are deleted on that next attempt.
        glDeleteProgram(m_program);
        m_program = 0;
        return false;
    }
    // A location is -1 when the linked program has no such active variable; GL ignores glUniform
    // calls made with -1.
    m_aPosition = glGetAttribLocation(m_program, "aPosition");
    m_uTextureSize = glGetUniformLocation(m_program, "uTextureSize");
    m_uWheelRadius = glGetUniformLocation(m_program, "uWheelRadius");
    m_uFlipY = glGetUniformLocation(m_program, "uFlipY");
    m_uTemperatureLut = glGetUniformLocation(m_program, "uTemperatureLut");
    return true;
}

bool TemperatureGlRenderer::EnsureTemperatureLut(std::string* error) {
    if (m_lutTexture != 0) return true;
    // Texel i holds the colour at i / (kSize - 1), so the first texel is n = 0 and the last is
    // exactly n = 1; with 256 texels, texel 255 gives 255 / 255 = 1.0.
    constexpr int kSize = TemperatureDisplay::WheelLutSize;
    std::array<GLubyte, kSize * 4> texels{};
    for (int i = 0; i < kSize; ++i) {
        const Rgb rgb = TemperatureDisplay::NormalizedToWheelBaseRgb(i / static_cast<double>(kSize - 1));
        // Clamped to 0..1 and rounded to bytes, e.g. 0.5 * 255 = 127.5 becomes 128.
        texels[i * 4 + 0] = static_cast<GLubyte>(std::lround(Clamp01(rgb.r) * 255.0));
        texels[i * 4 + 1] = static_cast<GLubyte>(std::lround(Clamp01(rgb.g) * 255.0));
        texels[i * 4 + 2] = static_cast<GLubyte>(std::lround(Clamp01(rgb.b) * 255.0));
        // The shader reads only rgb, so alpha stays opaque.
        texels[i * 4 + 3] = 255;
    }
    // Pending flags are cleared so that the glGetError check below sees only this upload.
    ClearGlErrors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Linear filtering blends neighbouring texels; clamp-to-edge keeps n = 0 and n = 1 from
    // blending with the opposite end of the gradient.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (texture == 0 || glGetError() != GL_NO_ERROR) {
        // A texture that failed is dropped so that the next call tries again.
        if (texture != 0) glDeleteTextures(1, &texture);
        SetError(error, "Failed to create temperature LUT texture.");
        return false;
    }
    m_lutTexture = texture;
    return true;
}

bool TemperatureGlRenderer::CreateBuffer(std::string* error) {
    if (m_vertexBuffer != 0) return true;
    ClearGlErrors();
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // sizeof kQuad is 8 floats, 32 bytes.
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (buffer == 0 || glGetError() != GL_NO_ERROR) {
        if (buffer != 0) glDeleteBuffers(1, &buffer);
        SetError(error, "Failed to create temperature GL vertex buffer.");
        return false;
    }
    m_vertexBuffer = buffer;
    return true;
}

bool TemperatureGlRenderer::Render(const TemperatureGlRenderConfig& config, std::string* error) {
    // Sizes below 1 are refused; a radius larger than half the texture is limited inside the
    // shader.
    if (config.textureSize < 1 || config.wheelRadius < 1) {
        SetError(error, "Temperature GL render config is invalid.");
        return false;
    }
    // Render creates any missing object itself, so calling Initialize first is optional.
    if (!EnsureProgram(error) || !EnsureTemperatureLut(error) || !CreateBuffer(error)) return false;

    // The shader computes pixel positions from uTextureSize, so the viewport must be that same
    // square.
    glViewport(0, 0, config.textureSize, config.textureSize);
    glUseProgram(m_program);
    // Blending is off, so the premultiplied output replaces the framebuffer contents instead of
    // mixing with them.
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_lutTexture);
    // The sampler reads texture unit 0, where the LUT was bound just above.
    glUniform1i(m_uTemperatureLut, 0);
    glUniform1f(m_uTextureSize, static_cast<GLfloat>(config.textureSize));
    glUniform1f(m_uWheelRadius, static_cast<GLfloat>(config.wheelRadius));
    glUniform1f(m_uFlipY, config.flipY ? 1.0f : 0.0f);

    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    const GLuint position = static_cast<GLuint>(m_aPosition);
    glEnableVertexAttribArray(position);
    // Stride 0 means tightly packed x,y pairs starting at offset 0 of the bound buffer.
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Attribute array, buffer, texture and program are unbound after the draw, in reverse order.
    glDisableVertexAttribArray(position);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);

    // Checked only after the draw commands were issued; on false, nothing useful was drawn.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        SetError(error, "OpenGL framebuffer is incomplete.");
        return false;
    }
    return true;
}

// Only nonzero names are deleted; afterwards every member matches a freshly constructed renderer,
// so the Ensure steps rebuild everything.
void TemperatureGlRenderer::Reset() {
    if (m_lutTexture != 0) glDeleteTextures(1, &m_lutTexture);
    if (m_vertexBuffer != 0) glDeleteBuffers(1, &m_vertexBuffer);
    if (m_program != 0) glDeleteProgram(m_program);
    if (m_vertexShader != 0) glDeleteShader(m_vertexShader);
    if (m_fragmentShader != 0) glDeleteShader(m_fragmentShader);
    m_lutTexture = 0;
    m_vertexBuffer = 0;
    m_program = 0;
    m_vertexShader = 0;
    m_fragmentShader = 0;
    m_aPosition = -1;
    m_uTextureSize = -1;
    m_uWheelRadius = -1;
    m_uFlipY = -1;
    m_uTemperatureLut = -1;
}

}  // namespace hue_recovered
