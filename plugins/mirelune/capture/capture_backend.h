#pragma once

// The seam between the capture plug-in and what it captures from: the
// system's content (displays, windows, the sound source), the answers about
// permission, picker and audio device, and streams that deliver BGRA frames
// and PCM buffers. The X11 and sound-server backends and the synthetic one
// used by tests sit behind it.

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirelune {

struct CaptureRect {
    double left = 0, top = 0, width = 0, height = 0;
};

struct CaptureDisplay {
    int64_t id = 0;
    int64_t width = 0;
    int64_t height = 0;
    CaptureRect frame;
};

struct CaptureApplication {
    int64_t processId = 0;
    QString bundleId;
    QString name;
};

struct CaptureWindow {
    int64_t id = 0;
    QString title;
    CaptureRect frame;
    bool onScreen = true;
    std::optional<CaptureApplication> owner;
};

struct CaptureContent {
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureWindow> windows;
    std::vector<CaptureApplication> applications;
    // The system sound can be captured (the default output's monitor).
    bool hasAudioSource = false;
};

// What a stream captures. Audio-only streams open no video.
struct CaptureTarget {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    int64_t id = 0;
    bool includeScreen = true;
    // This program's process and bundle, to be left out of the picture where
    // the backend can.
    std::vector<CaptureApplication> excludedApplications;
};

// One BGRA frame; the pixels stay valid only during the call.
struct CaptureVideoFrame {
    CaptureVideoFrame() = default;
    // Most sources have nothing of ours to leave out.
    CaptureVideoFrame(const uint8_t* pixels, int64_t w, int64_t h, int64_t stride,
                      std::vector<CaptureRect> excluded = {})
        : data(pixels), width(w), height(h), bytesPerRow(stride), excludedAreas(std::move(excluded))
    {
    }

    const uint8_t* data = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    int64_t bytesPerRow = 0;
    // Areas of the frame (its own pixels) showing this program's windows,
    // which the backend could not leave out of the picture itself.
    std::vector<CaptureRect> excludedAreas;
};

// The audio stream description of a buffer, with the fields and flag bits of
// the linear-PCM description the audio path checks.
struct AudioStreamDescription {
    static constexpr uint32_t kFormatLinearPcm = 0x6C70636D;  // 'lpcm'
    static constexpr uint32_t kFlagIsFloat = 1;
    static constexpr uint32_t kFlagIsBigEndian = 2;
    static constexpr uint32_t kFlagIsSignedInteger = 4;
    static constexpr uint32_t kFlagIsPacked = 8;
    static constexpr uint32_t kFlagIsNonInterleaved = 32;

    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;

    static AudioStreamDescription float32(double rate, uint32_t channels, bool interleaved = true);
    static AudioStreamDescription signed16(double rate, uint32_t channels, bool interleaved = true);
};

struct AudioChannelBuffer {
    const void* data = nullptr;
    uint32_t byteSize = 0;
};

// One audio buffer: its description (absent when the source gave none) and
// its buffer list, valid only during the call.
struct CaptureAudioBuffer {
    std::optional<AudioStreamDescription> format;
    std::vector<AudioChannelBuffer> buffers;
};

class CaptureStream;

// Where a stream delivers. Frames arrive on the stream's capture thread,
// audio on its audio thread (one at a time, in order); either may run
// concurrently with the other and with the main thread.
class CaptureStreamOutput {
public:
    virtual ~CaptureStreamOutput() = default;
    virtual void streamDidOutputVideoFrame(CaptureStream* stream, const CaptureVideoFrame& frame) = 0;
    virtual void streamDidOutputAudioBuffer(CaptureStream* stream, const CaptureAudioBuffer& buffer) = 0;
    // The source ended the stream on its own (no call after stop()).
    virtual void streamDidStop(CaptureStream* stream, const QString& error) = 0;
};

class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // The completion runs once, on any thread, with an empty error on
    // success. Delivery may begin before it runs.
    virtual void start(std::function<void(const QString& error)> completion) = 0;
    // Idempotent; after it returns no more output is delivered.
    virtual void stop() = 0;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    virtual QString name() const = 0;

    // The completion runs once, on any thread: content, or an error text.
    virtual void queryContent(std::function<void(std::optional<CaptureContent>, const QString& error)> completion) = 0;
    // Identifier and bounds of the main display, for the fallback source.
    virtual CaptureDisplay mainDisplay() const = 0;
    // Null when the stream cannot be made; `error` then says why.
    virtual std::shared_ptr<CaptureStream> createStream(const CaptureTarget& target, CaptureStreamOutput& output,
                                                        QString* error) = 0;

    // Permission: 0 granted, 1 denied, 3 unknown (never asked, or the
    // answer failed). Completions run once, on the main thread.
    virtual void checkPermission(std::function<void(int)> completion) { completion(0); }
    virtual void requestPermission(std::function<void(bool granted)> completion) { completion(true); }
    // Where the desktop grants capture; nothing where no consent exists.
    virtual void openPermissionSettings() {}
    virtual bool supportsSystemPicker() const { return false; }
    // Shows the system's own picker; the completion runs once, on the main
    // thread, true when the user picked something (the grant is then held
    // for the next stream).
    virtual void presentSystemPicker(std::function<void(bool picked)> completion) { completion(false); }
    // Status map of the sound source ("installed", "deviceName",
    // "bundledAvailable") and the answer to an install request
    // ("success", "error").
    virtual QVariantMap audioDeviceStatus() = 0;
    virtual QVariantMap installAudioDevice() = 0;

    // Where the backend and its streams write their diagnostics (the
    // plug-in's debug log); set once, before the first query or stream.
    using DiagnosticLog = std::function<void(const QString&)>;
    void setDiagnosticLog(DiagnosticLog log) { m_diagnosticLog = std::move(log); }
    const DiagnosticLog& diagnosticLog() const { return m_diagnosticLog; }

protected:
    void diagnostic(const QString& line) const
    {
        if (m_diagnosticLog)
            m_diagnosticLog(line);
    }

private:
    DiagnosticLog m_diagnosticLog;
};

// Which backend serves the session: QUORVEL_CAPTURE_BACKEND ("synthetic",
// "portal", "x11", or "none" for one that has nothing to capture and says
// so) when set; otherwise the desktop portal on Wayland sessions (only
// Wayland's own clients are visible to X11 there) and X11 elsewhere.
struct CaptureBackendChoice {
    enum class Kind { x11, portal, synthetic, none };
    Kind kind = Kind::x11;
    QString reason;
};
CaptureBackendChoice chooseCaptureBackend(const QString& requested, const QString& sessionType,
                                          const QString& waylandDisplay);
// The choice for this process's environment; `reason` says why.
std::unique_ptr<CaptureBackend> makeCaptureBackendFromEnvironment(QString* reason = nullptr);

}  // namespace mirelune
