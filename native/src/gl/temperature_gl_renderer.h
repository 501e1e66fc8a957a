#pragma once

// The temperature wheel drawn with OpenGL ES 2 shaders into whatever
// framebuffer is bound: a disc centred in a square, filled with the vertical
// temperature gradient read from a 256-texel lookup texture, with a soft edge
// of one pixel and premultiplied alpha. Needs a current context on the
// calling thread; the renderer and its GL objects belong to that thread.

#include <cstdint>
#include <string>

namespace hue_recovered {

struct TemperatureGlRenderConfig {
    int32_t textureSize = 0;  // width and height of the target, pixels
    int32_t wheelRadius = 0;  // pixels; limited to half the texture
    bool flipY = false;       // false: warm end towards GL's y = 0 (the first row read back)
};

class TemperatureGlRenderer {
public:
    TemperatureGlRenderer() = default;
    ~TemperatureGlRenderer();
    TemperatureGlRenderer(const TemperatureGlRenderer&) = delete;
    TemperatureGlRenderer& operator=(const TemperatureGlRenderer&) = delete;

    // Every operation returns false on failure and then sets `error` when it
    // is not null. Objects created before a failing step are kept.
    bool Initialize(std::string* error);
    bool EnsureProgram(std::string* error);
    bool EnsureTemperatureLut(std::string* error);
    bool CreateBuffer(std::string* error);
    bool Render(const TemperatureGlRenderConfig& config, std::string* error);
    // Deletes the GL objects that exist; the context must be current.
    void Reset();

    uint32_t program() const { return m_program; }
    uint32_t lutTexture() const { return m_lutTexture; }
    uint32_t vertexBuffer() const { return m_vertexBuffer; }

private:
    uint32_t m_program = 0;
    uint32_t m_vertexShader = 0;
    uint32_t m_fragmentShader = 0;
    uint32_t m_vertexBuffer = 0;
    uint32_t m_lutTexture = 0;
    int32_t m_aPosition = -1;
    int32_t m_uTextureSize = -1;
    int32_t m_uWheelRadius = -1;
    int32_t m_uFlipY = -1;
    int32_t m_uTemperatureLut = -1;
};

}  // namespace hue_recovered
