/*
 * Implements the scheduler's loop through four flags: running, first frame seen, bootstrapping and
 * shut down. A start (from sync or the first frame) queues a bootstrap. The bootstrap checks the
 * adapter, runs one pass and arms a single-shot timer whose tick repeats the check and the pass.
 * Each dispatched light runs in runDispatched, which removes it from m_inProgress when its attempt
 * ends and calls sync, so a finished attempt either keeps the loop going or stops it. After every
 * suspension, each coroutine checks a QPointer to itself before touching members.
 */
#include "core/ble/reconnect_scheduler.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/device_connection/device_connection_store.h"
#include "core/services/app_launch_tracker.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString who(const BleDevice& device)
{
    // Gives "clipped name (id)" for log lines.
    return AppLog::clip(device.name()) + QStringLiteral(" (") + device.id() + QLatin1Char(')');
}

bool settledState(AdapterBluetoothState state)
{
    // These are the end states a state wait may finish on. Any other state is treated as
    // transitional and ignored.
    return state == AdapterBluetoothState::on || state == AdapterBluetoothState::off
        || state == AdapterBluetoothState::unauthorized || state == AdapterBluetoothState::unavailable;
}

} // namespace

ReconnectScheduler::ReconnectScheduler(DeviceList devices, QObject* parent)
    : QObject(parent), m_devices(std::move(devices))
{
}

ReconnectScheduler::~ReconnectScheduler() = default;

bool ReconnectScheduler::isEligible(BleDevice* device) const
{
    // The cheap per-light flags are checked before the connection store is queried.
    if (!device->needsReconnect() || !device->isAutoReconnectEnabled())
        return false;
    const DeviceConnectionPhase phase = DeviceConnectionStore::instance().getModel(device).phase;
    // Connecting or connected lights are not eligible, whatever their flags.
    return phase == DeviceConnectionPhase::offline || phase == DeviceConnectionPhase::failed;
}

bool ReconnectScheduler::anyEligible() const
{
    // The list is fetched anew, so lights added or removed since the last call are seen.
    const QList<BleDevice*> devices = m_devices();
    for (BleDevice* device : devices) {
        if (isEligible(device))
            return true;
    }
    return false;
}

void ReconnectScheduler::notifyFirstFrameDisplayed()
{
    if (m_firstFrameDisplayed)
        return;
    m_firstFrameDisplayed = true;
    // This wakes any coroutine awaiting m_firstFrame on the next event-loop turn. The count
    // reported next is every known light, not only the eligible ones.
    m_firstFrame.complete(true);
    AppLog::print(QStringLiteral("[FastReconnectMetrics] scheduler firstFrame displayed"));
    AppLaunchTracker::markBleReconnectTriggered(int(m_devices().size()));
    sync();
}

void ReconnectScheduler::sync()
{
    // Before the first frame, sync only logs: it neither starts nor stops anything.
    if (!m_firstFrameDisplayed) {
        AppLog::print(QStringLiteral("[ReconnectScheduler] 首帧未出现，重连调度暂缓至首帧上屏后执行"));
        return;
    }
    // hasWork also counts attempts still running, so the loop keeps ticking until they report back
    // even when nothing is eligible.
    if (hasWork())
        _checkAndStart();
    else
        stop();
}

void ReconnectScheduler::_checkAndStart()
{
    // Running attempts alone never start the loop; a start needs an eligible light.
    if (!m_running && anyEligible())
        _start();
}

void ReconnectScheduler::_start()
{
    // Once shutDown has run, no path starts the loop again.
    if (m_shutDown)
        return;
    if (m_running) {
        AppLog::print(QStringLiteral("[ReconnectScheduler] already running"));
        return;
    }
    if (!m_firstFrameDisplayed) {
        AppLog::print(QStringLiteral("[ReconnectScheduler] deferring _start until first frame is displayed"));
        return;
    }
    if (!hasWork()) {
        AppLog::print(QStringLiteral("[ReconnectScheduler] no reconnectable devices"));
        return;
    }
    // Setting m_running before the queued call means a second sync in the same turn returns early
    // instead of queueing another bootstrap.
    m_running = true;
    AppLog::print(QStringLiteral("[ReconnectScheduler] started"));
    // On the next turn: a start is often asked for from inside a light's
    // state change, and a pass must not start connections in the middle of it.
    QMetaObject::invokeMethod(this, [this] { _bootstrapFirstReconnect(); }, Qt::QueuedConnection);
}

