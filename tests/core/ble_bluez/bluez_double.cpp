/*
 * Plays BlueZ on the private bus as a single QDBusVirtualObject. handleMessage receives every
 * method call and routes it to the control interface, the object manager, the properties
 * interface, the adapter or a device; each handler answers through reply or fail. The object tree
 * is computed on demand from adapter flags (present, powered, discovering) and from per-Device
 * flags (exported, heard, kept, connected, resolved, notifying). That way GetManagedObjects and
 * property reads reflect the same state that the signals announce. Each Device wraps a
 * SimulatedLight, whose signals drive notifications, dropped links, delayed connections and the
 * frames reported to the test. Tests steer the double through its control interface, which can
 * also hold calls so they are answered late.
 */
#include "bluez_double.h"

#include "core/ble_protocol/gatt_ids.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cstdio>

namespace quorvel::test {

namespace {

using InterfaceList = QMap<QString, QVariantMap>;
using ManagedObjectList = QMap<QDBusObjectPath, InterfaceList>;

// Interface names are compared against each incoming call's interface to choose a handler, and are
// also used as keys in the object maps.
const QString kAdapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
const QString kServiceInterface = QStringLiteral("org.bluez.GattService1");
const QString kCharacteristicInterface = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kDescriptorInterface = QStringLiteral("org.bluez.GattDescriptor1");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kCccdUuid = QStringLiteral("00002902-0000-1000-8000-00805f9b34fb");

// Error names are sent as-is in error replies, so callers can tell the cases apart by name.
const QString kNotReady = QStringLiteral("org.bluez.Error.NotReady");
const QString kFailed = QStringLiteral("org.bluez.Error.Failed");
const QString kNotPermitted = QStringLiteral("org.bluez.Error.NotPermitted");
const QString kUnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");

// BlueZ writes UUIDs in lower case.
QString lower(const QString& uuid)
{
    return uuid.toLower();
}

QString devicePathFor(const QString& id)
{
    // Colons become underscores under the adapter path, so an id "AA:BB" ends in "/dev_AA_BB".
    return BluezDouble::kAdapterPath + QStringLiteral("/dev_") + QString(id).replace(QLatin1Char(':'), QLatin1Char('_'));
}

// The options dictionary of a GATT call, when it is one.
QVariantMap optionsOf(const QVariant& value)
{
    // A value that is not a raw QDBusArgument is read as a map directly.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value.toMap();
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Anything but a string-to-variant dictionary gives an empty map, so WriteValue then falls
    // back to its "request" default.
    if (argument.currentSignature() != QLatin1String("a{sv}"))
        return {};
    return qdbus_cast<QVariantMap>(argument);
}

QDBusObjectPath pathOf(const QVariant& value)
{
    // An object path may arrive still marshalled or already converted, and both forms are
    // accepted.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QDBusObjectPath>(value.value<QDBusArgument>());
    return value.value<QDBusObjectPath>();
}

} // namespace

BluezDouble::BluezDouble(QDBusConnection connection, std::chrono::milliseconds advertisingInterval, QObject* parent)
    : QDBusVirtualObject(parent), m_connection(std::move(connection)), m_advertisingInterval(advertisingInterval)
{
    // The advertising timer repeats, so advertise() runs once per interval while it is started.
    connect(&m_advertising, &QTimer::timeout, this, &BluezDouble::advertise);
    // Single-shot, because each hold is ended once, either by this timer or by an explicit
    // release.
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &BluezDouble::releaseHeldReplies);
}

BluezDouble::~BluezDouble() = default;

void BluezDouble::registerTypes()
{
    // These map types are sent in InterfacesAdded signals and GetManagedObjects replies, so they
    // have to be known to Qt D-Bus before either goes out.
    qDBusRegisterMetaType<InterfaceList>();
    qDBusRegisterMetaType<ManagedObjectList>();
}

QString BluezDouble::introspect(const QString& /*path*/) const
{
    // Qt Bluetooth's proxies name their interfaces; nothing asks what is here.
    return {};
}

// ---- the bus side ----

void BluezDouble::reply(const QDBusMessage& call, const QVariantList& arguments)
{
    // Sent on the stored connection rather than returned from handleMessage. That also works for
    // held calls, whose replies are delayed.
    m_connection.send(call.createReply(arguments));
}

