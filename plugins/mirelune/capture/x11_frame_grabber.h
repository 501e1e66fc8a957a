#pragma once

// Grabs BGRA pictures from an X server: an area of the root window (a
// display), or one window's own contents through XComposite so that windows
// covering it do not show. MIT-SHM when the server offers it, else GetImage.

#include "capture/capture_backend.h"
#include "capture/x11_content.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace mirelune {

class X11FrameGrabber {
public:
    enum class Result { frame, noFrame, gone };

    static std::unique_ptr<X11FrameGrabber> forArea(const X11Connection& x, const CaptureRect& area, QString* error);
    static std::unique_ptr<X11FrameGrabber> forWindow(const X11Connection& x, uint32_t window, QString* error);
    // The root area grabbed, clipped to the screen (empty for a window).
    const CaptureRect& area() const { return m_area; }
    ~X11FrameGrabber();
    X11FrameGrabber(const X11FrameGrabber&) = delete;
    X11FrameGrabber& operator=(const X11FrameGrabber&) = delete;

    // frame: `out` points into the grabber's memory until the next grab.
    // noFrame: nothing to show now (an unmapped window). gone: the window or
    // the connection ended; `error` says which.
    Result grab(CaptureVideoFrame& out, QString* error);

private:
    X11FrameGrabber(const X11Connection& x, uint32_t drawable, bool isWindow);
    bool ensureBuffer(int64_t width, int64_t height);
    void releaseShm();
    Result grabDrawable(uint32_t drawable, int64_t x, int64_t y, int64_t width, int64_t height, CaptureVideoFrame& out,
                        QString* error);

    const X11Connection& m_x;
    const uint32_t m_drawable;
    const bool m_isWindow;
    CaptureRect m_area;
    bool m_useShm = false;
    uint32_t m_shmSegment = 0;
    int m_shmId = -1;
    uint8_t* m_shmData = nullptr;
    size_t m_shmSize = 0;
    std::vector<uint8_t> m_plain;
    // The window's contents as named by the compositor, renamed on resize.
    uint32_t m_pixmap = 0;
    int64_t m_pixmapWidth = 0, m_pixmapHeight = 0;
};

}  // namespace mirelune
