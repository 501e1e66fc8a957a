#include "core/ble_adapter/qt_ble_central.h"

#include "core/ble_adapter/one_shot.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QBluetoothAddress>
#include <QBluetoothHostInfo>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyDescriptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QMetaEnum>

#include <memory>

namespace quorvel {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[QtBleCentral] ") + line);
}

QString uuidText(const QBluetoothUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QBluetoothUuid toUuid(const QString& text)
{
    return QBluetoothUuid(QUuid::fromString(text));
}

template <typename Enum>
QString enumName(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

const QString kNoAdapterMessage = QStringLiteral(
    "No Bluetooth adapter found. Check that this computer has a Bluetooth adapter and that the Bluetooth "
    "service (BlueZ) is running.");
const QString kPoweredOffMessage = QStringLiteral("Bluetooth is turned off. Turn it on in the system settings.");
const QString kServiceGoneMessage = QStringLiteral(
    "The Bluetooth service (BlueZ) has stopped. The lights are linked again as soon as it runs again "
    "(it is started with \"systemctl start bluetooth\").");
const QString kNoPermissionMessage =
    QStringLiteral("This program is not allowed to use Bluetooth. Check the permissions of the Bluetooth service.");

const QString kBluez = QStringLiteral("org.bluez");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kAdapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
const QString kServiceInterface = QStringLiteral("org.bluez.GattService1");
const QString kCharacteristicInterface = QStringLiteral("org.bluez.GattCharacteristic1");

constexpr auto kReleaseWait = 2s;
constexpr auto kDiscoveryWait = 10s;
// How long a write waits for BlueZ's answer. BlueZ answers every write, at
// the latest when the light's own answer is overdue (its ATT time-out of
// 30 s); a write keeps its place until then, so that nothing is handed to
// BlueZ behind a write it has not answered.
constexpr auto kWriteAnswerWait = 60s;
// How long the services' paths are waited for.
constexpr auto kPathsAnswerWait = 10s;
constexpr auto kBluezQuestionGap = 1s;

} // namespace

// One device's link: its controller, the service objects made for it, writes
// waiting for their acknowledgement and the notification streams it feeds.
class QtBleCentral::Link : public QObject {
public:
    Link(QString id, QObject* parent) : QObject(parent), deviceId(std::move(id)) {}

    struct PendingWrite {
        QString service;        // upper-case UUIDs
        QString characteristic;
        QByteArray value;
        bool withResponse = true;
        OneShot<std::optional<QString>> done; // the failure, if any
    };

    QString deviceId;
    QPointer<CentralConnectionStream> stream;
    QLowEnergyController* controller = nullptr;
    QMap<QString, QList<QString>> servicesToDiscover;
    QHash<QString, QLowEnergyService*> services; // upper-case UUID → service object
    Timer* connectTimer = nullptr;
    bool connected = false; // reported connected to the stream
    bool dropped = false;
    // BlueZ does not know the device (never seen, or forgotten since): the
    // link waits for its advertisement, within the connection time-out.
    bool awaitingAdvertisement = false;
    std::optional<QString> lastError;
    // Writes not yet handed to BlueZ, in order. One write at a time is with
    // BlueZ: the rest can still be withdrawn when their callers give up.
    QList<PendingWrite> pendingWrites;
    std::optional<OneShot<std::optional<QString>>> writeWithBluez;
    // The GATT objects' paths on the bus, "SERVICE/CHARACTERISTIC" → path.
    QHash<QString, QString> characteristicPaths;
    bool pathsKnown = false;
    bool readingPaths = false;
    QHash<QString, QList<QPointer<CentralNotificationStream>>> notifications; // characteristic UUID → streams

    bool servicesDetailed() const
    {
        for (QLowEnergyService* service : services) {
            if (service->state() != QLowEnergyService::RemoteServiceDiscovered)
                return false;
        }
        return true;
    }

    // Fails every write still waiting for BlueZ's answer; returns how many
    // of them had not been handed to BlueZ.
    int failPendingWrites(const QString& reason)
    {
        const QList<PendingWrite> pending = std::exchange(pendingWrites, {});
        for (const PendingWrite& write : pending)
            write.done.set(reason);
        // The one with BlueZ keeps its place until BlueZ answers: a write
        // handed over after it would wait behind it there, out of reach.
        if (writeWithBluez)
            writeWithBluez->set(reason);
        return int(pending.size());
    }

    void endNotifications()
    {
        const auto streams = std::exchange(notifications, {});
        for (const auto& list : streams) {
            for (const QPointer<CentralNotificationStream>& stream : list) {
                if (stream)
                    stream->end();
            }
        }
    }
};

void QtBleCentral::prepareProcess()
{
    // BlueZ's D-Bus GATT interface needs no raw-socket privileges.
    if (!qEnvironmentVariableIsSet("BLUETOOTH_FORCE_DBUS_LE_VERSION"))
        qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.42");
}

QtBleCentral::QtBleCentral(QObject* parent) : BleCentral(parent)
{
    // Qt Bluetooth says nothing when the adapter is removed or plugged in,
    // nor when the Bluetooth service itself stops or starts again.
    QDBusConnection bus = QDBusConnection::systemBus();
    auto* service = new QDBusServiceWatcher(kBluez, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(service, &QDBusServiceWatcher::serviceOwnerChanged, this, &QtBleCentral::onServiceOwnerChanged);
    bus.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
                SLOT(onBluezObjectsChanged(QDBusMessage)));
    bus.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                SLOT(onBluezObjectsChanged(QDBusMessage)));
    refreshStatus();
}

