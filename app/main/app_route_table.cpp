/*
 * Holds the table that maps each route name to its QML page and an optional binding function,
 * built from a fixed list plus the settings routes. routes() builds it on the first call and
 * find() searches it by name; callers get pointers into that one list, which nothing changes
 * afterwards, so the pointers stay valid for the life of the process.
 */
#include "main/app_route_table.h"

#include "route/app_routes.h"

#include "features/color_picker/page/color_picker_binding.h"
#include "features/color_picker/page/effect_detail_controller.h"
#include "features/create_scene/scene_creation_binding.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/feedback/feedback_binding.h"
#include "features/home/home_binding.h"
#include "features/program/program_binding.h"
#include "features/program/program_routes.h"
#include "features/rhythm/rhythm_binding.h"
#include "features/scan/scan_binding.h"
#include "features/scene_pod/scene_pod_binding.h"
#include "features/settings/settings_routes.h"

namespace quorvel {
namespace {

// Turns a QML file name into its resource URL, so "HomePage.qml" becomes
// qrc:/qt/qml/Quorvel/HomePage.qml.
QUrl view(const char* file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/") + QString::fromLatin1(file));
}

// Each entry gives the name, the page and the function that sets up the page's bindings, or
// nullptr for a page that needs none. The cast on the Home entry names the exact function type,
// which selects the overload taking a RouteBindingScope& should HomeBinding::dependencies have
// more than one.
QList<RoutePage> buildRoutes()
{
    QList<RoutePage> routes{
        {QString::fromLatin1(AppRoutes::kInitial), view("MainTabPage.qml"), nullptr},
        {QString::fromLatin1(AppRoutes::kHome), view("HomePage.qml"),
         static_cast<void (*)(RouteBindingScope&)>(&HomeBinding::dependencies)},
        {QString::fromLatin1(AppRoutes::kWebView), view("WebViewPage.qml"), nullptr},
        {QString::fromLatin1(AppRoutes::kScan), view("ScanPage.qml"), &ScanBinding::dependencies},
        {QString::fromLatin1(ProgramRoutes::kFunctionPicker), view("ProgramFunctionPickerPage.qml"), nullptr},
        {QString::fromLatin1(ProgramRoutes::kDevicePicker), view("ProgramDevicePickerPage.qml"), nullptr},
        {QString::fromLatin1(ProgramRoutes::kEditor), view("ProgramWakeSleepEditorPage.qml"),
         &ProgramEditorBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kFeedback), view("FeedbackPage.qml"), &FeedbackBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kContactUs), view("ContactUsPage.qml"), nullptr},
        {QString::fromLatin1(AppRoutes::kScenePod), view("ScenePodPage.qml"), &ScenePodBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kFinishCreateScene), view("FinishCreateScenePage.qml"),
         &SceneCreationBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kColorPicker), view("ColorPickerPage.qml"), &ColorPickerBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kAreaDetail), view("AreaDetailPage.qml"), nullptr},
        {EffectDetailController::kRoute, view("EffectDetailPage.qml"), &EffectDetailBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kMusicSync), view("DesktopRhythmSyncPage.qml"), &RhythmBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kEntertainmentSpace), view("EntertainmentSpacePage.qml"),
         &EntertainmentSpaceBinding::dependencies},
        {QString::fromLatin1(AppRoutes::kDesktopSyncDebug), view("DesktopSyncDebugPage.qml"), nullptr},
    };
    // Settings routes go after the app's own, so a name listed in both is found at its earlier
    // entry.
    routes.append(SettingsRoutes::routes());
    return routes;
}

} // namespace

const QList<RoutePage>& AppRouteTable::routes()
{
    // A function-local static: it is built on the first call, and C++ makes concurrent first calls
    // wait for that one build.
    static const QList<RoutePage> routes = buildRoutes();
    return routes;
}

const RoutePage* AppRouteTable::find(const QString& name)
{
    for (const RoutePage& route : routes()) {
        if (route.name == name)
            return &route;
    }
    return nullptr;
}

} // namespace quorvel
