/*
 * Turns a BleCentral's streams into the adapter's own streams for scanning, connecting, service
 * discovery, notifications and writes. The central is adopted as a child, and its stream signals
 * drive handlers that feed adapter-side controllers. Two maps keyed by device id pair each central
 * connection stream with the ConnectionUpdateStream handed to callers, and a third map does the
 * same per characteristic. Releasing for a quit goes refuseNewLinks, then one release per device
 * id, with counters that wake releaseAll once the central has let every link go; releaseTally then
 * reports what was confirmed. The destructor has to empty all of this before the central and the
 * children are deleted.
 */
#include "core/ble_adapter/reactive_ble_adapter.h"

#include "core/ble_adapter/one_shot.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/ble_protocol/streamed_frames.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <memory>

namespace quorvel {
namespace {

// Every adapter log line goes through here, so they all carry the same tag.
void logAdapter(const QString& line)
{
    AppLog::print(QStringLiteral("[ReactiveBleAdapter] ") + line);
}

// The central's four capability flags become three: a characteristic counts as writable if it
// takes either kind of write, and as notifiable if it notifies or indicates. For example, one with
// only writableWithoutResponse comes out writable.
AdapterService toAdapterService(const CentralService& service)
{
    AdapterService converted{service.uuid, {}};
    converted.characteristics.reserve(service.characteristics.size());
    for (const CentralCharacteristic& c : service.characteristics) {
        converted.characteristics.append(AdapterCharacteristic{
            c.uuid, c.readable, c.writableWithResponse || c.writableWithoutResponse, c.notifiable || c.indicatable});
    }
    return converted;
}

// Services keep their order; an empty list gives an empty list.
QList<AdapterService> toAdapterServices(const QList<CentralService>& services)
{
    QList<AdapterService> converted;
    converted.reserve(services.size());
    for (const CentralService& service : services)
        converted.append(toAdapterService(service));
    return converted;
}

// Prints a count line, then each service with its characteristics indented beneath it.
void logServices(const QList<CentralService>& services)
{
    logAdapter(QStringLiteral("Discovered %1 services:").arg(services.size()));
    for (const CentralService& service : services) {
        AppLog::print(QStringLiteral("  - Service UUID: ") + service.uuid);
        for (const CentralCharacteristic& c : service.characteristics)
            AppLog::print(QStringLiteral("    - Char UUID: ") + c.uuid);
    }
}

// A CentralError keeps its structured failure, including its permissionDenied flag. Any other
// std::exception becomes a failure that holds only its what() text.
CentralFailure failureOf(const std::exception& error)
{
    if (const auto* central = dynamic_cast<const CentralError*>(&error))
        return central->failure();
    return CentralFailure{QString::fromUtf8(error.what())};
}

} // namespace

// The central gives one manufacturer payload with no company key, so it is stored under "0"; empty
// data leaves the map empty. The single advertised name fills name, localName and advertisedName
// alike.
AdapterScanResult toScanResult(const CentralDiscoveredDevice& device)
{
    AdapterScanResult result;
    result.id = device.id;
    result.name = device.name;
    result.rssi = device.rssi;
    if (!device.manufacturerData.isEmpty())
        result.manufacturerData.insert(QStringLiteral("0"), device.manufacturerData);
    result.serviceData = device.serviceData;
    result.localName = device.name;
    result.advertisedName = device.name;
    return result;
}

// The adapter takes ownership of the central by reparenting it. Each central status change is
// re-emitted as an adapter state through mapBleStatus.
ReactiveBleAdapter::ReactiveBleAdapter(BleCentral* central, QObject* parent)
    : BleAdapter(parent), m_central(central), m_scanController(new ScanStream(this))
{
    m_central->setParent(this);
    connect(m_central, &BleCentral::statusChanged, this,
            [this](BleCentralStatus status) { Q_EMIT adapterStateChanged(mapBleStatus(status)); });
}

ReactiveBleAdapter::~ReactiveBleAdapter()
{
    // The central's streams report into the maps below, and a central ends
    // its streams as it goes; left to the children's deletion, that would
    // happen after the maps are gone. So everything is let go here, while the
    // adapter is whole: the central's streams are cut loose, the adapter's
    // own streams end while their listeners can still call back, and then
    // the central goes.
    m_closing = true;
    // std::exchange empties each member before anything is closed, so a callback reached during
    // the closes below finds empty maps instead of the containers being looped over.
    const QPointer<CentralScanStream> scan = std::exchange(m_scanSubscription, nullptr);
    const auto connections = std::exchange(m_connectionSubscriptions, {});
    const auto controllers = std::exchange(m_connectionControllers, {});
    const auto characteristics = std::exchange(m_characteristicSubscriptions, {});
    // disconnect() with no arguments drops every connection from the stream, so none of this
    // adapter's slots run while the central winds it down.
    if (scan)
        scan->disconnect();
    for (const QPointer<CentralConnectionStream>& subscription : connections) {
        if (subscription)
            subscription->disconnect();
    }
    for (const CharacteristicSubscription& characteristic : characteristics) {
        if (characteristic.subscription)
            characteristic.subscription->disconnect();
    }
    // Controllers are closed only after every central stream is cut loose, so closing one cannot
    // start central traffic back into the adapter.
    for (const QPointer<ConnectionUpdateStream>& controller : controllers) {
        if (controller)
            controller->close();
    }
    for (const CharacteristicSubscription& characteristic : characteristics) {
        if (characteristic.controller)
            characteristic.controller->close();
    }
    // The central is deleted explicitly, before QObject's child deletion, while this adapter's
    // members still exist.
    delete m_central;
    m_central = nullptr;
}

// Built once, on the first call. It names the characteristics of the light and firmware-update
// services that the central discovers while connecting.
const QMap<QString, QList<QString>>& ReactiveBleAdapter::mainServiceCharacteristicsToDiscover()
{
    static const QMap<QString, QList<QString>> services{
        {GattIds::lightService, {GattIds::notifyCharacteristic, GattIds::writeCharacteristic}},
        {GattIds::dfuService, {GattIds::dfuControlPoint, GattIds::dfuPacket, GattIds::dfuButtonless}}};
    return services;
}

// locationServicesDisabled collapses to off along with poweredOff. The final return covers values
// outside the enum.
AdapterBluetoothState ReactiveBleAdapter::mapBleStatus(BleCentralStatus status)
{
    switch (status) {
    case BleCentralStatus::unknown: return AdapterBluetoothState::unknown;
    case BleCentralStatus::unsupported: return AdapterBluetoothState::unavailable;
    case BleCentralStatus::unauthorized: return AdapterBluetoothState::unauthorized;
    case BleCentralStatus::poweredOff:
    case BleCentralStatus::locationServicesDisabled: return AdapterBluetoothState::off;
    case BleCentralStatus::ready: return AdapterBluetoothState::on;
    }
    return AdapterBluetoothState::unknown;
}

// Any value outside the enum is reported as disconnected.
AdapterConnectionState ReactiveBleAdapter::mapConnectionState(CentralConnectionState state)
{
    switch (state) {
    case CentralConnectionState::connecting: return AdapterConnectionState::connecting;
    case CentralConnectionState::connected: return AdapterConnectionState::connected;
    case CentralConnectionState::disconnecting: return AdapterConnectionState::disconnecting;
    case CentralConnectionState::disconnected: return AdapterConnectionState::disconnected;
    }
    return AdapterConnectionState::disconnected;
}

// ---- scanning ----

ScanStream* ReactiveBleAdapter::startScan()
{
    // The scan is always unfiltered: an empty service list is passed to the central.
    logAdapter(QStringLiteral("Starting scan with services: []"));
    // Only one central scan is held at a time. The previous one is cancelled but not awaited.
    if (QPointer<CentralScanStream> previous = std::exchange(m_scanSubscription, nullptr))
        previous->cancel(); // not waited for
    CentralScanStream* subscription = m_central->scanForDevices({}, CentralScanMode::lowLatency);
    m_scanSubscription = subscription;
    // The same m_scanController is returned by every scan, so listeners attached for an earlier
    // scan keep receiving results from this one.
    connect(subscription, &CentralScanStream::discovered, this, [this](const CentralDiscoveredDevice& device) {
        Q_EMIT m_scanController->result(toScanResult(device));
    });
    connect(subscription, &CentralStream::failed, this, [this](const CentralFailure& failure) {
        logAdapter(QStringLiteral("Scan error: ") + failure.message);
        // A failure becomes an adapter error only when someone listens; otherwise it is just
        // logged.
        if (m_scanController->hasListeners()) {
            Q_EMIT m_scanController->error(AdapterException(AdapterErrorType::scanFailed,
                                                            QStringLiteral("Scan failed: ") + failure.message,
                                                            std::nullopt, failure.message));
        } else {
            logAdapter(QStringLiteral("Scan error ignored (no listeners): ") + failure.message);
        }
    });
    return m_scanController;
}

QCoro::Task<> ReactiveBleAdapter::stopScan()
{
    logAdapter(QStringLiteral("Stopping scan"));
    // The member is cleared before awaiting, so isScanning reads false at once and a startScan
    // during the wait does not see the stream being cancelled.
    if (QPointer<CentralScanStream> subscription = std::exchange(m_scanSubscription, nullptr))
        co_await subscription->cancel();
}

bool ReactiveBleAdapter::isScanning() const
{
    // False once stopped, and also false if the central has already destroyed the stream, because
    // the QPointer is then null.
    return m_scanSubscription && m_scanSubscription->isOpen();
}

// ---- adapter state ----

QCoro::Task<AdapterBluetoothState> ReactiveBleAdapter::adapterState()
{
    // A settled central answers at once, without waiting.
    const AdapterBluetoothState current = mapBleStatus(m_central->status());
    if (current != AdapterBluetoothState::unknown)
        co_return current;

    // A central that has not settled yet: the first real state wins, unknown
    // after the wait.
    const OneShot<AdapterBluetoothState> settled;
    // The first state other than unknown settles the wait. If the timer or the adapter's
    // destruction comes first, the wait settles as unknown instead.
    const QMetaObject::Connection connection =
        connect(this, &BleAdapter::adapterStateChanged, this, [settled](AdapterBluetoothState state) {
            if (state != AdapterBluetoothState::unknown)
                settled.set(state);
        });
    // The timer has no parent; the unique_ptr hands it to DeleteLater when the coroutine ends.
    const std::unique_ptr<Timer, DeleteLater> timer(Clock::instance().createTimer(nullptr));
    timer->setSingleShot(true);
    connect(timer.get(), &Timer::timeout, timer.get(), [settled] { settled.set(AdapterBluetoothState::unknown); });
    // The central answers from its own thread, after a moment: an adapter
    // that goes meanwhile (a quick quit) ends the wait, which its timer,
    // with the event loop gone, no longer would.
    connect(this, &QObject::destroyed, timer.get(), [settled] { settled.set(AdapterBluetoothState::unknown); });
    // kAdapterStateWait bounds how long a caller waits for an unsettled central.
    timer->start(kAdapterStateWait);
    const AdapterBluetoothState state = co_await settled;
    // The state connection is removed only after resuming, so later state changes no longer reach
    // this wait.
    disconnect(connection);
    co_return state;
}

// ---- connections ----

ConnectionUpdateStream* ReactiveBleAdapter::connectToDevice(const QString& deviceId,
                                                            std::chrono::milliseconds /*connectionTimeout*/)
{
    logAdapter(QStringLiteral("Connecting to device: ") + deviceId);
    if (m_refusingLinks || m_closing) {
        // The links are being let go for the quit: a new one would outlive
        // the release and be cut when the adapter goes.
        logAdapter(QStringLiteral("Connection refused, the links are being released: ") + deviceId);
        // The refused stream is returned at once, but its error and close are queued, so the
        // caller can attach listeners before they fire.
        auto* refused = new ConnectionUpdateStream(this);
        QMetaObject::invokeMethod(
            refused,
            [refused, deviceId] {
                const QString reason = QStringLiteral("the links are being released");
                if (refused->hasListeners())
                    Q_EMIT refused->error(AdapterException(AdapterErrorType::connectionFailed,
                                                           QStringLiteral("Connection failed: ") + reason, deviceId, reason));
                refused->close();
                refused->deleteLater();
            },
            Qt::QueuedConnection);
        return refused;
    }
    // While a device's controller is open, every caller shares that one stream instead of starting
    // a second link.
    if (QPointer<ConnectionUpdateStream> existing = m_connectionControllers.value(deviceId);
        existing && !existing->isClosed()) {
        logAdapter(QStringLiteral("Reusing active connection stream for: ") + deviceId);
        return existing;
    }
    // The controller is registered before the start runs, so a second connect during the
    // asynchronous start reuses it.
    auto* controller = new ConnectionUpdateStream(this);
    m_connectionControllers.insert(deviceId, controller);
    startConnection(controller, deviceId); // not waited for
    return controller;
}

QCoro::Task<> ReactiveBleAdapter::startConnection(QPointer<ConnectionUpdateStream> controller, QString deviceId)
{
    if (m_closing)
        co_return;
    // The adapter may be destroyed while the previous stream is cancelled; self detects that after
    // the wait.
    QPointer<ReactiveBleAdapter> self(this);
    // Any earlier central stream for the same device is taken out and fully cancelled before a new
    // link opens.
    if (QPointer<CentralConnectionStream> previous = m_connectionSubscriptions.take(deviceId)) {
        QCoro::Task<bool> cancelling = previous->cancel();
        co_await cancelling;
    }
    if (!self)
        co_return;
    if (m_refusingLinks) {
        // The release began while the previous link went.
        if (controller && !controller->isClosed() && m_connectionControllers.value(deviceId) == controller) {
            m_connectionControllers.remove(deviceId);
            controller->close();
            controller->deleteLater();
        }
        co_return;
    }
    // During the wait the controller may have been closed, deleted or replaced by a newer connect;
    // only the current one goes on.
    if (!controller || controller->isClosed() || m_connectionControllers.value(deviceId) != controller) {
        logAdapter(QStringLiteral("Connection start aborted for stale controller: ") + deviceId);
        co_return;
    }

    // The fixed kConnectionTimeout is used; the caller's connectionTimeout argument is not read.
    CentralConnectionStream* subscription =
        m_central->connectToDevice(deviceId, mainServiceCharacteristicsToDiscover(), kConnectionTimeout);
    AppLog::print(QStringLiteral("[FastReconnectMetrics] adapter nativeConnect requested deviceId=%1 "
                                 "mode=direct timeoutMs=%2")
                      .arg(deviceId)
                      .arg(kConnectionTimeout.count()));
    m_connectionSubscriptions.insert(deviceId, subscription);
    // The guard travels with each update so that a release removes this subscription's map entry
    // only while it is still the current one.
    const QPointer<CentralConnectionStream> guard(subscription);
    connect(subscription, &CentralConnectionStream::updated, this,
            [this, deviceId, guard](const CentralConnectionUpdate& update) { handleConnectionUpdate(deviceId, guard, update); });
    connect(subscription, &CentralStream::failed, this,
            [this, deviceId, guard](const CentralFailure& failure) { handleConnectionError(deviceId, guard, failure); });
}

void ReactiveBleAdapter::handleConnectionUpdate(const QString& deviceId,
                                                QPointer<CentralConnectionStream> subscription,
                                                const CentralConnectionUpdate& update)
{
    // The update's own device id wins; an empty one falls back to the id this stream was opened
    // for.
    const AdapterConnectionStateUpdate converted{update.deviceId.isEmpty() ? deviceId : update.deviceId,
                                                 mapConnectionState(update.state), update.failure};
    // The controller is read before it is removed, so it still receives this disconnected update.
    const QPointer<ConnectionUpdateStream> controller = m_connectionControllers.value(deviceId);
    // A link that has gone is no open stream, even while the central still
    // lets go of it: a connect made from now on, this update's listeners'
    // included, starts a new link at once instead of joining the ending one.
    if (converted.connectionState == AdapterConnectionState::disconnected)
        m_connectionControllers.remove(deviceId);
    if (controller && !controller->isClosed())
        Q_EMIT controller->update(converted);
    // The controller is passed along so the release can close it after the update is delivered.
    if (converted.connectionState == AdapterConnectionState::disconnected)
        releaseConnection(deviceId, subscription, controller); // not waited for
}

void ReactiveBleAdapter::handleConnectionError(const QString& deviceId,
                                               QPointer<CentralConnectionStream> subscription,
                                               const CentralFailure& failure)
{
    logAdapter(QStringLiteral("Connection error for %1: %2").arg(deviceId, failure.message));
    // A permission problem is recognised either by the failure's flag or by those markers in its
    // message text.
    const bool permission = failure.permissionDenied || failure.message.contains(QLatin1String("BLUETOOTH_CONNECT"))
        || failure.message.contains(QLatin1String("SecurityException"));
    const AdapterException error =
        permission ? AdapterException(AdapterErrorType::permissionDenied,
                                      QStringLiteral("BLUETOOTH_CONNECT permission is required to connect to devices"),
                                      deviceId, failure.message)
                   : AdapterException(AdapterErrorType::connectionFailed,
                                      QStringLiteral("Connection failed: ") + failure.message, deviceId,
                                      failure.message);
    // As after a disconnect, the failed stream is not joined again.
    const QPointer<ConnectionUpdateStream> controller = m_connectionControllers.take(deviceId);
    // The controller was taken out of the map above, so a later connect opens a fresh stream.
    if (controller && !controller->isClosed() && controller->hasListeners())
        Q_EMIT controller->error(error);
    else
        logAdapter(QStringLiteral("Connection error ignored (no listeners): ") + failure.message);
    // The failed central stream and its controller are released just as after a disconnect.
    releaseConnection(deviceId, subscription, controller); // not waited for
}

QCoro::Task<> ReactiveBleAdapter::disconnectDevice(const QString& deviceId)
{
    logAdapter(QStringLiteral("Disconnecting device: ") + deviceId);
    cleanupConnection(deviceId); // not waited for: the link is released by cancelling its stream
    co_return;
}

QCoro::Task<> ReactiveBleAdapter::cleanupConnection(QString deviceId)
{
    // Uses whatever entries are current; either QPointer may be null, and a null one is skipped.
    return releaseConnection(deviceId, m_connectionSubscriptions.value(deviceId), m_connectionControllers.value(deviceId));
}

QCoro::Task<> ReactiveBleAdapter::releaseConnection(QString deviceId, QPointer<CentralConnectionStream> subscription,
                                                    QPointer<ConnectionUpdateStream> controller)
{
    QPointer<ReactiveBleAdapter> self(this);
    // The entries are named before waiting, so a clean-up never closes a
    // stream that a later connect put in place meanwhile; running twice is harmless.
    if (subscription && m_connectionSubscriptions.value(deviceId) == subscription)
        m_connectionSubscriptions.remove(deviceId);
    // m_releasesInFlight counts every pending cancel, and m_lettingGo counts them per device. That
    // lets refuseNewLinks include devices whose stream has already left m_connectionSubscriptions.
    if (subscription) {
        ++m_releasesInFlight;
        ++m_lettingGo[deviceId];
        QCoro::Task<bool> cancelling = subscription->cancel();
        const bool confirmed = co_await cancelling;
        if (!self)
            co_return;
        if (--m_lettingGo[deviceId] == 0)
            m_lettingGo.remove(deviceId);
        // An outcome is recorded only for devices counted by refuseNewLinks. Outcomes combine with
        // AND, and nullopt counts as true: a device released twice, once confirmed and once not,
        // ends up false.
        if (const auto outcome = m_releaseOutcomes.find(deviceId); outcome != m_releaseOutcomes.end())
            *outcome = confirmed && outcome->value_or(true);
        // The last pending release wakes releaseAll, if it is waiting.
        if (--m_releasesInFlight == 0 && m_releasesSettled)
            std::exchange(m_releasesSettled, std::nullopt)->set(true);
    }
    // The controller is removed only if no later connect has replaced it.
    if (controller && m_connectionControllers.value(deviceId) == controller)
        m_connectionControllers.remove(deviceId);
    if (controller && !controller->isClosed()) {
        controller->close();
        controller->deleteLater();
    }
}

void ReactiveBleAdapter::refuseNewLinks()
{
    // Runs once; later calls return at once and leave the recorded outcomes alone.
    if (std::exchange(m_refusingLinks, true))
        return;
    // Every link held now is counted, those already being let go included,
    // so that a release cut short by its bound still says what it held.
    m_releaseOutcomes.clear();
    // Only subscriptions still alive are counted; a null QPointer is skipped.
    for (auto it = m_connectionSubscriptions.constBegin(); it != m_connectionSubscriptions.constEnd(); ++it) {
        if (it.value())
            m_releaseOutcomes.insert(it.key(), std::nullopt);
    }
    for (auto it = m_lettingGo.constBegin(); it != m_lettingGo.constEnd(); ++it)
        m_releaseOutcomes.insert(it.key(), std::nullopt);
}

// An outcome never resolved counts as unconfirmed. For example, outcomes A=true, B=nullopt,
// C=false give links 3, confirmed 1 and unconfirmed [B, C], sorted.
BleAdapter::ReleaseTally ReactiveBleAdapter::releaseTally() const
{
    ReleaseTally tally;
    tally.links = int(m_releaseOutcomes.size());
    for (auto it = m_releaseOutcomes.constBegin(); it != m_releaseOutcomes.constEnd(); ++it) {
        if (it.value().value_or(false))
            ++tally.confirmed;
        else
            tally.unconfirmed << it.key();
    }
    tally.unconfirmed.sort();
    return tally;
}

QCoro::Task<> ReactiveBleAdapter::releaseAll()
{
    QPointer<ReactiveBleAdapter> self(this);
    refuseNewLinks();
    logAdapter(QStringLiteral("Releasing every link"));
    // The scan is cancelled without waiting, as the comment on that line says, and it is not
    // counted among the links.
    if (QPointer<CentralScanStream> scan = std::exchange(m_scanSubscription, nullptr))
        scan->cancel(); // not waited for: a scan holds no link
    endCharacteristicSubscriptions();
    // Ids come from both maps, because a controller exists before its subscription while
    // startConnection waits, and a subscription can outlive its controller's entry.
    QStringList ids = m_connectionSubscriptions.keys() + m_connectionControllers.keys();
    ids.removeDuplicates();
    // Each cleanupConnection runs up to its first wait before returning, so m_releasesInFlight
    // already counts it when it is checked below.
    for (const QString& id : std::as_const(ids))
        cleanupConnection(id); // counted until the central has let the link go
    // Waits only if some release is still pending; m_releasesSettled is set here so that the last
    // release can resolve it.
    if (m_releasesInFlight > 0) {
        const OneShot<bool> settled;
        m_releasesSettled = settled;
        co_await settled;
    }
    if (!self)
        co_return;
    const ReleaseTally tally = releaseTally();
    logAdapter(QStringLiteral("Every link released: %1 of %2 confirmed by the light").arg(tally.confirmed).arg(tally.links));
}

// ---- services ----

QCoro::Task<QList<AdapterService>> ReactiveBleAdapter::discoverServices(const QString& id)
{
    // The id is copied because the caller's reference need not outlive the suspensions below.
    const QString deviceId = id;
    logAdapter(QStringLiteral("Reading services discovered during connection: ") + deviceId);
    auto started = Clock::instance().monotonic();
    std::optional<CentralFailure> cachedFailure;
    try {
        // First reads the services the central found while connecting, which avoids a second
        // discovery.
        const QList<CentralService> services = co_await m_central->getDiscoveredServices(deviceId);
        AppLog::print(QStringLiteral("[FastReconnectMetrics] adapter getDiscoveredServices completed deviceId=%1 "
                                     "elapsedMs=%2 serviceCount=%3")
                          .arg(deviceId)
                          .arg((Clock::instance().monotonic() - started).count())
                          .arg(services.size()));
        logServices(services);
        co_return toAdapterServices(services);
    } catch (const std::exception& error) {
        // The failure is only recorded here and handled after the catch, because co_await cannot
        // appear inside a handler.
        cachedFailure = failureOf(error);
    }

    logAdapter(QStringLiteral("Cached service discovery unavailable, fallback to full discovery: ") + cachedFailure->message);
    started = Clock::instance().monotonic();
    std::optional<CentralFailure> fullFailure;
    try {
        // Full discovery, then the same read as above, now over what that discovery found.
        co_await m_central->discoverAllServices(deviceId);
        const QList<CentralService> services = co_await m_central->getDiscoveredServices(deviceId);
        AppLog::print(QStringLiteral("[FastReconnectMetrics] adapter full service discovery completed deviceId=%1 "
                                     "elapsedMs=%2 serviceCount=%3")
                          .arg(deviceId)
                          .arg((Clock::instance().monotonic() - started).count())
                          .arg(services.size()));
        co_return toAdapterServices(services);
    } catch (const std::exception& error) {
        fullFailure = failureOf(error);
    }
    logAdapter(QStringLiteral("Service discovery failed: ") + fullFailure->message);
    // When both paths fail, the error carries the second failure's message as serviceNotFound.
    throw AdapterException(AdapterErrorType::serviceNotFound,
                           QStringLiteral("Service discovery failed: ") + fullFailure->message, deviceId,
                           fullFailure->message);
}

// ---- notifications ----

NotificationStream* ReactiveBleAdapter::subscribeToCharacteristic(const AdapterQualifiedCharacteristic& characteristic)
{
    logAdapter(QStringLiteral("Subscribing to characteristic: ") + characteristic.characteristicId);
    // One subscription is kept per characteristic key; subscribing again replaces the earlier one.
    const QString key = characteristic.key();
    if (CharacteristicSubscription previous = m_characteristicSubscriptions.take(key); previous.subscription) {
        previous.subscription->cancel(); // not waited for
        // The earlier stream is no longer fed; ending it lets its holder know.
        if (previous.controller && !previous.controller->isClosed()) {
            previous.controller->close();
            previous.controller->deleteLater();
        }
    }
    // The controller is the context of all three connections below, so they end when the
    // controller is deleted.
    auto* controller = new NotificationStream(this);
    CentralNotificationStream* subscription = m_central->subscribeToCharacteristic(toCentral(characteristic));
    m_characteristicSubscriptions.insert(key, CharacteristicSubscription{subscription, controller});
    const QPointer<CentralNotificationStream> guard(subscription);
    connect(subscription, &CentralNotificationStream::valueReceived, controller, [controller](const QByteArray& value) {
        if (!controller->isClosed())
            Q_EMIT controller->value(value);
    });
    connect(subscription, &CentralStream::ended, controller, [this, controller, key, guard] {
        // The entry is removed only if it still holds this subscription, so a newer subscription
        // under the same key stays in place.
        if (m_characteristicSubscriptions.value(key).subscription == guard)
            m_characteristicSubscriptions.remove(key);
        if (!controller->isClosed()) {
            controller->close();
            controller->deleteLater();
        }
    });
    const QString deviceId = characteristic.deviceId;
    connect(subscription, &CentralStream::failed, controller, [controller, deviceId](const CentralFailure& failure) {
        logAdapter(QStringLiteral("Characteristic subscription error: ") + failure.message);
        // As with scans, an error is emitted only to a listening, open controller; otherwise it is
        // logged.
        if (!controller->isClosed() && controller->hasListeners()) {
            Q_EMIT controller->error(AdapterException(AdapterErrorType::characteristicNotFound,
                                                      QStringLiteral("Characteristic subscription failed: ")
                                                          + failure.message,
                                                      deviceId, failure.message));
        } else {
            logAdapter(QStringLiteral("Characteristic error ignored (no listeners): ") + failure.message);
        }
    });
    return controller;
}

void ReactiveBleAdapter::endCharacteristicSubscriptions()
{
    // The map is emptied first, so nothing seen during the closes below still finds these entries.
    const auto subscriptions = std::exchange(m_characteristicSubscriptions, {});
    for (const CharacteristicSubscription& entry : subscriptions) {
        if (entry.subscription) {
            // Disconnecting before the cancel keeps the ended and failed slots from running for a
            // subscription that is being closed here anyway.
            entry.subscription->disconnect();
            entry.subscription->cancel(); // not waited for
        }
        if (entry.controller && !entry.controller->isClosed()) {
            entry.controller->close();
            entry.controller->deleteLater();
        }
    }
}

// ---- writes ----

CentralCharacteristicRef ReactiveBleAdapter::toCentral(const AdapterQualifiedCharacteristic& characteristic)
{
    // The firmware-update service is named by its callers; everything else
    // lives in the light service, whatever the caller wrote.
    const QString& service =
        GattIds::sameUuid(characteristic.serviceId, GattIds::dfuService) ? GattIds::dfuService : GattIds::lightService;
    // The characteristic id is upper-cased. Any service id other than the firmware-update one maps
    // to the light service, so a write named under another service still goes to the light.
    return CentralCharacteristicRef{characteristic.deviceId, service, characteristic.characteristicId.toUpper()};
}

QCoro::Task<> ReactiveBleAdapter::writeCharacteristicWithResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                                  const QByteArray& value)
{
    return write(characteristic, value, true);
}