QtBleCentral::~QtBleCentral()
{
    // Qt keeps one process-wide count of who wants discovery per adapter; an
    // agent deleted while active never gives its share back, and discovery
    // on that adapter would never be started again.
    if (m_agent && m_agent->isActive())
        m_agent->stop();
    // The links' handlers call into this central: the links are let go here,
    // while its members are alive, rather than by the children's deletion
    // after them. Links already on their way out are waited for by whoever
    // released them; quitting releases every link before the central goes.
    const QList<Link*> links = std::exchange(m_links, {}).values();
    for (Link* link : links) {
        link->dropped = true;
        link->awaitingAdvertisement = false;
        if (link->connectTimer)
            link->connectTimer->stop();
        QObject::disconnect(link->controller, nullptr, link, nullptr);
        for (QLowEnergyService* service : std::as_const(link->services))
            QObject::disconnect(service, nullptr, link, nullptr);
        link->failPendingWrites(QStringLiteral("Bluetooth central closed"));
        link->endNotifications();
        if (link->controller->state() != QLowEnergyController::UnconnectedState)
            link->controller->disconnectFromDevice();
    }
}

// ---- status ----

BleCentralStatus QtBleCentral::status() const
{
    // An adapter plugged in later is picked up on the next question.
    if (m_status == BleCentralStatus::unsupported)
        const_cast<QtBleCentral*>(this)->refreshStatus();
    return m_status;
}

QString QtBleCentral::statusMessage() const
{
    return m_statusMessage;
}

void QtBleCentral::onBluezObjectsChanged(const QDBusMessage& message)
{
    const QVariant interfaces = message.arguments().value(1);
    const bool adapter = message.member() == QLatin1String("InterfacesRemoved")
        ? interfaces.toStringList().contains(kAdapterInterface)
        : qdbus_cast<QMap<QString, QVariantMap>>(interfaces).contains(kAdapterInterface);
    if (!adapter)
        return;
    log(QStringLiteral("Adapter %1 %2").arg(qdbus_cast<QDBusObjectPath>(message.arguments().value(0)).path(),
                                            message.member() == QLatin1String("InterfacesRemoved") ? u"removed"_s
                                                                                                    : u"added"_s));
    // After Qt's own handlers have seen the change.
    QMetaObject::invokeMethod(this, &QtBleCentral::refreshStatus, Qt::QueuedConnection);
}

void QtBleCentral::onServiceOwnerChanged(const QString& /*name*/, const QString& oldOwner, const QString& newOwner)
{
    if (!oldOwner.isEmpty()) {
        // The links, scans and the adapter went with the service: reported
        // as the adapter going, so that the lights go offline and are linked
        // again once it is back. Nothing it held confirmed letting go.
        log(QStringLiteral("The Bluetooth service (BlueZ) has left the system bus"));
        m_serviceGone = true;
        for (const Link* link : std::as_const(m_links)) {
            if (link->stream)
                m_lostWithService.append(link->stream);
        }
        forgetAdapter();
        setStatus(BleCentralStatus::unsupported, kServiceGoneMessage);
    }
    if (!newOwner.isEmpty()) {
        log(QStringLiteral("The Bluetooth service (BlueZ) is on the system bus again"));
        m_serviceGone = false;
        // Its adapter may be announced only after its name: that comes as
        // an adapter being added.
        refreshStatus();
    }
}

void QtBleCentral::forgetAdapter()
{
    if (m_localDevice) {
        m_localDevice->disconnect(this);
        m_localDevice->deleteLater();
        m_localDevice = nullptr;
    }
    if (m_agent) {
        if (m_agent->isActive())
            m_agent->stop();
        m_agent->disconnect(this);
        m_agent->deleteLater();
        m_agent = nullptr;
    }
}

