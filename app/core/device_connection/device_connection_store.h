#pragma once

#include "core/device_connection/device_connection_model.h"
#include "core/device_connection/device_connection_observables.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace quorvel {

class BleDevice;

// Per light: the connection model and the snapshot pages read. Keyed by the
// light's id; a light is tracked on first use of any kind.
class DeviceConnectionStore : public QObject {
    Q_OBJECT
public:
    static DeviceConnectionStore& instance();

    // Starts tracking the light. Nothing changes when this very object is
    // tracked already; another object with the same id gets fresh observables.
    void trackDevice(BleDevice* device, std::optional<DeviceConnectionModel> initialModel = std::nullopt);
    // Tracks the light when needed, then sets its model and the snapshot built from it.
    void updateModel(BleDevice* device, const DeviceConnectionModel& model);
    DeviceConnectionModel getModel(BleDevice* device);
    DeviceConnectionModelObservable* watchModel(BleDevice* device);
    DeviceConnectionSnapshotObservable* watchSnapshot(BleDevice* device);
    DeviceConnectionSnapshot getSnapshot(BleDevice* device);
    void untrackDevice(const QString& deviceId);
    bool isTracked(const QString& deviceId) const { return m_entries.contains(deviceId); }

    // A fresh model: offline since now.
    static DeviceConnectionModel createInitialModel(const QString& deviceId);
    // The snapshot a model reads as, its text translated now.
    static DeviceConnectionSnapshot buildSnapshot(const DeviceConnectionModel& model);

private:
    DeviceConnectionStore() = default;

    struct Entry {
        QPointer<QObject> device;
        DeviceConnectionModelObservable* model = nullptr;
        DeviceConnectionSnapshotObservable* snapshot = nullptr;
    };
    Entry& ensureTracked(BleDevice* device);
    static void release(const Entry& entry);

    QHash<QString, Entry> m_entries;
};

} // namespace quorvel
