/*
 * Opens its own connection to an X display and queues raw core and RandR requests on it, so a test
 * can build the scene a capture reads: coloured windows, title, class and pid properties, a root
 * client list, a root background and RandR monitors. Most methods only buffer requests in libxcb.
 * atom, firstOutput and the version query in setMonitor wait for a reply. sync is the call that
 * makes everything queued so far visible to other clients. Methods that touch the screen need
 * isConnected() to be true first.
 */
#pragma once

// A second X client of the test: paints windows of one colour, gives them
// the properties window managers and applications set, and acts as the
// window manager where the capture reads one (_NET_CLIENT_LIST, RandR
// monitors).

#include <QString>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mirelune::test {

class X11TestClient {
public:
    // On a failed connection m_screen stays null and isConnected() reports false. The connection
    // object is still kept, because xcb_connect returns one even on error and the destructor must
    // disconnect it.
    explicit X11TestClient(const QString& display)
    {
        const QByteArray name = display.toLocal8Bit();
        m_c = xcb_connect(name.constData(), nullptr);
        if (!xcb_connection_has_error(m_c))
            m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~X11TestClient() { xcb_disconnect(m_c); }

    bool isConnected() const { return m_screen != nullptr; }
    xcb_connection_t* connection() const { return m_c; }
    // Dereferences the screen, so it is only valid while isConnected() is true.
    uint32_t root() const { return m_screen->root; }

    uint32_t atom(const char* name)
    {
        // This is a round trip. With only_if_exists 0 the server creates an unknown atom, and a
        // failed reply yields 0.
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const uint32_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    }

    // 0x00RRGGBB on a depth-24 screen.
    uint32_t window(int x, int y, int width, int height, uint32_t rgb, bool map = true)
    {
        const uint32_t w = xcb_generate_id(m_c);
        const uint32_t values[] = {rgb};
        // Coordinates and sizes are narrowed to the protocol's 16-bit fields. The background pixel
        // alone gives the window its colour.
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, root(), int16_t(x), int16_t(y), uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        if (map)
            xcb_map_window(m_c, w);
        return w;
    }

    void setText(uint32_t window, const char* property, const QByteArray& text, const char* type = "UTF8_STRING")
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 8,
                            uint32_t(text.size()), text.constData());
    }
    void setWords(uint32_t window, const char* property, uint32_t type, const std::vector<uint32_t>& words)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32, uint32_t(words.size()),
                            words.data());
    }
    // Title, WM_CLASS ("instance\0class\0") and _NET_WM_PID, each when given.
    void describe(uint32_t window, const QByteArray& title, const QByteArray& wmClass, uint32_t pid)
    {
        // The check is isNull, not isEmpty, so an empty but non-null title still sets an empty
        // property.
        if (!title.isNull())
            setText(window, "_NET_WM_NAME", title);
        if (!wmClass.isNull()) {
            // The instance half is the lower-cased class, e.g. "Editor" gives "editor\0Editor\0".
            const QByteArray value = wmClass.toLower() + '\0' + wmClass + '\0';
            setText(window, "WM_CLASS", value, "STRING");
        }
        if (pid)
            setWords(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {pid});
    }
    void setClientList(const std::vector<uint32_t>& windows)
    {
        // Replaces the whole list in the given order, so any window left out drops off it.
        setWords(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, windows);
    }
    void move(uint32_t window, int x, int y)
    {
        const uint32_t values[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    void paintRoot(uint32_t rgb)
    {
        const uint32_t values[] = {rgb};
        xcb_change_window_attributes(m_c, root(), XCB_CW_BACK_PIXEL, values);
        // A width and height of 0 clear to the window's full extent, repainting the root in the
        // new colour.
        xcb_clear_area(m_c, 0, root(), 0, 0, 0, 0);
    }
    // A monitor of the RandR list; `output` 0 for one without an output.
    void setMonitor(const char* name, bool primary, int x, int y, int width, int height, uint32_t output = 0)
    {
        struct {
            xcb_randr_monitor_info_t info;
            uint32_t output;
        } monitor{};
        monitor.info.name = atom(name);
        monitor.info.primary = primary;
        monitor.info.automatic = 0;
        monitor.info.nOutput = output ? 1 : 0;
        monitor.info.x = int16_t(x);
        monitor.info.y = int16_t(y);
        monitor.info.width = uint16_t(width);
        monitor.info.height = uint16_t(height);
        // Millimetres are a quarter of the pixels, e.g. 1920 x 1080 gives 480 x 270.
        monitor.info.width_in_millimeters = uint32_t(width / 4);
        monitor.info.height_in_millimeters = uint32_t(height / 4);
        monitor.output = output;
        // Monitors are RandR 1.5: the server wants to hear the version first.
        std::free(xcb_randr_query_version_reply(m_c, xcb_randr_query_version(m_c, 1, 5), nullptr));
        // Sent by hand: libxcb 1.15 serialises SetMonitor wrongly and the
        // connection breaks.
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t window;
        } header{0, 0, 0, root()};
        // xcb_send_request needs two writable iovecs before the ones it is handed, which is why
        // the request starts at parts + 2.
        iovec parts[4];
        parts[2].iov_base = &header;
        parts[2].iov_len = sizeof header;
        parts[3].iov_base = &monitor;
        // The info block, plus 4 bytes for the single output id when nOutput is 1.
        parts[3].iov_len = sizeof monitor.info + (output ? 4 : 0);
        // Two parts, the RandR extension, the SetMonitor opcode, and isvoid 1 because there is no
        // reply. Flags 0 means an error arrives later as an event.
        xcb_protocol_request_t request{2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        xcb_send_request(m_c, 0, parts + 2, &request);
    }
    uint32_t firstOutput()
    {
        auto* reply = xcb_randr_get_screen_resources_reply(m_c, xcb_randr_get_screen_resources(m_c, root()), nullptr);
        uint32_t output = 0;
        // Returns 0 when the reply fails or no output is listed, which setMonitor treats as a
        // monitor without an output.
        if (reply && xcb_randr_get_screen_resources_outputs_length(reply) > 0)
            output = xcb_randr_get_screen_resources_outputs(reply)[0];
        std::free(reply);
        return output;
    }
    // Returns once the server has handled everything sent before.
    void sync()
    {
        xcb_flush(m_c);
        // GetInputFocus has a reply, and the server handles one connection's requests in order, so
        // that reply proves every earlier request was processed.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

}  // namespace mirelune::test
