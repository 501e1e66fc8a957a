/*
 * Opens the entertainment-space page for a set of lights and registers the module's QML types.
 * openScoped pushes the page through the registered navigator with a scoped binding. It then
 * watches route pops so the caller hears when that exact route closes.
 */
#include "features/entertainment_space/views/entertainment_space_qml.h"

#include "core/utils/service_registry.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/views/entertainment_space_page_state.h"
#include "features/entertainment_space/views/isometric_room_painter.h"
#include "features/entertainment_space/views/lightstrip_direction_sheet_state.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QQmlEngine>

namespace quorvel {

QUrl EntertainmentSpaceRoutes::pageUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/EntertainmentSpacePage.qml"));
}

bool EntertainmentSpaceRoutes::openScoped(const QStringList& deviceIds, const QString& spaceType, QObject* returnTo)
{
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator) {
        AppLog::print(QStringLiteral("[EntertainmentSpaceRoutes] No navigator for the room"));
        return false;
    }
    const auto type = spaceType == QLatin1String("music") ? EntertainmentSpaceType::music : EntertainmentSpaceType::tv;
    if (!navigator->pushPage(pageUrl(), {},
                             EntertainmentSpaceBinding::scoped(QSet<QString>(deviceIds.cbegin(), deviceIds.cend()), type)))
        return false;
    // Right after a successful push the new route is the stack's last entry. Its id tells this
    // route's pop apart from others.
    const int routeId = navigator->stack().constLast().id;
    // The watcher is parented to the navigator and deleted when its route pops, which also ends
    // the connection. The QPointer lets a destroyed returnTo be skipped.
    auto* watcher = new QObject(navigator.get());
    QPointer<QObject> target(returnTo);
    connect(navigator.get(), &AppNavigator::routePopped, watcher, [watcher, routeId, target](int popped) {
        if (popped != routeId)
            return;
        watcher->deleteLater();
        if (target)
            QMetaObject::invokeMethod(target, "entertainmentSpaceClosed");
    });
    return true;
}

void registerEntertainmentSpaceQmlTypes()
{
    // The static flag makes repeated calls register the types only once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const char* uri = "Quorvel.EntertainmentSpace";
    qmlRegisterType<IsometricRoomPainter>(uri, 1, 0, "IsometricRoomPainter");
    qmlRegisterType<EntertainmentSpacePageState>(uri, 1, 0, "EntertainmentSpacePageState");
    qmlRegisterType<LightstripDirectionSheetState>(uri, 1, 0, "LightstripDirectionSheetState");
    qmlRegisterSingletonType<EntertainmentSpaceRoutes>(uri, 1, 0, "EntertainmentSpaceRoutes",
                                                       [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                           return new EntertainmentSpaceRoutes;
                                                       });
    // QML can name this type and use the object exposed through the page state's controller
    // property, but cannot create one; any attempt reports this message.
    qmlRegisterUncreatableType<EntertainmentSpaceController>(uri, 1, 0, "EntertainmentSpaceController",
                                                             QStringLiteral("The route registers its controller"));
}

}  // namespace quorvel

#include "moc_entertainment_space_qml.cpp"
