/*
 * Starts private X and PulseAudio servers as child processes for the capture tests, and plays a
 * timed click track into the PulseAudio null sink. Each server constructor checks that its binary
 * exists, spawns it and waits up to 20 s until it can be used. On any failure isRunning stays
 * false and m_error holds the reason; the destructors stop the child by pid. PulseServer and
 * NoPulseServer set PULSE_SERVER for this process and put back the earlier value when destroyed,
 * so a ClickTrack, whose player connects to the default server, is started while a PulseServer
 * lives. ClickTrack writes audio on its own thread and records, under a mutex, when each click
 * should reach the sink.
 */
#include "linux_capture_servers.h"

#include "capture/pulse_monitor_source.h"
#include "support/child_process.h"

#include <QFileInfo>

#include <pulse/sample.h>
#include <pulse/simple.h>
#include <pulse/timeval.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace mirelune::test {

using quorvel::test::readLine;
using quorvel::test::spawnWithOutput;
using quorvel::test::stopProcess;

XvfbServer::XvfbServer(int width, int height)
{
    const QByteArray xvfb = QByteArrayLiteral("/usr/bin/Xvfb");
    // A missing binary is reported as a reason rather than failing outright, so the test can skip
    // and say why.
    if (!QFileInfo::exists(QString::fromLatin1(xvfb))) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
        return;
    }
    int output = -1;
    // -displayfd picks a free display and writes its number when ready.
    m_pid = spawnWithOutput({xvfb, QByteArrayLiteral("-displayfd"), QByteArrayLiteral("1"), QByteArrayLiteral("-screen"),
                             QByteArrayLiteral("0"), QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24",
                             QByteArrayLiteral("-nolisten"), QByteArrayLiteral("tcp"), QByteArrayLiteral("-noreset"),
                             QByteArrayLiteral("+extension"), QByteArrayLiteral("Composite")},
                            &output, &m_error);
    // A pid of zero or less means the spawn failed, and m_error was handed to spawnWithOutput for
    // the reason.
    if (m_pid <= 0)
        return;
    // With -displayfd 1, Xvfb writes the display number it picked to its standard output, which is
    // read here through the pipe. An empty result means nothing came within 20 s. For a line of 99
    // the display becomes :99.
    const QByteArray number = readLine(output, std::chrono::seconds(20));
    ::close(output);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb named no display");
        // std::exchange leaves m_pid at -1, so isRunning turns false and the destructor passes -1
        // rather than the stopped pid.
        stopProcess(std::exchange(m_pid, -1));
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
}

XvfbServer::~XvfbServer()
{
    stopProcess(m_pid);
}

PulseServer::PulseServer()
{
    // Saved before any early return because the destructor always restores PULSE_SERVER. A null
    // array marks the variable as unset, so it is unset again rather than set to empty.
    m_previousServer = qgetenv("PULSE_SERVER");
    const QByteArray pulse = QByteArrayLiteral("/usr/bin/pulseaudio");
    if (!QFileInfo::exists(QString::fromLatin1(pulse))) {
        m_error = QStringLiteral("pulseaudio is not installed (scripts/install-deps installs it)");
        return;
    }
    const QByteArray dir = m_dir.path().toLocal8Bit();
    const QByteArray socket = dir + "/native";
    // The server keeps its state in the temporary folder, never the user's.
    const QByteArray names[] = {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH"};
    // The three variables point at the temporary folder only around the spawn, so the child
    // inherits them while this process gets its own values back right after.
    QByteArray kept[3];
    for (int i = 0; i < 3; ++i) {
        kept[i] = qgetenv(names[i].constData());
        qputenv(names[i].constData(), dir);
    }
    // Unlike the three above, this stays set after the spawn: the readiness probe and any player
    // in this process reach the server through it.
    qputenv("PULSE_SERVER", "unix:" + socket);
    int output = -1;
    // The null sink's float32le, 48000 Hz, stereo format matches the sample spec ClickTrack plays
    // with.
    m_pid = spawnWithOutput({pulse, QByteArrayLiteral("-n"), QByteArrayLiteral("--daemonize=no"),
                             QByteArrayLiteral("--exit-idle-time=-1"), QByteArrayLiteral("--use-pid-file=no"),
                             QByteArrayLiteral("--log-target=stderr"), QByteArrayLiteral("--log-level=error"),
                             QByteArrayLiteral("-L"), "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                             QByteArrayLiteral("-L"),
                             QByteArrayLiteral("module-null-sink sink_name=") + kSinkName +
                                 " format=float32le rate=48000 channels=2"},
                            &output, &m_error);
    // Restored before the spawn result is checked, so a failed spawn also leaves the environment
    // as it was.
    for (int i = 0; i < 3; ++i) {
        if (kept[i].isNull())
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), kept[i]);
    }
    if (m_pid <= 0)
        return;
    ::close(output);
    // Ready once its monitor answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 20 ms for up to 20 s. On timeout the child is stopped and m_pid is set to -1.
    while (!PulseMonitorSource::probe().available()) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_error = QStringLiteral("pulseaudio did not offer its null sink's monitor");
            stopProcess(std::exchange(m_pid, -1));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PulseServer::stop()
{
    // The exchange makes a second call, including the destructor's, pass -1 instead of the same
    // pid again.
    stopProcess(std::exchange(m_pid, -1));
}