void QtBleCentral::refreshStatus()
{
    if (m_serviceGone) {
        setStatus(BleCentralStatus::unsupported, kServiceGoneMessage);
        return;
    }
    // A removed adapter's object stays invalid for good; a new one is
    // looked for on every refresh.
    if (m_localDevice && !m_localDevice->isValid())
        forgetAdapter();
    if (!m_localDevice) {
        const QList<QBluetoothHostInfo> hosts = QBluetoothLocalDevice::allDevices();
        if (hosts.isEmpty()) {
            setStatus(BleCentralStatus::unsupported, kNoAdapterMessage);
            return;
        }
        m_localDevice = new QBluetoothLocalDevice(hosts.first().address(), this);
        connect(m_localDevice, &QBluetoothLocalDevice::hostModeStateChanged, this, [this] { refreshStatus(); });
    }
    if (!m_localDevice->isValid())
        setStatus(BleCentralStatus::unsupported, kNoAdapterMessage);
    else if (m_localDevice->hostMode() == QBluetoothLocalDevice::HostPoweredOff)
        setStatus(BleCentralStatus::poweredOff, kPoweredOffMessage);
    else if (m_status != BleCentralStatus::unauthorized)
        setStatus(BleCentralStatus::ready, {});
}

void QtBleCentral::setStatus(BleCentralStatus status, const QString& message)
{
    m_statusMessage = message;
    if (m_status == status)
        return;
    m_status = status;
    log(QStringLiteral("Status %1%2").arg(toString(status), message.isEmpty() ? QString() : QStringLiteral(": ") + message));
    Q_EMIT statusChanged(status);
    if (status == BleCentralStatus::ready)
        return;
    // BlueZ stops discovering without a word to Qt's discovery agent, which
    // would stay "active" and never start again: the scans end here, as on
    // every other central, and links go down with the radio.
    const bool permission = status == BleCentralStatus::unauthorized;
    const auto scans = std::exchange(m_scanStreams, {});
    if (m_agent && m_agent->isActive())
        m_agent->stop();
    for (const QPointer<CentralScanStream>& stream : scans) {
        if (stream)
            stream->fail(CentralFailure{message, permission});
    }
    const QList<Link*> links = m_links.values();
    for (Link* link : links)
        dropLink(link, message);
}

// ---- scanning ----

CentralDiscoveredDevice QtBleCentral::toDiscoveredDevice(const QBluetoothDeviceInfo& info)
{
    CentralDiscoveredDevice device;
    device.id = info.address().isNull() ? uuidText(info.deviceUuid()) : info.address().toString().toUpper();
    device.name = info.name();
    device.rssi = info.rssi();
    // The advertisement's manufacturer bytes: the company id (little-endian) and its data.
    const QMultiHash<quint16, QByteArray> manufacturer = info.manufacturerData();
    if (!manufacturer.isEmpty()) {
        const auto it = manufacturer.constBegin();
        device.manufacturerData.append(char(it.key() & 0xFF));
        device.manufacturerData.append(char(it.key() >> 8));
        device.manufacturerData.append(it.value());
    }
    const QMultiHash<QBluetoothUuid, QByteArray> serviceData = info.serviceData();
    for (auto it = serviceData.constBegin(); it != serviceData.constEnd(); ++it)
        device.serviceData.insert(uuidText(it.key()), it.value());
    return device;
}

CentralScanStream* QtBleCentral::scanForDevices(QList<QString> /*withServices*/, CentralScanMode /*mode*/)
{
    // BlueZ filters nothing here: the light link tells lights apart by their service data.
    auto* stream = new CentralScanStream(this);
    QPointer<CentralScanStream> guard(stream);
    stream->setRelease([this, guard] {
        m_scanStreams.removeAll(guard);
        stopScanningWhenUnused();
        return completedTask();
    });
    m_scanStreams.append(stream);
    QMetaObject::invokeMethod(this, [this, guard] {
        if (!guard || !guard->isOpen())
            return;
        refreshStatus();
        if (m_status != BleCentralStatus::ready) {
            guard->fail(CentralFailure{m_statusMessage, m_status == BleCentralStatus::unauthorized});
            return;
        }
        startScanning();
    }, Qt::QueuedConnection);
    return stream;
}

