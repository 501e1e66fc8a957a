/*
 * Answers whether Bluetooth may be used by reading the state of the central behind the process
 * adapter and mapping it to a permission status. The base class turns per-permission checks and
 * requests into scan-level answers, and IOSPermissionService supplies the checks. Since a request
 * raises no prompt, a request is the same check. Each Bluetooth check stores the status it found
 * and, once that status is known, subscribes to the central's state changes and republishes them
 * as serviceStatusChanged. Every check awaits adapter creation, so callers must await the returned
 * tasks.
 */
#include "features/scan/permission_service.h"

#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

void logPermission(const QString& line)
{
    AppLog::print(QStringLiteral("[IOSPermissionService] ") + line);
}

} // namespace

QString toString(AppPermission permission)
{
    switch (permission) {
    case AppPermission::bluetooth: return QStringLiteral("bluetooth");
    }
    return QString::number(int(permission));
}

QString toString(AppPermissionStatus status)
{
    switch (status) {
    case AppPermissionStatus::granted: return QStringLiteral("granted");
    case AppPermissionStatus::denied: return QStringLiteral("denied");
    case AppPermissionStatus::permanentlyDenied: return QStringLiteral("permanentlyDenied");
    case AppPermissionStatus::restricted: return QStringLiteral("restricted");
    case AppPermissionStatus::notDetermined: return QStringLiteral("notDetermined");
    case AppPermissionStatus::unknown: return QStringLiteral("unknown");
    }
    return QString::number(int(status));
}

QString toString(SystemServiceStatus status)
{
    switch (status) {
    case SystemServiceStatus::bluetoothOff: return QStringLiteral("bluetoothOff");
    case SystemServiceStatus::allServicesOn: return QStringLiteral("allServicesOn");
    case SystemServiceStatus::unavailable: return QStringLiteral("unavailable");
    }
    return QString::number(int(status));
}

// ---- PermissionService ----

PermissionService& PermissionService::createService()
{
    // The function-local static is created once on the first call and never deleted, so every call
    // returns the same object and the reference stays valid for the life of the process.
    static IOSPermissionService* service = new IOSPermissionService;
    return *service;
}

QCoro::Task<bool> PermissionService::requestConnectPermission()
{
    auto requesting = requestPermission(AppPermission::bluetooth);
    const AppPermissionStatus status = co_await requesting;
    // Only granted counts as permission; notDetermined and unknown both give false.
    co_return status == AppPermissionStatus::granted;
}

QCoro::Task<PermissionCheckResult> PermissionService::checkScanPermissions()
{
    PermissionCheckResult result;
    const QList<AppPermission> required = getRequiredPermissions();
    for (AppPermission permission : required) {
        auto checking = checkPermissionStatus(permission);
        const AppPermissionStatus status = co_await checking;
        // notDetermined does not count as missing, so a central in the unknown or unsupported
        // state still lets the scan go on. denied, unknown and the other statuses make the
        // permission missing.
        if (status != AppPermissionStatus::granted && status != AppPermissionStatus::notDetermined)
            result.missingPermissions.append(permission);
    }
    co_return result;
}

QCoro::Task<ScanPermissionStatus> PermissionService::checkScanStatus()
{
    auto checking = checkScanPermissions();
    const PermissionCheckResult check = co_await checking;
    ScanPermissionStatus status;
    status.canScan = check.canScan();
    // Each missing permission is checked a second time to tell denied from permanently denied.
    // With nothing missing, both flags stay false.
    for (AppPermission permission : check.missingPermissions) {
        auto checking = checkPermissionStatus(permission);
        const AppPermissionStatus current = co_await checking;
        status.hasDenied = status.hasDenied || current == AppPermissionStatus::denied;
        status.hasPermanentlyDenied = status.hasPermanentlyDenied || current == AppPermissionStatus::permanentlyDenied;
    }
    co_return status;
}

QCoro::Task<PermissionRequestOutcome> PermissionService::requestScanPermissionsWithDialog(
    ExplanationCallback /*showExplanation*/)
{
    auto checking = checkScanPermissions();
    const PermissionCheckResult check = co_await checking;
    // When nothing is missing, the outcome is granted at once and no request is made.
    if (check.canScan())
        co_return PermissionRequestOutcome{true, false};
    // allGranted starts true and is ANDed with each answer, so one answer other than granted makes
    // it false. For example, an unauthorized central gives denied, so allGranted is false and
    // anyPermanentlyDenied is false.
    PermissionRequestOutcome outcome{true, false};
    for (AppPermission permission : check.missingPermissions) {
        auto requesting = requestPermission(permission);
        const AppPermissionStatus status = co_await requesting;
        outcome.allGranted = outcome.allGranted && status == AppPermissionStatus::granted;
        outcome.anyPermanentlyDenied =
            outcome.anyPermanentlyDenied || status == AppPermissionStatus::permanentlyDenied;
    }
    co_return outcome;
}

// ---- IOSPermissionService ----

