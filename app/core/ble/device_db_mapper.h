#pragma once

#include "core/database/database_records.h"

namespace quorvel {

class BleDevice;

// The database row of a live light: identity and capabilities, stamped now.
// Sort order and room are not the light's to say (0 and none).
namespace DeviceDbMapper {
DeviceRecord toRecord(const BleDevice& device);
} // namespace DeviceDbMapper

} // namespace quorvel