void BluezDouble::fail(const QDBusMessage& call, const QString& name, const QString& text)
{
    // A call the double does not serve is worth knowing about: Qt may have
    // started to ask for something new.
    if (name == kUnknownMethod || name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")) {
        // These two errors are logged to stderr; expected errors such as NotReady or UnknownObject
        // stay quiet.
        std::fprintf(stderr, "quorvel_bluez_double: not served: %s.%s on %s\n", qPrintable(call.interface()),
                     qPrintable(call.member()), qPrintable(call.path()));
    }
    m_connection.send(call.createErrorReply(name, text));
}

void BluezDouble::emitPropertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated)
{
    // Arguments go in PropertiesChanged order: interface, changed map, invalidated names.
    QDBusMessage signal = QDBusMessage::createSignal(path, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    signal << interface << changed << invalidated;
    m_connection.send(signal);
}

void BluezDouble::emitInterfacesAdded(const QString& path, const QMap<QString, QVariantMap>& interfaces)
{
    // Object-manager signals come from "/", the same path where GetManagedObjects is answered.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), kObjectManagerInterface,
                                                     QStringLiteral("InterfacesAdded"));
    signal << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(InterfaceList(interfaces));
    m_connection.send(signal);
}

void BluezDouble::emitInterfacesRemoved(const QString& path, const QStringList& interfaces)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), kObjectManagerInterface,
                                                     QStringLiteral("InterfacesRemoved"));
    signal << QVariant::fromValue(QDBusObjectPath(path)) << interfaces;
    m_connection.send(signal);
}

QVariantMap BluezDouble::adapterProperties() const
{
    // Powered and Discovering are read from current state, so every query and every
    // InterfacesAdded shows the latest values.
    return {
        {QStringLiteral("Address"), kAdapterAddress},
        {QStringLiteral("AddressType"), QStringLiteral("public")},
        {QStringLiteral("Name"), QStringLiteral("quorvel-double")},
        {QStringLiteral("Alias"), QStringLiteral("quorvel-double")},
        {QStringLiteral("Class"), 0u},
        {QStringLiteral("Powered"), m_powered},
        {QStringLiteral("Discoverable"), false},
        {QStringLiteral("Pairable"), true},
        {QStringLiteral("Discovering"), m_discovering},
        {QStringLiteral("UUIDs"), QStringList()},
    };
}

QVariantMap BluezDouble::deviceProperties(const Device& device) const
{
    const SimulatedLightProfile& profile = device.light->profile();
    // Service data carries a single byte, the light's product kind, under the lower-cased service
    // data key.
    QVariantMap serviceData{{lower(SimulatedLight::serviceDataKey()), QByteArray(1, char(profile.productKind))}};
    QVariantMap properties{
        {QStringLiteral("Address"), profile.id},
        {QStringLiteral("AddressType"), QStringLiteral("public")},
        {QStringLiteral("Name"), profile.name},
        {QStringLiteral("Alias"), profile.name},
        {QStringLiteral("Adapter"), QVariant::fromValue(QDBusObjectPath(kAdapterPath))},
        {QStringLiteral("Paired"), false},
        {QStringLiteral("Trusted"), false},
        {QStringLiteral("Blocked"), false},
        {QStringLiteral("LegacyPairing"), false},
        {QStringLiteral("Connected"), device.connected},
        {QStringLiteral("ServicesResolved"), device.resolved},
        {QStringLiteral("UUIDs"), device.resolved ? QStringList{lower(GattIds::lightService)} : QStringList()},
        {QStringLiteral("ServiceData"), serviceData},
    };
    // BlueZ has a signal strength only for devices heard in the running discovery.
    if (device.heard)
        properties.insert(QStringLiteral("RSSI"), QVariant::fromValue(qint16(profile.rssi)));
    // UUIDs lists the light service only once services are resolved, matching the GATT objects
    // that exist at that point.
    return properties;
}