void QtBleCentral::startScanning()
{
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(m_localDevice->address(), this);
        m_agent->setLowEnergyDiscoveryTimeout(0); // until stopped
        const auto publish = [this](const QBluetoothDeviceInfo& info) {
            if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
                return;
            // At the start of a discovery Qt reports every device BlueZ
            // remembers; only those heard in this discovery have a signal
            // strength, and only those are around to be found.
            if (info.rssi() == 0)
                return;
            if (m_status == BleCentralStatus::unauthorized)
                setStatus(BleCentralStatus::ready, {});
            const CentralDiscoveredDevice device = toDiscoveredDevice(info);
            m_seenDevices.insert(device.id, info);
            for (const QPointer<CentralScanStream>& stream : std::as_const(m_scanStreams)) {
                if (stream)
                    stream->push(device);
            }
            if (Link* link = m_links.value(device.id); link && std::exchange(link->awaitingAdvertisement, false)) {
                log(QStringLiteral("%1 advertised: connecting").arg(device.id));
                // A controller that failed to find its device does not
                // recover cleanly: the attempt goes on with a fresh one.
                link->controller->disconnect(link);
                link->controller->deleteLater();
                QBluetoothDeviceInfo seen = info;
                seen.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
                attachController(link, seen);
                link->controller->connectToDevice();
                stopScanningWhenUnused();
            }
        };
        // Without a discovery time-out Qt emits deviceDiscovered again for
        // every new signal strength, followed by deviceUpdated for the same
        // advertisement: deviceDiscovered alone reports each one once.
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, publish);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, &QtBleCentral::handleScanError);
    }
    if (!m_agent->isActive())
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBleCentral::stopScanningWhenUnused()
{
    m_scanStreams.removeAll(nullptr);
    for (const Link* link : std::as_const(m_links)) {
        if (link->awaitingAdvertisement)
            return;
    }
    if (m_scanStreams.isEmpty() && m_agent && m_agent->isActive())
        m_agent->stop();
}

void QtBleCentral::handleScanError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    QString message = m_agent->errorString();
    bool permission = false;
    switch (error) {
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
        setStatus(BleCentralStatus::poweredOff, kPoweredOffMessage);
        message = kPoweredOffMessage;
        break;
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
    case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
        setStatus(BleCentralStatus::unsupported, kNoAdapterMessage);
        message = kNoAdapterMessage;
        break;
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
        setStatus(BleCentralStatus::unauthorized, kNoPermissionMessage);
        message = kNoPermissionMessage;
        permission = true;
        break;
    default:
        if (message.isEmpty())
            message = enumName(error);
        break;
    }
    log(QStringLiteral("Scan error: ") + message);
    const auto streams = m_scanStreams;
    for (const QPointer<CentralScanStream>& stream : streams) {
        if (stream)
            stream->fail(CentralFailure{message, permission});
    }
}

// ---- connections ----

CentralConnectionStream* QtBleCentral::connectToDevice(QString deviceId,
                                                       QMap<QString, QList<QString>> servicesToDiscover,
                                                       std::chrono::milliseconds connectionTimeout)
{
    auto* stream = new CentralConnectionStream(this);
    QPointer<CentralConnectionStream> guard(stream);
    stream->setRelease([this, deviceId, guard] { return releaseLink(deviceId, guard); });
    QMetaObject::invokeMethod(this, [this, deviceId, guard, servicesToDiscover, connectionTimeout] {
        startLink(deviceId, guard, servicesToDiscover, connectionTimeout);
    }, Qt::QueuedConnection);
    return stream;
}

void QtBleCentral::startLink(const QString& deviceId, QPointer<CentralConnectionStream> stream,
                             QMap<QString, QList<QString>> servicesToDiscover, std::chrono::milliseconds timeout)
{
    if (!stream || !stream->isOpen())
        return;
    refreshStatus();
    if (m_status != BleCentralStatus::ready) {
        stream->fail(CentralFailure{m_statusMessage, m_status == BleCentralStatus::unauthorized});
        return;
    }
    const QBluetoothAddress address(deviceId);
    if (address.isNull()) {
        stream->push({deviceId, CentralConnectionState::disconnected,
                      QStringLiteral("%1 is not a Bluetooth address").arg(deviceId)});
        return;
    }
    if (Link* previous = m_links.take(deviceId))
        dropLink(previous, QStringLiteral("Replaced by a new connection"));

    QBluetoothDeviceInfo info = m_seenDevices.value(deviceId);
    if (!info.isValid())
        info = QBluetoothDeviceInfo(address, QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);

    auto* link = new Link(deviceId, this);
    link->stream = stream;
    link->servicesToDiscover = std::move(servicesToDiscover);
    m_links.insert(deviceId, link);
    attachController(link, info);

    link->connectTimer = Clock::instance().createTimer(link);
    link->connectTimer->setSingleShot(true);
    connect(link->connectTimer, &Timer::timeout, link, [this, link, timeout] {
        if (!link->connected)
            dropLink(link, QStringLiteral("Connection timed out after %1 ms").arg(timeout.count()));
    });
    link->connectTimer->start(timeout);

    stream->push({deviceId, CentralConnectionState::connecting, std::nullopt});
    link->controller->connectToDevice();
}