void ReconnectScheduler::stop()
{
    // m_inProgress is left alone: running attempts finish and call sync, which may start the loop
    // again.
    if (!m_running)
        return;
    m_running = false;
    if (m_timer) {
        m_timer->stop();
        // Deferred deletion keeps the timer object alive in case its own timeout chain is still on
        // the stack.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    AppLog::print(QStringLiteral("[ReconnectScheduler] stopped"));
}

void ReconnectScheduler::shutDown()
{
    m_shutDown = true;
    stop();
}

void ReconnectScheduler::_scheduleNext(std::chrono::milliseconds delay)
{
    // A stopped scheduler arms nothing, which ends the tick chain.
    if (!m_running)
        return;
    // The previous timer is replaced, so at most one tick is ever pending.
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &Timer::timeout, this, [this] { _handleReconnectTick(); });
    m_timer->start(delay);
}

QCoro::Task<> ReconnectScheduler::_bootstrapFirstReconnect()
{
    // This blocks overlapping bootstraps, since a stop and a restart could queue a second one
    // while the first is still suspended.
    if (!m_running || m_bootstrapping)
        co_return;
    m_bootstrapping = true;
    QPointer<ReconnectScheduler> self(this);
    try {
        if (!m_firstFrameDisplayed) {
            AppLog::print(QStringLiteral("[FastReconnectMetrics] scheduler firstFrame wait start"));
            // On time-out, waitFor completes m_firstFrame with true, so the pass proceeds after 5
            // s at most and later completions change nothing.
            QCoro::Task<std::optional<bool>> waiting = waitFor(m_firstFrame, kFirstFrameWait, true);
            if (!co_await waiting)
                AppLog::print(QStringLiteral("[FastReconnectMetrics] scheduler firstFrame wait timedOut"));
            if (!self)
                co_return;
        }
        // The loop may have been stopped while suspended, so m_running is checked again after each
        // await.
        if (m_running) {
            AppLog::print(QStringLiteral("[FastReconnectMetrics] scheduler firstFrame wait completed"));
            QCoro::Task<bool> checking = _isAdapterReady();
            const bool ready = co_await checking;
            if (!self)
                co_return;
            if (m_running) {
                if (!ready) {
                    // While Bluetooth is not on, the retry comes 500 ms later through the tick
                    // path, not another bootstrap.
                    _scheduleNext(kAdapterRetryInterval);
                } else {
                    _performReconnect();
                    if (hasWork())
                        _scheduleNext(kTickInterval);
                    else
                        stop();
                }
            }
        }
    } catch (...) {
        // The exception ends this bootstrap only. m_bootstrapping is still reset below, so a later
        // start can bootstrap again.
        AppLog::print(QStringLiteral("[ReconnectScheduler] bootstrap failed: ") + describeError(std::current_exception()));
    }
    if (self)
        m_bootstrapping = false;
}

QCoro::Task<> ReconnectScheduler::_handleReconnectTick()
{
    if (!m_running)
        co_return;
    QPointer<ReconnectScheduler> self(this);
    QCoro::Task<bool> checking = _isAdapterReady();
    const bool ready = co_await checking;
    // The scheduler may have been destroyed or stopped during the adapter check.
    if (!self || !m_running)
        co_return;
    if (!ready) {
        _scheduleNext(kAdapterRetryInterval);
        co_return;
    }
    _performReconnect();
    if (hasWork())
        _scheduleNext(kTickInterval);
    else
        stop();
}

QCoro::Task<bool> ReconnectScheduler::_isAdapterReady()
{
    try {
        // Any throw, from creating the adapter or reading its state, ends in the false below.
        QCoro::Task<BleAdapter*> creating = BleAdapterFactory::instance().createAdapter();
        BleAdapter* adapter = co_await creating;
        // The adapter may be destroyed while the state read is suspended.
        QPointer<BleAdapter> guard(adapter);
        QCoro::Task<AdapterBluetoothState> reading = adapter->adapterState();
        const AdapterBluetoothState state = co_await reading;
        if (state == AdapterBluetoothState::on)
            co_return true;
        if (!guard)
            co_return false;
        // The lambda holds a copy that shares this result's state, so completing the copy wakes
        // the waiter below.
        const PendingResult<AdapterBluetoothState> settled;
        const QMetaObject::Connection listening =
            connect(adapter, &BleAdapter::adapterStateChanged, adapter, [settled](AdapterBluetoothState next) {
                if (settledState(next))
                    settled.complete(next);
            });
        // The starting state is the time-out value. With no settled state within 5 s, next is
        // empty and value_or returns the starting state, which is not on, so the answer is false.
        // Example: turningOn, then on after 2 s, gives true.
        QCoro::Task<std::optional<AdapterBluetoothState>> waiting = waitFor(settled, kAdapterStateWait, state);
        const std::optional<AdapterBluetoothState> next = co_await waiting;
        // This drops the listener so it does not outlive the wait. If the adapter is already gone,
        // the connection is already broken.
        QObject::disconnect(listening);
        co_return next.value_or(state) == AdapterBluetoothState::on;
    } catch (...) {
        AppLog::print(QStringLiteral("[ReconnectScheduler] adapter readiness check failed: ")
            + describeError(std::current_exception()));
    }
    co_return false;
}