PulseServer::~PulseServer()
{
    stop();
    if (m_previousServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
}

NoPulseServer::NoPulseServer()
{
    m_previousServer = qgetenv("PULSE_SERVER");
    // The socket path lies in a new, empty temporary folder, so nothing listens there and clients
    // cannot connect.
    qputenv("PULSE_SERVER", "unix:" + m_dir.path().toLocal8Bit() + "/nobody");
}

NoPulseServer::~NoPulseServer()
{
    if (m_previousServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
}

}  // namespace mirelune::test

namespace mirelune::test {

ClickTrack::ClickTrack(double intervalSeconds, double seconds, float amplitude)
    : m_interval(intervalSeconds), m_seconds(seconds), m_amplitude(amplitude)
{
}

ClickTrack::~ClickTrack()
{
    // The playing thread uses m_player, so join waits for the thread before it frees the player.
    join();
}

bool ClickTrack::start()
{
    // Matches the null sink's format; one frame is two floats, or 8 bytes.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // A 20 ms target buffer keeps little audio queued on the server: 960 frames of 8 bytes, or
    // 7680 bytes. The fields set to -1 take the server's defaults.
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    // A null server name makes libpulse use the default server, which PULSE_SERVER names, and the
    // stream plays into the sink named kSinkName.
    m_player = pa_simple_new(nullptr, "quorvel test", PA_STREAM_PLAYBACK, PulseServer::kSinkName, "clicks", &spec,
                             nullptr, &attributes, &error);
    // On failure no thread starts. join still works afterwards, because it only joins or frees
    // what exists.
    if (!m_player)
        return false;
    m_thread = std::thread([this] { play(); });
    return true;
}

void ClickTrack::join()
{
    // The joinable check and the reset of m_player let join run a second time from the destructor
    // after a test has already called it.
    if (m_thread.joinable())
        m_thread.join();
    if (m_player) {
        pa_simple_free(m_player);
        m_player = nullptr;
    }
}

std::vector<ClickTrack::Clock::time_point> ClickTrack::clickTimes() const
{
    // Copied under the lock because play appends to the list from its own thread.
    std::lock_guard lock(m_mutex);
    return m_clicks;
}

void ClickTrack::play()
{
    constexpr int kRate = 48000;
    constexpr int kChunk = 480;  // 10 ms
    // With a 0.5 s interval a click begins every 24000 frames. total adds one second, so 3 s of
    // clicks make 192000 frames, or 400 chunks.
    const int clickEvery = int(m_interval * kRate);
    const int total = int(m_seconds * kRate) + kRate;
    std::vector<float> chunk(2 * kChunk);
    // Paced as a player would be, so that a click is written when it is
    // due to be heard and not seconds ahead of it.
    const Clock::time_point begin = Clock::now();
    for (int at = 0; at < total; at += kChunk) {
        // Sleeps until the chunk's start time in real time; for example, the chunk at frame 4800
        // waits until 100000 µs after begin.
        std::this_thread::sleep_until(begin + std::chrono::microseconds(int64_t(at) * 1000000 / kRate));
        int clickStart = -1;
        for (int i = 0; i < kChunk; ++i) {
            // n is the frame's offset into the current click period. The first kRate frames use
            // clickEvery - 1, which is silent unless a period is shorter than the 960-frame burst.
            // After that, clicks start at frames 48000, 72000 and so on: six of them for 0.5 s
            // over 3 s.
            const int n = at + i < kRate ? clickEvery - 1 : (at + i - kRate) % clickEvery;
            if (n == 0)
                clickStart = i;
            // A sine for the first kRate / 50 = 960 frames (20 ms) of each period and zero
            // elsewhere, with the same value sent to both channels.
            const float v = n < kRate / 50 ? m_amplitude * float(std::sin(2 * M_PI * 2349.3 * n / kRate)) : 0.0f;
            chunk[2 * i] = chunk[2 * i + 1] = v;
        }
        int error = 0;
        // A chunk is 960 floats, or 3840 bytes; a failed write ends playback at once.
        if (pa_simple_write(m_player, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
            return;
        if (clickStart >= 0) {
            // Heard once what the server still holds has played.
            const pa_usec_t latency = pa_simple_get_latency(m_player, &error);
            // The latency is how long the audio already written, up to this chunk's end, still
            // takes to play. The click began kChunk - clickStart frames before that end, so a
            // click at index 0 is heard at now plus the latency minus 10000 µs.
            const auto heard = Clock::now() + std::chrono::microseconds(latency) -
                               std::chrono::microseconds(int64_t(kChunk - clickStart) * 1000000 / kRate);
            std::lock_guard lock(m_mutex);
            m_clicks.push_back(heard);
        }
    }
    int error = 0;
    // Drain waits until the server has played everything written. The sleep after it ends 1.3 s
    // past the nominal clicking time: for 3 s, 4300 ms after begin, which is 300 ms after the 4000
    // ms of audio.
    pa_simple_drain(m_player, &error);
    // The last click's beat window closes within this margin.
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(int64_t(m_seconds * 1000) + 1300));
    // Set last; the test polls it from another thread, which is why it is atomic.
    m_finished = true;
}

}  // namespace mirelune::test
