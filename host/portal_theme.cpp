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

// One call to the bus itself, answered within kReplyTimeoutMs or not at all.
DBusMessage* askBus(DBusConnection* bus, const char* method, const char* argument = nullptr)
{
    DBusMessage* call =
        dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
    if (!call)
        return nullptr;
    if (argument && !dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kReplyTimeoutMs, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    return reply;
}

bool answered(DBusConnection* bus, const char* method)
{
    DBusMessage* reply = askBus(bus, method);
    if (reply)
        dbus_message_unref(reply);
    return reply != nullptr;
}

bool hasOwner(DBusConnection* bus)
{
    DBusMessage* reply = askBus(bus, "NameHasOwner", kPortal);
    if (!reply)
        return false;
    dbus_bool_t owned = false;
    DBusError error;
    dbus_error_init(&error);
    if (!dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID))
        owned = false;
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return owned;
}

bool activatable(DBusConnection* bus)
{
    DBusMessage* reply = askBus(bus, "ListActivatableNames");
    if (!reply)
        return false;
    bool found = false;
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
    return found;
}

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
    // Hello first, as the bus wants; every call bounded in time.
    const bool reachable = answered(bus, "Hello") && (hasOwner(bus) || activatable(bus));
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return reachable;
}

} // namespace

bool usePortalChooserWhenReachable()
{
    // The user's own choice stands, as does a platform without windows.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    if (!desktopPortalReachable())
        return false;
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    return true;
}

} // namespace quorvel
