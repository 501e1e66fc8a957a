/*
 * Lists what an X server offers to capture and, once a frame, where this program's own windows
 * are. Monitors come from RandR 1.5 when the server has it; otherwise the whole screen stands as
 * one display. Windows come from _NET_CLIENT_LIST, or from the root's children when that list is
 * missing. Both queryX11Content and X11OwnWindows::areas send every request for all windows before
 * reading any reply, so many windows cost one wait rather than one per request. All calls go
 * through one X11Connection, whose open must succeed first, and XcbReply frees each reply at scope
 * end.
 */
#include "capture/x11_content.h"

#include <algorithm>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace mirelune {

namespace {

// Returns the property's bytes as UTF-8 text. The result is empty when the reply is missing or not
// in 8-bit format.
QString propertyText(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    const int length = xcb_get_property_value_length(reply);
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)), length);
}

// Reads a 32-bit property as words. The value length counts bytes, so it is divided by 4: a
// 12-byte _NET_CLIENT_LIST gives 3 windows. Any other format, or no reply, gives an empty list.
std::vector<uint32_t> propertyWords(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<uint32_t>(words, words + count);
}

// Sends a GetProperty from offset 0 without deleting the property. longs counts 32-bit units, so
// the default 1 << 16 reads up to 256 KiB; callers pass 1 where one CARDINAL is enough. Only the
// cookie comes back, so many requests can be queued before any reply is read.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, uint32_t window, uint32_t property, uint32_t type,
                                      uint32_t longs = 1 << 16)
{
    return xcb_get_property(c, 0, window, property, type, 0, longs);
}

// Collects the displays and sets *mainId to the main one: the first RandR monitor marked primary,
// else the first display. The caller must pass *mainId as 0, since a non-zero value counts as
// already chosen. The list returned is never empty, because the whole screen is added when nothing
// else was.
std::vector<CaptureDisplay> monitors(const X11Connection& x, int64_t* mainId)
{
    xcb_connection_t* c = x.connection();
    std::vector<CaptureDisplay> displays;
    // The extension data comes from the connection's cached setup. When RandR is absent or not
    // present, no RandR request is sent and version stays null.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    XcbReply<xcb_randr_query_version_reply_t> version;
    if (randr && randr->present)
        version.reset(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // Monitors came with RandR 1.5.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        // The monitor's name atom serves as its display id, and the third argument asks for active
        // monitors only.
        XcbReply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x.root(), 1), nullptr));
        if (reply) {
            xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply.get());
            for (; it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                CaptureDisplay d;
                d.id = m->name;
                d.width = m->width;
                d.height = m->height;
                // Monitor positions are root coordinates; X11FrameGrabber::forArea later clips
                // such a frame to the screen.
                d.frame = {double(m->x), double(m->y), double(m->width), double(m->height)};
                // Only the first primary monitor wins, because *mainId stops being 0 once it is
                // set.
                if (m->primary && *mainId == 0)
                    *mainId = d.id;
                displays.push_back(d);
            }
        }
    }
    // Also reached when RandR answers with no monitors; the root window id then doubles as the
    // display id.
    if (displays.empty()) {
        // Without RandR monitors the whole screen is the one display.
        const xcb_screen_t* s = x.screen();
        CaptureDisplay d;
        d.id = s->root;
        d.width = s->width_in_pixels;
        d.height = s->height_in_pixels;
        d.frame = {0, 0, double(d.width), double(d.height)};
        displays.push_back(d);
    }
    if (*mainId == 0)
        *mainId = displays.front().id;
    return displays;
}

}  // namespace