QMap<QString, QMap<QString, QVariantMap>> BluezDouble::gattObjectsOf(const Device& device) const
{
    // Every characteristic refers to its service by this path, and the descriptor refers to the
    // notify characteristic's path.
    const QVariant service = QVariant::fromValue(QDBusObjectPath(servicePath(device)));
    return {
        {servicePath(device),
         {{kServiceInterface,
           {{QStringLiteral("UUID"), lower(GattIds::lightService)},
            {QStringLiteral("Primary"), true},
            {QStringLiteral("Device"), QVariant::fromValue(QDBusObjectPath(device.path))}}}}},
        {writePath(device),
         {{kCharacteristicInterface,
           {{QStringLiteral("UUID"), lower(GattIds::writeCharacteristic)},
            {QStringLiteral("Service"), service},
            {QStringLiteral("Value"), QByteArray()},
            {QStringLiteral("Flags"), QStringList{QStringLiteral("write-without-response"), QStringLiteral("write")}}}}}},
        {notifyPath(device),
         {{kCharacteristicInterface,
           {{QStringLiteral("UUID"), lower(GattIds::notifyCharacteristic)},
            {QStringLiteral("Service"), service},
            {QStringLiteral("Value"), QByteArray()},
            {QStringLiteral("Notifying"), device.notifying},
            {QStringLiteral("Flags"), QStringList{QStringLiteral("notify")}}}}}},
        {cccdPath(device),
         {{kDescriptorInterface,
           {{QStringLiteral("UUID"), kCccdUuid},
            {QStringLiteral("Characteristic"), QVariant::fromValue(QDBusObjectPath(notifyPath(device)))},
            {QStringLiteral("Value"), device.notifying ? QByteArray("\x01\x00", 2) : QByteArray("\x00\x00", 2)}}}}},
    };
}

// A device that is not exported is absent from the tree, and its GATT objects appear only while it
// is resolved.
QMap<QString, QMap<QString, QVariantMap>> BluezDouble::objectsOf(const Device& device) const
{
    QMap<QString, QMap<QString, QVariantMap>> objects;
    if (!device.exported)
        return objects;
    objects.insert(device.path, {{kDeviceInterface, deviceProperties(device)}});
    if (device.resolved)
        objects.insert(gattObjectsOf(device));
    return objects;
}

QMap<QString, QMap<QString, QVariantMap>> BluezDouble::managedObjects() const
{
    QMap<QString, QMap<QString, QVariantMap>> objects;
    // Without an adapter the tree is empty, so GetManagedObjects returns nothing and every
    // properties call fails with InvalidArgs.
    if (!m_adapterPresent)
        return objects;
    objects.insert(kAdapterPath, {{kAdapterInterface, adapterProperties()}});
    for (const Device& device : m_devices)
        objects.insert(objectsOf(device));
    return objects;
}

std::optional<QVariantMap> BluezDouble::propertiesAt(const QString& path, const QString& interface) const
{
    // The whole tree is rebuilt for each lookup, so properties always reflect current state.
    const auto objects = managedObjects();
    const auto object = objects.constFind(path);
    if (object == objects.constEnd() || !object->contains(interface))
        return std::nullopt;
    return object->value(interface);
}

BluezDouble::Device* BluezDouble::deviceAt(const QString& path)
{
    for (Device& device : m_devices) {
        // The trailing '/' keeps one device's path from matching another path that merely begins
        // with it; an exact match or anything below it counts. Unexported devices are skipped.
        if (device.exported && (path == device.path || path.startsWith(device.path + QLatin1Char('/'))))
            return &device;
    }
    return nullptr;
}

BluezDouble::Device* BluezDouble::deviceById(const QString& id)
{
    // Upper-casing the id lets a lower-case id from a test find a key stored in upper case.
    const auto it = m_devices.find(id.toUpper());
    return it == m_devices.end() ? nullptr : &*it;
}

