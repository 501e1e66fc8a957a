/*
 * Finds the light's GATT service, with at most one adapter service discovery in flight per device.
 * getCachedService first checks m_serviceCache; on a miss it starts discover as a detached
 * coroutine that shares a PendingDiscovery, and every caller waits on that object's finished
 * signal. discover stores the services with lower-cased UUIDs and reports success, or the caught
 * exception, through finish. A failed discovery empties the cache and is retried once before its
 * error is rethrown.
 */
#include "core/ble/ble_device.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble_protocol/gatt_ids.h"

#include <QCoroSignal>
#include <QStringList>

namespace quorvel {

// One discovery in flight, shared by every caller that needs the service
// meanwhile.
class BleDevice::PendingDiscovery : public QObject {
    Q_OBJECT
public:
    // done lets a caller that arrives after finish skip waiting for a signal that was already
    // emitted.
    bool done = false;
    std::exception_ptr error;

    void finish(std::exception_ptr failure)
    {
        done = true;
        error = std::move(failure);
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

std::optional<AdapterService> BleDevice::cachedLightService() const
{
    // discover lower-cases every cached UUID, so the lookup key is lowered as well.
    const QString key = GattIds::lightService.toLower();
    for (const AdapterService& service : m_serviceCache) {
        if (service.uuid == key)
            return service;
    }
    return std::nullopt;
}

QCoro::Task<> BleDevice::discover(std::shared_ptr<PendingDiscovery> discovery, QString deviceId)
{
    // self becomes null if the device is destroyed while discovery is awaited; the cache is then
    // left alone.
    QPointer<BleDevice> self(this);
    std::exception_ptr failure;
    try {
        if (!m_adapter)
            throw BluetoothException(QStringLiteral("BLE adapter not initialized"), deviceId);
        const QList<AdapterService> services = co_await m_adapter->discoverServices(deviceId);
        if (self) {
            m_serviceCache.clear();
            for (AdapterService service : services) {
                service.uuid = service.uuid.toLower();
                m_serviceCache.append(std::move(service));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // finish is reached on success and on failure alike, so every waiter is woken.
    discovery->finish(failure);
}

QCoro::Task<AdapterService> BleDevice::getCachedService(QString deviceId)
{
    QPointer<BleDevice> self(this);
    // attempt counts discoveries: a failure on attempt 1 loops to attempt 2, and a failure there
    // is rethrown.
    for (int attempt = 1;; ++attempt) {
        if (auto service = cachedLightService()) {
            m_pendingDiscovery.reset();
            co_return *service;
        }
        if (!m_pendingDiscovery) {
            m_pendingDiscovery = std::make_shared<PendingDiscovery>();
            discover(m_pendingDiscovery, deviceId);
        }
        const std::shared_ptr<PendingDiscovery> discovery = m_pendingDiscovery;
        if (!discovery->done)
            co_await qCoro(discovery.get(), &PendingDiscovery::finished);
        if (!self)
            throw BluetoothException(QStringLiteral("Device released during service discovery"), deviceId);
        // Only the first waiter to resume clears the slot; a newer discovery started in the
        // meantime is kept.
        if (m_pendingDiscovery == discovery)
            m_pendingDiscovery.reset();

        if (discovery->error) {
            m_serviceCache.clear();
            if (attempt >= 2)
                std::rethrow_exception(discovery->error);
            continue; // one more discovery
        }
        if (auto service = cachedLightService())
            co_return *service;
        QStringList available;
        for (const AdapterService& service : m_serviceCache)
            available << service.uuid;
        throw BluetoothException(QStringLiteral("Service %1 not found. availableServices=[%2]")
                                     .arg(GattIds::lightService, available.join(QStringLiteral(", "))),
                                 deviceId);
    }
}

void BleDevice::clearCache()
{
    m_serviceCache.clear();
}

} // namespace quorvel

#include "ble_device_service_cache.moc"
