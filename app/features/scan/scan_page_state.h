#pragma once

#include "core/devices/app_lifecycle_state.h"
#include "features/scan/scan_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace quorvel {

// The scan page's state: which of its four views shows, the permission check
// and scan start when the page opens or the application comes back, and the
// messages the page shows for failed starts. Created by the page; takes the
// ScanController its route registered.
class ScanPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::ScanController* controller READ controller CONSTANT)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY viewChanged)
    Q_PROPERTY(bool userExplicitlyDenied READ userExplicitlyDenied NOTIFY userExplicitlyDeniedChanged)
    // "permission", "bluetoothOff", "searching" or "results".
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    // Text key of the Bluetooth-off view.
    Q_PROPERTY(QString bluetoothOffTextKey READ bluetoothOffTextKey NOTIFY viewChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QList<QObject*> results READ results NOTIFY resultsChanged)

public:
    static constexpr int kMessageDurationMs = 4000;

    explicit ScanPageState(QObject* parent = nullptr);
    ~ScanPageState() override;

    ScanController* controller() const { return m_controller; }
    bool permissionDenied() const { return m_permissionDenied; }
    bool userExplicitlyDenied() const { return m_userExplicitlyDenied; }
    QString view() const;
    QString bluetoothOffTextKey() const;
    bool isScanning() const;
    QList<QObject*> results() const;

    // After the page's first frame: starts observing the application and
    // runs the permission check and the scan.
    Q_INVOKABLE void start();
    // The page goes away: the scan stops.
    Q_INVOKABLE void dispose();
    Q_INVOKABLE void gotoSettingPage();
    Q_INVOKABLE static int signalLevel(int rssi);

    void didChangeAppLifecycleState(AppLifecycleState state);
    QCoro::Task<> _checkPermissionsAndStartScan(bool resetResults);
    QCoro::Task<> _startScanning(bool resetResults);

Q_SIGNALS:
    void viewChanged();
    void userExplicitlyDeniedChanged();
    void isScanningChanged();
    void resultsChanged();
    // A translated message for the page's red snack bar.
    void messageRequested(const QString& message, int durationMs);

private:
    void setPermissionDenied(bool denied);
    void showMessage(const QString& message);

    QPointer<ScanController> m_controller;
    bool m_permissionDenied = false;
    bool m_userExplicitlyDenied = false;
    bool m_disposed = false;
    QMetaObject::Connection m_lifecycleSubscription;
};

} // namespace quorvel
