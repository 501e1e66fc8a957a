/*
 * Binds a spatial renderer's C functions, found by name through a resolver, and converts between
 * the Qt-side frame, light and audio types and the fixed-layout records those functions take. The
 * constructor resolves the function pointers once. renderVideoBgra and renderGameBgra both go
 * through render, which checks the input, wraps the caller's pixel bytes in a frame record and
 * packs each light into an input record. It then calls the audio variant when that was found and
 * the plain one otherwise, and turns the output records back into one result per light. Refused
 * input or a nonzero status gives an empty list.
 */
#include "core/services/hue_spatial_native_ffi.h"

#include "core/color/native_color_library.h"
#include "log/app_log.h"
#include "hue_recovered_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quorvel {

namespace {

// Local mirror of the renderer's frame record. The asserts below tie its size and a late field
// offset to the header's type, so a layout change on either side fails the build.
struct FrameRecord {
    const uint8_t* bgra;
    uint32_t width;
    uint32_t height;
    int32_t stride;
    uint32_t reserved;
};
// The name is a fixed 64-byte NUL-terminated buffer; with three 8-byte doubles after it the record
// is 64 + 3×8 = 88 bytes.
struct LightInputRecord {
    char name[64];
    double x, y, z;
};
// 64 + 6×8 = 112 bytes. The records are read back by index, so output i belongs to input light i.
struct LightOutputRecord {
    char name[64];
    double r, g, b, x, y, brightness;
};
// 4 + 4 + 4 + 4 + 8 = 24 bytes. The only place one is built sends version and enabled as 1.
struct AudioRecord {
    int32_t version;
    int32_t enabled;
    float left;
    float right;
    int64_t capturedAtNs;
};
// Checking the total size and also one trailing offset catches reordered fields and padding
// differences that could leave the size unchanged.
static_assert(sizeof(FrameRecord) == 24 && sizeof(FrameRecord) == sizeof(HueRecoveredVideoFrame));
static_assert(offsetof(FrameRecord, stride) == offsetof(HueRecoveredVideoFrame, stride));
static_assert(sizeof(LightInputRecord) == 88 && sizeof(LightInputRecord) == sizeof(HueRecoveredSpatialLightInput));
static_assert(offsetof(LightInputRecord, z) == offsetof(HueRecoveredSpatialLightInput, z));
static_assert(sizeof(LightOutputRecord) == 112 && sizeof(LightOutputRecord) == sizeof(HueRecoveredSpatialLightOutput));
static_assert(offsetof(LightOutputRecord, brightness) == offsetof(HueRecoveredSpatialLightOutput, brightness));
static_assert(sizeof(AudioRecord) == 24 && sizeof(AudioRecord) == sizeof(HueRecoveredGraphicsAudioInput));
static_assert(offsetof(AudioRecord, capturedAtNs) == offsetof(HueRecoveredGraphicsAudioInput, capturedAtNs));

}  // namespace

// Function-local static: the resolver runs once, on the first call, against the library
// HueFfiLibrary::open returns, and later calls get the same binding.
HueSpatialNativeFfi& HueSpatialNativeFfi::instance()
{
    static HueSpatialNativeFfi binding([](const char* name) {
        return lookupNativeSymbol(HueFfiLibrary::open(), name);
    });
    return binding;
}

HueSpatialNativeFfi::HueSpatialNativeFfi(const Resolver& resolve)
{
    // The plain video entry and the spatial entry are both required; the spatial one is only
    // tested for presence. If either is missing, m_video is cleared and m_available stays false,
    // so every render returns an empty list.
    m_video = reinterpret_cast<Plain>(resolve("hue_recovered_render_video_bgra"));
    if (!resolve("hue_recovered_spatial_render") || !m_video) {
        m_video = nullptr;
        AppLog::debug(QStringLiteral("[HueSpatialNativeFfi] The spatial renderer could not be loaded: ") +
                      QStringLiteral("hue_recovered_spatial_render or hue_recovered_render_video_bgra is missing"));
        return;
    }
    // These three are optional. A null game pointer makes renderGameBgra return empty, and a null
    // audio variant falls back to the plain call.
    m_game = reinterpret_cast<Plain>(resolve("hue_recovered_render_game_bgra"));
    m_gameWithAudio = reinterpret_cast<WithAudio>(resolve("hue_recovered_render_game_bgra_with_audio"));
    m_videoWithAudio = reinterpret_cast<WithAudio>(resolve("hue_recovered_render_video_bgra_with_audio"));
    m_available = true;
    AppLog::debug(QStringLiteral("[HueSpatialNativeFfi] Spatial renderer loaded"));
}