void ReconnectScheduler::_performReconnect()
{
    if (!m_running)
        return;
    // hasWork can be true with nothing eligible, when only running attempts remain. The pass then
    // dispatches nothing.
    if (!hasWork()) {
        AppLog::print(QStringLiteral("[ReconnectScheduler] no reconnectable devices, stopping"));
        stop();
        return;
    }
    const QList<BleDevice*> devices = m_devices();
    QList<BleDevice*> eligible;
    eligible.reserve(devices.size());
    for (BleDevice* device : devices) {
        const bool isEligibleNow = isEligible(device);
        // protocolVersion is read only for the log line.
        const std::optional<int> protocolVersion = device->capabilities()->protocolVersion();
        AppLog::print(QStringLiteral("[FastReconnectMetrics] scheduler candidate device=%1 needsReconnect=%2 autoReconnect=%3 "
                           "connectionPhase=%4 protocolVersion=%5 eligible=%6 inProgress=%7")
                .arg(who(*device), flag(device->needsReconnect()), flag(device->isAutoReconnectEnabled()),
                     toString(DeviceConnectionStore::instance().getModel(device).phase),
                     protocolVersion ? QString::number(*protocolVersion) : QStringLiteral("null"),
                     flag(isEligibleNow), flag(m_inProgress.contains(device->id()))));
        if (isEligibleNow)
            eligible.append(device);
    }
    // Eligibility is captured for every light before any dispatch, so starting one light cannot
    // change which others are tried in this pass.
    for (BleDevice* device : std::as_const(eligible)) {
        // Keyed by id, this check keeps a light from ever having two attempts at once.
        if (m_inProgress.contains(device->id())) {
            AppLog::print(QStringLiteral("[ReconnectScheduler] reconnect in progress, skip ") + who(*device));
            continue;
        }
        _dispatchReconnect(device);
    }
}

void ReconnectScheduler::_dispatchReconnect(BleDevice* device)
{
    AppLog::print(QStringLiteral("[ReconnectScheduler] start reconnect ") + who(*device));
    AppLog::print(QStringLiteral("[FastReconnectMetrics] scheduler connectDispatched device=%1 mode=concurrent").arg(who(*device)));
    // The light is registered before its attempt starts, so anything re-entering during the
    // attempt's synchronous start sees it as in progress.
    m_inProgress.insert(device->id(), device);
    // The id and name are passed by value, so the log label and the m_inProgress removal still
    // work if the device is destroyed meanwhile.
    runDispatched(device, device->id(), device->name());
}

QCoro::Task<> ReconnectScheduler::runDispatched(QPointer<BleDevice> device, QString id, QString name)
{
    QPointer<ReconnectScheduler> self(this);
    const QString label = name + QStringLiteral(" (") + id + QLatin1Char(')');
    std::optional<bool> authorised;
    QString error;
    try {
        QCoro::Task<bool> attempt = device->_connectDeviceImpl();
        // There are three outcomes: true, false, or an exception that leaves authorised empty.
        authorised = co_await attempt;
    } catch (...) {
        error = describeError(std::current_exception());
    }
    // If the scheduler is destroyed, nothing is removed or logged.
    if (!self)
        co_return;
    m_inProgress.remove(id);
    if (authorised && *authorised) {
        // A light that dropped again since keeps its flag for the next pass.
        if (device && device->state() == BleDeviceState::authored)
            device->clearNeedsReconnect();
        AppLog::print(QStringLiteral("[ReconnectScheduler] reconnect succeeded ") + label);
    } else if (authorised) {
        // A light that is gone, or that gave no reason, is logged as "unknown reason".
        const QString reason = device && device->lastConnectionFailureReason() ? *device->lastConnectionFailureReason()
                                                                                : QStringLiteral("unknown reason");
        AppLog::print(QStringLiteral("[ReconnectScheduler] reconnect failed ") + label + QStringLiteral(" reason=") + reason);
    } else {
        AppLog::print(QStringLiteral("[ReconnectScheduler] reconnect error ") + label + QStringLiteral(" error=") + error);
    }
    // Every outcome re-evaluates the loop. A light that failed and is still eligible keeps it
    // running; when nothing is eligible or running, it stops.
    sync();
}

} // namespace quorvel

#include "moc_reconnect_scheduler.cpp"
