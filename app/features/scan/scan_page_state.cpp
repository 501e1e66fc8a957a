/*
 * Works out which of the scan page's four views shows and starts the scan when the page opens or
 * the application comes back. The constructor takes the ScanController from the ServiceRegistry
 * and turns its signals into this object's view, results and scanning signals. `start` subscribes
 * once to the application's state and runs `_checkPermissionsAndStartScan`, which checks or
 * requests permission and then calls `_startScanning`. Failed starts become log lines and
 * `messageRequested`. A permanent refusal sets `m_userExplicitlyDenied`, which blocks further
 * checks until `gotoSettingPage` clears it; `dispose` stops everything for good.
 */
#include "features/scan/scan_page_state.h"

#include "core/ble/ble_exceptions.h"
#include "core/platform/settings_jump.h"
#include "core/utils/service_registry.h"
#include "features/scan/permission_service.h"
#include "features/scan/scan_controller.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QGuiApplication>

namespace quorvel {
namespace {

// Only used to make the lifecycle log line readable.
QString lifecycleName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed: return QStringLiteral("resumed");
    case AppLifecycleState::inactive: return QStringLiteral("inactive");
    case AppLifecycleState::hidden: return QStringLiteral("hidden");
    case AppLifecycleState::paused: return QStringLiteral("paused");
    case AppLifecycleState::detached: return QStringLiteral("detached");
    }
    // Reached only for a value outside the enum's named cases; it is logged as its number.
    return QString::number(int(state));
}

} // namespace

ScanPageState::ScanPageState(QObject* parent) : QObject(parent)
{
    // Without a registered controller `m_controller` stays null. The page then shows "searching"
    // (or "permission" once denied), and scanning and results read as false and empty.
    if (auto controller = ServiceRegistry::instance().find<ScanController>())
        m_controller = controller.get();
    if (!m_controller) {
        AppLog::print(QStringLiteral("[ScanPage] No ScanController registered"));
        return;
    }
    connect(m_controller, &ScanController::isBluetoothOnChanged, this, &ScanPageState::viewChanged);
    connect(m_controller, &ScanController::bluetoothStateChanged, this, &ScanPageState::viewChanged);
    // A new result can move the view from "searching" to "results", so both signals fire.
    connect(m_controller, &ScanController::scanResultsChanged, this, [this] {
        Q_EMIT resultsChanged();
        Q_EMIT viewChanged();
    });
    connect(m_controller, &ScanController::isScanningChanged, this, [this] {
        // A running scan proves the permission, whoever started it.
        if (m_controller->isScanning())
            setPermissionDenied(false);
        Q_EMIT isScanningChanged();
    });
    // `m_controller` is a QPointer and reads null from here on. Every derived property is
    // re-announced so QML reads the controller-less values.
    connect(m_controller, &QObject::destroyed, this, [this] {
        Q_EMIT viewChanged();
        Q_EMIT resultsChanged();
        Q_EMIT isScanningChanged();
    });
}

ScanPageState::~ScanPageState()
{
    // `dispose` ignores a second call, so a page that already disposed loses nothing here.
    dispose();
}

QString ScanPageState::view() const
{
    // Order decides the view. For example, a denied permission with Bluetooth also off shows
    // "permission", and Bluetooth off with results still listed shows "bluetoothOff".
    if (m_permissionDenied || (m_controller && m_controller->bluetoothState() == AdapterBluetoothState::unauthorized))
        return QStringLiteral("permission");
    if (m_controller && !m_controller->isBluetoothOn())
        return QStringLiteral("bluetoothOff");
    if (!m_controller || m_controller->scanResults().isEmpty())
        return QStringLiteral("searching");
    return QStringLiteral("results");
}

QString ScanPageState::bluetoothOffTextKey() const
{
    // Only an adapter reported as unavailable gets the "not available" text. Every other off state
    // asks the user to turn Bluetooth on.
    if (m_controller && m_controller->bluetoothState() == AdapterBluetoothState::unavailable)
        return QStringLiteral("bluetoothNotAvailable");
    return QStringLiteral("bluetoothMustBeTurnedOn");
}

bool ScanPageState::isScanning() const
{
    return m_controller && m_controller->isScanning();
}

QList<QObject*> ScanPageState::results() const
{
    return m_controller ? m_controller->scanResultDevices() : QList<QObject*>();
}

int ScanPageState::signalLevel(int rssi)
{
    return signalLevelForRssi(rssi);
}

void ScanPageState::setPermissionDenied(bool denied)
{
    // `permissionDenied` notifies through `viewChanged`, so the signal fires only on a real
    // change.
    if (m_permissionDenied == denied)
        return;
    m_permissionDenied = denied;
    Q_EMIT viewChanged();
}

void ScanPageState::showMessage(const QString& message)
{
    Q_EMIT messageRequested(message, kMessageDurationMs);
}

void ScanPageState::start()
{
    // Once disposed, the page never subscribes or scans again.
    if (m_disposed)
        return;
    // The subscription is made at most once, so repeated `start` calls do not stack handlers.
    if (!m_lifecycleSubscription) {
        // In an application that is not a QGuiApplication the cast fails and no resume handling
        // exists.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            m_lifecycleSubscription = connect(app, &QGuiApplication::applicationStateChanged, this,
                                              [this](Qt::ApplicationState state) {
                                                  didChangeAppLifecycleState(appLifecycleStateFrom(state));
                                              });
        }
    }
    // `true` clears the earlier list, because opening the page starts fresh.
    _checkPermissionsAndStartScan(true);
}

