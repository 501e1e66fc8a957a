/*
 * Read-only entry point over the connection store. Each call forwards to the store singleton,
 * which starts tracking an unknown light on first request with an offline snapshot.
 */
#include "core/device_connection/device_connection_reader.h"

#include "core/device_connection/device_connection_store.h"

namespace quorvel {

DeviceConnectionReader& DeviceConnectionReader::instance()
{
    static DeviceConnectionReader reader(DeviceConnectionStore::instance());
    return reader;
}

DeviceConnectionSnapshot DeviceConnectionReader::getSnapshot(BleDevice* device)
{
    return m_store.getSnapshot(device);
}

DeviceConnectionSnapshotObservable* DeviceConnectionReader::watchSnapshot(BleDevice* device)
{
    return m_store.watchSnapshot(device);
}

} // namespace quorvel
