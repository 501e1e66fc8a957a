#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace quorvel {

// A light channel placed in the room (the renderer's zone boxes span −1..1).
struct SpatialLightTarget {
    QString id;
    double x = 0, y = 0, z = 0;
};

struct RenderedSpatialLight {
    QString id;
    double red = 0, green = 0, blue = 0;
    double x = 0, y = 0;
    double brightness = 0;
};

// One captured BGRA frame, rows bytesPerRow apart.
struct SpatialVideoFrame {
    QByteArray bytes;
    qint64 width = 0;
    qint64 height = 0;
    qint64 bytesPerRow = 0;
    // The capture plug-in clears the alpha of pixels that are not part of
    // the picture (this program's own windows); they are then left out.
    bool alphaMarksLeftOut = false;
};

// Graphics-audio levels beside the frame; used only when enabled.
struct SpatialGraphicsAudio {
    bool enabled = false;
    double left = 0;
    double right = 0;
    qint64 capturedAtNs = 0;
};

// The host's screen analysis and spatial renderer, found by name in the
// running process: one captured BGRA frame and the placed lights in, one
// colour per light out. Bad input, missing functions and renderer failures
// all give an empty list.
class HueSpatialNativeFfi {
public:
    using Resolver = std::function<void*(const char* name)>;

    using Frame = SpatialVideoFrame;
    using GraphicsAudio = SpatialGraphicsAudio;

    static HueSpatialNativeFfi& instance();
    explicit HueSpatialNativeFfi(const Resolver& resolver);

    bool isAvailable() const { return m_available; }

    QList<RenderedSpatialLight> renderVideoBgra(const Frame& frame, const QList<SpatialLightTarget>& lights,
                                                const GraphicsAudio& audio = {});
    QList<RenderedSpatialLight> renderGameBgra(const Frame& frame, const QList<SpatialLightTarget>& lights,
                                               const GraphicsAudio& audio = {});

    // Fills `records` (88 bytes per light, zeroed by the caller).
    static void writeSpatialLightTargetsToNative(void* records, const QList<SpatialLightTarget>& lights);

private:
    using Plain = int32_t (*)(const void*, const void*, int32_t, void*);
    using WithAudio = int32_t (*)(const void*, const void*, int32_t, const void*, void*);

    QList<RenderedSpatialLight> render(Plain plain, WithAudio withAudio, const Frame& frame,
                                       const QList<SpatialLightTarget>& lights, const GraphicsAudio& audio);

    Plain m_video = nullptr;
    Plain m_game = nullptr;
    WithAudio m_gameWithAudio = nullptr;
    WithAudio m_videoWithAudio = nullptr;
    bool m_available = false;
};

}  // namespace quorvel