bool BluezDouble::handleMessage(const QDBusMessage& message, const QDBusConnection& /*connection*/)
{
    // Returning false leaves signals and replies to other handlers.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString& path = message.path();
    const QString& interface = message.interface();
    // Checked before routing, so a held call is stored without touching any state.
    if (isHeld(message)) {
        // Delayed-reply mode stops Qt from answering on its own. The stored call is answered
        // later, when releaseHeldReplies passes it through handleMessage again.
        message.setDelayedReply(true);
        m_heldCalls.append(message);
        // The caller's time-out has run out, while the call waits to be
        // carried out like the others.
        if (m_pastTimeOuts)
            fail(message, QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QStringLiteral("Did not receive a reply."));
        // In past-time-out mode the caller gets an error now and a second answer on release; both
        // are sent.
        return true;
    }
    // Control calls are checked first, so they work even without an adapter.
    if (path == kControlPath && interface == kControlInterface) {
        handleControl(message);
    } else if (interface == kObjectManagerInterface && message.member() == QLatin1String("GetManagedObjects")
               && path == QLatin1String("/")) {
        ManagedObjectList list;
        const auto objects = managedObjects();
        for (auto it = objects.constBegin(); it != objects.constEnd(); ++it)
            list.insert(QDBusObjectPath(it.key()), it.value());
        reply(message, {QVariant::fromValue(list)});
    } else if (interface == kPropertiesInterface) {
        handleProperties(message);
    } else if (m_adapterPresent && path == kAdapterPath && interface == kAdapterInterface) {
        handleAdapter(message);
    } else if (Device* device = m_adapterPresent ? deviceAt(path) : nullptr) {
        if (path == device->path && interface == kDeviceInterface)
            handleDevice(*device, message);
        else
            handleGatt(*device, message);
    } else {
        fail(message, kUnknownObject, QStringLiteral("No such object: ") + path);
    }
    return true;
}

bool BluezDouble::handleProperties(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    const QString interface = args.value(0).toString();
    // The properties are looked up before the read-failure check, but that check runs first.
    const std::optional<QVariantMap> properties = propertiesAt(message.path(), interface);
    // As a caller sees a BlueZ that did not answer within its time-out.
    if (const Device* device = deviceAt(message.path());
        device && device->failCharacteristicReads && interface == kCharacteristicInterface) {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
             QStringLiteral("Did not receive a reply. Possible causes include: the remote application did not send a "
                            "reply, the message bus security policy blocked the reply, the reply timeout expired, or "
                            "the network connection was broken."));
        return true;
    }
    // An unknown path or an interface the object lacks both end here.
    if (!properties) {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
             QStringLiteral("No interface %1 at %2").arg(interface, message.path()));
        return true;
    }
    const QString& member = message.member();
    if (member == QLatin1String("GetAll")) {
        reply(message, {*properties});
    } else if (member == QLatin1String("Get")) {
        const QString name = args.value(1).toString();
        if (!properties->contains(name)) {
            fail(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("No such property ") + name);
            return true;
        }
        reply(message, {QVariant::fromValue(QDBusVariant(properties->value(name)))});
    } else if (member == QLatin1String("Set") && interface == kAdapterInterface) {
        const QString name = args.value(1).toString();
        const QVariant value = args.value(2).value<QDBusVariant>().variant();
        if (name == QLatin1String("Powered")) {
            // The reply is sent before the Powered change, so the caller sees its Set answered
            // ahead of the PropertiesChanged signal.
            reply(message);
            setPowered(value.toBool());
        } else if (name == QLatin1String("Discoverable") || name == QLatin1String("Pairable")) {
            // Accepted and announced, as Qt waits for the change; a central never needs them.
            reply(message);
            emitPropertiesChanged(kAdapterPath, kAdapterInterface, {{name, value.toBool()}});
        } else {
            // Every other adapter property, and any Set on an interface other than the adapter's,
            // is refused.
            fail(message, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), name);
        }
    } else {
        fail(message, kUnknownMethod, member);
    }
    return true;
}

// ---- adapter ----

void BluezDouble::handleAdapter(const QDBusMessage& message)
{
    const QString& member = message.member();
    if (member == QLatin1String("StartDiscovery")) {
        // Starting discovery again while already discovering replies successfully and changes
        // nothing, because setDiscovering returns early.
        if (!m_powered)
            return fail(message, kNotReady, QStringLiteral("Resource Not Ready"));
        reply(message);
        setDiscovering(true);
    } else if (member == QLatin1String("StopDiscovery")) {
        // Stopping a discovery that is not running fails, as BlueZ does.
        if (!m_discovering)
            return fail(message, kFailed, QStringLiteral("No discovery started"));
        reply(message);
        setDiscovering(false);
    } else if (member == QLatin1String("SetDiscoveryFilter")) {
        // Filters are accepted but ignored; every light is reported.
        reply(message);
    } else if (member == QLatin1String("GetDiscoveryFilters")) {
        reply(message, {QStringList{QStringLiteral("Transport")}});
    } else if (member == QLatin1String("RemoveDevice")) {
        const QString path = pathOf(message.arguments().value(0)).path();
        Device* device = deviceAt(path);
        // Only the device's exact path is accepted, not one of its GATT paths.
        if (!device || device->path != path)
            return fail(message, QStringLiteral("org.bluez.Error.DoesNotExist"), QStringLiteral("Does Not Exist"));
        closeLink(*device, QStringLiteral("Removed"));
        // kept is cleared before unexporting so nothing treats the device as remembered
        // afterwards.
        device->kept = false;
        unexportDevice(*device);
        reply(message);
    } else {
        fail(message, kUnknownMethod, member);
    }
}

