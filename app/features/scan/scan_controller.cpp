/*
 * Drives the scan page: it makes sure there is a BLE adapter, that Bluetooth permission is granted
 * and that the radio is on, then listens to the adapter's scan stream and pairs each light that
 * advertises and is not registered yet. A pairing pauses the scan with stopScan(true), and
 * _finishPairingTracking resumes it through a zero-delay timer when m_resumeScanAfterPairing was
 * set. Everything the page observes changes only through the setters below, which emit change
 * signals. Coroutines hold a QPointer to this and return after an await once it is null, and
 * onClose sets m_closed so later startScan calls do nothing. Failed lights get a backoff and are
 * released so they advertise again, while paired ones go to DeviceManager and m_scanResults.
 */
#include "features/scan/scan_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_factory.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/devices/device_manager.h"
#include "core/utils/clock.h"
#include "features/scan/permission_service.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QGuiApplication>
#include <QTimer>

namespace quorvel {
namespace {

// All log lines from this file carry the same prefix; logScan writes at print level and logDebug
// below at debug level.
void logScan(const QString& line)
{
    AppLog::print(QStringLiteral("[ScanController] ") + line);
}

void logDebug(const QString& line)
{
    AppLog::debug(QStringLiteral("[ScanController] ") + line);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Name and id for logs, as in "Lamp (A1)"; a null pointer, including a QPointer whose light was
// deleted, reads "null".
QString label(const BleDevice* device)
{
    return device ? device->name() + QStringLiteral(" (") + device->id() + QLatin1Char(')') : QStringLiteral("null");
}

// The text a user reads for a failure: the light link's own message, else
// the error's text.
QString userText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const BleError*>(&error))
        return own->message();
    if (const auto* adapter = dynamic_cast<const AdapterException*>(&error))
        return adapter->message();
    // Any other exception falls back to its what() text, read as UTF-8.
    return QString::fromUtf8(error.what());
}

// Runs startScan(false), so results found so far stay. Its BleException is only logged, because
// the timer callback that starts this task does not await it; a controller destroyed before then
// is skipped through the QPointer.
QCoro::Task<> resumeScanAfterPairing(QPointer<ScanController> controller)
{
    try {
        if (controller) {
            auto starting = controller->startScan(false);
            co_await starting;
        }
    } catch (const std::exception& error) {
        logScan(QStringLiteral("配对结束后恢复扫描失败: ") + describeError(error));
    }
}

// A light whose pairing was given up: its link is released, so that it
// advertises again and can be found next time, and the object goes with it.
// One the registry took meanwhile is left to the registry.
QCoro::Task<> releaseAbandonedLight(QPointer<BleDevice> device)
{
    // Returns at once when the light is gone or already has a parent, meaning the registry holds
    // it.
    if (!device || device->parent())
        co_return;
    if (device->linkPhase() != BleLinkPhase::offline) {
        auto releasing = device->disconnectLight();
        co_await releasing;
    }
    // Checked again after the await, because the light may have been deleted or taken by the
    // registry while it disconnected.
    if (device && !device->parent())
        device->deleteLater();
}

// Started without being awaited by removeDevice, so a failure can only be logged here.
QCoro::Task<> removeFromRegistry(QPointer<BleDevice> device)
{
    try {
        if (device) {
            auto removing = DeviceManager::instance().removeDevice(device.data());
            co_await removing;
        }
    } catch (const std::exception& error) {
        logScan(QStringLiteral("removeDevice failed: ") + describeError(error));
    }
}

} // namespace

// Values outside the enum, such as one cast from an int, print as their number.
QString toString(ScanFlowPhase phase)
{
    switch (phase) {
    case ScanFlowPhase::idle: return QStringLiteral("idle");
    case ScanFlowPhase::scanning: return QStringLiteral("scanning");
    case ScanFlowPhase::pairing: return QStringLiteral("pairing");
    }
    return QString::number(int(phase));
}

// A deleted light gives an empty id, so operator== treats any two items with deleted lights as
// equal.
QString ScanResultItem::id() const
{
    return device ? device->id() : QString();
}

