#pragma once

#include "core/ble/firmware_model.h"
#include "core/ble_protocol/device_info.h"

#include <QMetaType>

namespace quorvel {

// The update offered to one light: the chosen image, and the type of the
// light's image it replaces (its application firmware type, or boot).
struct FirmwareUpdateModel {
    FirmwareModel firmware;
    FirmwareType firmwareType = FirmwareType::zigbee;

    // The type comes from the version record the update replaces.
    static FirmwareUpdateModel fromDeviceInfo(const DeviceInfo& info, FirmwareModel firmware)
    {
        return FirmwareUpdateModel{std::move(firmware), info.firmwareType};
    }

    // "v<version> (<type>)", as log lines show an update.
    QString summary() const
    {
        return QStringLiteral("v%1 (%2)").arg(firmware.version).arg(FirmwareTypes::name(firmwareType));
    }

    friend bool operator==(const FirmwareUpdateModel&, const FirmwareUpdateModel&) = default;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::FirmwareUpdateModel)