// Picks the screen the display name asks for. xcb_connect fills screenNumber (1 for a name ending
// in ".1"), and the roots iterator is advanced that far. An empty name passes null, so xcb reads
// DISPLAY itself.
std::unique_ptr<X11Connection> X11Connection::open(const QString& displayName, QString* error)
{
    int screenNumber = 0;
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    // xcb_connect reports failure through an error connection, which still has to be disconnected
    // to be freed.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        if (error) {
            // The message names what was tried: the given name, else DISPLAY, and otherwise it
            // says DISPLAY is unset.
            const QString shown = displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayName;
            *error = shown.isEmpty() ? QStringLiteral("no X server: DISPLAY is not set")
                                     : QStringLiteral("no X server answers on display %1").arg(shown);
        }
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // A screen number beyond the server's screens leaves the iterator empty.
    if (!it.rem) {
        xcb_disconnect(c);
        if (error)
            *error = QStringLiteral("the X server has no screen %1").arg(screenNumber);
        return nullptr;
    }
    // The screen pointer points into the connection's setup data, which stays valid until the
    // destructor disconnects.
    return std::unique_ptr<X11Connection>(new X11Connection(c, it.data));
}

X11Connection::~X11Connection()
{
    xcb_disconnect(m_connection);
}

uint32_t X11Connection::root() const
{
    return m_screen->root;
}

int64_t X11Connection::screenWidth() const
{
    return m_screen->width_in_pixels;
}

int64_t X11Connection::screenHeight() const
{
    return m_screen->height_in_pixels;
}

bool X11Connection::hasError() const
{
    return xcb_connection_has_error(m_connection) != 0;
}

// Interns the name, creating the atom if the server lacks it, and waits for the reply. Each call
// costs one round trip, so callers intern once and keep the atom. NONE comes back when the request
// fails.
uint32_t X11Connection::atom(const char* name) const
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
}

// monitors always sets mainId to one of the displays it returns, so the loop finds it.
CaptureDisplay x11MainDisplay(const X11Connection& x)
{
    int64_t mainId = 0;
    for (const CaptureDisplay& d : monitors(x, &mainId))
        if (d.id == mainId)
            return d;
    return {};
}

