/*
 * Simulates a BLE central over a set of in-process lights, so the adapter can scan, connect,
 * discover services, subscribe and write without hardware. Each link lives in m_links under its
 * device id and holds its connection stream, pending connect timer, connected and fully-discovered
 * flags, and the notification streams opened on it. Every stream is handed back at once and its
 * work is queued on the event loop, so the caller can attach to it before the first update or
 * failure arrives. Each stream's release callback removes only its own entry. Leaving the ready
 * status drops every link and fails every scan.
 */
#include "core/ble_adapter/simulated_ble_central.h"

#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/utils/clock.h"

namespace quorvel {

SimulatedBleCentral::SimulatedBleCentral(int lightCount, QObject* parent) : BleCentral(parent)
{
    // Lights are numbered from 1 through lightCount, so a count of zero or less starts with no
    // lights.
    for (int index = 1; index <= lightCount; ++index)
        addLight(SimulatedLightProfile::forIndex(index));
}

SimulatedBleCentral::~SimulatedBleCentral() = default;

SimulatedBleCentral* SimulatedBleCentral::of(BleAdapter* adapter)
{
    // Yields null unless the adapter is a ReactiveBleAdapter whose central is this simulation.
    auto* reactive = qobject_cast<ReactiveBleAdapter*>(adapter);
    return reactive ? qobject_cast<SimulatedBleCentral*>(reactive->central()) : nullptr;
}

SimulatedLight* SimulatedBleCentral::light(const QString& id) const
{
    // Linear search with a case-insensitive id compare, so "aa:bb" finds a light whose id is
    // "AA:BB"; the first match wins.
    for (SimulatedLight* light : m_lights) {
        if (light->id().compare(id, Qt::CaseInsensitive) == 0)
            return light;
    }
    return nullptr;
}

SimulatedLight* SimulatedBleCentral::addLight(const SimulatedLightProfile& profile)
{
    auto* light = new SimulatedLight(profile, this);
    m_lights.append(light);
    const QString id = light->id();
    // The id is captured by value here, and the light's notifications go to subscribers of the
    // light's notify characteristic, while firmware-update notifications name their own
    // characteristic.
    connect(light, &SimulatedLight::notified, this,
            [this, id](const QByteArray& value) { notify(id, GattIds::notifyCharacteristic, value); });
    connect(&light->dfu(), &SimulatedDfuTarget::notified, this,
            [this, id](const QString& characteristic, const QByteArray& value) { notify(id, characteristic, value); });
    connect(light, &SimulatedLight::dropRequested, this,
            [this, id](const QString& reason) { dropLink(id, reason); });
    connect(light, &SimulatedLight::reachableChanged, this, [this, id, light](bool reachable) {
        // A connection attempt waiting for the light completes when it comes back.
        auto it = m_links.find(id);
        // Only a link still waiting to connect on a live stream is completed; a light becoming
        // unreachable does nothing here.
        if (!reachable || it == m_links.end() || it->connected || !it->stream)
            return;
        // Stopped so the pending time-out cannot drop the link once it has connected.
        if (it->connectTimer)
            it->connectTimer->stop();
        it->connected = true;
        light->linkOpened();
        it->stream->push({id, CentralConnectionState::connected, std::nullopt});
    });
    return light;
}

void SimulatedBleCentral::notify(const QString& deviceId, const QString& characteristic, const QByteArray& value)
{
    // Works on a copy of the link's list; an unknown device gives an empty list and pushes
    // nothing.
    const auto streams = m_links.value(deviceId).notifications;
    for (const auto& [uuid, stream] : streams) {
        if (stream && GattIds::sameUuid(uuid, characteristic))
            stream->push(value);
    }
}

int SimulatedBleCentral::mtu(const QString& deviceId) const
{
    const SimulatedLight* target = connectedLight(deviceId);
    // A link that is still connecting counts as not connected, giving -1.
    return target ? target->profile().mtu : -1;
}

QString SimulatedBleCentral::statusMessage() const
{
    switch (m_status) {
    case BleCentralStatus::unsupported: return QStringLiteral("No Bluetooth adapter found.");
    case BleCentralStatus::unauthorized: return QStringLiteral("This program is not allowed to use Bluetooth.");
    case BleCentralStatus::poweredOff:
    case BleCentralStatus::locationServicesDisabled: return QStringLiteral("Bluetooth is turned off.");
    case BleCentralStatus::unknown: return QStringLiteral("Bluetooth is not ready yet.");
    case BleCentralStatus::ready: return {};
    }
    // Reached only for a value outside the listed statuses.
    return {};
}

void SimulatedBleCentral::setStatus(BleCentralStatus status)
{
    // Setting the same status again emits nothing and drops nothing.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
    if (status == BleCentralStatus::ready)
        return;
    const QString message = statusMessage();
    // Each link is dropped with the status message as its failure, so each connection stream sees
    // a disconnected update carrying that text.
    for (const QString& id : m_links.keys())
        dropLink(id, message);
    // Iterates over a copy, since failing a stream may run its release, which edits m_scanStreams.
    const auto scans = m_scanStreams;
    for (const QPointer<CentralScanStream>& stream : scans) {
        if (stream)
            stream->fail(CentralFailure{message, status == BleCentralStatus::unauthorized});
    }
}

// ---- scanning ----

CentralScanStream* SimulatedBleCentral::scanForDevices(QList<QString> /*withServices*/, CentralScanMode /*mode*/)
{
    auto* stream = new CentralScanStream(this);
    QPointer<CentralScanStream> guard(stream);
    m_scanStreams.append(guard);
    // The release removes this stream and any already destroyed ones, and stops advertising once
    // no scan is left.
    stream->setRelease([this, guard] {
        m_scanStreams.removeAll(guard);
        m_scanStreams.removeAll(nullptr);
        if (m_scanStreams.isEmpty() && m_advertisingTimer)
            m_advertisingTimer->stop();
        return completedTask();
    });
    // Queued so the caller can attach to the stream first; a stream closed or released before this
    // runs gets nothing.
    QMetaObject::invokeMethod(this, [this, guard] {
        if (!guard || !guard->isOpen())
            return;
        if (m_status != BleCentralStatus::ready) {
            guard->fail(CentralFailure{statusMessage(), m_status == BleCentralStatus::unauthorized});
            return;
        }
        // The first round of advertisements goes out at once, then one each kAdvertisingInterval
        // on a timer that is created once and reused by later scans.
        advertise();
        if (!m_advertisingTimer) {
            m_advertisingTimer = Clock::instance().createTimer(this);
            connect(m_advertisingTimer, &Timer::timeout, this, &SimulatedBleCentral::advertise);
        }
        if (!m_advertisingTimer->isActive())
            m_advertisingTimer->start(kAdvertisingInterval);
    }, Qt::QueuedConnection);
    return stream;
}

void SimulatedBleCentral::advertise()
{
    if (m_status != BleCentralStatus::ready)
        return;
    // A light with any entry in m_links is skipped, including one still connecting.
    for (SimulatedLight* light : std::as_const(m_lights)) {
        // A linked light stops advertising, as real ones do.
        if (!light->isReachable() || m_links.contains(light->id()))
            continue;
        CentralDiscoveredDevice device;
        device.id = light->id();
        device.name = light->profile().name;
        device.rssi = light->profile().rssi;
        // The service data is a single byte holding the light's product kind.
        device.serviceData.insert(SimulatedLight::serviceDataKey(), QByteArray(1, char(light->profile().productKind)));
        const auto scans = m_scanStreams;
        for (const QPointer<CentralScanStream>& stream : scans) {
            if (stream)
                stream->push(device);
        }
    }
}

// ---- connections ----

CentralConnectionStream* SimulatedBleCentral::connectToDevice(QString deviceId,
                                                              QMap<QString, QList<QString>> /*servicesToDiscover*/,
                                                              std::chrono::milliseconds connectionTimeout)
{
    auto* stream = new CentralConnectionStream(this);
    QPointer<CentralConnectionStream> guard(stream);
    // Closes the link only if it still belongs to this stream, so releasing an old stream after a
    // reconnect leaves the newer link alone; no disconnected update is pushed on release.
    stream->setRelease([this, deviceId, guard] {
        if (m_links.contains(deviceId) && m_links.value(deviceId).stream == guard)
            closeLink(deviceId);
        return completedTask();
    });
    QMetaObject::invokeMethod(this, [this, deviceId, guard, connectionTimeout] {
        startLink(deviceId, guard, connectionTimeout);
    }, Qt::QueuedConnection);
    return stream;
}

void SimulatedBleCentral::startLink(const QString& deviceId, QPointer<CentralConnectionStream> stream,
                                    std::chrono::milliseconds timeout)
{
    if (!stream || !stream->isOpen())
        return;
    if (m_status != BleCentralStatus::ready) {
        stream->fail(CentralFailure{statusMessage(), m_status == BleCentralStatus::unauthorized});
        return;
    }
    // A second connect to the same device drops the old link first, and its stream gets a
    // disconnected update with this reason.
    if (m_links.contains(deviceId))
        dropLink(deviceId, QStringLiteral("Replaced by a new connection"));

    Link link;
    link.stream = stream;
    m_links.insert(deviceId, link);
    // The fresh Link starts unconnected and not fully discovered, so discovery state never carries
    // over from an earlier link.
    stream->push({deviceId, CentralConnectionState::connecting, std::nullopt});

    SimulatedLight* target = light(deviceId);
    if (target && target->isReachable()) {
        // A reachable light connects one event-loop pass later; the check inside skips the step if
        // the link was replaced, closed or already completed by reachableChanged.
        QMetaObject::invokeMethod(this, [this, deviceId, stream, target] {
            auto it = m_links.find(deviceId);
            if (it == m_links.end() || it->stream != stream || it->connected)
                return;
            it->connected = true;
            target->linkOpened();
            stream->push({deviceId, CentralConnectionState::connected, std::nullopt});
        }, Qt::QueuedConnection);
        return;
    }
    // Nothing answers: the attempt runs into its time-out.
    Timer* timer = Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    // The timer deletes itself and drops only a link still pending on the same stream; with a
    // 12000 ms time-out the reason reads "Connection timed out after 12000 ms".
    connect(timer, &Timer::timeout, this, [this, deviceId, stream, timer, timeout] {
        timer->deleteLater();
        auto it = m_links.find(deviceId);
        if (it != m_links.end() && it->stream == stream && !it->connected)
            dropLink(deviceId, QStringLiteral("Connection timed out after %1 ms").arg(timeout.count()));
    });
    m_links[deviceId].connectTimer = timer;
    timer->start(timeout);
}

void SimulatedBleCentral::closeLink(const QString& deviceId)
{
    // The entry is removed before the light and the streams are told, so anything they trigger
    // sees the device as unlinked.
    const Link link = m_links.take(deviceId);
    if (link.connectTimer) {
        link.connectTimer->stop();
        link.connectTimer->deleteLater();
    }
    // The light hears of a closed link only if it had been told the link opened.
    if (link.connected) {
        if (SimulatedLight* target = light(deviceId))
            target->linkClosed();
    }
    // Notification streams are ended but the connection stream is not; dropLink pushes its
    // disconnected update.
    for (const auto& entry : link.notifications) {
        if (entry.second)
            entry.second->end();
    }
}

void SimulatedBleCentral::dropLink(const QString& deviceId, const std::optional<QString>& failure)
{
    if (!m_links.contains(deviceId))
        return;
    // Read before closeLink, which removes the entry holding it.
    const QPointer<CentralConnectionStream> stream = m_links.value(deviceId).stream;
    closeLink(deviceId);
    if (stream)
        stream->push({deviceId, CentralConnectionState::disconnected, failure});
}

SimulatedLight* SimulatedBleCentral::connectedLight(const QString& deviceId) const
{
    const auto it = m_links.constFind(deviceId);
    // Only a link that finished connecting yields its light.
    return it != m_links.constEnd() && it->connected ? light(deviceId) : nullptr;
}

// ---- services ----

QList<CentralService> SimulatedBleCentral::servicesOf(const SimulatedLight& light)
{
    // A light in its bootloader shows only the firmware-update service with control point and
    // packet; otherwise it shows the light service plus a firmware-update service with only the
    // buttonless characteristic.
    if (light.dfu().inBootloader()) {
        return {CentralService{GattIds::dfuService,
                               {CentralCharacteristic{GattIds::dfuControlPoint, false, true, false, true, false},
                                CentralCharacteristic{GattIds::dfuPacket, false, false, true, false, false}}}};
    }
    return {CentralService{GattIds::lightService,
                           {CentralCharacteristic{GattIds::notifyCharacteristic, false, false, false, true, false},
                            CentralCharacteristic{GattIds::writeCharacteristic, false, true, true, false, false}}},
            CentralService{GattIds::dfuService,
                           {CentralCharacteristic{GattIds::dfuButtonless, false, true, false, false, true}}}};
}

QCoro::Task<QList<CentralService>> SimulatedBleCentral::getDiscoveredServices(QString deviceId)
{
    if (!connectedLight(deviceId))
        throw CentralError(QStringLiteral("%1 is not connected").arg(deviceId));
    // Cached services exist only when the cache is switched on or discoverAllServices has run on
    // this link.
    if (!m_cacheAvailable && !m_links.value(deviceId).fullyDiscovered)
        throw CentralError(QStringLiteral("No services of %1 are cached").arg(deviceId));
    co_return servicesOf(*connectedLight(deviceId));
}

QCoro::Task<> SimulatedBleCentral::discoverAllServices(QString deviceId)
{
    if (!connectedLight(deviceId))
        throw CentralError(QStringLiteral("%1 is not connected").arg(deviceId));
    // Lets getDiscoveredServices succeed on this link even with the cache off.
    m_links[deviceId].fullyDiscovered = true;
    co_return;
}

// ---- notifications and writes ----

CentralNotificationStream* SimulatedBleCentral::subscribeToCharacteristic(CentralCharacteristicRef characteristic)
{
    auto* stream = new CentralNotificationStream(this);
    QPointer<CentralNotificationStream> guard(stream);
    const QString deviceId = characteristic.deviceId;
    // If the link is already gone, closeLink has ended this stream and there is no list left to
    // remove it from.
    stream->setRelease([this, deviceId, guard] {
        if (m_links.contains(deviceId)) {
            auto& list = m_links[deviceId].notifications;
            list.removeIf([&guard](const auto& entry) { return entry.second == guard; });
        }
        return completedTask();
    });
    QMetaObject::invokeMethod(this, [this, characteristic, guard] {
        if (!guard || !guard->isOpen())
            return;
        const SimulatedLight* target = connectedLight(characteristic.deviceId);
        if (!target) {
            guard->fail(CentralFailure{QStringLiteral("%1 is not connected").arg(characteristic.deviceId)});
            return;
        }
        bool found = false;
        // Checked against the services the light shows right now, so bootloader state at
        // subscription time decides which characteristics can be subscribed to.
        for (const CentralService& service : servicesOf(*target)) {
            if (!GattIds::sameUuid(service.uuid, characteristic.serviceId))
                continue;
            for (const CentralCharacteristic& c : service.characteristics)
                found = found || (GattIds::sameUuid(c.uuid, characteristic.characteristicId) && (c.notifiable || c.indicatable));
        }
        if (!found) {
            guard->fail(CentralFailure{QStringLiteral("Characteristic %1 not found on %2")
                                           .arg(characteristic.characteristicId, characteristic.deviceId)});
            return;
        }
        // Stored under the requested characteristic id; notify matches it with sameUuid.
        m_links[characteristic.deviceId].notifications.append({characteristic.characteristicId, guard});
    }, Qt::QueuedConnection);
    return stream;
}

QCoro::Task<> SimulatedBleCentral::writeCharacteristicWithResponse(CentralCharacteristicRef characteristic,
                                                                   QByteArray value)
{
    // Both kinds of write take the same path and behave alike here.
    return write(std::move(characteristic), std::move(value));
}

QCoro::Task<> SimulatedBleCentral::writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                                      QByteArray value)
{
    return write(std::move(characteristic), std::move(value));
}

