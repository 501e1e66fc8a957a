/*
 * Copies a live light's id, name, icon and capabilities into a new database row, stamped with the
 * clock's current time.
 */
#include "core/ble/device_db_mapper.h"

#include "core/ble/ble_device.h"
#include "core/utils/clock.h"

namespace quorvel {

DeviceRecord DeviceDbMapper::toRecord(const BleDevice& device)
{
    // Dereferenced without a check, so the light must already own a capabilities object.
    const DeviceCapabilities& capabilities = *device.capabilities();
    const qint64 now = Clock::instance().now().toMSecsSinceEpoch();
    DeviceRecord record;
    record.id = device.id();
    record.name = device.name();
    record.deviceIcon = device.deviceIcon();
    record.sortOrder = 0;
    // The created and updated times are the same moment, this call's time in milliseconds since
    // the epoch.
    record.createdAt = now;
    record.updatedAt = now;
    record.areaId = std::nullopt;
    // An empty version or type leaves the record's own default in place.
    if (const auto version = capabilities.protocolVersion())
        record.protocolVersion = *version;
    // Availabilities are stored as their enumerator numbers: unknown is 0, supported is 1 and
    // unsupported is 2.
    record.deviceMicrophoneAvailability = qint64(capabilities.deviceMicrophoneAvailability());
    record.phoneMicrophoneRhythmAvailability = qint64(capabilities.phoneMicrophoneRhythmAvailability());
    record.colorPointCount = capabilities.colorPointCount();
    if (const auto type = capabilities.deviceType())
        record.deviceType = *type;
    record.supports2ByteBrightness = capabilities.supports2ByteBrightness();
    record.powerStatsAvailability = qint64(capabilities.powerStatsAvailability());
    record.lightStripLengthAvailability = qint64(capabilities.lightStripLengthAvailability());
    record.rhythmSegmentCount = capabilities.rhythmSegmentCount();
    return record;
}

} // namespace quorvel
