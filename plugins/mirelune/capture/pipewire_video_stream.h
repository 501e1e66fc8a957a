#pragma once

// One screen-cast node of a PipeWire remote (the fd the desktop portal
// hands out), received on a thread loop of its own: frames of the raw
// 32-bit formats in shared memory become 640 × 360 BGRA, at most
// `maxFramesPerSecond` a second and only the newest of those queued.

#include "capture/capture_backend.h"
#include "capture/frame_scaler.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mirelune {

// Scales a frame of one of the stream's formats to BGRA.
class PipeWireFrameConverter {
public:
    // Byte order of the first three channels of a 32-bit pixel.
    enum class Order { bgr, rgb };

    // False when the frame is not a whole 32-bit picture.
    bool convert(Order order, const uint8_t* data, int64_t width, int64_t height, int64_t bytesPerRow);
    CaptureVideoFrame frame() const;

private:
    FrameScaler m_scaler;
};

// Lets through at most `framesPerSecond` frames a second on average: due
// times keep to a fixed grid, so a source at exactly the limit with some
// jitter loses no frames, and one that fell behind does not catch up.
class VideoFramePacer {
public:
    explicit VideoFramePacer(double framesPerSecond);
    bool admit(std::chrono::nanoseconds now);

private:
    std::chrono::nanoseconds m_period;
    std::optional<std::chrono::nanoseconds> m_due;
};

class PipeWireVideoStream {
public:
    using FrameHandler = std::function<void(const CaptureVideoFrame&)>;
    using EndHandler = std::function<void(const QString& why)>;

    // Both handlers run on the stream's thread; `onEnded` at most once, and
    // never after stop() began.
    PipeWireVideoStream(FrameHandler onFrame, EndHandler onEnded, double maxFramesPerSecond = 30.0);
    ~PipeWireVideoStream();
    PipeWireVideoStream(const PipeWireVideoStream&) = delete;
    PipeWireVideoStream& operator=(const PipeWireVideoStream&) = delete;

    // Connects through `remoteFd` (this takes its own copy) to `nodeId`;
    // false with `error` set when it cannot.
    bool start(int remoteFd, uint32_t nodeId, QString* error);
    // Idempotent; when it returns no handler runs any more. Never from a
    // handler.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace mirelune
