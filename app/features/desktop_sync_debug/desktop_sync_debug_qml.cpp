/*
 * Lets QML create DesktopSyncDebugPageState directly; such instances use the constructor that
 * binds to the process's service.
 */
#include "features/desktop_sync_debug/desktop_sync_debug_qml.h"

#include "features/desktop_sync_debug/desktop_sync_debug_page_state.h"

#include <QQmlEngine>

namespace quorvel {

void registerDesktopSyncDebugQmlTypes()
{
    qmlRegisterType<DesktopSyncDebugPageState>("Quorvel.DesktopSyncDebug", 1, 0, "DesktopSyncDebugPageState");
}

}  // namespace quorvel