void HueSpatialNativeFfi::writeSpatialLightTargetsToNative(void* records, const QList<SpatialLightTarget>& lights)
{
    // `records` must hold at least lights.size() entries; the loop writes one per light without
    // checking any bound.
    auto* out = static_cast<LightInputRecord*>(records);
    for (qsizetype i = 0; i < lights.size(); ++i) {
        const SpatialLightTarget& light = lights[i];
        LightInputRecord& r = out[i];
        // Each UTF-16 unit is cut to its low byte, and at most 63 are copied so the terminator
        // fits at index 63 or earlier. For example, a 70-character id keeps its first 63 units.
        const qsizetype units = std::min<qsizetype>(light.id.size(), 63);
        for (qsizetype u = 0; u < units; ++u)
            r.name[u] = static_cast<char>(light.id.at(u).unicode() & 0xFF);
        r.name[units] = '\0';
        r.x = light.x;
        r.y = light.y;
        r.z = light.z;
    }
}

QList<RenderedSpatialLight> HueSpatialNativeFfi::renderVideoBgra(const Frame& frame,
                                                                 const QList<SpatialLightTarget>& lights,
                                                                 const GraphicsAudio& audio)
{
    return render(m_video, m_videoWithAudio, frame, lights, audio);
}

QList<RenderedSpatialLight> HueSpatialNativeFfi::renderGameBgra(const Frame& frame,
                                                                const QList<SpatialLightTarget>& lights,
                                                                const GraphicsAudio& audio)
{
    return render(m_game, m_gameWithAudio, frame, lights, audio);
}

QList<RenderedSpatialLight> HueSpatialNativeFfi::render(Plain plain, WithAudio withAudio, const Frame& frame,
                                                        const QList<SpatialLightTarget>& lights,
                                                        const GraphicsAudio& audio)
{
    QList<RenderedSpatialLight> results;
    // The records carry 32-bit sizes; larger frames are refused, not cut.
    if (!m_available || !plain || lights.isEmpty() || lights.size() > INT32_MAX || frame.width <= 0 ||
        frame.height <= 0 || frame.width > INT32_MAX / 4 || frame.height > INT32_MAX ||
        frame.bytesPerRow < 4 * frame.width || frame.bytesPerRow > INT32_MAX ||
        frame.bytes.size() < frame.bytesPerRow * frame.height)
        return results;

    // The frame's bytes are read in place: the array is held, unchanged, for
    // the whole call.
    FrameRecord record{reinterpret_cast<const uint8_t*>(frame.bytes.constData()), static_cast<uint32_t>(frame.width),
                       static_cast<uint32_t>(frame.height), static_cast<int32_t>(frame.bytesPerRow),
                       frame.alphaMarksLeftOut ? HUE_RECOVERED_VIDEO_FRAME_ALPHA_MASK : 0u};
    // n is at least 1 here, because an empty light list returned above.
    const auto n = static_cast<size_t>(lights.size());
    std::vector<LightInputRecord> inputs(n);
    // Zeroing first means unused name bytes and any padding reach the renderer as zeros rather
    // than leftover memory.
    std::memset(inputs.data(), 0, n * sizeof(LightInputRecord));
    writeSpatialLightTargetsToNative(inputs.data(), lights);
    std::vector<LightOutputRecord> outputs(n);
    // Zeroed outputs make a name the renderer leaves unwritten read as empty, which triggers the
    // input-id fallback below.
    std::memset(outputs.data(), 0, n * sizeof(LightOutputRecord));

    int32_t status = 0;
    // When audio is disabled the audio entry is still called, with a null levels pointer, so the
    // plain entry is used only when the audio one is missing.
    if (withAudio) {
        AudioRecord levels{1, 1, static_cast<float>(audio.left), static_cast<float>(audio.right), audio.capturedAtNs};
        status = withAudio(&record, inputs.data(), static_cast<int32_t>(n), audio.enabled ? &levels : nullptr,
                           outputs.data());
    } else {
        status = plain(&record, inputs.data(), static_cast<int32_t>(n), outputs.data());
    }
    // Any nonzero status drops the outputs of every light, not just one.
    if (status != 0)
        return results;

    results.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
        const LightOutputRecord& o = outputs[i];
        RenderedSpatialLight light;
        // strnlen stops at 64 bytes, so an unterminated name still decodes. Decoding as Latin-1
        // matches the low-byte packing on the way in.
        light.id = QString::fromLatin1(o.name, static_cast<qsizetype>(strnlen(o.name, sizeof o.name)));
        if (light.id.isEmpty())
            light.id = lights[static_cast<qsizetype>(i)].id;
        light.red = o.r;
        light.green = o.g;
        light.blue = o.b;
        light.x = o.x;
        light.y = o.y;
        light.brightness = o.brightness;
        results.append(light);
    }
    return results;
}

}  // namespace quorvel