void BluezDouble::setPowered(bool powered)
{
    if (m_powered == powered)
        return;
    m_powered = powered;
    // Powering off drops every link and pending connect, then ends discovery, before Powered false
    // is announced.
    if (!powered) {
        for (Device& device : m_devices)
            closeLink(device, QStringLiteral("Adapter powered off"));
        setDiscovering(false);
    }
    emitPropertiesChanged(kAdapterPath, kAdapterInterface, {{QStringLiteral("Powered"), powered}});
}

void BluezDouble::setDiscovering(bool discovering)
{
    if (m_discovering == discovering)
        return;
    m_discovering = discovering;
    emitPropertiesChanged(kAdapterPath, kAdapterInterface, {{QStringLiteral("Discovering"), discovering}});
    if (discovering) {
        // One advertisement goes out at once; the timer adds more only when the interval is
        // positive. With an interval of 0, further rounds come only from Advertise.
        advertise();
        if (m_advertisingInterval.count() > 0)
            m_advertising.start(m_advertisingInterval);
        return;
    }
    m_advertising.stop();
    // Devices only ever seen advertising are forgotten when discovery ends
    // (BlueZ with a temporary-device time-out of 0); the others keep their
    // object but lose their signal strength.
    for (Device& device : m_devices) {
        // Devices not heard in this discovery are left alone, and heard is reset for every device.
        if (!std::exchange(device.heard, false))
            continue;
        // Devices that were never connected or kept disappear. A kept or linked device stays, with
        // its RSSI marked invalid.
        if (!device.kept && !device.connected)
            unexportDevice(device);
        else
            emitPropertiesChanged(device.path, kDeviceInterface, {}, {QStringLiteral("RSSI")});
    }
}

void BluezDouble::advertise()
{
    if (!m_adapterPresent || !m_powered || !m_discovering)
        return;
    for (Device& device : m_devices) {
        // A linked light stops advertising.
        if (!device.light->isReachable() || device.connected)
            continue;
        // heard is set before exporting, so the first InterfacesAdded already carries RSSI.
        device.heard = true;
        if (!device.exported)
            exportDevice(device);
        else
            emitPropertiesChanged(device.path, kDeviceInterface,
                                  {{QStringLiteral("RSSI"), QVariant::fromValue(qint16(device.light->profile().rssi))}});
    }
}

void BluezDouble::exportDevice(Device& device)
{
    device.exported = true;
    emitInterfacesAdded(device.path, {{kDeviceInterface, deviceProperties(device)}});
}

void BluezDouble::unexportDevice(Device& device)
{
    // Repeat calls are harmless, and no signal is sent for a device that was never shown.
    if (!device.exported)
        return;
    device.exported = false;
    emitInterfacesRemoved(device.path, {kDeviceInterface});
}

void BluezDouble::setAdapterPresent(bool present)
{
    if (m_adapterPresent == present)
        return;
    if (!present) {
        // Links are closed while the adapter still counts as present, so their signals go out
        // under a live adapter.
        for (Device& device : m_devices) {
            closeLink(device, QStringLiteral("Adapter removed"));
            device.kept = false;
        }
        m_advertising.stop();
        // Discovering is cleared without a signal, because the adapter object is about to vanish.
        m_discovering = false;
        for (Device& device : m_devices)
            unexportDevice(device);
        m_adapterPresent = false;
        // Devices are removed first and the adapter last.
        emitInterfacesRemoved(kAdapterPath, {kAdapterInterface});
        return;
    }
    m_adapterPresent = true;
    // A returning adapter is powered but not discovering. Its devices stay hidden until a new
    // discovery hears them.
    m_powered = true;
    emitInterfacesAdded(kAdapterPath, {{kAdapterInterface, adapterProperties()}});
}

// ---- devices ----

