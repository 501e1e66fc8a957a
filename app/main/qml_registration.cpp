/*
 * Connects the C++ side to QML in two steps. registerQmlTypes makes the types importable, once per
 * process, and installShellContext gives one engine the shell's image providers and global
 * objects. Types must be registered before QML that imports them is loaded; the context objects
 * are what pages reach by name, such as appNavigator and appTheme.
 */
#include "main/qml_registration.h"

#include "core/services/app_snackbar.h"
#include "core/services/app_toast.h"
#include "features/app_settings/app_settings_qml.h"
#include "features/color_picker/color_wheel/views/color_wheel_qml.h"
#include "features/firmware_update/views/firmware_update_qml.h"
#include "features/color_picker/effects/effect_preview_image_provider.h"
#include "features/color_picker/page/color_picker_qml.h"
#include "features/color_picker/temperature/temperature_qml.h"
#include "features/create_scene/create_scene_qml.h"
#include "features/desktop_sync_debug/desktop_sync_debug_qml.h"
#include "features/entertainment_space/views/entertainment_space_qml.h"
#include "features/feedback/feedback_qml.h"
#include "features/home/home_qml.h"
#include "features/main_tab/main_tab_controller.h"
#include "features/paired_device/paired_device_qml.h"
#include "features/program/program_qml.h"
#include "features/rhythm/rhythm_qml.h"
#include "features/scan/scan_qml.h"
#include "features/scene/scene_qml.h"
#include "features/scene_pod/scene_pod_qml.h"
#include "features/settings/device_settings_qml.h"
#include "features/web_view/web_view_controller.h"
#include "l10n/l10n_qml.h"
#include "main/launch_stages.h"
#include "route/app_navigator.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/scene_thumbnail_cache.h"
#include "shared/widgets/widgets_qml.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace quorvel {

void registerQmlTypes()
{
    // Later calls return at once, so the feature registration functions run only on the first
    // call.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<MainTabController>("Quorvel.Shell", 1, 0, "MainTabController");
    qmlRegisterType<WebViewController>("Quorvel.Shell", 1, 0, "WebViewController");
    // QML can use AppNavigator values and their members but cannot create one; an attempt fails
    // with this message.
    qmlRegisterUncreatableType<AppNavigator>("Quorvel.Shell", 1, 0, "AppNavigator",
                                             QStringLiteral("The navigator belongs to the shell"));
    L10nQml::registerQmlTypes();
    registerScanQmlTypes();
    registerWidgetQmlTypes();
    registerColorWheelQmlTypes();
    registerTemperatureQmlTypes();
    registerPairedDeviceQmlTypes();
    registerProgramQmlTypes();
    registerRhythmQmlTypes();
    registerDesktopSyncDebugQmlTypes();
    registerFirmwareUpdateQmlTypes();
    registerDeviceSettingsQmlTypes();
    registerFeedbackQmlTypes();
    registerAppSettingsQmlTypes();
    registerCreateSceneQmlTypes();
    registerScenePodQmlTypes();
    registerSceneQmlTypes();
    registerColorPickerQmlTypes();
    registerHomeQmlTypes();
    registerEntertainmentSpaceQmlTypes();
}

void installShellContext(QQmlEngine& engine, AppNavigator* navigator)
{
    // Made on the first call and never deleted; every engine this runs on gets the same object.
    static LaunchStages* launchStages = new LaunchStages;
    // A provider is added only when the engine has none under that name, so running this again on
    // the same engine adds no second one.
    if (!engine.imageProvider(QLatin1String(SceneThumbnailImageProvider::kName)))
        engine.addImageProvider(QLatin1String(SceneThumbnailImageProvider::kName), new SceneThumbnailImageProvider);
    if (!engine.imageProvider(QLatin1String(EffectPreviewImageProvider::kName)))
        engine.addImageProvider(QLatin1String(EffectPreviewImageProvider::kName), new EffectPreviewImageProvider);
    QQmlContext* context = engine.rootContext();
    context->setContextProperty(QStringLiteral("appTheme"), &AppTheme::themeData());
    context->setContextProperty(QStringLiteral("appToast"), &AppToast::instance());
    context->setContextProperty(QStringLiteral("appSnackbar"), &AppSnackbar::instance());
    context->setContextProperty(QStringLiteral("appLaunch"), launchStages);
    // When navigator is null, QML sees appNavigator as null.
    context->setContextProperty(QStringLiteral("appNavigator"), navigator);
    // Set once the update service exists (after the first frame).
    if (!context->contextProperty(QStringLiteral("appUpdateService")).isValid())
        context->setContextProperty(QStringLiteral("appUpdateService"), static_cast<QObject*>(nullptr));
}

} // namespace quorvel