// Steps of 10 dBm where a boundary belongs to the higher level: -55 gives 4, -60 gives 3, -70
// gives 2, and -76 or below gives 1.
int signalLevelForRssi(int rssi)
{
    if (rssi >= -55)
        return 4;
    if (rssi >= -65)
        return 3;
    if (rssi >= -75)
        return 2;
    return 1;
}

ScanController::ScanController(QObject* parent) : QObject(parent) {}

// The binding's deleter already calls onClose before deleteLater, so the m_closed guard turns this
// second call into a no-op.
ScanController::~ScanController()
{
    onClose();
}

// Items whose light was deleted are skipped, so this list can be shorter than m_scanResults.
QList<QObject*> ScanController::scanResultDevices() const
{
    QList<QObject*> devices;
    devices.reserve(m_scanResults.size());
    for (const ScanResultItem& item : m_scanResults) {
        if (item.device)
            devices.append(item.device.data());
    }
    return devices;
}

// ---- observable setters ----

void ScanController::setScanning(bool scanning)
{
    // This setter and the similar ones below emit only when the value really changes, so repeated
    // calls from the scan and pairing paths cause no extra QML updates.
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    Q_EMIT isScanningChanged();
}

void ScanController::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void ScanController::setFlowPhase(ScanFlowPhase phase)
{
    if (m_flowPhase == phase)
        return;
    m_flowPhase = phase;
    Q_EMIT flowPhaseChanged();
}

void ScanController::setPairingState(std::optional<PairingSessionState> state)
{
    // Unlike the other setters, this one emits every time. An active session pulls the flow phase
    // to pairing; the move back to idle is left to _finishPairingTracking and the scan paths.
    m_pairingState = std::move(state);
    if (m_pairingState && m_pairingState->isActive())
        setFlowPhase(ScanFlowPhase::pairing);
    Q_EMIT pairingStateChanged();
}

void ScanController::setBluetoothOn(bool on)
{
    if (m_isBluetoothOn == on)
        return;
    m_isBluetoothOn = on;
    Q_EMIT isBluetoothOnChanged();
}

void ScanController::setBluetoothState(AdapterBluetoothState state)
{
    if (m_bluetoothState == state)
        return;
    m_bluetoothState = state;
    Q_EMIT bluetoothStateChanged();
}

QString ScanController::bluetoothNotReadyText() const
{
    // No adapter at all is not something switching Bluetooth on can fix.
    return quorvel::tr(m_bluetoothState == AdapterBluetoothState::unavailable ? QStringLiteral("bluetoothNotAvailable")
                                                                      : QStringLiteral("bluetoothMustBeTurnedOn"));
}

// ---- lifecycle ----

void ScanController::onInit()
{
    // Cleared so that a closed controller can be started again. The lifecycle connection is made
    // only once, and only when the application is a QGuiApplication.
    m_closed = false;
    if (!m_lifecycleSubscription) {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            m_lifecycleSubscription = connect(app, &QGuiApplication::applicationStateChanged, this,
                                              [this](Qt::ApplicationState state) {
                                                  didChangeAppLifecycleState(appLifecycleStateFrom(state));
                                              });
        }
    }
    _initializeAdapter(); // not waited for
}

void ScanController::onClose()
{
    // Safe to call more than once: a second call returns here.
    if (m_closed)
        return;
    m_closed = true;
    // The subscriptions are cut first, so no adapter state or scan result arriving during teardown
    // can restart a scan or a pairing.
    disconnect(m_adapterStateSubscription);
    cancelScanSubscription();
    setScanning(false);
    if (m_adapter)
        m_adapter->stopScan(); // completes on its own; nothing here waits for it
    disconnect(m_lifecycleSubscription);
    // A light still being paired, or the last one that failed, is released unless the registry
    // owns it.
    discardPairingDevice();
}

void ScanController::discardPairingDevice()
{
    // A light the registry took is the registry's.
    if (m_pairingDevice && !m_pairingDevice->parent())
        releaseAbandonedLight(m_pairingDevice);
    m_pairingDevice = nullptr;
}