void BluezDouble::handleDevice(Device& device, const QDBusMessage& message)
{
    const QString& member = message.member();
    if (member == QLatin1String("Connect")) {
        // The connection checks run in order: off, already linked (success at once), then a
        // Connect already pending.
        if (!m_powered)
            return fail(message, kNotReady, QStringLiteral("Resource Not Ready"));
        if (device.connected)
            return reply(message);
        if (device.pendingConnect)
            return fail(message, QStringLiteral("org.bluez.Error.InProgress"), QStringLiteral("In Progress"));
        // kept lets the device outlive the end of discovery once a connection has been asked for.
        device.kept = true;
        device.pendingConnect = message;
        if (device.light->isReachable()) {
            const QString id = device.light->id();
            // Completion is queued so this handler returns first. The lambda captures the id and
            // looks the device up again, because a Disconnect or power-off in between may already
            // have failed the pending call.
            QMetaObject::invokeMethod(this, [this, id] {
                Device* target = deviceById(id);
                if (target && target->pendingConnect && !target->connected)
                    completeConnect(*target);
            }, Qt::QueuedConnection);
        }
        // Otherwise the call waits for the light, or for Disconnect.
    } else if (member == QLatin1String("Disconnect")) {
        closeLink(device, QStringLiteral("Disconnected by the central"));
        reply(message);
    } else {
        fail(message, kUnknownMethod, member);
    }
}

void BluezDouble::completeConnect(Device& device)
{
    // The light learns of the link before the caller's Connect is answered.
    device.connected = true;
    device.light->linkOpened();
    emitPropertiesChanged(device.path, kDeviceInterface, {{QStringLiteral("Connected"), true}});
    if (device.pendingConnect)
        reply(*std::exchange(device.pendingConnect, std::nullopt));
    // The GATT objects exist before the services are announced as resolved.
    const auto gatt = gattObjectsOf(device);
    for (auto it = gatt.constBegin(); it != gatt.constEnd(); ++it)
        emitInterfacesAdded(it.key(), it.value());
    device.resolved = true;
    emitPropertiesChanged(device.path, kDeviceInterface,
                          {{QStringLiteral("UUIDs"), QStringList{lower(GattIds::lightService)}},
                           {QStringLiteral("ServicesResolved"), true}});
}

void BluezDouble::closeLink(Device& device, const QString& reason)
{
    if (device.pendingConnect) {
        // A pending Connect fails with the reason appended, even when there is no link to close.
        fail(*std::exchange(device.pendingConnect, std::nullopt), kFailed,
             QStringLiteral("le-connection-abort-by-local: ") + reason);
    }
    // Without a link nothing else changes, and the light gets no linkClosed.
    if (!device.connected)
        return;
    const bool wasResolved = device.resolved;
    device.resolved = false;
    device.notifying = false;
    device.connected = false;
    // ServicesResolved drops before Connected does, and the GATT objects go last.
    emitPropertiesChanged(device.path, kDeviceInterface, {{QStringLiteral("ServicesResolved"), false}});
    emitPropertiesChanged(device.path, kDeviceInterface, {{QStringLiteral("Connected"), false}});
    if (wasResolved) {
        const auto gatt = gattObjectsOf(device);
        // Removal runs in reverse key order. Where one path extends another, the longer, child
        // path is removed first.
        for (auto it = gatt.constEnd(); it != gatt.constBegin();) {
            --it;
            emitInterfacesRemoved(it.key(), it.value().keys());
        }
    }
    device.light->linkClosed();
}

// ---- GATT ----

