/*
 * Reads raw BGRA pixels from the X server for one capture target. A display grabber reads a
 * clipped rectangle of the root window. A window grabber redirects the window through Composite,
 * names its off-screen pixmap and reads from that, naming it afresh when the size changes or a
 * read fails. Both kinds read through grabDrawable, which uses a MIT-SHM segment reused across
 * frames while the server can share memory, else a GetImage copy. The factories check the pixel
 * format first, and the destructor undoes the redirection and frees the pixmap and segment.
 */
#include "capture/x11_frame_grabber.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace mirelune {

namespace {

// Reads the connection's cached extension data; an absent entry and a not-present one both count
// as no.
bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// Only 32 bits per pixel, little-endian BGRX, is read as BGRA.
bool isBgra32(xcb_connection_t* c, uint8_t depth)
{
    // Byte order LSB first puts each 32-bit pixel in memory as blue, green, red, then the fourth
    // byte. The depth's pixmap format must exist and use 32 bits per pixel: depth 24 padded to 32
    // passes, while depth 16 fails.
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    return false;
}

}  // namespace

X11FrameGrabber::X11FrameGrabber(const X11Connection& x, uint32_t drawable, bool isWindow)
    : m_x(x), m_drawable(drawable), m_isWindow(isWindow)
{
    // SHM is tried only when the extension is present, and ensureBuffer turns it off for good on
    // the first failure.
    m_useShm = hasExtension(x.connection(), &xcb_shm_id);
}

// Undoes forWindow's redirection and releases the pixmap and the segment. The flush sends these
// requests now, since nothing later waits on a reply.
X11FrameGrabber::~X11FrameGrabber()
{
    xcb_connection_t* c = m_x.connection();
    if (m_pixmap)
        xcb_free_pixmap(c, m_pixmap);
    if (m_isWindow)
        xcb_composite_unredirect_window(c, m_drawable, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    releaseShm();
    xcb_flush(c);
}

std::unique_ptr<X11FrameGrabber> X11FrameGrabber::forArea(const X11Connection& x, const CaptureRect& area,
                                                          QString* error)
{
    if (!isBgra32(x.connection(), x.screen()->root_depth)) {
        if (error)
            *error = QStringLiteral("the X screen's pixel format is not 32-bit BGRA");
        return nullptr;
    }
    // The drawable is the root, and each grab cuts m_area out of it.
    std::unique_ptr<X11FrameGrabber> grabber(new X11FrameGrabber(x, x.root(), false));
    // Clipped to the screen: GetImage refuses anything outside the root.
    const double screenWidth = x.screen()->width_in_pixels;
    const double screenHeight = x.screen()->height_in_pixels;
    CaptureRect a = area;
    // For example, an area at left 1920 and width 1920 on a 2560-wide screen keeps a width of 2560
    // − 1920 = 640. An area starting at 3000 gets a negative width and fails below.
    a.left = std::max(0.0, a.left);
    a.top = std::max(0.0, a.top);
    a.width = std::min(a.width, screenWidth - a.left);
    a.height = std::min(a.height, screenHeight - a.top);
    // Also refuses an empty rectangle or one wholly off the screen.
    if (a.width < 1 || a.height < 1) {
        if (error)
            *error = QStringLiteral("the display lies outside the X screen");
        return nullptr;
    }
    grabber->m_area = a;
    return grabber;
}

// Makes a window grabber after four checks, each with its own error. Composite must be present,
// the version and geometry must be answered, the window's depth must have a 32-bit pixel format,
// and the server must accept the redirect.
std::unique_ptr<X11FrameGrabber> X11FrameGrabber::forWindow(const X11Connection& x, uint32_t window, QString* error)
{
    xcb_connection_t* c = x.connection();
    if (!hasExtension(c, &xcb_composite_id)) {
        if (error)
            *error = QStringLiteral("the X server has no Composite extension for window capture");
        return nullptr;
    }
    // Composite's version is agreed before its other requests are used. A missing geometry reply
    // means the window id does not exist.
    XcbReply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!version || !geometry) {
        if (error)
            *error = QStringLiteral("window %1 does not exist").arg(window);
        return nullptr;
    }
    if (!isBgra32(c, geometry->depth)) {
        if (error)
            *error = QStringLiteral("window %1 has no 32-bit BGRA pixel format").arg(window);
        return nullptr;
    }
    // Automatic redirection keeps the window on screen as before while its
    // contents stay readable off screen.
    xcb_void_cookie_t redirect =
        xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // The checked request waits for the server's answer, so a refused redirect fails here rather
    // than at the first grab.
    if (XcbReply<xcb_generic_error_t> failed{xcb_request_check(c, redirect)}) {
        if (error)
            *error = QStringLiteral("window %1 cannot be redirected (error %2)").arg(window).arg(failed->error_code);
        return nullptr;
    }
    return std::unique_ptr<X11FrameGrabber>(new X11FrameGrabber(x, window, true));
}