QCoro::Task<> ReactiveBleAdapter::writeCharacteristicWithoutResponse(
    const AdapterQualifiedCharacteristic& characteristic, const QByteArray& value)
{
    return write(characteristic, value, false);
}

void ReactiveBleAdapter::abandonWrites(const QString& deviceId, const QString& reason)
{
    logAdapter(QStringLiteral("Abandoning the unanswered writes to %1: %2").arg(deviceId, reason));
    // Only forwards to the central, after logging the reason.
    m_central->abandonWrites(deviceId, reason);
}

QCoro::Task<> ReactiveBleAdapter::write(AdapterQualifiedCharacteristic characteristic, QByteArray value,
                                        bool withResponse)
{
    // Filled in the log and error texts below.
    const QString kind = withResponse ? QStringLiteral("with response") : QStringLiteral("without response");
    // Firmware packets go by the thousand; the update logs their progress instead.
    // Rhythm frames are logged only while debugging.
    if (!GattIds::sameUuid(characteristic.characteristicId, GattIds::dfuPacket)
        && (!StreamedFrames::isStreamedFrame(value) || AppLog::debugEnabled()))
        logAdapter(QStringLiteral("Writing characteristic %1: %2").arg(kind, characteristic.characteristicId));
    // Set inside the catch and acted on after it, because co_await is not allowed in a handler.
    std::optional<CentralFailure> failure;
    try {
        // The central may be on its way out, failing the writes it held.
        if (m_closing)
            throw CentralError(QStringLiteral("Bluetooth adapter closed"));
        // Named first: g++ 12 may destroy temporaries of a co_await
        // expression twice when the write completes at once.
        const CentralCharacteristicRef ref = toCentral(characteristic);
        QCoro::Task<> writing = withResponse ? m_central->writeCharacteristicWithResponse(ref, value)
                                             : m_central->writeCharacteristicWithoutResponse(ref, value);
        co_await writing;
    } catch (const std::exception& error) {
        failure = failureOf(error);
    }
    // A completed write ends here; only a recorded failure reaches the throw below.
    if (!failure)
        co_return;
    logAdapter(QStringLiteral("Write %1 failed: %2").arg(kind, failure->message));
    // Both kinds of write report failure as writeFailed, naming the device and the central's
    // message.
    throw AdapterException(AdapterErrorType::writeFailed,
                           QStringLiteral("Write characteristic %1 failed: %2").arg(kind, failure->message),
                           characteristic.deviceId, failure->message);
}

} // namespace quorvel

#include "moc_reactive_ble_adapter.cpp"