void BluezDouble::handleGatt(Device& device, const QDBusMessage& message)
{
    const QString& path = message.path();
    const QString& member = message.member();
    // Before resolution the GATT paths answer as if they did not exist.
    if (!device.resolved)
        return fail(message, kUnknownObject, QStringLiteral("No such object: ") + path);
    if (path == writePath(device) && member == QLatin1String("WriteValue")) {
        const QVariantList args = message.arguments();
        const QByteArray value = args.value(0).toByteArray();
        const QVariantMap options = optionsOf(args.value(1));
        // A write with no type option counts as "request".
        const QString type = options.value(QStringLiteral("type"), QStringLiteral("request")).toString();
        // The test hears of the write before the light handles it, so any notification the light
        // sends in reply follows the Written signal.
        QDBusMessage written = QDBusMessage::createSignal(kControlPath, kControlInterface, QStringLiteral("Written"));
        written << device.light->id() << value << type;
        m_connection.send(written);
        device.light->receiveWrite(value);
        reply(message);
    } else if (path == notifyPath(device) && member == QLatin1String("StartNotify")) {
        reply(message);
        // Notifying changes are announced only when the state actually flips; repeated StartNotify
        // or StopNotify calls just reply.
        if (!std::exchange(device.notifying, true))
            emitPropertiesChanged(path, kCharacteristicInterface, {{QStringLiteral("Notifying"), true}});
    } else if (path == notifyPath(device) && member == QLatin1String("StopNotify")) {
        reply(message);
        if (std::exchange(device.notifying, false))
            emitPropertiesChanged(path, kCharacteristicInterface, {{QStringLiteral("Notifying"), false}});
    } else if (path == cccdPath(device) && member == QLatin1String("ReadValue")) {
        // These are the same two bytes the descriptor's Value property shows in gattObjectsOf.
        reply(message, {device.notifying ? QByteArray("\x01\x00", 2) : QByteArray("\x00\x00", 2)});
    } else if (member == QLatin1String("ReadValue") || member == QLatin1String("WriteValue")) {
        // A read or write on any other GATT path, such as reading the write characteristic, is
        // refused rather than treated as unknown.
        fail(message, kNotPermitted, QStringLiteral("Not permitted"));
    } else {
        fail(message, kUnknownMethod, member);
    }
}

// ---- the test's side ----

QString BluezDouble::addLight(int index, int rssi)
{
    SimulatedLightProfile profile = SimulatedLightProfile::forIndex(index);
    profile.rssi = rssi;
    const QString id = profile.id;
    // Adding an existing light returns its id without changing anything, including the new rssi.
    if (m_devices.contains(id))
        return id;
    // The light is parented to the double and lives as long as it does.
    auto* light = new SimulatedLight(profile, this);
    Device device;
    device.light = light;
    device.path = devicePathFor(id);
    m_devices.insert(id, device);

    // Each handler captures the id and looks the device up again at the time it runs.
    connect(light, &SimulatedLight::notified, this, [this, id](const QByteArray& value) {
        Device* device = deviceById(id);
        // Notifications are dropped unless the link is up and notifying is on.
        if (device && device->connected && device->notifying)
            emitPropertiesChanged(notifyPath(*device), kCharacteristicInterface, {{QStringLiteral("Value"), value}});
    });
    connect(light, &SimulatedLight::dropRequested, this, [this, id](const QString& reason) {
        if (Device* device = deviceById(id))
            closeLink(*device, reason);
    });
    connect(light, &SimulatedLight::reachableChanged, this, [this, id](bool reachable) {
        Device* device = deviceById(id);
        // A pending Connect completes when the light becomes reachable, but only while the adapter
        // is powered.
        if (reachable && device && device->pendingConnect && m_powered)
            completeConnect(*device);
    });
    connect(light, &SimulatedLight::frameReceived, this, [this, id](CommandType type, const QByteArray& payload) {
        QDBusMessage signal = QDBusMessage::createSignal(kControlPath, kControlInterface, QStringLiteral("FrameReceived"));
        // The command type is sent as an unsigned 16-bit value, which the control side reads as
        // ushort.
        signal << id << QVariant::fromValue(ushort(type)) << payload;
        m_connection.send(signal);
    });
    // While discovering, the new light is heard at once. The same call refreshes the RSSI of every
    // other device that can be heard.
    if (m_discovering)
        advertise();
    return id;
}

// ---- holding the answers ----

bool BluezDouble::isHeld(const QDBusMessage& message) const
{
    // Control calls are never held, so a test can still release or ping.
    if (!m_holding || (message.path() == kControlPath && message.interface() == kControlInterface))
        return false;
    // "/" holds every other call; a device path holds that device and everything below it.
    return m_heldPath == QLatin1String("/") || message.path() == m_heldPath
        || message.path().startsWith(m_heldPath + QLatin1Char('/'));
}

void BluezDouble::holdReplies(std::chrono::milliseconds duration, const QString& lightId, bool pastTimeOuts)
{
    m_holding = true;
    m_pastTimeOuts = pastTimeOuts;
    // An empty or unknown light id holds every call.
    const Device* device = lightId.isEmpty() ? nullptr : deviceById(lightId);
    m_heldPath = device ? device->path : QStringLiteral("/");
    // Starting the timer again restarts the countdown, so a later hold replaces an earlier one.
    m_holdTimer.start(duration);
}

