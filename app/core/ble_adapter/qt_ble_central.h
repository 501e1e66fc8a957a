#pragma once

#include "core/ble_adapter/ble_central.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>

namespace quorvel {

// The central on a Linux desktop: BlueZ through Qt Bluetooth. Device ids are
// Bluetooth addresses ("AA:BB:CC:DD:EE:FF").
class QtBleCentral final : public BleCentral {
    Q_OBJECT
public:
    // What the process needs before any central is made: called on the
    // main thread, before the Bluetooth thread reads the environment.
    static void prepareProcess();

    explicit QtBleCentral(QObject* parent = nullptr);
    ~QtBleCentral() override;

    BleCentralStatus status() const override;
    QString statusMessage() const override;

    CentralScanStream* scanForDevices(QList<QString> withServices, CentralScanMode mode) override;
    CentralConnectionStream* connectToDevice(QString deviceId, QMap<QString, QList<QString>> servicesToDiscover,
                                             std::chrono::milliseconds connectionTimeout) override;
    QCoro::Task<QList<CentralService>> getDiscoveredServices(QString deviceId) override;
    QCoro::Task<> discoverAllServices(QString deviceId) override;
    CentralNotificationStream* subscribeToCharacteristic(CentralCharacteristicRef characteristic) override;
    QCoro::Task<> writeCharacteristicWithResponse(CentralCharacteristicRef characteristic, QByteArray value) override;
    void abandonWrites(const QString& deviceId, const QString& reason) override;
    int mtu(const QString& deviceId) const override;
    QCoro::Task<> writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                     QByteArray value) override;

    static CentralDiscoveredDevice toDiscoveredDevice(const QBluetoothDeviceInfo& info);

private Q_SLOTS:
    void onBluezObjectsChanged(const QDBusMessage& message);
    void onServiceOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    class Link;

    void refreshStatus();
    // Lets go of the adapter's objects; the next refresh looks for one anew.
    void forgetAdapter();
    void setStatus(BleCentralStatus status, const QString& message);
    void startScanning();
    void stopScanningWhenUnused();
    void handleScanError(QBluetoothDeviceDiscoveryAgent::Error error);
    void startLink(const QString& deviceId, QPointer<CentralConnectionStream> stream,
                   QMap<QString, QList<QString>> servicesToDiscover, std::chrono::milliseconds timeout);
    void attachController(Link* link, const QBluetoothDeviceInfo& info);
    QCoro::Task<bool> releaseLink(QString deviceId, QPointer<CentralConnectionStream> stream);
    void dropLink(Link* link, const std::optional<QString>& failure);
    Link* connectedLink(const QString& deviceId) const;
    void startNotifications(CentralCharacteristicRef characteristic, QPointer<CentralNotificationStream> stream);
    QCoro::Task<> write(CentralCharacteristicRef characteristic, QByteArray value, bool withResponse);
    void sendNextWrite(Link* link);
    // Holds the link's writes back until BlueZ answers again.
    void waitForBluez(Link* link, const QString& path);
    static bool isNoAnswer(const QDBusError& error);
    void readCharacteristicPaths(Link* link);
    // The link's characteristics' object paths, as "SERVICE/CHARACTERISTIC" → path.
    static QHash<QString, QString> characteristicPathsOf(const QMap<QDBusObjectPath, QMap<QString, QVariantMap>>& objects,
                                                         const QString& deviceId, const QString& adapterAddress);

    BleCentralStatus m_status = BleCentralStatus::unknown;
    QString m_statusMessage;
    QBluetoothLocalDevice* m_localDevice = nullptr;
    QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
    QList<QPointer<CentralScanStream>> m_scanStreams;
    QHash<QString, QBluetoothDeviceInfo> m_seenDevices;
    QHash<QString, Link*> m_links;
    // BlueZ has left the bus: nothing is asked of it until it is back.
    bool m_serviceGone = false;
    // Streams of links that went with BlueZ, not yet released by their holder.
    QList<QPointer<CentralConnectionStream>> m_lostWithService;
};

} // namespace quorvel
