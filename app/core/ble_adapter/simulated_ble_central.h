#pragma once

#include "core/ble_adapter/ble_central.h"
#include "core/ble_adapter/simulated_light.h"
#include "core/utils/clock.h"

#include <QHash>
#include <QPointer>

namespace quorvel {

class BleAdapter;

// A central with simulated lights in place of a radio: it advertises them,
// links to them and carries writes and notifications between the adapter
// and the lights' own side of the protocol. Used when the user asks for
// simulated lights and in every test of the light link.
class SimulatedBleCentral final : public BleCentral {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAdvertisingInterval{1000};

    explicit SimulatedBleCentral(int lightCount, QObject* parent = nullptr);
    ~SimulatedBleCentral() override;

    // The simulated central behind the process adapter, when that adapter
    // drives one.
    static SimulatedBleCentral* of(BleAdapter* adapter);

    QList<SimulatedLight*> lights() const { return m_lights; }
    SimulatedLight* light(const QString& id) const;
    SimulatedLight* addLight(const SimulatedLightProfile& profile);

    // Switches the simulated radio: anything but ready drops every link and
    // fails running scans.
    void setStatus(BleCentralStatus status);
    // Makes the next reads of the services found while connecting fail, as
    // when a central's cache is empty, so that callers fall back to a full discovery.
    void setDiscoveryCacheAvailable(bool available) { m_cacheAvailable = available; }

    BleCentralStatus status() const override { return m_status; }
    QString statusMessage() const override;

    CentralScanStream* scanForDevices(QList<QString> withServices, CentralScanMode mode) override;
    CentralConnectionStream* connectToDevice(QString deviceId, QMap<QString, QList<QString>> servicesToDiscover,
                                             std::chrono::milliseconds connectionTimeout) override;
    QCoro::Task<QList<CentralService>> getDiscoveredServices(QString deviceId) override;
    QCoro::Task<> discoverAllServices(QString deviceId) override;
    CentralNotificationStream* subscribeToCharacteristic(CentralCharacteristicRef characteristic) override;
    QCoro::Task<> writeCharacteristicWithResponse(CentralCharacteristicRef characteristic, QByteArray value) override;
    QCoro::Task<> writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                     QByteArray value) override;
    int mtu(const QString& deviceId) const override;

private:
    struct Link {
        QPointer<CentralConnectionStream> stream;
        QPointer<Timer> connectTimer;
        bool connected = false;
        bool fullyDiscovered = false;
        // Each stream with the characteristic it listens to.
        QList<QPair<QString, QPointer<CentralNotificationStream>>> notifications;
    };

    void advertise();
    void startLink(const QString& deviceId, QPointer<CentralConnectionStream> stream, std::chrono::milliseconds timeout);
    void dropLink(const QString& deviceId, const std::optional<QString>& failure);
    void closeLink(const QString& deviceId);
    QCoro::Task<> write(CentralCharacteristicRef characteristic, QByteArray value);
    SimulatedLight* connectedLight(const QString& deviceId) const;
    void notify(const QString& deviceId, const QString& characteristic, const QByteArray& value);
    static QList<CentralService> servicesOf(const SimulatedLight& light);

    BleCentralStatus m_status = BleCentralStatus::ready;
    bool m_cacheAvailable = true;
    QList<SimulatedLight*> m_lights;
    QHash<QString, Link> m_links;
    QList<QPointer<CentralScanStream>> m_scanStreams;
    QPointer<Timer> m_advertisingTimer;
};

} // namespace quorvel
