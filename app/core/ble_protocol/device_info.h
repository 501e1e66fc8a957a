#pragma once

#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/payload_enums.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace quorvel {

// The identity of one firmware image of a light, as its version reply gives
// it (the boot loader's image reuses the record with type boot).
struct DeviceInfo {
    int colorPoints = 0;
    int deviceType = 0;
    int deviceIcon = 0;
    int softwareVersion = 0; // 16 bits
    int hardwareVersion = 0; // 16 bits
    QString modelNumber;     // 4 characters
    FirmwareType firmwareType = FirmwareType::zigbee;

    // What a light is taken to be before it has answered the version query.
    static DeviceInfo fallback(int deviceIcon);

    // The 12-byte device-version reply: colour points, device type, icon,
    // software and hardware version (big-endian), 4 model characters, firmware
    // type. Later bytes are ignored. Logs and gives nothing for another
    // command or a shorter payload.
    static std::optional<DeviceInfo> parseDeviceVersionResponse(const BlePacket& packet);

    // "DeviceInfo(colorPoints: 5, deviceType: 1, ..., firmwareType: matter)"
    QString toString() const;

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::DeviceInfo)