// Detaches the server's side first, then this process's mapping. Zeroing the size makes the next
// ensureBuffer attach a new segment.
void X11FrameGrabber::releaseShm()
{
    xcb_connection_t* c = m_x.connection();
    if (m_shmSegment) {
        xcb_shm_detach(c, m_shmSegment);
        m_shmSegment = 0;
    }
    if (m_shmData) {
        shmdt(m_shmData);
        m_shmData = nullptr;
    }
    m_shmSize = 0;
}

// Keeps one shared segment big enough for the largest picture so far. After a 1920 × 1080 grab
// (8,294,400 bytes), a 1280 × 720 one (3,686,400) reuses it, while a larger one replaces it. Any
// failure turns SHM off for the rest of the grabber's life, and the GetImage path takes over.
bool X11FrameGrabber::ensureBuffer(int64_t width, int64_t height)
{
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!m_useShm) {
        return true;
    }
    if (m_shmData && m_shmSize >= bytes)
        return true;
    releaseShm();
    xcb_connection_t* c = m_x.connection();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        m_useShm = false;
        return true;
    }
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        m_useShm = false;
        return true;
    }
    const uint32_t segment = xcb_generate_id(c);
    // Attached and checked at once, so a refusal is known before the segment is ever used.
    XcbReply<xcb_generic_error_t> failed{xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0))};
    // Gone from the system once both sides let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (failed) {
        // A server on another machine cannot share memory with us.
        shmdt(data);
        m_useShm = false;
        return true;
    }
    m_shmData = static_cast<uint8_t*>(data);
    m_shmSize = bytes;
    m_shmSegment = segment;
    return true;
}

