#pragma once

#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_adapter/ble_central.h"
#include "core/ble_adapter/one_shot.h"

#include <QHash>
#include <QPointer>

namespace quorvel {

// A central's advertisement as the scan reports it.
AdapterScanResult toScanResult(const CentralDiscoveredDevice& device);

// The process's BLE adapter over one central (BlueZ or the simulated lights).
// Keeps one connection stream per device and one notification stream per
// characteristic, and turns the central's failures into AdapterException.
class ReactiveBleAdapter final : public BleAdapter {
    Q_OBJECT
public:
    // Takes ownership of the central.
    explicit ReactiveBleAdapter(BleCentral* central, QObject* parent = nullptr);
    ~ReactiveBleAdapter() override;

    BleCentral* central() const { return m_central; }

    ScanStream* startScan() override;
    QCoro::Task<> stopScan() override;
    bool isScanning() const override;
    QCoro::Task<AdapterBluetoothState> adapterState() override;
    ConnectionUpdateStream* connectToDevice(const QString& deviceId,
                                            std::chrono::milliseconds connectionTimeout) override;
    QCoro::Task<> disconnectDevice(const QString& deviceId) override;
    QCoro::Task<QList<AdapterService>> discoverServices(const QString& deviceId) override;
    NotificationStream* subscribeToCharacteristic(const AdapterQualifiedCharacteristic& characteristic) override;
    QCoro::Task<> writeCharacteristicWithResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                  const QByteArray& value) override;
    QCoro::Task<> writeCharacteristicWithoutResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                     const QByteArray& value) override;
    void abandonWrites(const QString& deviceId, const QString& reason) override;
    int mtu(const QString& deviceId) const override { return m_central ? m_central->mtu(deviceId) : -1; }
    QCoro::Task<> releaseAll() override;
    void refuseNewLinks() override;
    ReleaseTally releaseTally() const override;

    static AdapterBluetoothState mapBleStatus(BleCentralStatus status);
    static AdapterConnectionState mapConnectionState(CentralConnectionState state);
    // What the central discovers while connecting: the light service with its
    // notify and write characteristics, and the firmware-update service when
    // the light has it.
    static const QMap<QString, QList<QString>>& mainServiceCharacteristicsToDiscover();
    // The plug-in request always asks for this time-out, whatever the caller passed.
    static constexpr std::chrono::milliseconds kConnectionTimeout{12000};
    static constexpr std::chrono::milliseconds kAdapterStateWait{5000};

private:
    QCoro::Task<> startConnection(QPointer<ConnectionUpdateStream> controller, QString deviceId);
    // Lets go of the device's current link and stream.
    QCoro::Task<> cleanupConnection(QString deviceId);
    // Lets go of one link and its stream, leaving whatever a later connect put in place.
    QCoro::Task<> releaseConnection(QString deviceId, QPointer<CentralConnectionStream> subscription,
                                    QPointer<ConnectionUpdateStream> controller);
    void handleConnectionUpdate(const QString& deviceId, QPointer<CentralConnectionStream> subscription,
                                const CentralConnectionUpdate& update);
    void handleConnectionError(const QString& deviceId, QPointer<CentralConnectionStream> subscription,
                               const CentralFailure& failure);
    QCoro::Task<> write(AdapterQualifiedCharacteristic characteristic, QByteArray value, bool withResponse);
    static CentralCharacteristicRef toCentral(const AdapterQualifiedCharacteristic& characteristic);
    void endCharacteristicSubscriptions();

    BleCentral* m_central;
    QPointer<CentralScanStream> m_scanSubscription;
    ScanStream* m_scanController;
    QHash<QString, QPointer<CentralConnectionStream>> m_connectionSubscriptions;
    QHash<QString, QPointer<ConnectionUpdateStream>> m_connectionControllers;
    struct CharacteristicSubscription {
        QPointer<CentralNotificationStream> subscription;
        QPointer<NotificationStream> controller;
    };
    // Keyed by device, service and characteristic joined by "_".
    QHash<QString, CharacteristicSubscription> m_characteristicSubscriptions;
    // Connection clean-ups still waiting for the central, and who waits for
    // them all to end (releaseAll).
    int m_releasesInFlight = 0;
    std::optional<OneShot<bool>> m_releasesSettled;
    // Set while the adapter goes away: writes fail at once from then on.
    bool m_closing = false;
    // Devices whose link is being let go, counted until the central is done.
    QHash<QString, int> m_lettingGo;
    // Set once the quit's release has begun: connects fail at once.
    bool m_refusingLinks = false;
    // The links held when the release began (those being let go included),
    // each with whether its light confirmed letting go; unset while it goes.
    QHash<QString, std::optional<bool>> m_releaseOutcomes;
};

} // namespace quorvel
