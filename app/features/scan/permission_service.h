#pragma once

#include "core/ble_adapter/ble_central.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

enum class AppPermission { bluetooth };
enum class AppPermissionStatus { granted, denied, permanentlyDenied, restricted, notDetermined, unknown };
enum class SystemServiceStatus { bluetoothOff, allServicesOn, unavailable };

QString toString(AppPermission permission);
QString toString(AppPermissionStatus status);
QString toString(SystemServiceStatus status);

struct PermissionCheckResult {
    QList<AppPermission> missingPermissions;
    bool canScan() const { return missingPermissions.isEmpty(); }
};

struct ScanPermissionStatus {
    bool canScan = false;
    bool hasDenied = false;           // a missing permission is now denied
    bool hasPermanentlyDenied = false; // a missing permission is now permanently denied
};

struct PermissionRequestOutcome {
    bool allGranted = false;
    bool anyPermanentlyDenied = false;
};

// Whether this program may use Bluetooth for scanning and connecting. The
// desktop has no per-application prompt: the answer is read from the state of
// the Bluetooth central, which knows when BlueZ refused access.
class PermissionService : public QObject {
    Q_OBJECT
public:
    // Asks the user whether to go on with a permission request; true to go on.
    using ExplanationCallback = std::function<QCoro::Task<bool>()>;

    // The process-wide service, created on first use.
    static PermissionService& createService();

    virtual QList<AppPermission> getRequiredPermissions() const { return {AppPermission::bluetooth}; }
    virtual QCoro::Task<AppPermissionStatus> checkPermissionStatus(AppPermission permission) = 0;
    virtual QCoro::Task<AppPermissionStatus> requestPermission(AppPermission permission) = 0;

    QCoro::Task<bool> requestConnectPermission();
    // A permission is missing unless it is granted or not asked yet (the
    // system asks when Bluetooth is first used).
    virtual QCoro::Task<PermissionCheckResult> checkScanPermissions();
    QCoro::Task<ScanPermissionStatus> checkScanStatus();
    // Requests every missing permission in turn. A service that needs the
    // user's consent first calls `showExplanation`; the desktop one does not.
    virtual QCoro::Task<PermissionRequestOutcome> requestScanPermissionsWithDialog(
        ExplanationCallback showExplanation);

Q_SIGNALS:
    // The Bluetooth service's state, published once listening has started.
    void serviceStatusChanged(quorvel::SystemServiceStatus status);

protected:
    using QObject::QObject;
};

class IOSPermissionService final : public PermissionService {
    Q_OBJECT
public:
    using PermissionService::PermissionService;

    QCoro::Task<AppPermissionStatus> checkPermissionStatus(AppPermission permission) override;
    QCoro::Task<AppPermissionStatus> requestPermission(AppPermission permission) override;
    QCoro::Task<PermissionCheckResult> checkScanPermissions() override;

    static AppPermissionStatus _convertAdapterStateToPermission(BleCentralStatus status);
    static SystemServiceStatus serviceStatusOf(BleCentralStatus status);

    bool isListening() const { return m_listening && m_listenedCentral; }
    const std::optional<AppPermissionStatus>& bluetoothStatus() const { return m_bluetoothStatus; }

private:
    // The central behind the process adapter, or null when it has none.
    static QCoro::Task<BleCentral*> central();
    void _startListeningToServices(BleCentral* central);

    bool m_listening = false;
    QPointer<BleCentral> m_listenedCentral;
    std::optional<AppPermissionStatus> m_bluetoothStatus;
};

} // namespace quorvel
