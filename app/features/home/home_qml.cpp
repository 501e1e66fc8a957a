/*
 * Registers the home tab's QML types: the page state and clock ticker can be created in QML, while
 * the three controllers are known only as types.
 */
#include "features/home/home_qml.h"

#include "features/home/clock_ticker.h"
#include "features/home/home_page_state.h"
#include "features/paired_device/paired_device_qml.h"

#include <QQmlEngine>

namespace quorvel {

void registerHomeQmlTypes()
{
    // The page draws the lights' strips and the shared widgets.
    registerPairedDeviceQmlTypes();
    qmlRegisterType<HomePageState>("Quorvel.Home", 1, 0, "HomePageState");
    qmlRegisterType<ClockTicker>("Quorvel.Home", 1, 0, "ClockTicker");
    const QString byBinding = QStringLiteral("Registered by the home tab's binding");
    // QML can read these types through properties, but creating one fails with the byBinding
    // message.
    qmlRegisterUncreatableType<HomeController>("Quorvel.Home", 1, 0, "HomeController", byBinding);
    qmlRegisterUncreatableType<SceneGlobalController>("Quorvel.Home", 1, 0, "SceneGlobalController", byBinding);
    qmlRegisterUncreatableType<HomeSceneController>("Quorvel.Home", 1, 0, "HomeSceneController", byBinding);
}

} // namespace quorvel
