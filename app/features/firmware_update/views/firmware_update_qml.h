#pragma once

namespace quorvel {

// The update page's state and the firmware-switch countdown as QML types
// (module "Quorvel.FirmwareUpdate").
void registerFirmwareUpdateQmlTypes();

} // namespace quorvel
