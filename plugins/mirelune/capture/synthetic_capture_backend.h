#pragma once

// A capture source without a desktop or a sound server: configurable
// displays and windows, solid-colour BGRA frames of any size up to 30 a
// second, and float or 16-bit PCM (silence, a sine, clicks). Step-driven, a
// test delivers every frame, buffer and start completion itself;
// free-running, each stream has a frame thread and an audio thread.

#include "capture/capture_backend.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mirelune {

struct SyntheticSignal {
    enum class Kind { silence, sine, clicks };
    Kind kind = Kind::clicks;
    double frequencyHz = 440.0;
    double amplitude = 0.8;
    // Clicks: one 5 ms burst at the start of every interval.
    double intervalSeconds = 0.5;
};

struct SyntheticCaptureSettings {
    std::vector<CaptureDisplay> displays{CaptureDisplay{1, 1920, 1080, {0, 0, 1920, 1080}}};
    std::vector<CaptureWindow> windows;
    std::vector<CaptureApplication> applications;
    bool hasAudioSource = true;
    // False: no sound server answers, so there is no audio source either.
    bool soundServerAnswers = true;
    // Content queries fail with this text when it is not empty.
    QString queryError;

    int64_t frameWidth = 640;
    int64_t frameHeight = 360;
    // 0: 4 × width.
    int64_t bytesPerRow = 0;
    // 0xAARRGGBB of the frames.
    uint32_t frameColour = 0xFF336699;
    double framesPerSecond = 30.0;

    double sampleRate = 48000.0;
    uint32_t channels = 2;
    bool float32 = true;
    bool interleaved = true;
    int framesPerBuffer = 480;
    SyntheticSignal signal;

    bool stepDriven = false;
};

class SyntheticCaptureBackend;

class SyntheticCaptureStream final : public CaptureStream, public std::enable_shared_from_this<SyntheticCaptureStream> {
public:
    SyntheticCaptureStream(SyntheticCaptureBackend& backend, CaptureTarget target, CaptureStreamOutput& output);
    ~SyntheticCaptureStream() override;

    void start(std::function<void(const QString& error)> completion) override;
    void stop() override;

    const CaptureTarget& target() const { return m_target; }
    bool startRequested() const;
    bool stopped() const;

    // Step-driven control. Deliveries after stop() are dropped.
    void completeStart(const QString& error = {});
    void deliverFrame();
    void deliverFrame(const CaptureVideoFrame& frame);
    // The next `frames` frames of the signal in the configured format.
    void deliverAudio(int frames);
    void deliverAudioBuffer(const CaptureAudioBuffer& buffer);
    // The source ends the stream by itself.
    void stopOnItsOwn(const QString& error);

private:
    void runVideo();
    void runAudio();
    void fillAudio(int frames);
    void paintFrame();

    const CaptureTarget m_target;
    CaptureStreamOutput& m_output;
    const SyntheticCaptureSettings m_settings;

    mutable std::mutex m_stateMutex;
    std::function<void(const QString&)> m_completion;
    bool m_startRequested = false;
    bool m_stopped = false;
    std::condition_variable m_wake;

    // Held while output is delivered, so that stop() returns only after.
    std::mutex m_videoMutex;
    std::mutex m_audioMutex;
    std::vector<uint8_t> m_frame;
    std::vector<uint8_t> m_audioBytes;
    int64_t m_audioFramesMade = 0;
    std::thread m_videoThread;
    std::thread m_audioThread;
};

class SyntheticCaptureBackend final : public CaptureBackend {
public:
    explicit SyntheticCaptureBackend(SyntheticCaptureSettings settings = {});
    // Stops every stream still running.
    ~SyntheticCaptureBackend() override;

    QString name() const override { return QStringLiteral("synthetic"); }
    void queryContent(std::function<void(std::optional<CaptureContent>, const QString& error)> completion) override;
    CaptureDisplay mainDisplay() const override;
    std::shared_ptr<CaptureStream> createStream(const CaptureTarget& target, CaptureStreamOutput& output,
                                                QString* error) override;
    QVariantMap audioDeviceStatus() override;
    QVariantMap installAudioDevice() override;

    SyntheticCaptureSettings settings() const;
    void setSettings(const SyntheticCaptureSettings& settings);

    // Every stream made so far that still exists, oldest first.
    std::vector<std::shared_ptr<SyntheticCaptureStream>> streams() const;
    std::shared_ptr<SyntheticCaptureStream> latestStream() const;

private:
    mutable std::mutex m_mutex;
    SyntheticCaptureSettings m_settings;
    // Like a system service, the backend keeps a stream until it stops.
    std::vector<std::shared_ptr<SyntheticCaptureStream>> m_running;
    std::vector<std::weak_ptr<SyntheticCaptureStream>> m_made;
};

}  // namespace mirelune
