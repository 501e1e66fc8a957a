/*
 * Keeps, for each light id, an observable for its connection model and one for the snapshot
 * derived from it, creating them on first use. updateModel replaces the model and recomputes the
 * snapshot; readers reach values or observables through ensureTracked. When another object appears
 * under an id, or the id is untracked, the old observables are scheduled for deletion. The store
 * is their QObject parent.
 */
#include "core/device_connection/device_connection_store.h"

#include "core/ble/ble_device.h"
#include "core/utils/clock.h"
#include "l10n/translator.h"

namespace quorvel {

DeviceConnectionStore& DeviceConnectionStore::instance()
{
    // Allocated once and never deleted, so the reference stays valid for the whole run.
    static DeviceConnectionStore* store = new DeviceConnectionStore;
    return *store;
}

DeviceConnectionModel DeviceConnectionStore::createInitialModel(const QString& deviceId)
{
    return DeviceConnectionModel{deviceId, DeviceConnectionPhase::offline, std::nullopt, Clock::instance().now(),
                                 std::nullopt};
}

DeviceConnectionSnapshot DeviceConnectionStore::buildSnapshot(const DeviceConnectionModel& model)
{
    // Only ready allows control. The four in-progress phases show as connecting, and offline,
    // failed and disconnecting all show as offline.
    switch (model.phase) {
    case DeviceConnectionPhase::ready:
        return {DeviceAvailability::ready, true, quorvel::tr(QStringLiteral("light_state_connected"))};
    case DeviceConnectionPhase::connecting:
    case DeviceConnectionPhase::protocolPreparing:
    case DeviceConnectionPhase::pairing:
    case DeviceConnectionPhase::authenticating:
        return {DeviceAvailability::connecting, false, quorvel::tr(QStringLiteral("light_state_connecting"))};
    case DeviceConnectionPhase::offline:
    case DeviceConnectionPhase::failed:
    case DeviceConnectionPhase::disconnecting:
        break;
    }
    return {DeviceAvailability::offline, false, quorvel::tr(QStringLiteral("light_state_offline"))};
}

void DeviceConnectionStore::release(const Entry& entry)
{
    // Watchers may still be inside a notification of the old observables.
    if (entry.model)
        entry.model->deleteLater();
    if (entry.snapshot)
        entry.snapshot->deleteLater();
}

void DeviceConnectionStore::trackDevice(BleDevice* device, std::optional<DeviceConnectionModel> initialModel)
{
    const QString& id = device->id();
    const auto it = m_entries.constFind(id);
    // Same object with observables already present: nothing changes and any initialModel is
    // ignored. updateModel relies on this and sets the value itself.
    if (it != m_entries.constEnd() && it->device == device && it->model)
        return;
    // A different object under the same id gets fresh observables, and watchers of the old ones
    // must watch again.
    if (it != m_entries.constEnd())
        release(*it);
    const DeviceConnectionModel model = initialModel ? *initialModel : createInitialModel(id);
    Entry entry;
    entry.device = device;
    entry.model = new DeviceConnectionModelObservable(model, this);
    entry.snapshot = new DeviceConnectionSnapshotObservable(buildSnapshot(model), this);
    m_entries.insert(id, entry);
}

DeviceConnectionStore::Entry& DeviceConnectionStore::ensureTracked(BleDevice* device)
{
    auto it = m_entries.find(device->id());
    // Lookup is by id only, so another object with a tracked id gets the existing entry.
    if (it == m_entries.end() || !it->model) {
        trackDevice(device);
        it = m_entries.find(device->id());
    }
    return *it;
}

void DeviceConnectionStore::updateModel(BleDevice* device, const DeviceConnectionModel& model)
{
    // For a new or replaced entry, the observables are created already holding `model`, so the
    // setValue calls below see no change and emit nothing.
    trackDevice(device, model);
    Entry& entry = m_entries[device->id()];
    entry.model->setValue(model);
    entry.snapshot->setValue(buildSnapshot(model));
}

DeviceConnectionModel DeviceConnectionStore::getModel(BleDevice* device)
{
    return ensureTracked(device).model->value();
}

DeviceConnectionModelObservable* DeviceConnectionStore::watchModel(BleDevice* device)
{
    return ensureTracked(device).model;
}

DeviceConnectionSnapshotObservable* DeviceConnectionStore::watchSnapshot(BleDevice* device)
{
    return ensureTracked(device).snapshot;
}

DeviceConnectionSnapshot DeviceConnectionStore::getSnapshot(BleDevice* device)
{
    return ensureTracked(device).snapshot->value();
}

void DeviceConnectionStore::untrackDevice(const QString& deviceId)
{
    const auto it = m_entries.constFind(deviceId);
    if (it == m_entries.constEnd())
        return;
    // The entry's observables are deleted later, and the id is forgotten, so a later request
    // tracks the light afresh.
    release(*it);
    m_entries.erase(it);
}

} // namespace quorvel

#include "moc_device_connection_store.cpp"
