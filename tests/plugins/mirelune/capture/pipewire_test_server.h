#pragma once

// A private PipeWire daemon for the portal capture tests, started and ended
// by process id, and a screen shared on it as a desktop shares one: a video
// source node of one colour that links each capture stream that appears to
// itself, as a session manager would. A test whose daemon cannot start
// skips and says why.

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <memory>

namespace mirelune::test {

class PipeWireServer {
public:
    PipeWireServer();
    ~PipeWireServer();
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    const QString& error() const { return m_error; }
    // A new connection to the daemon, as the portal hands one out; -1 when
    // it cannot be made.
    int connect() const;

private:
    QTemporaryDir m_dir;
    QString m_socket;
    pid_t m_pid = -1;
    QString m_error;
};

class PipeWireTestScreen {
public:
    // `format` is "BGRx" or "RGBx"; frames at 30 a second once linked.
    PipeWireTestScreen(const PipeWireServer& server, int width, int height, const char* format = "BGRx");
    ~PipeWireTestScreen();
    PipeWireTestScreen(const PipeWireTestScreen&) = delete;
    PipeWireTestScreen& operator=(const PipeWireTestScreen&) = delete;

    // Once its node exists; false with `error` set when it does not.
    bool start(QString* error);
    uint32_t nodeId() const;
    // 0xRRGGBB, from the next frame on.
    void setColour(uint32_t rgb) { m_colour = rgb; }
    // A rectangle of another colour over it (the screen's pixels), from the
    // next frame on, as a window shown on that screen.
    void setPanel(int x, int y, int width, int height, uint32_t rgb)
    {
        std::lock_guard lock(m_panelMutex);
        m_panel = {x, y, width, height, rgb};
    }
    int linksMade() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::atomic<uint32_t> m_colour{0};
    struct Panel {
        int x = 0, y = 0, width = 0, height = 0;
        uint32_t rgb = 0;
    };
    std::mutex m_panelMutex;
    Panel m_panel;
};

}  // namespace mirelune::test
