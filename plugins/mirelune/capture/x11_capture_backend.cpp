/*
 * Captures an X display or window for the plugin. Each queryContent or mainDisplay call opens its
 * own X connection. A stream made by createStream does nothing until start(), which opens another
 * connection and a frame grabber, starts sound through startStreamSound, and launches a frame
 * thread. That thread grabs at kFramesPerSecond, scales each picture, tags where the excluded
 * applications' windows lie, and hands the frame to the output. stop() ends both the thread and
 * the sound.
 */
#include "capture/x11_capture_backend.h"

#include "capture/frame_scaler.h"
#include "capture/pulse_monitor_source.h"
#include "capture/video_frame_reduction.h"
#include "capture/x11_content.h"
#include "capture/x11_frame_grabber.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mirelune {

namespace {

// The name passed to driverStatus when audioDeviceStatus reports on the monitor source.
const QString kDeviceName = QStringLiteral("Quorvel Audio");

// One capture: a frame thread with its own X connection when the picture is
// wanted, and the monitor source when the sound server offers it.
class X11CaptureStream final : public CaptureStream {
public:
    X11CaptureStream(QString displayName, CaptureTarget target, CaptureStreamOutput& output,
                     CaptureBackend::DiagnosticLog log)
        : m_displayName(std::move(displayName)), m_target(std::move(target)), m_output(output), m_log(std::move(log))
    {
    }

    // Joins the frame thread before the members it uses are destroyed; a std::thread that is still
    // joinable at destruction terminates the process.
    ~X11CaptureStream() override { stop(); }

    void start(std::function<void(const QString& error)> completion) override
    {
        QString error;
        // If the picture cannot be opened, the start fails at once, before any sound is started.
        if (m_target.includeScreen && !openPicture(&error)) {
            completion(error);
            return;
        }
        QString audioError;
        m_audio = startStreamSound(this, m_output, m_target.includeScreen, m_log, &audioError);
        // Missing sound fails the start only for an audio-only target; with a picture, the stream
        // runs without sound.
        if (!m_audio && !m_target.includeScreen) {
            completion(audioError);
            return;
        }
        if (m_target.includeScreen)
            m_videoThread = std::thread([this] { runVideo(); });
        // The completion runs on the caller's thread, before start() returns.
        completion({});
    }

    void stop() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        // If stop() is reached from the frame thread itself, for instance by the output calling it
        // from streamDidStop, joining would throw std::system_error, so the join is skipped.
        if (m_videoThread.joinable() && m_videoThread.get_id() != std::this_thread::get_id())
            m_videoThread.join();
        if (m_audio)
            m_audio->stop();
    }

private:
    bool openPicture(QString* error)
    {
        m_x = X11Connection::open(m_displayName, error);
        if (!m_x)
            return false;
        if (m_target.kind == CaptureTarget::Kind::window) {
            m_grabber = X11FrameGrabber::forWindow(*m_x, static_cast<uint32_t>(m_target.id), error);
        } else {
            // A display target starts with the whole root window and narrows to the display's
            // frame when the content query lists its id; a failed query is ignored.
            CaptureRect area{0, 0, double(m_x->screenWidth()), double(m_x->screenHeight())};
            QString ignored;
            if (auto content = queryX11Content(*m_x, &ignored)) {
                for (const CaptureDisplay& d : content->content.displays)
                    if (d.id == m_target.id)
                        area = d.frame;
            }
            m_grabber = X11FrameGrabber::forArea(*m_x, area, error);
            // Excluded applications are applied only in this display branch, never for a window
            // target.
            if (!m_target.excludedApplications.empty())
                m_ownWindows.emplace(*m_x, m_target.excludedApplications);
        }
        return m_grabber != nullptr;
    }