// Reads a width × height rectangle at (x, y) of the drawable into `out`. Offsets and sizes are
// narrowed to the protocol's 16-bit fields, and ~0u asks for all planes in Z format.
X11FrameGrabber::Result X11FrameGrabber::grabDrawable(uint32_t drawable, int64_t x, int64_t y, int64_t width,
                                                      int64_t height, CaptureVideoFrame& out, QString* error)
{
    xcb_connection_t* c = m_x.connection();
    ensureBuffer(width, height);
    const auto w = static_cast<uint16_t>(width);
    const auto h = static_cast<uint16_t>(height);
    // Read after ensureBuffer, which may have just turned SHM off.
    if (m_useShm) {
        xcb_generic_error_t* e = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, drawable, static_cast<int16_t>(x), static_cast<int16_t>(y), w, h, ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSegment, 0),
            &e));
        XcbReply<xcb_generic_error_t> failed(e);
        // A broken connection yields gone; any other error loses only this frame.
        if (!reply) {
            if (error)
                *error = m_x.hasError() ? QStringLiteral("the X server connection ended")
                                        : QStringLiteral("the picture could not be read (error %1)")
                                              .arg(failed ? failed->error_code : 0);
            return m_x.hasError() ? Result::gone : Result::noFrame;
        }
        // The picture lies at offset 0 of the segment, in rows of 4 × width bytes, and the next
        // grab overwrites it.
        out = {m_shmData, width, height, 4 * width};
        return Result::frame;
    }
    xcb_generic_error_t* e = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(x), static_cast<int16_t>(y), w, h,
                      ~0u),
        &e));
    XcbReply<xcb_generic_error_t> failed(e);
    // A reply shorter than width × height pixels is handled like a failed one rather than read
    // past its end.
    if (!reply || xcb_get_image_data_length(reply.get()) < 4 * width * height) {
        if (error)
            *error = m_x.hasError() ? QStringLiteral("the X server connection ended")
                                    : QStringLiteral("the picture could not be read");
        return m_x.hasError() ? Result::gone : Result::noFrame;
    }
    // The reply is freed when this call returns, so its bytes are copied into m_plain, which backs
    // `out` until the next grab.
    m_plain.assign(xcb_get_image_data(reply.get()), xcb_get_image_data(reply.get()) + 4 * width * height);
    out = {m_plain.data(), width, height, 4 * width};
    return Result::frame;
}

X11FrameGrabber::Result X11FrameGrabber::grab(CaptureVideoFrame& out, QString* error)
{
    xcb_connection_t* c = m_x.connection();
    // A dead connection is reported before any request is sent.
    if (m_x.hasError()) {
        if (error)
            *error = QStringLiteral("the X server connection ended");
        return Result::gone;
    }
    if (!m_isWindow)
        return grabDrawable(m_drawable, int64_t(m_area.left), int64_t(m_area.top), int64_t(m_area.width),
                            int64_t(m_area.height), out, error);

    // Geometry and attributes are asked afresh at each grab, to follow moves, resizes and
    // unmapping; if either is missing, the window is gone.
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_drawable), nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_drawable), nullptr));
    if (!geometry || !attributes) {
        if (error)
            *error = m_x.hasError() ? QStringLiteral("the X server connection ended")
                                    : QStringLiteral("window %1 was closed").arg(m_drawable);
        return Result::gone;
    }
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        // An unmapped window has no contents; its pixmap goes with it.
        if (m_pixmap) {
            xcb_free_pixmap(c, m_pixmap);
            m_pixmap = 0;
        }
        return Result::noFrame;
    }
    // The named pixmap includes the border. An 800 × 600 window with a 2-pixel border gives 804 ×
    // 604, and the read below takes 800 × 600 starting at (2, 2).
    const int64_t width = geometry->width + 2 * geometry->border_width;
    const int64_t height = geometry->height + 2 * geometry->border_width;
    // A pixmap is named only when none exists or its size changed, and the old one is freed first.
    if (!m_pixmap || width != m_pixmapWidth || height != m_pixmapHeight) {
        if (m_pixmap)
            xcb_free_pixmap(c, m_pixmap);
        m_pixmap = xcb_generate_id(c);
        XcbReply<xcb_generic_error_t> failed{
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, m_drawable, m_pixmap))};
        // On failure no pixmap is kept and this frame is skipped; the next grab tries naming
        // again.
        if (failed) {
            m_pixmap = 0;
            return Result::noFrame;
        }
        m_pixmapWidth = width;
        m_pixmapHeight = height;
    }
    // The client area, inside the border.
    const Result result = grabDrawable(m_pixmap, geometry->border_width, geometry->border_width, geometry->width,
                                       geometry->height, out, error);
    // A failed read of the pixmap drops it, so the next grab names a fresh one; gone passes
    // through unchanged.
    if (result == Result::noFrame && m_pixmap) {
        // Named before a resize raced in; name it afresh next time.
        xcb_free_pixmap(c, m_pixmap);
        m_pixmap = 0;
    }
    return result;
}

}  // namespace mirelune
