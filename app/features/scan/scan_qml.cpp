#include "features/scan/scan_qml.h"

#include "features/scan/scan_controller.h"
#include "features/scan/scan_device_icon.h"
#include "features/scan/scan_page_state.h"

#include <QQmlEngine>

namespace quorvel {

void registerScanQmlTypes()
{
    qmlRegisterType<ScanPageState>("Quorvel.Scan", 1, 0, "ScanPageState");
    qmlRegisterType<ScanDeviceIcon>("Quorvel.Scan", 1, 0, "ScanDeviceIcon");
    qmlRegisterUncreatableType<ScanController>("Quorvel.Scan", 1, 0, "ScanController",
                                               QStringLiteral("The scan route registers its controller"));
}

} // namespace quorvel
