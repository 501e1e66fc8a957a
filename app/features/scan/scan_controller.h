#pragma once

#include "core/ble_adapter/ble_adapter.h"
#include "core/devices/app_lifecycle_state.h"
#include "features/scan/pairing_backoff.h"
#include "features/scan/pairing_session.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

enum class ScanFlowPhase { idle, scanning, pairing };
QString toString(ScanFlowPhase phase);

// One light paired while the scan page is open.
struct ScanResultItem {
    QPointer<BleDevice> device;
    QString id() const;
    friend bool operator==(const ScanResultItem& a, const ScanResultItem& b) { return a.id() == b.id(); }
};

// Signal bars (1 to 4) for a received signal strength in dBm.
int signalLevelForRssi(int rssi);

// Finds new lights and pairs them. Every advertisement of a light that is not
// registered yet starts its pairing at once; scanning pauses meanwhile and
// resumes afterwards. Before a scan it makes sure there is an adapter, that
// this program may use Bluetooth and that Bluetooth is on; failures are thrown
// as BleException with a translated message and kept as `errorMessage`.
class ScanController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QList<QObject*> scanResultDevices READ scanResultDevices NOTIFY scanResultsChanged)
    Q_PROPERTY(QString flowPhase READ flowPhaseName NOTIFY flowPhaseChanged)
    Q_PROPERTY(QString pairingPhase READ pairingPhaseName NOTIFY pairingStateChanged)
    Q_PROPERTY(bool isBluetoothOn READ isBluetoothOn NOTIFY isBluetoothOnChanged)
    Q_PROPERTY(QString bluetoothState READ bluetoothStateName NOTIFY bluetoothStateChanged)

public:
    static constexpr std::chrono::milliseconds kResumeSettleDelay{500};

    explicit ScanController(QObject* parent = nullptr);
    ~ScanController() override;

    // ---- observable state ----
    bool isScanning() const { return m_isScanning; }
    const QString& errorMessage() const { return m_errorMessage; }
    const QList<ScanResultItem>& scanResults() const { return m_scanResults; }
    QList<QObject*> scanResultDevices() const;
    ScanFlowPhase flowPhase() const { return m_flowPhase; }
    const std::optional<PairingSessionState>& pairingState() const { return m_pairingState; }
    bool isBluetoothOn() const { return m_isBluetoothOn; }
    // The adapter's last reported state: tells "off" from "no adapter" and "refused".
    AdapterBluetoothState bluetoothState() const { return m_bluetoothState; }
    BleAdapter* adapter() const { return m_adapter; }

    // ---- operations ----
    // Starts scanning; does nothing while a scan runs, and defers to the end
    // of a running pairing. Throws BleException.
    QCoro::Task<> startScan(bool resetResults = true);
    QCoro::Task<> stopScan(bool preservePairingPhase = false);
    bool isPairingActive() const { return m_pairingState && m_pairingState->isActive(); }
    // Forgets a light the user no longer has (after a firmware switch).
    void removeDevice(BleDevice* device);

    // ---- lifecycle ----
    void onInit();
    void onClose();
    void didChangeAppLifecycleState(AppLifecycleState state);

Q_SIGNALS:
    void isScanningChanged();
    void errorMessageChanged();
    void scanResultsChanged();
    void flowPhaseChanged();
    void pairingStateChanged();
    void isBluetoothOnChanged();
    void bluetoothStateChanged();

private:
    QCoro::Task<> _initializeAdapter();
    void _handleAdapterState(AdapterBluetoothState state);
    QCoro::Task<bool> _ensureBlePermissions();
    QCoro::Task<bool> _ensureBluetoothAdapterReady();
    QCoro::Task<> _checkBluetoothAndResumeScan();
    void _handleScanResult(const AdapterScanResult& result);
    QCoro::Task<> _startPairing(AdapterScanResult result);
    QCoro::Task<> _handlePairingSuccess(BleDevice* device);
    void _handlePairingFailure(const PairingResult& result);
    void _markScanResultPaired(BleDevice* device);
    // A light that failed to pair waits before it is tried again.
    void _deferRetry(const QString& id);
    void _finishPairingTracking(const PairingSessionState& state);
    void _resumeScanIfNeeded();
    void cancelScanSubscription();
    void discardPairingDevice();
    // The translated text for an adapter that is not on.
    QString bluetoothNotReadyText() const;

    void setScanning(bool scanning);
    void setErrorMessage(const QString& message);
    void setFlowPhase(ScanFlowPhase phase);
    void setPairingState(std::optional<PairingSessionState> state);
    void setBluetoothOn(bool on);
    void setBluetoothState(AdapterBluetoothState state);
    QString flowPhaseName() const { return toString(m_flowPhase); }
    QString pairingPhaseName() const { return m_pairingState ? toString(m_pairingState->phase) : QString(); }
    QString bluetoothStateName() const { return toString(m_bluetoothState); }

    bool m_isScanning = false;
    QString m_errorMessage;
    QList<ScanResultItem> m_scanResults;
    ScanFlowPhase m_flowPhase = ScanFlowPhase::idle;
    std::optional<PairingSessionState> m_pairingState;
    bool m_isBluetoothOn = true;
    AdapterBluetoothState m_bluetoothState = AdapterBluetoothState::unknown;

    QPointer<BleAdapter> m_adapter;
    QMetaObject::Connection m_adapterStateSubscription;
    QList<QMetaObject::Connection> m_scanSubscription;
    QMetaObject::Connection m_lifecycleSubscription;
    bool m_resumeScanAfterPairing = false;
    bool m_closed = false;
    // The light being paired, or the last one that failed. Ours until the
    // registry takes it (becomes its parent); the next pairing replaces it.
    QPointer<BleDevice> m_pairingDevice;
    PairingBackoff m_pairingBackoff;
};

} // namespace quorvel
