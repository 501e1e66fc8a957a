/*
 * Registers the scan page's types with QML under module "Quorvel.Scan" 1.0, after the shared
 * widget types the page draws on.
 */
#include "features/scan/scan_qml.h"

#include "features/scan/scan_controller.h"
#include "features/scan/scan_page_state.h"
#include "shared/widgets/widgets_qml.h"

#include <QQmlEngine>

namespace quorvel {

void registerScanQmlTypes()
{
    // The page draws on the shared widgets.
    registerWidgetQmlTypes();
    // QML can create ScanPageState itself, for example one per page instance.
    qmlRegisterType<ScanPageState>("Quorvel.Scan", 1, 0, "ScanPageState");
    // QML may use ScanController as a property type but never create one. The text is the error
    // shown if it tries.
    qmlRegisterUncreatableType<ScanController>("Quorvel.Scan", 1, 0, "ScanController",
                                               QStringLiteral("The scan route registers its controller"));
}

} // namespace quorvel
