/*
 * Registers both settings controllers as creatable QML types in module "Quorvel.Settings" 1.0.
 * This must run before any QML that imports that module is loaded.
 */
#include "features/app_settings/app_settings_qml.h"

#include "features/app_settings/contact_us_controller.h"
#include "features/app_settings/settings_page_controller.h"

#include <QQmlEngine>

namespace quorvel {

void registerAppSettingsQmlTypes()
{
    qmlRegisterType<SettingsPageController>("Quorvel.Settings", 1, 0, "SettingsPageController");
    qmlRegisterType<ContactUsController>("Quorvel.Settings", 1, 0, "ContactUsController");
}

} // namespace quorvel
