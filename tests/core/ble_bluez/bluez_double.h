#pragma once

#include "core/ble_adapter/simulated_light.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace quorvel::test {

// BlueZ as Qt Bluetooth meets it over D-Bus: one adapter and simulated lights
// as LE devices, each with the light's GATT service. The lights' side of the
// protocol is the simulated light's own. A control interface lets a test add
// lights, switch their faults, power the adapter and remove it, hold its
// answers as a stalled bluetoothd does, and hear what the lights were sent.
class BluezDouble final : public QDBusVirtualObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.bluez");
    static inline const QString kAdapterPath = QStringLiteral("/org/bluez/hci0");
    static inline const QString kAdapterAddress = QStringLiteral("02:00:5E:10:00:01");
    static inline const QString kControlPath = QStringLiteral("/org/quorvel/double");
    static inline const QString kControlInterface = QStringLiteral("org.quorvel.BluezDouble1");

    BluezDouble(QDBusConnection connection, std::chrono::milliseconds advertisingInterval, QObject* parent = nullptr);
    ~BluezDouble() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    static void registerTypes();

private:
    struct Device {
        SimulatedLight* light = nullptr;
        QString path;
        bool exported = false;
        bool kept = false;  // connected once: it stays when discovery stops
        bool heard = false; // advertised during the running discovery
        bool connected = false;
        bool resolved = false;
        bool notifying = false;
        // Reading a characteristic's properties fails, as on a time-out.
        bool failCharacteristicReads = false;
        std::optional<QDBusMessage> pendingConnect;
    };

    // Object paths below a device.
    static QString servicePath(const Device& device) { return device.path + QStringLiteral("/service000a"); }
    static QString writePath(const Device& device) { return servicePath(device) + QStringLiteral("/char000b"); }
    static QString notifyPath(const Device& device) { return servicePath(device) + QStringLiteral("/char000d"); }
    static QString cccdPath(const Device& device) { return notifyPath(device) + QStringLiteral("/desc000f"); }

    // ---- the bus side ----
    void reply(const QDBusMessage& call, const QVariantList& arguments = {});
    void fail(const QDBusMessage& call, const QString& name, const QString& text);
    void emitPropertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed,
                               const QStringList& invalidated = {});
    void emitInterfacesAdded(const QString& path, const QMap<QString, QVariantMap>& interfaces);
    void emitInterfacesRemoved(const QString& path, const QStringList& interfaces);

    QMap<QString, QMap<QString, QVariantMap>> managedObjects() const;
    QMap<QString, QMap<QString, QVariantMap>> objectsOf(const Device& device) const;
    QMap<QString, QMap<QString, QVariantMap>> gattObjectsOf(const Device& device) const;
    QVariantMap adapterProperties() const;
    QVariantMap deviceProperties(const Device& device) const;
    std::optional<QVariantMap> propertiesAt(const QString& path, const QString& interface) const;
    Device* deviceAt(const QString& path);
    Device* deviceById(const QString& id);

    bool handleProperties(const QDBusMessage& message);
    void handleAdapter(const QDBusMessage& message);
    void handleDevice(Device& device, const QDBusMessage& message);
    void handleGatt(Device& device, const QDBusMessage& message);
    void handleControl(const QDBusMessage& message);

    // ---- what BlueZ does ----
    void setPowered(bool powered);
    void setDiscovering(bool discovering);
    void advertise();
    void exportDevice(Device& device);
    void unexportDevice(Device& device);
    void completeConnect(Device& device);
    void closeLink(Device& device, const QString& reason);
    void setAdapterPresent(bool present);
    QString addLight(int index, int rssi);
    // Calls to BlueZ (all, or those to one light's objects) wait unanswered
    // for `duration`, then are handled in the order they came.
    // With `pastTimeOuts`, each caller is told at once that its time-out ran
    // out, while its call is still carried out when the hold ends.
    void holdReplies(std::chrono::milliseconds duration, const QString& lightId, bool pastTimeOuts = false);
    void releaseHeldReplies();
    bool isHeld(const QDBusMessage& message) const;

    QDBusConnection m_connection;
    std::chrono::milliseconds m_advertisingInterval;
    QTimer m_advertising;
    bool m_adapterPresent = true;
    bool m_powered = true;
    bool m_discovering = false;
    QMap<QString, Device> m_devices; // light id → device
    QTimer m_holdTimer;
    bool m_holding = false;
    QString m_heldPath; // every object below it; "/" for all
    bool m_pastTimeOuts = false;
    QList<QDBusMessage> m_heldCalls;
};

} // namespace quorvel::test