void BluezDouble::releaseHeldReplies()
{
    // Holding stops before the stored calls are replayed, so handleMessage does not store them
    // again.
    m_holding = false;
    m_holdTimer.stop();
    // The list is taken whole before replaying, so calls held later cannot enter this loop.
    const QList<QDBusMessage> held = std::exchange(m_heldCalls, {});
    for (const QDBusMessage& call : held)
        handleMessage(call, m_connection);
}

void BluezDouble::handleControl(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    const QString& member = message.member();
    if (member == QLatin1String("Ping")) {
        reply(message);
    } else if (member == QLatin1String("AddLight")) {
        // The new light's id, or the existing one, is the reply.
        reply(message, {addLight(args.value(0).toInt(), args.value(1).toInt())});
    } else if (member == QLatin1String("SetAdvertising")) {
        // 0: lights advertise only when told to (Advertise), so that a test
        // can count what one advertisement brings.
        m_advertisingInterval = std::chrono::milliseconds(args.value(0).toInt());
        // The timer is restarted only when the interval is positive and a discovery is running.
        m_advertising.stop();
        if (m_advertisingInterval.count() > 0 && m_discovering)
            m_advertising.start(m_advertisingInterval);
        reply(message);
    } else if (member == QLatin1String("Advertise")) {
        advertise();
        reply(message);
    } else if (member == QLatin1String("SetPowered")) {
        setPowered(args.value(0).toBool());
        reply(message);
    } else if (member == QLatin1String("HoldReplies")) {
        // (milliseconds, light id or "" for every call)
        holdReplies(std::chrono::milliseconds(args.value(0).toInt()), args.value(1).toString());
        reply(message);
    } else if (member == QLatin1String("HoldRepliesPastTimeOuts")) {
        holdReplies(std::chrono::milliseconds(args.value(0).toInt()), args.value(1).toString(), true);
        reply(message);
    } else if (member == QLatin1String("ReleaseHeldReplies")) {
        releaseHeldReplies();
        reply(message);
    } else if (member == QLatin1String("SetAdapterPresent")) {
        setAdapterPresent(args.value(0).toBool());
        reply(message);
    } else if (member == QLatin1String("Configure") || member == QLatin1String("LightState")) {
        Device* device = deviceById(args.value(0).toString());
        // Both Configure and LightState need an existing light, and its id goes back as the error
        // text.
        if (!device)
            return fail(message, QStringLiteral("org.quorvel.Error.NoSuchLight"), args.value(0).toString());
        SimulatedLight* light = device->light;
        if (member == QLatin1String("LightState")) {
            reply(message, {QVariantMap{{QStringLiteral("linked"), light->isLinked()},
                                        {QStringLiteral("paired"), light->isPaired()},
                                        {QStringLiteral("authenticated"), light->isAuthenticated()},
                                        {QStringLiteral("notifying"), device->notifying},
                                        {QStringLiteral("power"), light->state().power},
                                        {QStringLiteral("brightness"), light->state().brightness},
                                        {QStringLiteral("exported"), device->exported}}});
            return;
        }
        const QString what = args.value(1).toString();
        const QVariant value = args.value(2).value<QDBusVariant>().variant();
        // Settings are matched by exact name. An unknown name fails without changing anything.
        if (what == QLatin1String("silent"))
            light->setSilent(value.toBool());
        else if (what == QLatin1String("rejectAuthentication"))
            light->setRejectAuthentication(value.toBool());
        else if (what == QLatin1String("replyDelayMs"))
            light->setReplyDelay(std::chrono::milliseconds(value.toInt()));
        else if (what == QLatin1String("reachable"))
            light->setReachable(value.toBool());
        else if (what == QLatin1String("drop"))
            light->dropConnection();
        else if (what == QLatin1String("failCharacteristicReads"))
            device->failCharacteristicReads = value.toBool();
        else
            return fail(message, QStringLiteral("org.quorvel.Error.UnknownSetting"), what);
        reply(message);
    } else {
        fail(message, kUnknownMethod, member);
    }
}

} // namespace quorvel::test

#include "moc_bluez_double.cpp"