void QtBleCentral::attachController(Link* link, const QBluetoothDeviceInfo& info)
{
    auto* controller = QLowEnergyController::createCentral(info, m_localDevice->address(), link);
    link->controller = controller;

    const auto markConnected = [link] {
        if (link->connected || !link->servicesDetailed())
            return;
        link->connected = true;
        link->connectTimer->stop();
        if (link->stream)
            link->stream->push({link->deviceId, CentralConnectionState::connected, std::nullopt});
    };

    connect(controller, &QLowEnergyController::connected, link, [controller] { controller->discoverServices(); });
    connect(controller, &QLowEnergyController::discoveryFinished, link, [this, link, controller, markConnected] {
        for (auto it = link->servicesToDiscover.constBegin(); it != link->servicesToDiscover.constEnd(); ++it) {
            const QBluetoothUuid uuid = toUuid(it.key());
            if (!controller->services().contains(uuid) || link->services.contains(uuidText(uuid)))
                continue;
            QLowEnergyService* service = controller->createServiceObject(uuid, link);
            if (!service)
                continue;
            link->services.insert(uuidText(uuid), service);
            connect(service, &QLowEnergyService::stateChanged, link, markConnected);
            connect(service, &QLowEnergyService::characteristicChanged, link,
                    [link](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                        const auto streams = link->notifications.value(uuidText(c.uuid()));
                        for (const QPointer<CentralNotificationStream>& stream : streams) {
                            if (stream)
                                stream->push(value);
                        }
                    });
            connect(service, &QLowEnergyService::errorOccurred, link, [link](QLowEnergyService::ServiceError error) {
                log(QStringLiteral("Service error on %1: %2").arg(link->deviceId, enumName(error)));
            });
            service->discoverDetails();
        }
        markConnected(); // nothing to detail, or the details were cached
    });
    connect(controller, &QLowEnergyController::disconnected, link, [this, link] {
        dropLink(link, link->lastError);
    });
    connect(controller, &QLowEnergyController::errorOccurred, link, [this, link, controller](QLowEnergyController::Error error) {
        const QString message = controller->errorString().isEmpty() ? enumName(error) : controller->errorString();
        log(QStringLiteral("Connection error on %1: %2").arg(link->deviceId, message));
        if (error == QLowEnergyController::MissingPermissionsError || error == QLowEnergyController::AuthorizationError) {
            if (link->stream)
                link->stream->fail(CentralFailure{message, true});
            dropLink(link, message);
            return;
        }
        if (error == QLowEnergyController::UnknownRemoteDeviceError && !link->connected && !link->dropped
            && m_status == BleCentralStatus::ready) {
            link->awaitingAdvertisement = true;
            startScanning();
            return;
        }
        link->lastError = message;
        if (!link->connected || controller->state() == QLowEnergyController::UnconnectedState)
            dropLink(link, message);
    });

}

void QtBleCentral::dropLink(Link* link, const std::optional<QString>& failure)
{
    if (m_links.value(link->deviceId) == link)
        m_links.remove(link->deviceId);
    if (std::exchange(link->dropped, true))
        return;
    if (link->connectTimer)
        link->connectTimer->stop();
    link->failPendingWrites(QStringLiteral("%1 disconnected").arg(link->deviceId));
    link->endNotifications();
    QPointer<CentralConnectionStream> stream = link->stream;
    if (stream)
        stream->push({link->deviceId, CentralConnectionState::disconnected, failure});
    if (link->controller->state() != QLowEnergyController::UnconnectedState)
        link->controller->disconnectFromDevice();
    link->deleteLater();
    if (std::exchange(link->awaitingAdvertisement, false))
        stopScanningWhenUnused();
}

QCoro::Task<bool> QtBleCentral::releaseLink(QString deviceId, QPointer<CentralConnectionStream> stream)
{
    Link* link = m_links.value(deviceId);
    if (!link || link->stream != stream) {
        // Already dropped (confirmed by the light or BlueZ), or replaced by a
        // newer connection; a link lost with the service confirmed nothing.
        m_lostWithService.removeAll(nullptr);
        co_return m_lostWithService.removeAll(stream) == 0;
    }
    m_links.remove(deviceId);
    link->dropped = true;
    link->connectTimer->stop();
    if (std::exchange(link->awaitingAdvertisement, false))
        stopScanningWhenUnused();
    link->failPendingWrites(QStringLiteral("%1 disconnected").arg(deviceId));
    link->endNotifications();
    QPointer<Link> guard(link);
    bool confirmed = true;
    if (link->controller->state() != QLowEnergyController::UnconnectedState) {
        const OneShot<bool> released;
        // A link that never got as far as connected ends without a
        // disconnected(); its return to the unconnected state is the answer.
        // Qt returns to it when BlueZ refused the disconnect too (a service
        // that has just gone): an error on the way is no confirmation.
        const auto refused = std::make_shared<bool>(m_serviceGone);
        connect(link->controller, &QLowEnergyController::errorOccurred, link, [refused] { *refused = true; });
        connect(link->controller, &QLowEnergyController::stateChanged, link,
                [released, refused](QLowEnergyController::ControllerState state) {
                    if (state == QLowEnergyController::UnconnectedState)
                        released.set(!*refused);
                });
        const std::unique_ptr<Timer, DeleteLater> timer(Clock::instance().createTimer(nullptr));
        timer->setSingleShot(true);
        connect(timer.get(), &Timer::timeout, timer.get(), [released] { released.set(false); });
        timer->start(kReleaseWait);
        link->controller->disconnectFromDevice();
        confirmed = co_await released;
        if (!confirmed)
            log(QStringLiteral("%1 did not confirm the disconnect").arg(deviceId));
    }
    if (guard)
        guard->deleteLater();
    co_return confirmed;
}

