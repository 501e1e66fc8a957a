/*
 * Stands in for a capture backend with generated content. Streams take a copy of the backend's
 * settings when made, paint one solid-colour frame and synthesize audio. A started stream runs an
 * audio thread and, when the screen is included, a video thread. Each sleeps on m_wake until its
 * next tick or stop. In step-driven mode no threads start, and delivery happens through direct
 * calls. m_stateMutex guards the start and stop flags, while m_videoMutex and m_audioMutex
 * serialize deliveries so stop() can wait out one in progress.
 */
#include "capture/synthetic_capture_backend.h"

#include "capture/pulse_monitor_source.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mirelune {

// Interleaved, a frame holds every channel (stereo: 8 bytes); non-interleaved, each channel is its
// own buffer and a frame is 4 bytes.
AudioStreamDescription AudioStreamDescription::float32(double rate, uint32_t channels, bool interleaved)
{
    AudioStreamDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kFormatLinearPcm;
    d.mFormatFlags = kFlagIsFloat | kFlagIsPacked | (interleaved ? 0 : kFlagIsNonInterleaved);
    d.mBitsPerChannel = 32;
    d.mChannelsPerFrame = channels;
    d.mBytesPerFrame = interleaved ? 4 * channels : 4;
    d.mBytesPerPacket = d.mBytesPerFrame;
    d.mFramesPerPacket = 1;
    return d;
}

AudioStreamDescription AudioStreamDescription::signed16(double rate, uint32_t channels, bool interleaved)
{
    AudioStreamDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kFormatLinearPcm;
    d.mFormatFlags = kFlagIsSignedInteger | kFlagIsPacked | (interleaved ? 0 : kFlagIsNonInterleaved);
    d.mBitsPerChannel = 16;
    d.mChannelsPerFrame = channels;
    d.mBytesPerFrame = interleaved ? 2 * channels : 2;
    d.mBytesPerPacket = d.mBytesPerFrame;
    d.mFramesPerPacket = 1;
    return d;
}

SyntheticCaptureStream::SyntheticCaptureStream(SyntheticCaptureBackend& backend, CaptureTarget target,
                                               CaptureStreamOutput& output)
    : m_target(std::move(target)), m_output(output), m_settings(backend.settings())
{
}

// Pixel bytes go low byte first, so 0xFF112233 gives 33 22 11 FF. Stride is at least 4 bytes per
// pixel; any padding past a row's pixels stays zero.
void SyntheticCaptureStream::paintFrame()
{
    const int64_t width = std::max<int64_t>(m_settings.frameWidth, 1);
    const int64_t height = std::max<int64_t>(m_settings.frameHeight, 1);
    const int64_t stride = std::max(m_settings.bytesPerRow, 4 * width);
    m_frame.assign(static_cast<size_t>(stride * height), 0);
    const uint32_t c = m_settings.frameColour;
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = m_frame.data() + y * stride;
        for (int64_t x = 0; x < width; ++x) {
            row[4 * x] = c & 0xFF;
            row[4 * x + 1] = (c >> 8) & 0xFF;
            row[4 * x + 2] = (c >> 16) & 0xFF;
            row[4 * x + 3] = (c >> 24) & 0xFF;
        }
    }
}

SyntheticCaptureStream::~SyntheticCaptureStream()
{
    stop();
}

// Only the first call counts; later calls leave the first completion in place. Step-driven streams
// start no thread, so their completion waits for completeStart from elsewhere. The audio thread
// always starts, since it completes the start.
void SyntheticCaptureStream::start(std::function<void(const QString& error)> completion)
{
    {
        std::lock_guard lock(m_stateMutex);
        if (m_startRequested)
            return;
        m_startRequested = true;
        m_completion = std::move(completion);
    }
    if (m_settings.stepDriven)
        return;
    if (m_target.includeScreen)
        m_videoThread = std::thread([this] { runVideo(); });
    m_audioThread = std::thread([this] { runAudio(); });
}

// Taken out under the lock and called outside it, so it runs at most once and may call back into
// the stream.
void SyntheticCaptureStream::completeStart(const QString& error)
{
    std::function<void(const QString&)> completion;
    {
        std::lock_guard lock(m_stateMutex);
        completion = std::exchange(m_completion, {});
    }
    if (completion)
        completion(error);
}

// Wakes both threads, which see the flag at their next wait. A stream thread cannot join itself,
// so when stop() runs on one of them that thread is detached instead.
void SyntheticCaptureStream::stop()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_stopped = true;
    }
    m_wake.notify_all();
    for (std::thread* t : {&m_videoThread, &m_audioThread}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
    // Wait for a step-driven delivery in progress on another thread.
    std::lock_guard video(m_videoMutex);
    std::lock_guard audio(m_audioMutex);
}

bool SyntheticCaptureStream::startRequested() const
{
    std::lock_guard lock(m_stateMutex);
    return m_startRequested;
}

