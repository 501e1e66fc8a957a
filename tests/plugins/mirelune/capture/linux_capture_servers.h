#pragma once

// Private servers for the Linux capture tests, started and ended by process
// id: an Xvfb display and a PulseAudio server with one null sink. A test
// whose server cannot start skips and says why.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

struct pa_simple;

namespace mirelune::test {

class XvfbServer {
public:
    XvfbServer(int width = 1920, int height = 1080);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    const QString& display() const { return m_display; }
    const QString& error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};

// Also points this process's sound clients at it (PULSE_SERVER) for as long
// as it lives.
class PulseServer {
public:
    static constexpr const char* kSinkName = "quorvel_null";

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    const QString& error() const { return m_error; }
    QString monitorSource() const { return QString::fromLatin1(kSinkName) + QStringLiteral(".monitor"); }
    // Ends the server now (PULSE_SERVER keeps pointing at its socket).
    void stop();

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_error;
    QByteArray m_previousServer;
};

// PULSE_SERVER names a socket nobody listens on while it lives.
class NoPulseServer {
public:
    NoPulseServer();
    ~NoPulseServer();

private:
    QTemporaryDir m_dir;
    QByteArray m_previousServer;
};

// Plays clicks into the null sink as any program would, paced in real time
// with little buffering: one second of silence while the stream settles,
// then a 20 ms burst of a high tone every `interval` for `seconds`.
class ClickTrack {
public:
    using Clock = std::chrono::steady_clock;

    ClickTrack(double intervalSeconds, double seconds, float amplitude = 0.5f);
    ~ClickTrack();
    ClickTrack(const ClickTrack&) = delete;
    ClickTrack& operator=(const ClickTrack&) = delete;

    // False when the server refuses the player.
    bool start();
    void join();
    // Once the last click's beat window has had time to close.
    bool finished() const { return m_finished; }
    // When each click reached the sink.
    std::vector<Clock::time_point> clickTimes() const;

private:
    void play();

    const double m_interval;
    const double m_seconds;
    const float m_amplitude;
    pa_simple* m_player = nullptr;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_clicks;
    std::atomic<bool> m_finished{false};
};

}  // namespace mirelune::test