// Builds the full content: the displays, then every listed window with its title, root position,
// visibility and owner, with the owners deduplicated into applications. If the connection fails at
// any point along the way, the whole answer becomes null with an error.
std::optional<X11Content> queryX11Content(const X11Connection& x, QString* error)
{
    xcb_connection_t* c = x.connection();
    X11Content result;
    int64_t mainId = 0;
    result.content.displays = monitors(x, &mainId);
    for (const CaptureDisplay& d : result.content.displays)
        if (d.id == mainId)
            result.mainDisplay = d;

    // Each atom costs one round trip, paid once per query.
    const uint32_t clientList = x.atom("_NET_CLIENT_LIST");
    const uint32_t netWmName = x.atom("_NET_WM_NAME");
    const uint32_t utf8 = x.atom("UTF8_STRING");
    const uint32_t netWmPid = x.atom("_NET_WM_PID");
    const uint32_t netWmState = x.atom("_NET_WM_STATE");
    const uint32_t hidden = x.atom("_NET_WM_STATE_HIDDEN");

    std::vector<uint32_t> windows;
    {
        XcbReply<xcb_get_property_reply_t> list(
            xcb_get_property_reply(c, askProperty(c, x.root(), clientList, XCB_ATOM_WINDOW), nullptr));
        // The list must carry the window type to be used. Otherwise the root's children stand in,
        // which can include unmapped and helper windows.
        if (list && list->type == XCB_ATOM_WINDOW) {
            windows = propertyWords(list.get());
        } else {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
    }

    // All questions first, then the answers: one round trip for the lot.
    struct Asked {
        // Holds the cookies of one window's eight requests, kept in the same order as windows so
        // that index i pairs them.
        xcb_get_property_cookie_t netName, name, pid, wmClass, state;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (uint32_t w : windows) {
        // None of these calls waits: xcb only queues them until a reply is asked for.
        asked.push_back({askProperty(c, w, netWmName, utf8), askProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY),
                         askProperty(c, w, netWmPid, XCB_ATOM_CARDINAL, 1),
                         askProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                         askProperty(c, w, netWmState, XCB_ATOM_ATOM), xcb_get_window_attributes(c, w),
                         xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, x.root(), 0, 0)});
    }
    // Maps "pid/class" to the application's index, so windows of one process and class yield a
    // single CaptureApplication. For example, two windows of process 412 with class Foo share the
    // key "412/Foo".
    std::unordered_map<QString, size_t> applicationIndex;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Asked& a = asked[i];
        // All eight replies are taken before any is checked, so each one is freed by its XcbReply
        // whether the window is kept or skipped.
        XcbReply<xcb_get_property_reply_t> netName(xcb_get_property_reply(c, a.netName, nullptr));
        XcbReply<xcb_get_property_reply_t> name(xcb_get_property_reply(c, a.name, nullptr));
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, a.pid, nullptr));
        XcbReply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(c, a.wmClass, nullptr));
        XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, a.state, nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, a.attributes, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, a.geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, a.origin, nullptr));
        // A window destroyed meanwhile is simply not there.
        if (!attributes || !geometry)
            continue;

        CaptureWindow window;
        window.id = windows[i];
        // _NET_WM_NAME in UTF8_STRING comes first. The older WM_NAME, asked with any type, fills
        // in when the newer name is missing or empty.
        window.title = propertyText(netName.get());
        if (window.title.isEmpty())
            window.title = propertyText(name.get());
        // TranslateCoordinates gives the window's origin in root coordinates even under a
        // reparenting window manager. Geometry's x and y are relative to the parent and stand in
        // only when that reply is missing.
        window.frame = {origin ? double(origin->dst_x) : double(geometry->x),
                        origin ? double(origin->dst_y) : double(geometry->y), double(geometry->width),
                        double(geometry->height)};
        bool isHidden = false;
        for (uint32_t s : propertyWords(state.get()))
            isHidden = isHidden || s == hidden;
        // A window counts as shown only when it is viewable (mapped, with all its ancestors
        // mapped) and not marked _NET_WM_STATE_HIDDEN.
        window.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !isHidden;

        // WM_CLASS is "instance\0class\0"; the class names the application.
        const QByteArray classBytes = wmClass && wmClass->format == 8
                                          ? QByteArray(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                                                       xcb_get_property_value_length(wmClass.get()))
                                          : QByteArray();
        if (!classBytes.isEmpty()) {
            // For "foo\0Foo\0" the split gives foo, Foo and an empty tail, so value(1) is Foo. A
            // class with no separator gives an empty name.
            const QList<QByteArray> parts = classBytes.split('\0');
            CaptureApplication app;
            app.name = QString::fromUtf8(parts.value(1));
            app.bundleId = app.name;
            const std::vector<uint32_t> pidWords = propertyWords(pid.get());
            // A window without _NET_WM_PID gets process id 0.
            app.processId = pidWords.empty() ? 0 : pidWords.front();
            window.owner = app;
            const QString key = QString::number(app.processId) + QLatin1Char('/') + app.bundleId;
            // emplace leaves the map unchanged for a key it already holds. Only a new pair appends
            // to applications, at the index just stored.
            if (applicationIndex.emplace(key, result.content.applications.size()).second)
                result.content.applications.push_back(app);
        }
        result.content.windows.push_back(std::move(window));
    }
    // Failed requests show up only as null replies and skipped windows. This check tells a broken
    // connection apart from windows that merely vanished.
    if (x.hasError()) {
        if (error)
            *error = QStringLiteral("the X server connection failed");
        return std::nullopt;
    }
    return result;
}

// Keeps a reference to the connection, which must outlive this object. With no applications
// nothing is interned and areas returns empty at once, so the zero atoms are never sent.
X11OwnWindows::X11OwnWindows(const X11Connection& x, std::vector<CaptureApplication> applications)
    : m_x(x), m_applications(std::move(applications))
{
    if (m_applications.empty())
        return;
    m_clientList = x.atom("_NET_CLIENT_LIST");
    m_netWmPid = x.atom("_NET_WM_PID");
    m_netWmState = x.atom("_NET_WM_STATE");
    m_hidden = x.atom("_NET_WM_STATE_HIDDEN");
}