bool SyntheticCaptureStream::stopped() const
{
    std::lock_guard lock(m_stateMutex);
    return m_stopped;
}

// Painted once on first use and reused for every later delivery.
void SyntheticCaptureStream::deliverFrame()
{
    {
        std::lock_guard painting(m_videoMutex);
        if (m_frame.empty())
            paintFrame();
    }
    const int64_t width = std::max<int64_t>(m_settings.frameWidth, 1);
    CaptureVideoFrame frame{m_frame.data(), width, std::max<int64_t>(m_settings.frameHeight, 1),
                            std::max(m_settings.bytesPerRow, 4 * width)};
    deliverFrame(frame);
}

// The mutex is held across the output call; that is what lets stop() wait for this delivery to
// finish.
void SyntheticCaptureStream::deliverFrame(const CaptureVideoFrame& frame)
{
    std::lock_guard delivering(m_videoMutex);
    if (stopped() || !m_target.includeScreen)
        return;
    m_output.streamDidOutputVideoFrame(this, frame);
}

// n counts from the stream's first sample, so consecutive buffers join without a phase jump. At
// 48000 Hz a click lasts 240 frames (5 ms); with intervalSeconds 1 it repeats every 48000 frames
// as a 60 Hz burst.
void SyntheticCaptureStream::fillAudio(int frames)
{
    const uint32_t channels = std::max<uint32_t>(m_settings.channels, 1);
    const size_t sampleBytes = m_settings.float32 ? 4 : 2;
    m_audioBytes.resize(static_cast<size_t>(frames) * channels * sampleBytes);
    const double rate = m_settings.sampleRate > 0 ? m_settings.sampleRate : 48000.0;
    const SyntheticSignal& s = m_settings.signal;
    const auto clickLength = static_cast<int64_t>(0.005 * rate);
    const auto interval = std::max<int64_t>(static_cast<int64_t>(s.intervalSeconds * rate), 1);
    for (int i = 0; i < frames; ++i) {
        const int64_t n = m_audioFramesMade + i;
        double v = 0;
        switch (s.kind) {
        case SyntheticSignal::Kind::silence:
            break;
        case SyntheticSignal::Kind::sine:
            v = s.amplitude * std::sin(2.0 * std::numbers::pi * s.frequencyHz * static_cast<double>(n) / rate);
            break;
        case SyntheticSignal::Kind::clicks:
            if (n % interval < clickLength)
                v = s.amplitude * std::sin(2.0 * std::numbers::pi * 60.0 * static_cast<double>(n % interval) / rate);
            break;
        }
        // With 480 frames, channel 1's first sample sits at index 1 when interleaved and at index
        // 480 when not.
        for (uint32_t c = 0; c < channels; ++c) {
            // Non-interleaved data is laid out channel after channel.
            const size_t index = m_settings.interleaved ? static_cast<size_t>(i) * channels + c
                                                        : static_cast<size_t>(c) * frames + i;
            if (m_settings.float32) {
                const auto f = static_cast<float>(v);
                std::memcpy(m_audioBytes.data() + index * 4, &f, 4);
            } else {
                // Clamped to [-1, 1] and scaled: 0.5 becomes lround(16383.5) = 16384.
                const auto q = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
                std::memcpy(m_audioBytes.data() + index * 2, &q, 2);
            }
        }
    }
    m_audioFramesMade += frames;
}

void SyntheticCaptureStream::deliverAudio(int frames)
{
    std::lock_guard delivering(m_audioMutex);
    if (stopped() || frames <= 0)
        return;
    fillAudio(frames);
    const uint32_t channels = std::max<uint32_t>(m_settings.channels, 1);
    CaptureAudioBuffer buffer;
    buffer.format = m_settings.float32 ? AudioStreamDescription::float32(m_settings.sampleRate, channels,
                                                                         m_settings.interleaved)
                                       : AudioStreamDescription::signed16(m_settings.sampleRate, channels,
                                                                          m_settings.interleaved);
    const auto total = static_cast<uint32_t>(m_audioBytes.size());
    // Non-interleaved data goes out as one buffer per channel: 480 stereo float32 frames make 3840
    // bytes, two buffers of 1920.
    if (m_settings.interleaved || channels == 1) {
        buffer.buffers.push_back({m_audioBytes.data(), total});
    } else {
        for (uint32_t c = 0; c < channels; ++c)
            buffer.buffers.push_back({m_audioBytes.data() + c * (total / channels), total / channels});
    }
    m_output.streamDidOutputAudioBuffer(this, buffer);
}

void SyntheticCaptureStream::deliverAudioBuffer(const CaptureAudioBuffer& buffer)
{
    std::lock_guard delivering(m_audioMutex);
    if (stopped())
        return;
    m_output.streamDidOutputAudioBuffer(this, buffer);
}