    void runVideo()
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / kFps));
        auto next = clock::now();
        while (true) {
            {
                std::unique_lock lock(m_mutex);
                // Sleeps until the next tick, but returns early once stop() sets m_stopped.
                m_wake.wait_until(lock, next, [this] { return m_stopped; });
                if (m_stopped)
                    return;
            }
            // With a 33 ms period, a grab that takes 80 ms leaves next in the past, so the next
            // tick is set one period after now and missed ticks do not fire back to back.
            next += period;
            const auto now = clock::now();
            // A late tick is not caught up: only the newest picture counts.
            if (next < now)
                next = now + period;

            CaptureVideoFrame grabbed;
            QString error;
            switch (m_grabber->grab(grabbed, &error)) {
            case X11FrameGrabber::Result::frame:
                // A frame the scaler rejects is dropped, and the loop waits for the next tick.
                if (m_scaler.scale(grabbed.data, grabbed.width, grabbed.height, grabbed.bytesPerRow)) {
                    CaptureVideoFrame scaled{m_scaler.data(), m_scaler.width(), m_scaler.height(),
                                             m_scaler.bytesPerRow()};
                    scaled.excludedAreas = excludedAreas(grabbed.width, grabbed.height, scaled.width, scaled.height);
                    m_output.streamDidOutputVideoFrame(this, scaled);
                }
                break;
            case X11FrameGrabber::Result::noFrame:
                break;
            // A vanished target ends the stream from this thread: the output is told, and the
            // thread returns without setting m_stopped.
            case X11FrameGrabber::Result::gone:
                m_output.streamDidStop(this, error);
                return;
            }
        }
    }

    // The root window holds every window as shown, ours too: where they
    // lie on the grabbed area, in the scaled frame's pixels. Asked anew each
    // frame, since they move.
    std::vector<CaptureRect> excludedAreas(int64_t grabbedWidth, int64_t grabbedHeight, int64_t width, int64_t height)
    {
        if (!m_ownWindows || grabbedWidth <= 0 || grabbedHeight <= 0)
            return {};
        // The origin comes from the grabber's area and the size from what was actually grabbed, so
        // the windows map onto the frame that was delivered.
        const CaptureRect grabbed{m_grabber->area().left, m_grabber->area().top, double(grabbedWidth),
                                  double(grabbedHeight)};
        return windowAreasInFrame(m_ownWindows->areas(), grabbed, width, height);
    }

    static constexpr double kFps = X11CaptureBackend::kFramesPerSecond;

    const QString m_displayName;
    const CaptureTarget m_target;
    CaptureStreamOutput& m_output;
    const CaptureBackend::DiagnosticLog m_log;

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11FrameGrabber> m_grabber;
    std::optional<X11OwnWindows> m_ownWindows; // a display with our windows to leave out
    FrameScaler m_scaler;
    std::unique_ptr<PulseMonitorSource> m_audio;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_videoThread;
};

}  // namespace

X11CaptureBackend::X11CaptureBackend(QString displayName) : m_displayName(std::move(displayName)) {}

void X11CaptureBackend::queryContent(
    std::function<void(std::optional<CaptureContent>, const QString& error)> completion)
{
    QString error;
    std::unique_ptr<X11Connection> x = X11Connection::open(m_displayName, &error);
    std::optional<X11Content> content;
    if (x)
        content = queryX11Content(*x, &error);
    if (!content) {
        completion(std::nullopt, error);
        return;
    }
    // Audio availability comes from probing the sound server, not from X.
    content->content.hasAudioSource = PulseMonitorSource::probe().available();
    completion(std::move(content->content), {});
}

CaptureDisplay X11CaptureBackend::mainDisplay() const
{
    std::unique_ptr<X11Connection> x = X11Connection::open(m_displayName, nullptr);
    // If the display cannot be reached, a default-constructed display is returned and no error is
    // reported.
    return x ? x11MainDisplay(*x) : CaptureDisplay{};
}

std::shared_ptr<CaptureStream> X11CaptureBackend::createStream(const CaptureTarget& target,
                                                               CaptureStreamOutput& output, QString*)
{
    // Creation never fails and leaves the error argument untouched; any problem surfaces only when
    // start() is called.
    return std::make_shared<X11CaptureStream>(m_displayName, target, output, diagnosticLog());
}

QVariantMap X11CaptureBackend::audioDeviceStatus()
{
    return PulseMonitorSource::probe().driverStatus(kDeviceName);
}

QVariantMap X11CaptureBackend::installAudioDevice()
{
    // Nothing to install: the monitor source is part of the sound server.
    const MonitorSourceProbe found = PulseMonitorSource::probe();
    // Success only reports that the sound server already offers a monitor source.
    if (found.available())
        return {{QStringLiteral("success"), true}, {QStringLiteral("error"), QVariant()}};
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), found.error}};
}

}  // namespace mirelune