QtBleCentral::Link* QtBleCentral::connectedLink(const QString& deviceId) const
{
    Link* link = m_links.value(deviceId);
    return link && link->connected ? link : nullptr;
}

// ---- services ----

QCoro::Task<QList<CentralService>> QtBleCentral::getDiscoveredServices(QString deviceId)
{
    Link* link = connectedLink(deviceId);
    if (!link)
        throw CentralError(QStringLiteral("%1 is not connected").arg(deviceId));
    QList<CentralService> services;
    for (const QBluetoothUuid& uuid : link->controller->services()) {
        CentralService service{uuidText(uuid), {}};
        if (QLowEnergyService* object = link->services.value(service.uuid);
            object && object->state() == QLowEnergyService::RemoteServiceDiscovered) {
            for (const QLowEnergyCharacteristic& c : object->characteristics()) {
                const auto properties = c.properties();
                service.characteristics.append(CentralCharacteristic{
                    uuidText(c.uuid()), bool(properties & QLowEnergyCharacteristic::Read),
                    bool(properties & QLowEnergyCharacteristic::Write),
                    bool(properties & QLowEnergyCharacteristic::WriteNoResponse),
                    bool(properties & QLowEnergyCharacteristic::Notify),
                    bool(properties & QLowEnergyCharacteristic::Indicate)});
            }
        }
        services.append(service);
    }
    co_return services;
}

QCoro::Task<> QtBleCentral::discoverAllServices(QString deviceId)
{
    Link* link = connectedLink(deviceId);
    if (!link)
        throw CentralError(QStringLiteral("%1 is not connected").arg(deviceId));
    QPointer<Link> guard(link);
    const OneShot<bool> done;
    const auto check = [link, done] {
        if (link->servicesDetailed())
            done.set(true);
    };
    for (const QBluetoothUuid& uuid : link->controller->services()) {
        if (link->services.contains(uuidText(uuid)))
            continue;
        QLowEnergyService* service = link->controller->createServiceObject(uuid, link);
        if (!service)
            continue;
        link->services.insert(uuidText(uuid), service);
        connect(service, &QLowEnergyService::stateChanged, link, check);
        service->discoverDetails();
    }
    connect(link, &QObject::destroyed, link, [done] { done.set(false); });
    const std::unique_ptr<Timer, DeleteLater> timer(Clock::instance().createTimer(nullptr));
    timer->setSingleShot(true);
    connect(timer.get(), &Timer::timeout, timer.get(), [done] { done.set(false); });
    timer->start(kDiscoveryWait);
    check();
    if (!co_await done || !guard)
        throw CentralError(QStringLiteral("Service discovery of %1 did not complete").arg(deviceId));
}

// ---- notifications ----

CentralNotificationStream* QtBleCentral::subscribeToCharacteristic(CentralCharacteristicRef characteristic)
{
    auto* stream = new CentralNotificationStream(this);
    QPointer<CentralNotificationStream> guard(stream);
    QMetaObject::invokeMethod(this, [this, characteristic, guard] { startNotifications(characteristic, guard); },
                              Qt::QueuedConnection);
    return stream;
}

void QtBleCentral::startNotifications(CentralCharacteristicRef ref, QPointer<CentralNotificationStream> stream)
{
    if (!stream || !stream->isOpen())
        return;
    Link* link = connectedLink(ref.deviceId);
    if (!link) {
        stream->fail(CentralFailure{QStringLiteral("%1 is not connected").arg(ref.deviceId)});
        return;
    }
    QLowEnergyService* service = link->services.value(ref.serviceId.toUpper());
    const QLowEnergyCharacteristic c =
        service ? service->characteristic(toUuid(ref.characteristicId)) : QLowEnergyCharacteristic();
    if (!c.isValid()) {
        stream->fail(CentralFailure{QStringLiteral("Characteristic %1 not found on %2").arg(ref.characteristicId, ref.deviceId)});
        return;
    }
    const bool notify = c.properties() & QLowEnergyCharacteristic::Notify;
    if (!notify && !(c.properties() & QLowEnergyCharacteristic::Indicate)) {
        stream->fail(CentralFailure{QStringLiteral("Characteristic %1 does not notify").arg(ref.characteristicId)});
        return;
    }
    const QLowEnergyDescriptor cccd = c.clientCharacteristicConfiguration();
    if (cccd.isValid()) {
        service->writeDescriptor(cccd, notify ? QLowEnergyCharacteristic::CCCDEnableNotification
                                              : QLowEnergyCharacteristic::CCCDEnableIndication);
    }
    const QString key = ref.characteristicId.toUpper();
    link->notifications[key].append(stream);
    QPointer<Link> linkGuard(link);
    QPointer<QLowEnergyService> serviceGuard(service);
    stream->setRelease([linkGuard, serviceGuard, key, stream, cccd] {
        if (linkGuard) {
            auto& streams = linkGuard->notifications[key];
            streams.removeAll(stream);
            streams.removeAll(nullptr);
            if (streams.isEmpty() && serviceGuard && cccd.isValid() && linkGuard->connected)
                serviceGuard->writeDescriptor(cccd, QLowEnergyCharacteristic::CCCDDisable);
        }
        return completedTask();
    });
}