// Uses the same source as queryX11Content: _NET_CLIENT_LIST when it carries the window type, else
// the root's children. Each call blocks for one round trip.
std::vector<uint32_t> X11OwnWindows::windowList() const
{
    xcb_connection_t* c = m_x.connection();
    XcbReply<xcb_get_property_reply_t> list(
        xcb_get_property_reply(c, askProperty(c, m_x.root(), m_clientList, XCB_ATOM_WINDOW), nullptr));
    if (list && list->type == XCB_ATOM_WINDOW)
        return propertyWords(list.get());
    std::vector<uint32_t> windows;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_x.root()), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

// A pid of 0 means unknown, and neither 0 nor an empty bundle matches anything. So an application
// with process 0 and class Foo still claims every window whose class is Foo.
bool X11OwnWindows::ours(uint32_t pid, const QByteArray& wmClass) const
{
    // WM_CLASS is "instance\0class\0"; the class names the application.
    const QString bundle = QString::fromUtf8(wmClass.split('\0').value(1));
    return std::any_of(m_applications.begin(), m_applications.end(), [&](const CaptureApplication& app) {
        return (app.processId != 0 && pid == app.processId) || (!app.bundleId.isEmpty() && bundle == app.bundleId);
    });
}

// Works in two batched rounds. The first asks the owner of every listed window; the second asks
// position and state only for the matching ones, so another program's window costs two small
// property requests. The result lists this program's mapped, viewable, not-hidden windows in root
// coordinates.
std::vector<CaptureRect> X11OwnWindows::areas()
{
    std::vector<CaptureRect> areas;
    if (m_applications.empty())
        return areas;
    xcb_connection_t* c = m_x.connection();
    // Whose each window is, asked anew each frame: a client may name its
    // window or give its process only after creating it. All questions
    // first, then the answers: one round trip for the lot.
    const std::vector<uint32_t> list = windowList();
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> owners;
    owners.reserve(list.size());
    for (uint32_t w : list)
        owners.emplace_back(askProperty(c, w, m_netWmPid, XCB_ATOM_CARDINAL, 1),
                            askProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
    std::vector<uint32_t> own;
    // Both replies are taken before the skip below, so each is freed.
    for (size_t i = 0; i < list.size(); ++i) {
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, owners[i].first, nullptr));
        XcbReply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(c, owners[i].second, nullptr));
        // A window without WM_CLASS has no owner.
        if (!wmClass || wmClass->format != 8 || xcb_get_property_value_length(wmClass.get()) == 0)
            continue;
        const std::vector<uint32_t> pidWords = propertyWords(pid.get());
        const QByteArray classBytes(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                                    xcb_get_property_value_length(wmClass.get()));
        // A pid of 0 here means the window gave no _NET_WM_PID.
        if (ours(pidWords.empty() ? 0 : pidWords.front(), classBytes))
            own.push_back(list[i]);
    }

    struct Asked {
        xcb_get_property_cookie_t state;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Asked> asked;
    asked.reserve(own.size());
    for (uint32_t w : own) {
        asked.push_back({askProperty(c, w, m_netWmState, XCB_ATOM_ATOM), xcb_get_window_attributes(c, w),
                         xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, m_x.root(), 0, 0)});
    }
    for (const Asked& a : asked) {
        XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, a.state, nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, a.attributes, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, a.geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, a.origin, nullptr));
        // A window destroyed meanwhile is simply not there.
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        bool isHidden = false;
        for (uint32_t s : propertyWords(state.get()))
            isHidden = isHidden || s == m_hidden;
        if (isHidden)
            continue;
        // The position is taken as in queryX11Content. Width and height come from the geometry and
        // exclude the border.
        areas.push_back({origin ? double(origin->dst_x) : double(geometry->x),
                         origin ? double(origin->dst_y) : double(geometry->y), double(geometry->width),
                         double(geometry->height)});
    }
    return areas;
}

}  // namespace mirelune