void ScanController::didChangeAppLifecycleState(AppLifecycleState state)
{
    // stopScan clears m_isScanning, so after a pause that stopped the scan the resumed branch does
    // not run. It runs only while the flag is still set.
    if (state == AppLifecycleState::paused && m_isScanning) {
        stopScan();
    } else if (state == AppLifecycleState::resumed && m_isScanning) {
        logScan(QStringLiteral("App resumed, checking Bluetooth state"));
        _checkBluetoothAndResumeScan();
    }
}

// ---- adapter ----

QCoro::Task<> ScanController::_initializeAdapter()
{
    // Any await may outlive the controller. self turns null when it is destroyed, and each
    // resumption checks it before touching members.
    QPointer<ScanController> self(this);
    try {
        auto creating = BleAdapterFactory::instance().createAdapter();
        BleAdapter* adapter = co_await creating;
        if (!self)
            co_return;
        // This may store null when the factory returned no adapter; later callers treat a null
        // m_adapter as "not available".
        m_adapter = adapter;
        logDebug(QStringLiteral("BLE adapter initialized"));
        // Any previous subscription is dropped first, so a second initialization does not deliver
        // every state change twice.
        disconnect(m_adapterStateSubscription);
        if (!adapter)
            co_return;
        m_adapterStateSubscription = connect(adapter, &BleAdapter::adapterStateChanged, this,
                                             &ScanController::_handleAdapterState);
        // The state is read after subscribing, so a change between the two is not lost; a
        // duplicate delivery is absorbed by the setters.
        auto reading = adapter->adapterState();
        const AdapterBluetoothState current = co_await reading;
        if (!self)
            co_return;
        setBluetoothState(current);
        setBluetoothOn(current == AdapterBluetoothState::on);
    } catch (const std::exception& error) {
        logScan(QStringLiteral("Failed to initialize BLE adapter: ") + describeError(error));
        // Cleared so that the next startScan tries to create the adapter again.
        if (self)
            m_adapter = nullptr;
    }
}

// The raw state is always stored, but scanning reacts only to a change between on and not on. For
// example, off then unavailable updates bluetoothState but neither stops nor resumes anything.
void ScanController::_handleAdapterState(AdapterBluetoothState state)
{
    logScan(QStringLiteral("Adapter state changed to: ") + toString(state));
    setBluetoothState(state);
    const bool on = state == AdapterBluetoothState::on;
    if (on == m_isBluetoothOn)
        return;
    setBluetoothOn(on);
    if (on)
        _checkBluetoothAndResumeScan();
    else
        stopScan();
}

QCoro::Task<bool> ScanController::_ensureBlePermissions()
{
    auto checking = PermissionService::createService().checkScanPermissions();
    const PermissionCheckResult check = co_await checking;
    AppLog::print(QStringLiteral("_ensureBlePermissions() canScan=") + boolText(check.canScan()));
    co_return check.canScan();
}

QCoro::Task<bool> ScanController::_ensureBluetoothAdapterReady()
{
    QPointer<ScanController> self(this);
    try {
        // _initializeAdapter catches its own errors, so a null m_adapter afterwards means creation
        // failed or returned nothing.
        if (!m_adapter) {
            auto initializing = _initializeAdapter();
            co_await initializing;
            if (!self)
                co_return false;
        }
        QPointer<BleAdapter> adapter = m_adapter;
        if (!adapter) {
            logScan(QStringLiteral("BLE adapter not available"));
            co_return false;
        }
        // The adapter itself waits up to 5 s for a state other than unknown,
        // so the state it answers is already the settled one.
        auto reading = adapter->adapterState();
        const AdapterBluetoothState initial = co_await reading;
        if (!self)
            co_return false;
        logScan(QStringLiteral("Bluetooth adapter state (initial): ") + toString(initial));
        // Stored so that bluetoothNotReadyText can tell "no adapter" apart from "off".
        setBluetoothState(initial);
        if (initial == AdapterBluetoothState::on)
            co_return true;
        logScan(QStringLiteral("Bluetooth adapter state (settled): ") + toString(initial));
        co_return false;
    } catch (const std::exception& error) {
        logScan(QStringLiteral("Error checking Bluetooth adapter state: ") + describeError(error));
        co_return false;
    }
}

// ---- scanning ----