// ---- writes ----

QCoro::Task<> QtBleCentral::writeCharacteristicWithResponse(CentralCharacteristicRef characteristic, QByteArray value)
{
    return write(std::move(characteristic), std::move(value), true);
}

QCoro::Task<> QtBleCentral::writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                               QByteArray value)
{
    return write(std::move(characteristic), std::move(value), false);
}

void QtBleCentral::abandonWrites(const QString& deviceId, const QString& reason)
{
    Link* link = connectedLink(deviceId);
    if (!link)
        return;
    if (const int withdrawn = link->failPendingWrites(reason); withdrawn > 0)
        log(QStringLiteral("%1 write(s) to %2 withdrawn before reaching the Bluetooth service: %3")
                .arg(withdrawn)
                .arg(deviceId, reason));
}

int QtBleCentral::mtu(const QString& deviceId) const
{
    const Link* link = m_links.value(deviceId);
    return link && link->connected && link->controller ? link->controller->mtu() : -1;
}

QCoro::Task<> QtBleCentral::write(CentralCharacteristicRef ref, QByteArray value, bool withResponse)
{
    Link* link = connectedLink(ref.deviceId);
    if (!link)
        throw CentralError(QStringLiteral("%1 is not connected").arg(ref.deviceId));
    const OneShot<std::optional<QString>> done;
    link->pendingWrites.append(
        Link::PendingWrite{ref.serviceId.toUpper(), ref.characteristicId.toUpper(), value, withResponse, done});
    sendNextWrite(link);
    if (const std::optional<QString> failure = co_await done)
        throw CentralError(*failure);
}

// Writes go to BlueZ's GATT objects directly, one at a time and without a
// wait on this thread: every write has its own answer, and one its caller
// gave up on while it waited here is never sent. (Qt's own write first asks
// BlueZ for each characteristic's UUID and waits for that answer, and drops
// the write without a word when the answer does not come.)
void QtBleCentral::sendNextWrite(Link* link)
{
    if (link->dropped || link->writeWithBluez || link->pendingWrites.isEmpty())
        return;
    if (!link->pathsKnown) {
        readCharacteristicPaths(link);
        return;
    }
    Link::PendingWrite write = link->pendingWrites.takeFirst();
    const QString path = link->characteristicPaths.value(write.service + u'/' + write.characteristic);
    if (path.isEmpty()) {
        write.done.set(QStringLiteral("Characteristic %1 not found on %2").arg(write.characteristic, link->deviceId));
        sendNextWrite(link);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kBluez, path, kCharacteristicInterface, QStringLiteral("WriteValue"));
    call << write.value
         << QVariantMap{{QStringLiteral("type"), write.withResponse ? QStringLiteral("request") : QStringLiteral("command")}};
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(call, int(std::chrono::milliseconds(kWriteAnswerWait).count())), link);
    link->writeWithBluez = write.done;
    connect(watcher, &QDBusPendingCallWatcher::finished, link, [this, link, watcher, path, done = write.done] {
        watcher->deleteLater();
        if (watcher->isError()) {
            const QDBusError error = watcher->error();
            done.set(QStringLiteral("BlueZ did not write to %1: %2")
                         .arg(link->deviceId, error.message().isEmpty() ? error.name() : error.message()));
            if (isNoAnswer(error)) {
                // BlueZ itself is stuck, and may still carry the write out
                // when it comes back: nothing more goes to it until then.
                log(QStringLiteral("BlueZ did not answer a write to %1; nothing more is written to it until BlueZ "
                                   "answers again")
                        .arg(link->deviceId));
                waitForBluez(link, path);
                return;
            }
            // The services may have changed: the paths are read again.
            if (error.type() == QDBusError::UnknownObject || error.type() == QDBusError::UnknownMethod)
                link->pathsKnown = false;
        } else {
            done.set(std::nullopt);
        }
        link->writeWithBluez.reset();
        sendNextWrite(link);
    });
}

