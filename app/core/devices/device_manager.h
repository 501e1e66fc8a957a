#pragma once

#include "core/devices/app_lifecycle_state.h"
#include "core/devices/device_persistence_adapter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

class BleDevice;
class DeviceRepository;
class ReconnectScheduler;

// The lights the user has paired, in display order. The registry owns each
// light's one BleDevice (it becomes the object's QObject parent), persists
// identity, icon, order and capabilities, registers every light with the
// connection store and the reconnect scheduler, and raises
// deviceListVersion after each structural change of the list.
//
// The persisting operations throw StateError("DeviceManager is not
// initialized.") before initialize() has completed; database errors reach
// the caller unchanged. A removed light is deleted once its disconnect has
// finished: hold lights through QPointer.
class DeviceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int deviceListVersion READ deviceListVersion NOTIFY deviceListVersionChanged)
public:
    static DeviceManager& instance();
    // Deletes the process's registry (tests); the next instance() is new.
    static void resetForTesting();

    // Loads the stored lights from the database that AppDatabaseBootstrap
    // holds (its state error when it has none), then watches the
    // application's lifecycle.
    QCoro::Task<> initialize();
    // The same over a given repository.
    QCoro::Task<> initialize(std::shared_ptr<DeviceRepository> repository);
    bool isInitialized() const { return m_adapter != nullptr; }

    // A newly paired light, or a new object for a registered id (which keeps
    // its position).
    QCoro::Task<> addDevice(BleDevice* device);
    // Persists a registered light (replacing its object); an unknown id is
    // only stored.
    QCoro::Task<> updateDevice(BleDevice* device);
    // Forgets the light: its row, its programs, its place in the list and
    // its tracking; then disconnects it.
    QCoro::Task<> removeDevice(BleDevice* device);
    // The new display order.
    QCoro::Task<> updateDeviceOrder(QList<BleDevice*> devices);

    const QList<BleDevice*>& devices() const { return m_devices; }
    BleDevice* getDevice(const QString& id) const;
    bool hasDevice(const QString& id) const { return getDevice(id) != nullptr; }
    // The lights that can be controlled now, in list order.
    QList<BleDevice*> getConnectedDevices() const;
    BleDevice* getCurrentDevice() const;
    QSet<QString> getAllModelNumbers() const;
    int deviceListVersion() const { return m_deviceListVersion; }
    // Called with getAllModelNumbers() after a light is added, after a
    // non-empty stored list is loaded and after a light is removed.
    using ModelNumbersCallback = std::function<void(const QSet<QString>&)>;
    void setOnModelNumbersChanged(ModelNumbersCallback callback) { m_onModelNumbersChanged = std::move(callback); }

    // The first frame is on screen: automatic reconnection may begin.
    void notifyFirstFrameDisplayed();
    // Quitting: reconnection stops for good, each open preview gives the
    // lights back what they showed before it (its writes sent, within
    // kGiveBackLimit), then every light with a link is disconnected, all at
    // once; completes when each has been let go.
    QCoro::Task<> releaseLinksForQuit();
    static constexpr std::chrono::milliseconds kGiveBackLimit{1000};
    void didChangeAppLifecycleState(AppLifecycleState state);
    ReconnectScheduler& reconnectScheduler();

Q_SIGNALS:
    void devicesChanged();
    void deviceListVersionChanged();

private:
    DeviceManager();
    ~DeviceManager() override;

    // Until no linked light has a frame left to send, or `limit` has passed.
    QCoro::Task<> writesSent(std::chrono::milliseconds limit);

    struct Workers {
        QMetaObject::Connection state;
        QMetaObject::Connection needsReconnect;
        QMetaObject::Connection capabilities;
    };

    DevicePersistenceAdapter& persistence();
    qsizetype indexOf(const QString& id) const;
    void track(BleDevice* device);
    QCoro::Task<> replaceRegistered(qsizetype index, BleDevice* device);
    void adopt(BleDevice* device);
    void attachWorkers(BleDevice* device);
    void disposeWorkers(const QString& id, const BleDevice* device);
    void incrementVersion();
    void notifyModelNumbers();
    QCoro::Task<> disconnectRemoved(BleDevice* device);

    std::unique_ptr<DevicePersistenceAdapter> m_adapter;
    QList<BleDevice*> m_devices;
    QHash<QString, Workers> m_workers;
    ReconnectScheduler* m_reconnectScheduler = nullptr;
    int m_deviceListVersion = 0;
    bool m_inBackground = false;
    QMetaObject::Connection m_lifecycleConnection;
    ModelNumbersCallback m_onModelNumbersChanged;
};

} // namespace quorvel