QCoro::Task<> ScanController::startScan(bool resetResults)
{
    QPointer<ScanController> self(this);
    logDebug(QStringLiteral("startScan(resetResults: ") + boolText(resetResults) + QLatin1Char(')'));
    // A page on its way out may still ask; a closed controller scans no more.
    if (m_closed)
        co_return;

    // The request is remembered rather than refused, and _resumeScanIfNeeded replays it later as
    // startScan(false), so resetResults is not kept.
    if (isPairingActive() || m_flowPhase == ScanFlowPhase::pairing) {
        logScan(QStringLiteral("配对进行中，延后扫描请求: ")
            + (m_pairingState && m_pairingState->device ? m_pairingState->device->id() : QString()));
        m_resumeScanAfterPairing = true;
        co_return;
    }

    try {
        if (!m_adapter) {
            auto initializing = _initializeAdapter();
            co_await initializing;
            if (!self)
                co_return;
        }
        if (!m_adapter) {
            logScan(QStringLiteral("BLE adapter not available"));
            const QString message = quorvel::tr(QStringLiteral("bluetoothNotAvailable"));
            setErrorMessage(message);
            setScanning(false);
            // Thrown inside the try: the catch below resets phase, flags and subscriptions, then
            // rethrows it unchanged because it is already a BleException.
            throw BleException(message, BleErrorType::unknown);
        }
        if (m_adapter->isScanning()) {
            logScan(QStringLiteral("已在扫描中"));
            setScanning(true);
            // A scan another part of the program started feeds the shared
            // stream too: listen to it when this page does not yet.
            if (m_scanSubscription.isEmpty()) {
                setFlowPhase(ScanFlowPhase::scanning);
                ScanStream* stream = m_adapter->startScan();
                m_scanSubscription << connect(stream, &ScanStream::result, this, &ScanController::_handleScanResult);
            }
            co_return;
        }

        // The old error is cleared before the checks, so the page shows only the newest failure.
        setErrorMessage({});
        auto checkingPermissions = _ensureBlePermissions();
        const bool permitted = co_await checkingPermissions;
        if (!self)
            co_return;
        if (!permitted) {
            logScan(QStringLiteral("Bluetooth permissions denied"));
            const QString message = quorvel::tr(QStringLiteral("bluetoothPermissionDenied"));
            setErrorMessage(message);
            setScanning(false);
            throw BleException(message, BleErrorType::permissionDenied);
        }

        // Permission is checked before the adapter state here; _checkBluetoothAndResumeScan checks
        // them the other way round.
        auto checking = _ensureBluetoothAdapterReady();
        const bool ready = co_await checking;
        if (!self)
            co_return;
        if (!ready) {
            logScan(QStringLiteral("Bluetooth adapter not ready"));
            setBluetoothOn(false);
            const QString message = bluetoothNotReadyText();
            setErrorMessage(message);
            setScanning(false);
            throw BleException(message, BleErrorType::bluetoothOff);
        }

        setBluetoothOn(true);
        setFlowPhase(ScanFlowPhase::scanning);
        setScanning(true);
        // A fresh scan empties the list and the last pairing outcome. With resetResults false,
        // both stay for the page to keep showing.
        if (resetResults) {
            if (!m_scanResults.isEmpty()) {
                m_scanResults.clear();
                Q_EMIT scanResultsChanged();
            }
            if (m_pairingState)
                setPairingState(std::nullopt);
            setErrorMessage({});
        }

        logScan(QStringLiteral("Starting BLE scan"));
        // Old connections are cut before connecting again, so a restarted scan does not deliver
        // each result twice.
        cancelScanSubscription();
        ScanStream* stream = m_adapter->startScan();
        m_scanSubscription << connect(stream, &ScanStream::result, this, &ScanController::_handleScanResult);
        // A stream error is only shown to the user; isScanning and the flow phase are left as they
        // are.
        m_scanSubscription << connect(stream, &ScanStream::error, this, [this](const AdapterException& error) {
            logScan(QStringLiteral("Scan stream error: ") + error.toString());
            setErrorMessage(error.message());
        });
    } catch (const std::exception& error) {
        // With the controller gone, no member may be touched, so the error goes to the awaiting
        // caller as it is.
        if (!self)
            throw;
        logScan(QStringLiteral("startScan failed: ") + describeError(error));
        setFlowPhase(ScanFlowPhase::idle);
        setScanning(false);
        setErrorMessage(userText(error));
        cancelScanSubscription();
        // BleExceptions pass through. Anything else, such as an AdapterException, has its own text
        // shown first and is then replaced by a generic scanFailed BleException.
        if (dynamic_cast<const BleException*>(&error))
            throw;
        throw BleException(quorvel::tr(QStringLiteral("scanFailed")), BleErrorType::scanFailed);
    }
}

