#pragma once

// What an X server offers to capture: its RandR monitors (the primary as the
// main display) and the top-level client windows a window manager lists in
// _NET_CLIENT_LIST (the root's children when none runs), with their titles,
// _NET_WM_PID and WM_CLASS.

#include "capture/capture_backend.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct xcb_screen_t;

namespace mirelune {

// An xcb reply or error, freed with free() as xcb asks.
template <typename T>
struct XcbFree {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree<T>>;

// One connection to the X server named by DISPLAY (or the given name).
class X11Connection {
public:
    // Null with `error` set when no server answers.
    static std::unique_ptr<X11Connection> open(const QString& displayName, QString* error);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    uint32_t root() const;
    int64_t screenWidth() const;
    int64_t screenHeight() const;
    bool hasError() const;
    uint32_t atom(const char* name) const;

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen) : m_connection(connection), m_screen(screen) {}
    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
};

struct X11Content {
    CaptureContent content;
    CaptureDisplay mainDisplay;
};

// Displays in RandR's monitor order, windows in the list's order. Windows
// carry an owner exactly when they have a WM_CLASS: its class is the
// owner's name and bundle. Null with `error` set when the server fails.
std::optional<X11Content> queryX11Content(const X11Connection& x, QString* error);

// Where the on-screen windows of these applications are, in root
// coordinates, asked once a frame: a window is theirs when its process
// matches (when known) or its class names the same bundle. Atoms are interned
// once; a frame asks each window only for its owner, and only theirs for
// where they are and whether they show (no titles, no monitors).
class X11OwnWindows {
public:
    X11OwnWindows(const X11Connection& x, std::vector<CaptureApplication> applications);
    std::vector<CaptureRect> areas();

private:
    std::vector<uint32_t> windowList() const;
    bool ours(uint32_t pid, const QByteArray& wmClass) const;

    const X11Connection& m_x;
    const std::vector<CaptureApplication> m_applications;
    uint32_t m_clientList = 0, m_netWmPid = 0, m_netWmState = 0, m_hidden = 0;
};

// The main display alone (the primary monitor, else the first, else the
// whole screen).
CaptureDisplay x11MainDisplay(const X11Connection& x);

}  // namespace mirelune
