/*
 * Registers the update page's QML types under Quorvel.FirmwareUpdate 1.0; FirmwareUpdater is
 * exposed for its properties but cannot be created from QML.
 */
#include "features/firmware_update/views/firmware_update_qml.h"

#include "features/firmware_update/views/firmware_switch_countdown.h"
#include "features/firmware_update/views/update_prompt_state.h"

#include <QQmlEngine>

namespace quorvel {

void registerFirmwareUpdateQmlTypes()
{
    qmlRegisterType<UpdatePromptState>("Quorvel.FirmwareUpdate", 1, 0, "UpdatePromptState");
    qmlRegisterType<FirmwareSwitchCountdown>("Quorvel.FirmwareUpdate", 1, 0, "FirmwareSwitchCountdown");
    // QML that tries to create it gets this message as the error.
    qmlRegisterUncreatableType<FirmwareUpdater>("Quorvel.FirmwareUpdate", 1, 0, "FirmwareUpdater",
                                                QStringLiteral("Each update page makes its own updater"));
}

} // namespace quorvel
