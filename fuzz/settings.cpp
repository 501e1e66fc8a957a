// The settings files read at start, as stored (arbitrary bytes): the
// preferences file, the web service's file and the light protocol's file.
// One of them comes from the input, the others are absent; then every value
// the application reads from them is read through the code that reads it at
// start, and one preference is written back as a change would.
#include "fuzz_app_support.h"

#include "core/ble_adapter/ble_backend_config.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/registries/music_sync_storage_service.h"
#include "core/services/flags_utils.h"
#include "core/services/url_manager.h"
#include "core/utils/app_settings.h"
#include "features/app_settings/contact_us_controller.h"
#include "features/app_update/app_update_service.h"

#include <QCoroTask>

#include <cstdlib>
#include <stdexcept>

using namespace quorvel;

namespace settings_fuzz {

AppUpdateService* g_updates = nullptr;

} // namespace settings_fuzz

using namespace settings_fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Only the files speak; the variables that would override them are unset.
    for (const char* name : {"QUORVEL_SERVICE_URL", "QUORVEL_SERVICE_TEST_URL", "QUORVEL_RESET_GUARD",
                             "QUORVEL_CHANGE_FIRMWARE_GUARD", "QUORVEL_AUTH_ADDEND", "QUORVEL_AUTH_SHIFT",
                             "QUORVEL_BLE_BACKEND", "QUORVEL_SIMULATED_LIGHTS", "QUORVEL_SUPPORT_EMAIL"})
        unsetenv(name);
    fuzz::startApp();
    g_updates = new AppUpdateService(nullptr);
    g_updates->setPackageInfo({QStringLiteral("1.2.0"), QStringLiteral("27")});
    g_updates->setPlatformDescription(QStringLiteral("linux_x64"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString files[] = {AppSettings::filePath(), UrlManager::settingsFilePath(), ProtocolSettings::filePath()};
    const std::size_t chosen = data[0] % 3;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i == chosen)
            fuzz::writeFile(files[i], data + 1, size - 1);
        else
            fuzz::removeFile(files[i]);
    }

    for (const QString& file : files)
        (void)AppSettings::damage(file);
    AppSettings::resetReportsForTesting();

    FlagsUtils::resetForTesting();
    (void)FlagsUtils::ensureInitialized();
    (void)FlagsUtils::instance().isAgreedPolicy();

    UrlManager::resetState();
    (void)UrlManager::loadEnv();
    (void)UrlManager::otaCheckUrl();
    (void)UrlManager::desktopCheckUrl();
    (void)UrlManager::feedbackTokenUrl();
    (void)UrlManager::feedbackSubmitUrl();
    (void)ContactUsController::supportEmail();

    ProtocolSettings::reload();
    (void)ProtocolSettings::instance().resetGuard();
    LightAuthTransform::reload();
    (void)LightAuthTransform::fromSettings();
    (void)LightAuthTransform::problem();
    (void)BleBackendConfig::fromEnvironment();

    const MusicSyncStorageService& music = MusicSyncStorageService::instance();
    (void)music.getVideoWithAudio();
    (void)music.getDesktopDeviceIds();
    (void)music.getPhoneDeviceIds();
    (void)music.getSelectedDeviceIds();
    (void)music.getSelectedPaletteId();
    (void)music.getMaxBrightness();
    (void)music.getSensitivity();
    (void)music.getCustomPalettes();

    // The cached update check and the seen release, without asking the web
    // service: with a service address configured the check would go out.
    if (!UrlManager::isConfigured()) {
        QCoro::Task<std::optional<AppUpdateCheckResult>> check = g_updates->checkForUpdates(false);
        (void)check;
    }

    // A change stored: refused for a file that would not survive a rewrite.
    try {
        MusicSyncStorageService::instance().saveSensitivity(int(size % 6));
    } catch (const std::runtime_error&) {
    }
    fuzz::settle();
    return 0;
}