AppPermissionStatus IOSPermissionService::_convertAdapterStateToPermission(BleCentralStatus status)
{
    // poweredOff and ready both map to granted, leaving the powered-off case to serviceStatusOf.
    // locationServicesDisabled maps to unknown, which checkScanPermissions treats as missing.
    const QString prefix = QStringLiteral("_convertAdapterStateToPermission: ") + toString(status);
    logPermission(prefix);
    AppPermissionStatus result = AppPermissionStatus::unknown;
    switch (status) {
    case BleCentralStatus::unknown: result = AppPermissionStatus::notDetermined; break;
    // Without an adapter nobody has refused anything yet: the scan goes on to
    // find the adapter missing and says so.
    case BleCentralStatus::unsupported: result = AppPermissionStatus::notDetermined; break;
    case BleCentralStatus::unauthorized: result = AppPermissionStatus::denied; break;
    case BleCentralStatus::poweredOff: result = AppPermissionStatus::granted; break;
    case BleCentralStatus::locationServicesDisabled: result = AppPermissionStatus::unknown; break;
    case BleCentralStatus::ready: result = AppPermissionStatus::granted; break;
    }
    logPermission(prefix + QStringLiteral("  ret=") + toString(result));
    return result;
}

SystemServiceStatus IOSPermissionService::serviceStatusOf(BleCentralStatus status)
{
    switch (status) {
    case BleCentralStatus::ready: return SystemServiceStatus::allServicesOn;
    case BleCentralStatus::poweredOff: return SystemServiceStatus::bluetoothOff;
    // Every state other than ready and poweredOff, including unauthorized and unknown, reports
    // unavailable.
    default: return SystemServiceStatus::unavailable;
    }
}

QCoro::Task<BleCentral*> IOSPermissionService::central()
{
    // Awaits the factory for the process adapter. Only a ReactiveBleAdapter exposes a central; an
    // adapter of any other type, or a null one, gives null.
    auto creating = BleAdapterFactory::instance().createAdapter();
    BleAdapter* adapter = co_await creating;
    auto* reactive = qobject_cast<ReactiveBleAdapter*>(adapter);
    co_return reactive ? reactive->central() : nullptr;
}

QCoro::Task<AppPermissionStatus> IOSPermissionService::checkPermissionStatus(AppPermission permission)
{
    // Only a std::exception is caught here; it is logged, and bluetooth stays null.
    BleCentral* bluetooth = nullptr;
    try {
        auto finding = central();
        bluetooth = co_await finding;
    } catch (const std::exception& error) {
        logPermission(QStringLiteral("checkPermissionStatus failed: ") + QString::fromUtf8(error.what()));
    }
    // A status nobody could read is unknown: never taken as granted.
    const AppPermissionStatus status =
        bluetooth ? _convertAdapterStateToPermission(bluetooth->status()) : AppPermissionStatus::unknown;
    // Only a Bluetooth check updates the stored status and tries to start listening. The central
    // passed on may be null; _startListeningToServices then returns without listening.
    if (permission == AppPermission::bluetooth) {
        m_bluetoothStatus = status;
        _startListeningToServices(bluetooth);
    }
    co_return status;
}

QCoro::Task<AppPermissionStatus> IOSPermissionService::requestPermission(AppPermission permission)
{
    logPermission(QStringLiteral("requestPermission: ") + toString(permission));
    // BlueZ raises no prompt of its own; the answer is what the central knows.
    auto checking = checkPermissionStatus(permission);
    const AppPermissionStatus status = co_await checking;
    co_return status;
}

QCoro::Task<PermissionCheckResult> IOSPermissionService::checkScanPermissions()
{
    logPermission(QStringLiteral("checkScanPermissions"));
    auto checking = PermissionService::checkScanPermissions();
    const PermissionCheckResult result = co_await checking;
    co_return result;
}

void IOSPermissionService::_startListeningToServices(BleCentral* central)
{
    // Listening waits until a check has stored something other than notDetermined, so a central in
    // the unknown or unsupported state is not listened to yet. A later check tries again.
    if (!m_bluetoothStatus || *m_bluetoothStatus == AppPermissionStatus::notDetermined) {
        logPermission(QStringLiteral("_startListeningToServices _bluetoothStatus=")
            + (m_bluetoothStatus ? toString(*m_bluetoothStatus) : QStringLiteral("null")) + QStringLiteral(" return"));
        return;
    }
    // Once per central: a central replaced later (tests) is listened to anew.
    if (isListening() || !central)
        return;
    // isListening needs both this flag and the QPointer, so it turns false again once the listened
    // central is destroyed, and a later check can then listen to a new one.
    m_listening = true;
    m_listenedCentral = central;
    logPermission(QStringLiteral("_startListeningToServices Starting service listening"));
    // This service is the connection's context, so the connection is dropped when either object is
    // destroyed. Each new state is mapped by serviceStatusOf; for example, poweredOff is published
    // as bluetoothOff.
    connect(central, &BleCentral::statusChanged, this, [this](BleCentralStatus status) {
        logPermission(QStringLiteral("_startListeningToServices Bluetooth state: ") + toString(status));
        Q_EMIT serviceStatusChanged(serviceStatusOf(status));
    });
}

} // namespace quorvel

#include "moc_permission_service.cpp"