void ScanPageState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Cutting the lifecycle link first keeps a later resume from starting a scan after the stop.
    disconnect(m_lifecycleSubscription);
    if (m_controller)
        m_controller->stopScan();
}

void ScanPageState::didChangeAppLifecycleState(AppLifecycleState state)
{
    AppLog::print(QStringLiteral("[ScanPage] App lifecycle state changed: ") + lifecycleName(state));
    // Coming back keeps the lights listed so far: only opening the page starts
    // a fresh list.
    if (state == AppLifecycleState::resumed && !m_userExplicitlyDenied && !m_disposed)
        _checkPermissionsAndStartScan(false);
}

void ScanPageState::gotoSettingPage()
{
    SettingsJump::jumpToSystemSettings();
    // Clearing the flag lets the next resume run the permission check again, since
    // `didChangeAppLifecycleState` skips it while the flag is set.
    if (m_userExplicitlyDenied) {
        m_userExplicitlyDenied = false;
        Q_EMIT userExplicitlyDeniedChanged();
    }
    AppLog::print(QStringLiteral("gotoSettingPage() await _userExplicitlyDenied = false"));
}

QCoro::Task<> ScanPageState::_checkPermissionsAndStartScan(bool resetResults)
{
    // The object may be destroyed while suspended. `self` is checked after each `co_await` before
    // any member is touched.
    QPointer<ScanPageState> self(this);
    // After a permanent refusal no check or dialog runs until `gotoSettingPage` clears the flag.
    if (m_userExplicitlyDenied)
        co_return;
    PermissionService& permissions = PermissionService::createService();
    auto checking = permissions.checkScanPermissions();
    const PermissionCheckResult check = co_await checking;
    // Both a deleted and a disposed page drop the result.
    if (!self || m_disposed)
        co_return;
    AppLog::print(QStringLiteral("_checkPermissionsAndStartScan() initial canScan=")
                  + (check.canScan() ? QStringLiteral("true") : QStringLiteral("false")));
    if (check.canScan()) {
        auto starting = _startScanning(resetResults);
        co_await starting;
        co_return;
    }
    // The desktop service never asks for an explanation first.
    auto requesting = permissions.requestScanPermissionsWithDialog(nullptr);
    const PermissionRequestOutcome outcome = co_await requesting;
    if (!self || m_disposed)
        co_return;
    AppLog::print(QStringLiteral("_checkPermissionsAndStartScan() isGranted=")
                  + (outcome.allGranted ? QStringLiteral("true") : QStringLiteral("false"))
                  + QStringLiteral(" isPermanentlyDenied=")
                  + (outcome.anyPermanentlyDenied ? QStringLiteral("true") : QStringLiteral("false")));
    // A refusal shows the "permission" view even when it is not permanent.
    setPermissionDenied(!outcome.allGranted);
    // Only a permanent refusal makes the block stick; the flag is raised once and announced once.
    if (outcome.anyPermanentlyDenied && !m_userExplicitlyDenied) {
        m_userExplicitlyDenied = true;
        Q_EMIT userExplicitlyDeniedChanged();
    }
    if (outcome.allGranted) {
        auto starting = _startScanning(resetResults);
        co_await starting;
    }
}

QCoro::Task<> ScanPageState::_startScanning(bool resetResults)
{
    QPointer<ScanPageState> self(this);
    // A QPointer keeps the call from using a controller destroyed before this point.
    QPointer<ScanController> controller = m_controller;
    if (!controller)
        co_return;
    // The failure is stored and handled after the try block. This keeps the `self` check ahead of
    // any member use.
    std::optional<BleException> bleError;
    std::optional<QString> otherError;
    try {
        auto starting = controller->startScan(resetResults);
        co_await starting;
    } catch (const BleException& error) {
        bleError = error;
    } catch (const std::exception& error) {
        otherError = describeError(error);
    }
    if (!self)
        co_return;
    if (!bleError && !otherError) {
        // A successful start proves permission, so a stale "permission" view is cleared.
        setPermissionDenied(false);
        co_return;
    }
    if (otherError) {
        AppLog::print(QStringLiteral("[ScanPage] Unknown error: ") + *otherError);
        showMessage(quorvel::tr(QStringLiteral("scanFailed")));
        co_return;
    }
    AppLog::print(QStringLiteral("[ScanPage] BleException: ") + bleError->message());
    switch (bleError->inferredErrorType()) {
    case BleErrorType::permissionDenied:
        setPermissionDenied(true);
        showMessage(quorvel::tr(QStringLiteral("bluetoothPermissionDenied")));
        break;
    case BleErrorType::bluetoothOff:
        // No message here, because the controller's Bluetooth state already switches the view.
        break; // the Bluetooth-off view says it
    default:
        // An empty BLE message falls back to the generic "scanFailed" text.
        showMessage(bleError->message().isEmpty() ? quorvel::tr(QStringLiteral("scanFailed")) : bleError->message());
        break;
    }
}

} // namespace quorvel

#include "moc_scan_page_state.cpp"