bool QtBleCentral::isNoAnswer(const QDBusError& error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout
        || error.type() == QDBusError::TimedOut;
}

// BlueZ handles its calls in the order they come: once it answers a
// question asked after the write, it has dealt with the write too.
void QtBleCentral::waitForBluez(Link* link, const QString& path)
{
    QDBusMessage question = QDBusMessage::createMethodCall(kBluez, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
    question << kCharacteristicInterface << QStringLiteral("UUID");
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(question, int(std::chrono::milliseconds(kPathsAnswerWait).count())), link);
    const std::chrono::milliseconds askedAt = Clock::instance().monotonic();
    connect(watcher, &QDBusPendingCallWatcher::finished, link, [this, link, watcher, path, askedAt] {
        watcher->deleteLater();
        if (watcher->isError() && isNoAnswer(watcher->error())) {
            // Asked again, a second after the last question at the soonest.
            const auto waited = Clock::instance().monotonic() - askedAt;
            auto* again = Clock::instance().createTimer(link);
            again->setSingleShot(true);
            connect(again, &Timer::timeout, link, [this, link, path, again] {
                again->deleteLater();
                waitForBluez(link, path);
            });
            again->start(std::max(std::chrono::milliseconds(0), kBluezQuestionGap - waited));
            return;
        }
        log(QStringLiteral("BlueZ answers again; writes to %1 go on").arg(link->deviceId));
        link->writeWithBluez.reset();
        sendNextWrite(link);
    });
}

void QtBleCentral::readCharacteristicPaths(Link* link)
{
    if (std::exchange(link->readingPaths, true))
        return;
    const QDBusMessage call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager,
                                                             QStringLiteral("GetManagedObjects"));
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(call, int(std::chrono::milliseconds(kPathsAnswerWait).count())), link);
    const QString adapterAddress = m_localDevice ? m_localDevice->address().toString() : QString();
    connect(watcher, &QDBusPendingCallWatcher::finished, link, [this, link, watcher, adapterAddress] {
        watcher->deleteLater();
        link->readingPaths = false;
        if (watcher->isError()) {
            link->failPendingWrites(QStringLiteral("Cannot read the services of %1: %2")
                                        .arg(link->deviceId, watcher->error().message()));
            return;
        }
        using Interfaces = QMap<QString, QVariantMap>;
        QMap<QDBusObjectPath, Interfaces> objects;
        watcher->reply().arguments().value(0).value<QDBusArgument>() >> objects;
        link->characteristicPaths = characteristicPathsOf(objects, link->deviceId, adapterAddress);
        link->pathsKnown = true;
        sendNextWrite(link);
    });
}

QHash<QString, QString> QtBleCentral::characteristicPathsOf(const QMap<QDBusObjectPath, QMap<QString, QVariantMap>>& objects,
                                                            const QString& deviceId, const QString& adapterAddress)
{
    const auto text = [](const QVariantMap& properties, const char* name) {
        return properties.value(QLatin1String(name)).toString();
    };
    const auto path = [](const QVariantMap& properties, const char* name) {
        return properties.value(QLatin1String(name)).value<QDBusObjectPath>().path();
    };
    QString adapterPath;
    for (auto it = objects.constBegin(); it != objects.constEnd() && adapterPath.isEmpty(); ++it) {
        const QVariantMap adapter = it.value().value(kAdapterInterface);
        if (it.value().contains(kAdapterInterface)
            && (adapterAddress.isEmpty() || text(adapter, "Address").compare(adapterAddress, Qt::CaseInsensitive) == 0))
            adapterPath = it.key().path();
    }
    QString devicePath;
    for (auto it = objects.constBegin(); it != objects.constEnd() && devicePath.isEmpty(); ++it) {
        const QVariantMap device = it.value().value(kDeviceInterface);
        if (it.value().contains(kDeviceInterface) && text(device, "Address").compare(deviceId, Qt::CaseInsensitive) == 0
            && (adapterPath.isEmpty() || path(device, "Adapter") == adapterPath))
            devicePath = it.key().path();
    }
    QHash<QString, QString> paths;
    if (devicePath.isEmpty())
        return paths;
    const QString below = devicePath + u'/';
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        if (!it.key().path().startsWith(below) || !it.value().contains(kCharacteristicInterface))
            continue;
        const QVariantMap characteristic = it.value().value(kCharacteristicInterface);
        const QVariantMap service =
            objects.value(QDBusObjectPath(path(characteristic, "Service"))).value(kServiceInterface);
        if (service.isEmpty())
            continue;
        paths.insert(text(service, "UUID").toUpper() + u'/' + text(characteristic, "UUID").toUpper(), it.key().path());
    }
    return paths;
}

} // namespace quorvel

#include "moc_qt_ble_central.cpp"