// preservePairingPhase keeps the flow phase, so _startPairing can pause the scan while the page
// still shows pairing. Results stop as soon as the subscription is cut, before the adapter has
// finished stopping.
QCoro::Task<> ScanController::stopScan(bool preservePairingPhase)
{
    logScan(QStringLiteral("stopScan()"));
    setScanning(false);
    if (!preservePairingPhase)
        setFlowPhase(ScanFlowPhase::idle);
    QPointer<BleAdapter> adapter = m_adapter;
    cancelScanSubscription();
    if (adapter) {
        auto stopping = adapter->stopScan();
        co_await stopping;
    }
}

void ScanController::cancelScanSubscription()
{
    // Connections are cut one by one and the list is emptied, which startScan relies on through
    // isEmpty to decide whether to attach.
    for (const QMetaObject::Connection& connection : std::as_const(m_scanSubscription))
        disconnect(connection);
    m_scanSubscription.clear();
}

// Runs after an app resume or when Bluetooth comes back on. A scan still running on the adapter is
// stopped and given kResumeSettleDelay (500 ms) before readiness and permission are checked again.
QCoro::Task<> ScanController::_checkBluetoothAndResumeScan()
{
    QPointer<ScanController> self(this);
    try {
        if (m_adapter && m_adapter->isScanning()) {
            auto stopping = stopScan();
            co_await stopping;
            if (!self)
                co_return;
            auto settling = delay(kResumeSettleDelay);
            co_await settling;
            if (!self)
                co_return;
        }
        auto checking = _ensureBluetoothAdapterReady();
        const bool ready = co_await checking;
        if (!self)
            co_return;
        if (!ready) {
            logScan(QStringLiteral("Bluetooth not ready after resume, stopping scan"));
            setScanning(false);
            setErrorMessage(bluetoothNotReadyText());
            co_return;
        }
        auto checkingPermissions = _ensureBlePermissions();
        const bool permitted = co_await checkingPermissions;
        if (!self)
            co_return;
        if (!permitted) {
            logScan(QStringLiteral("Permissions not available after resume, stopping scan"));
            setScanning(false);
            setErrorMessage(quorvel::tr(QStringLiteral("bluetoothPermissionDenied")));
            co_return;
        }
        logScan(QStringLiteral("Resuming scan after app resume"));
        // Results are reset only when none were found yet; for example, with two paired lights
        // listed they stay.
        auto starting = startScan(m_scanResults.isEmpty());
        co_await starting;
    } catch (const std::exception& error) {
        logScan(QStringLiteral("Error resuming scan: ") + describeError(error));
        if (self) {
            setScanning(false);
            setErrorMessage(userText(error));
        }
    }
}

void ScanController::_handleScanResult(const AdapterScanResult& result)
{
    // While a session is active, results are dropped, not queued: a light seen then is paired only
    // when it is seen again after the scan resumes.
    if (isPairingActive())
        return;
    if (DeviceManager::instance().hasDevice(result.id)) {
        logScan(QStringLiteral("设备已配对，跳过: ") + result.id);
        return;
    }
    if (m_pairingBackoff.isWaiting(result.id))
        return; // it failed a moment ago; others in range go first
    // Each result that passes these checks starts a pairing at once; nothing sorts lights by
    // signal strength.
    _startPairing(result); // runs on its own; the pairing state tracks it
}

// ---- pairing ----

