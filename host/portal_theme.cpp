#include "portal_theme.h"

#include <dbus/dbus.h>

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cstring>

namespace quorvel {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
// A bus that does not answer must not hold up the start for long.
constexpr int kReplyTimeoutMs = 500;

bool activatable(DBusConnection* bus)
{
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "ListActivatableNames");
    if (!call)
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kReplyTimeoutMs, &error);
    dbus_message_unref(call);
    bool found = false;
    if (reply) {
        DBusMessageIter top;
        if (dbus_message_iter_init(reply, &top) && dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_ARRAY) {
            DBusMessageIter names;
            dbus_message_iter_recurse(&top, &names);
            while (!found && dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING) {
                const char* name = nullptr;
                dbus_message_iter_get_basic(&names, &name);
                found = name && std::strcmp(name, kPortal) == 0;
                dbus_message_iter_next(&names);
            }
        }
        dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    return found;
}

} // namespace

bool desktopPortalReachable()
{
    // The bus the session names, or its usual socket; never one started on
    // the way (libdbus would otherwise launch a bus of its own).
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QByteArray socket = qgetenv("XDG_RUNTIME_DIR") + "/bus";
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo(QString::fromLocal8Bit(socket)).exists())
            return false;
        address = "unix:path=" + socket;
    }
    DBusError error;
    dbus_error_init(&error);
    // A private connection: Qt's own D-Bus connection is made later, apart.
    DBusConnection* bus = dbus_connection_open_private(address.constData(), &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    bool reachable = false;
    if (dbus_bus_register(bus, &error)) {
        reachable = dbus_bus_name_has_owner(bus, kPortal, &error);
        if (!reachable)
            reachable = activatable(bus);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return reachable;
}

void usePortalChooserWhenReachable()
{
    // The user's own choice stands, as does a platform without windows.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return;
    if (desktopPortalReachable())
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

} // namespace quorvel
