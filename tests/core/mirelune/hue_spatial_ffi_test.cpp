/*
 * Checks the spatial renderer binding against the real native renderer. The resolver wraps only
 * the video-with-audio function so that it counts calls, records whether an audio pointer came
 * through, and can blank the names it writes back. It also hides names on request and resolves all
 * others from the real library. The static state is cleared whenever resolver() is called, so
 * counts belong to the binding built last. A red-left, blue-right BGRA frame shows which side each
 * light samples, and malformed frames, empty light lists and missing functions are checked to make
 * no native call.
 */
#include "core/color/native_color_library.h"
#include "core/services/hue_spatial_native_ffi.h"

#include "hue_recovered_screen.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

namespace {

// The real renderer, wrapped to count calls, see the audio pointer and blank
// the names it writes.
struct Renderer {
    static inline int calls = 0;
    static inline bool sawAudio = false;
    static inline bool blankNames = false;

    static int32_t videoWithAudio(const HueRecoveredVideoFrame* f, const HueRecoveredSpatialLightInput* in, int32_t n,
                                  const HueRecoveredGraphicsAudioInput* audio, HueRecoveredSpatialLightOutput* out)
    {
        ++calls;
        sawAudio = audio != nullptr;
        const int32_t status = hue_recovered_render_video_bgra_with_audio(f, in, n, audio, out);
        // Names are blanked after the real render so that the test can check the binding falls
        // back to the light's own id.
        if (blankNames)
            for (int32_t i = 0; i < n; ++i)
                std::memset(out[i].name, 0, sizeof out[i].name);
        return status;
    }

    QStringList hidden;
    HueSpatialNativeFfi::Resolver resolver() const
    {
        calls = 0;
        sawAudio = false;
        blankNames = false;
        return [this](const char* name) -> void* {
            if (hidden.contains(QLatin1String(name)))
                return nullptr;
            if (!std::strcmp(name, "hue_recovered_render_video_bgra_with_audio"))
                return reinterpret_cast<void*>(&videoWithAudio);
            return lookupNativeSymbol(HueFfiLibrary::open(), name);
        };
    }
};

// Red on the left half, blue on the right.
HueSpatialNativeFfi::Frame splitFrame(int width = 640, int height = 360)
{
    // Pixels are four bytes in BGRA order with a stride of exactly 4 × width and no padding. Byte
    // 0 is blue, byte 2 is red and byte 3 is alpha.
    QByteArray bytes(4 * width * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char* p = bytes.data() + 4 * (y * width + x);
            p[0] = x < width / 2 ? 0 : char(255);
            p[2] = x < width / 2 ? char(255) : 0;
            p[3] = char(255);
        }
    return {bytes, width, height, 4 * width};
}

}  // namespace

TEST(HueSpatialNativeFfi, ASplitFrameColoursLeftAndRightLights)
{
    Renderer renderer;
    HueSpatialNativeFfi binding(renderer.resolver());
    ASSERT_TRUE(binding.isAvailable());
    // The lights sit at x = -0.9 and x = 0.9, near the left and right edges of the frame.
    const QList<SpatialLightTarget> lights{{"left", -0.9, 0, 0}, {"right", 0.9, 0, 0}};
    QList<RenderedSpatialLight> out;
    const auto frame = splitFrame();
    for (int i = 0; i < 30; ++i)  // past the smoothing's first frames
        out = binding.renderVideoBgra(frame, lights);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].id, "left");
    EXPECT_GT(out[0].red, out[0].blue);
    EXPECT_GT(out[1].blue, out[1].red);
    EXPECT_FALSE(Renderer::sawAudio);  // no audio asked for: a null pointer
    // Asking for audio must pass a non-null audio pointer to the renderer.
    binding.renderVideoBgra(frame, lights, {true, 0.5, 0.5, 1});
    EXPECT_TRUE(Renderer::sawAudio);

    // A renderer that writes no name gives the light back under its own id.
    Renderer::blankNames = true;
    out = binding.renderVideoBgra(frame, lights);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[1].id, "right");

    // Game mode through its own function.
    EXPECT_EQ(binding.renderGameBgra(frame, lights).size(), 2);
}

TEST(HueSpatialNativeFfi, InvalidInputAndMissingFunctionsMakeNoCall)
{
    Renderer renderer;
    HueSpatialNativeFfi binding(renderer.resolver());
    const QList<SpatialLightTarget> lights{{"a", 0, 0, 0}};
    auto frame = splitFrame(640, 360);
    struct Case {
        const char* what;
        qint64 width, height, stride;
        qsizetype bytes;
    };
    // Each case breaks one rule: zero width, zero height, a stride under 4 × 640 = 2560, or a
    // buffer one byte short of 2560 × 360 = 921600.
    for (const Case& c : {Case{"no width", 0, 360, 2560, 2560 * 360}, Case{"no height", 640, 0, 2560, 2560 * 360},
                          Case{"short stride", 640, 360, 2559, 2560 * 360},
                          Case{"short buffer", 640, 360, 2560, 2560 * 360 - 1}}) {
        HueSpatialNativeFfi::Frame odd{frame.bytes.left(c.bytes), c.width, c.height, c.stride};
        EXPECT_TRUE(binding.renderVideoBgra(odd, lights).isEmpty()) << c.what;
    }
    // An empty light list also returns nothing, and no case reached the renderer.
    EXPECT_TRUE(binding.renderVideoBgra(frame, {}).isEmpty());
    EXPECT_EQ(Renderer::calls, 0);

    // A longer buffer is fine.
    HueSpatialNativeFfi::Frame longer = frame;
    longer.bytes.append(16, '\0');
    EXPECT_EQ(binding.renderVideoBgra(longer, lights).size(), 1);

    // Without the game function only game mode returns nothing, and video still renders.
    Renderer noGame;
    noGame.hidden = {"hue_recovered_render_game_bgra"};
    HueSpatialNativeFfi withoutGame(noGame.resolver());
    EXPECT_TRUE(withoutGame.renderGameBgra(frame, lights).isEmpty());
    EXPECT_EQ(withoutGame.renderVideoBgra(frame, lights).size(), 1);

    // Hiding the base renderer makes the whole binding unavailable. Video rendering then makes no
    // call even though its own function resolves, and noRenderer.resolver() zeroed the count
    // first.
    Renderer noRenderer;
    noRenderer.hidden = {"hue_recovered_spatial_render"};
    HueSpatialNativeFfi unavailable(noRenderer.resolver());
    EXPECT_FALSE(unavailable.isAvailable());
    EXPECT_TRUE(unavailable.renderVideoBgra(frame, lights).isEmpty());
    EXPECT_EQ(Renderer::calls, 0);

    // Ids are cut to 63 bytes and a NUL.
    std::vector<HueRecoveredSpatialLightInput> records(1);
    // Non-zero fill bytes mean strlen stops only at a terminator the writer itself put in.
    std::memset(records.data(), 0x55, sizeof(HueRecoveredSpatialLightInput));
    // The third coordinate, 3, must come back as z.
    HueSpatialNativeFfi::writeSpatialLightTargetsToNative(records.data(), {{QString(70, 'z'), 1, 2, 3}});
    EXPECT_EQ(std::strlen(records[0].name), 63u);
    EXPECT_EQ(records[0].z, 3.0);
}