QCoro::Task<> SimulatedBleCentral::write(CentralCharacteristicRef characteristic, QByteArray value)
{
    SimulatedLight* target = connectedLight(characteristic.deviceId);
    if (!target)
        throw CentralError(QStringLiteral("%1 is not connected").arg(characteristic.deviceId));
    // Writes to the light's write characteristic while the light is in its bootloader skip this
    // branch and fail below, since their service is not the firmware-update service.
    const bool lightWrite = GattIds::sameUuid(characteristic.serviceId, GattIds::lightService)
        && GattIds::sameUuid(characteristic.characteristicId, GattIds::writeCharacteristic)
        && !target->dfu().inBootloader();
    if (lightWrite) {
        if (target->writeLatency().count() > 0) {
            const QString deviceId = characteristic.deviceId;
            QPointer<SimulatedBleCentral> self(this);
            // After the delay both the central and the link may be gone, so the connection is
            // looked up again before the light receives the value.
            auto wait = delay(target->writeLatency());
            co_await wait;
            target = self ? connectedLight(deviceId) : nullptr;
            if (!target)
                throw CentralError(QStringLiteral("%1 is not connected").arg(deviceId));
        }
        target->receiveWrite(value);
        co_return;
    }
    // Anything else must go to the firmware-update service and be accepted by its target, or the
    // write fails.
    if (!GattIds::sameUuid(characteristic.serviceId, GattIds::dfuService)
        || !target->dfu().receiveWrite(characteristic.characteristicId, value))
        throw CentralError(QStringLiteral("Characteristic %1 does not take writes").arg(characteristic.characteristicId));
    co_return;
}

} // namespace quorvel

#include "moc_simulated_ble_central.cpp"
