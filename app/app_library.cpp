/*
 * Exposes the application to its host: the main view's address, the route names from the route
 * table, a start route kept in a function-local static, a single AppMain start, the start-up error
 * screen and an immediate exit while the Bluetooth thread is held. openRouteAtStart must run
 * before appMain to affect the start, because appMain reads the route only once.
 */
#include "app_library.h"

#include "core/ble_adapter/threaded_ble_central.h"
#include "core/database/app_database_bootstrap.h"
#include "core/services/log_utils.h"
#include "l10n/translations_startup.h"
#include "log/app_log.h"
#include "main/app_main.h"
#include "main/app_route_table.h"

#include <QQuickView>

#include <cstdio>

#include <unistd.h>

namespace quorvel {

QUrl mainQmlUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/Main.qml"));
}

namespace {

QString& startRoute()
{
    // A function-local static, built on its first use, so it already exists whenever
    // openRouteAtStart or appMain first calls it.
    static QString route;
    return route;
}

} // namespace

QStringList appRouteNames()
{
    QStringList names;
    for (const RoutePage& route : AppRouteTable::routes())
        names << route.name;
    return names;
}

void openRouteAtStart(const QString& route)
{
    startRoute() = route;
}

void appMain(QQuickView& view, Messenger* messenger)
{
    // Set on the first call and never cleared; the AppMain is parented to the view.
    static AppMain* entry = nullptr;
    if (entry)
        return;
    // Lives as long as the window: its post-first-frame work outlasts this call.
    entry = new AppMain(view, messenger, &view);
    // The route is read once here; an openRouteAtStart after this call changes nothing.
    entry->setStartRoute(startRoute());
    entry->run();
}

void appStartupError(QQuickView& view, const QString& error)
{
    // The window's menus are titled in the user's language, as on any start.
    initializeTranslations();
    AppMain::showStartupErrorApp(view, error);
}

bool appFailedToStart()
{
    return AppMain::startupErrorShown();
}

void appEndNowIfBluetoothHeld(int status)
{
    // When the thread stopped, the host's normal return and static teardown follow.
    if (ThreadedBleCentral::stopBluetoothThread())
        return;
    AppLog::print(QStringLiteral("[Main] Ending at once: the Bluetooth thread is still held by the Bluetooth service"));
    AppDatabaseBootstrap::closeForExit();
    LogUtils::shutdown();
    // _exit skips stdio's own flush at exit, so every open output stream is flushed here first.
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace quorvel