QCoro::Task<> ScanController::_startPairing(AdapterScanResult result)
{
    QPointer<ScanController> self(this);
    std::unique_ptr<BleDevice> built = BleDeviceFactory::fromAdapterScanResult(result);
    // The factory may build nothing from a result; then the scan simply goes on.
    if (!built) {
        logScan(QStringLiteral("_startPairing: device is null"));
        co_return;
    }
    // The signal bars show the strength this light was found with.
    built->setRssi(result.rssi);
    discardPairingDevice(); // the last failed light
    // Ownership moves from the unique_ptr to m_pairingDevice. From here the light leaves either
    // through discardPairingDevice or by the registry becoming its parent.
    m_pairingDevice = built.release();
    QPointer<BleDevice> device = m_pairingDevice;

    setPairingState(PairingSessionState{device, PairingSessionPhase::preparing, 0, {}, {}, {}});

    // The scan resumes after pairing only if it was running before; stopScan(true) keeps the flow
    // phase instead of dropping it to idle.
    m_resumeScanAfterPairing = m_isScanning;
    if (m_isScanning) {
        logScan(QStringLiteral("配对前停止扫描: ") + label(device));
        auto stopping = stopScan(true);
        co_await stopping;
        if (!self || !device)
            co_return;
    }

    device->setAutoReconnectEnabled(false);
    setErrorMessage({});
    logScan(QStringLiteral("开始配对: ") + label(device));

    try {
        // A light that is already authorized skips the session and is stored directly.
        if (device->accessPhase() == BleAccessPhase::authorized) {
            logScan(QStringLiteral("设备已经是 authored 状态: ") + label(device));
            setPairingState(PairingSessionState{device, PairingSessionPhase::persisting, 0, {}, {}, {}});
            auto adding = DeviceManager::instance().addDevice(device.data());
            co_await adding;
            // If the controller went away during addDevice, the light is released unless the
            // registry has already taken it.
            if (!self) {
                releaseAbandonedLight(device);
                co_return;
            }
            const PairingResult success = PairingResult::makeSuccess(device);
            _markScanResultPaired(device);
            _finishPairingTracking(PairingSessionState{device, PairingSessionPhase::success, 0, success, {}, {}});
            co_return;
        }

        // The session lives in this frame: nothing else may delete it while it runs.
        PairingSession session(device, [this, self](const PairingSessionState& state) {
            if (self)
                setPairingState(state);
        });
        auto running = session.run();
        const PairingResult outcome = co_await running;
        if (!self)
            co_return;
        // Success goes on to storage. A failure is reported and also puts this id on backoff, so
        // the next advertisements from it are skipped for a while.
        if (outcome.success) {
            auto persisting = _handlePairingSuccess(outcome.device);
            co_await persisting;
        } else {
            _handlePairingFailure(outcome);
            _deferRetry(result.id);
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // Backoff is recorded first, keyed by the advertised id, even if the light object is
        // already gone.
        _deferRetry(result.id);
        // The light's own connection failure reason is preferred over the exception's text,
        // because it names the step that failed.
        const QString message = device && device->lastConnectionFailureReason() ? *device->lastConnectionFailureReason()
                                                                                : describeError(error);
        logScan(QStringLiteral("配对异常: ") + label(device) + QStringLiteral(" 错误: ") + message);
        // A light left linked would stop advertising and could not be tried again.
        if (device && device->linkPhase() != BleLinkPhase::offline)
            device->disconnectLight();
        const PairingResult failure = PairingResult::makeFailure(device, PairingFailureStage::unknown, message);
        _finishPairingTracking(
            PairingSessionState{device, PairingSessionPhase::failure, 0, failure, PairingFailureStage::unknown, message});
    }
}

QCoro::Task<> ScanController::_handlePairingSuccess(BleDevice* rawDevice)
{
    QPointer<ScanController> self(this);
    QPointer<BleDevice> device = rawDevice;
    // Ignored unless the outcome's light is the one the pairing state tracks, compared by id.
    if (!device || !m_pairingState || !m_pairingState->device || m_pairingState->device->id() != device->id())
        co_return;
    setPairingState(PairingSessionState{device, PairingSessionPhase::persisting, 0, {}, {}, {}});
    auto adding = DeviceManager::instance().addDevice(device.data());
    co_await adding;
    // With the controller gone, the light is released unless the registry has taken it.
    if (!self) {
        releaseAbandonedLight(device);
        co_return;
    }
    // The light itself may have been deleted during addDevice; then there is nothing to mark.
    if (!device)
        co_return;
    logScan(QStringLiteral("设备已添加到 DeviceManager: ") + label(device));
    const PairingResult success = PairingResult::makeSuccess(device);
    _markScanResultPaired(device);
    _finishPairingTracking(PairingSessionState{device, PairingSessionPhase::success, 0, success, {}, {}});
}

void ScanController::_handlePairingFailure(const PairingResult& result)
{
    const QString given = result.message ? result.message->trimmed() : QString();
    // Shown in the user's language when there is none; the log keeps its own words.
    const QString reason = given.isEmpty() ? quorvel::tr(QStringLiteral("scan_pairing_unknown_reason")) : given;
    const QString stageName = result.failureStage ? toString(*result.failureStage) : QStringLiteral("unknown");
    setErrorMessage(reason);
    logScan(QStringLiteral("配对失败: ") + label(result.device) + QStringLiteral(", 阶段: ") + stageName
        + QStringLiteral(", 原因: ") + (given.isEmpty() ? QStringLiteral("未知原因") : given));
    // The light's connection diagnostics are joined into one log line with " | " between entries.
    logScan(QStringLiteral("配对失败诊断: ")
        + (result.device ? result.device->connectionDiagnostics().join(QStringLiteral(" | ")) : QString()));
    _finishPairingTracking(PairingSessionState{result.device, PairingSessionPhase::failure, 0, result,
                                               result.failureStage, reason});
}

void ScanController::_deferRetry(const QString& id)
{
    // The backoff decides how long this id waits; the wait is logged in milliseconds.
    const auto wait = m_pairingBackoff.recordFailure(id);
    logScan(QStringLiteral("配对失败的设备 %1 将在 %2 ms 后重试").arg(id).arg(wait.count()));
}

void ScanController::_markScanResultPaired(BleDevice* device)
{
    // A paired light's backoff entry is dropped, so a later removal and re-pairing starts without
    // waiting.
    m_pairingBackoff.forget(device->id());
    const ScanResultItem item{device};
    // indexOf compares items by id, so a light already listed is replaced in place rather than
    // listed twice.
    const qsizetype index = m_scanResults.indexOf(item);
    if (index >= 0) {
        m_scanResults[index] = item;
    } else {
        logScan(QStringLiteral("添加扫描结果项: ") + label(device));
        m_scanResults.append(item);
    }
    Q_EMIT scanResultsChanged();
}

void ScanController::_finishPairingTracking(const PairingSessionState& state)
{
    // Order matters: the final state is published, the flow returns to idle, and only then may a
    // deferred scan restart.
    setPairingState(state);
    setFlowPhase(ScanFlowPhase::idle);
    _resumeScanIfNeeded();
}

void ScanController::_resumeScanIfNeeded()
{
    if (!m_resumeScanAfterPairing)
        return;
    // The flag is consumed even when the controller is closed, so a later onInit does not resume
    // an old request.
    m_resumeScanAfterPairing = false;
    if (m_closed)
        return;
    QPointer<ScanController> self(this);
    // The zero-delay timer starts the resume from the event loop, after the pairing coroutine that
    // called this has returned. The timer is tied to this, and self and m_closed also cover a
    // close in between.
    QTimer::singleShot(0, this, [this, self] {
        if (!self || m_closed)
            return;
        resumeScanAfterPairing(self);
    });
}

void ScanController::removeDevice(BleDevice* device)
{
    if (!device)
        return;
    const QString id = device->id();
    // Every listed item with this id is dropped, and the signal fires only if one was found.
    const qsizetype removed = m_scanResults.removeIf([&id](const ScanResultItem& item) { return item.id() == id; });
    if (removed > 0)
        Q_EMIT scanResultsChanged();
    // Registry removal runs on its own and is not awaited; removeFromRegistry logs a failure.
    removeFromRegistry(device);
}

} // namespace quorvel

#include "moc_scan_controller.cpp"