// Reports to the output first, and only for a stream not yet stopped, so a stop() from the owner
// is not echoed back as an ending.
void SyntheticCaptureStream::stopOnItsOwn(const QString& error)
{
    {
        std::lock_guard lock(m_stateMutex);
        if (m_stopped)
            return;
    }
    m_output.streamDidStop(this, error);
    stop();
}

// The rate is clamped to 1 to 30 fps. Ticks advance by whole periods from the start time, so a
// late delivery does not shift the schedule; at 30 fps a tick is about 33.3 ms.
void SyntheticCaptureStream::runVideo()
{
    const double fps = std::clamp(m_settings.framesPerSecond, 1.0, 30.0);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / fps));
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(m_stateMutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stopped; }))
                return;
        }
        deliverFrame();
        next += period;
    }
}

// Ticks every framesPerBuffer/sampleRate seconds: 480 frames at 48000 Hz make 10 ms.
void SyntheticCaptureStream::runAudio()
{
    // The source is running once its first buffer could be made.
    completeStart();
    const int frames = std::max(m_settings.framesPerBuffer, 1);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frames / (m_settings.sampleRate > 0 ? m_settings.sampleRate : 48000.0)));
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(m_stateMutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stopped; }))
                return;
        }
        deliverAudio(frames);
        next += period;
    }
}

SyntheticCaptureBackend::SyntheticCaptureBackend(SyntheticCaptureSettings settings) : m_settings(std::move(settings)) {}

// Stops each stream still alive, so their threads are joined before the backend goes away.
SyntheticCaptureBackend::~SyntheticCaptureBackend()
{
    for (const auto& stream : streams())
        stream->stop();
}

// Answers synchronously from a settings snapshot. An audio source counts only when the sound
// server also answers.
void SyntheticCaptureBackend::queryContent(
    std::function<void(std::optional<CaptureContent>, const QString& error)> completion)
{
    const SyntheticCaptureSettings s = settings();
    if (!s.queryError.isEmpty()) {
        completion(std::nullopt, s.queryError);
        return;
    }
    CaptureContent content;
    content.displays = s.displays;
    content.windows = s.windows;
    content.applications = s.applications;
    content.hasAudioSource = s.hasAudioSource && s.soundServerAnswers;
    completion(std::move(content), {});
}

CaptureDisplay SyntheticCaptureBackend::mainDisplay() const
{
    const SyntheticCaptureSettings s = settings();
    return s.displays.empty() ? CaptureDisplay{} : s.displays.front();
}

// m_running holds strong references until streams stop; m_made holds weak ones for streams() and
// latestStream(). Both lists are pruned on each creation.
std::shared_ptr<CaptureStream> SyntheticCaptureBackend::createStream(const CaptureTarget& target,
                                                                     CaptureStreamOutput& output, QString*)
{
    auto stream = std::make_shared<SyntheticCaptureStream>(*this, target, output);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_running, [](const auto& s) { return s->stopped(); });
    std::erase_if(m_made, [](const auto& s) { return s.expired(); });
    m_running.push_back(stream);
    m_made.push_back(stream);
    return stream;
}

// Builds the probe a real server would give, so the status carries the same keys and reasons as
// the libpulse path.
QVariantMap SyntheticCaptureBackend::audioDeviceStatus()
{
    const SyntheticCaptureSettings s = settings();
    MonitorSourceProbe probe;
    probe.serverAnswers = s.soundServerAnswers;
    if (!s.soundServerAnswers)
        probe.error = QStringLiteral("no synthetic sound server");
    else if (s.hasAudioSource)
        probe.monitorSource = QStringLiteral("synthetic.monitor");
    else
        probe.error = QStringLiteral("no synthetic sound source");
    return probe.driverStatus(QStringLiteral("Quorvel Audio"));
}

QVariantMap SyntheticCaptureBackend::installAudioDevice()
{
    if (settings().hasAudioSource && settings().soundServerAnswers)
        return {{QStringLiteral("success"), true}, {QStringLiteral("error"), QVariant()}};
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), QStringLiteral("no synthetic sound source")}};
}

// A copy taken under the lock; each stream takes its own at construction, so setSettings reaches
// only later streams.
SyntheticCaptureSettings SyntheticCaptureBackend::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void SyntheticCaptureBackend::setSettings(const SyntheticCaptureSettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

std::vector<std::shared_ptr<SyntheticCaptureStream>> SyntheticCaptureBackend::streams() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<SyntheticCaptureStream>> alive;
    for (const auto& weak : m_made) {
        if (auto stream = weak.lock())
            alive.push_back(std::move(stream));
    }
    return alive;
}

// Null when nothing was made or the newest stream is gone, even if an older one still lives.
std::shared_ptr<SyntheticCaptureStream> SyntheticCaptureBackend::latestStream() const
{
    std::lock_guard lock(m_mutex);
    return m_made.empty() ? nullptr : m_made.back().lock();
}

}  // namespace mirelune
