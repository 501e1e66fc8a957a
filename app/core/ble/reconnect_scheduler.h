#pragma once

#include "core/ble/pending_result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace quorvel {

class BleDevice;
class Timer;

// Brings paired lights back without the user: once the first frame is on
// screen, it wakes every 5 s (every 500 ms while Bluetooth is not on) and
// starts one reconnect attempt for each eligible light, all at once. A light
// is eligible while its needs-reconnect flag is up, automatic reconnection is
// allowed (no firmware update running) and the connection store shows it
// offline or failed. It stops when no light is eligible and none is in
// progress. There is no back-off: a failing light is tried on every tick.
class ReconnectScheduler : public QObject {
    Q_OBJECT
public:
    using DeviceList = std::function<QList<BleDevice*>()>;

    static constexpr std::chrono::milliseconds kTickInterval{5000};
    static constexpr std::chrono::milliseconds kAdapterRetryInterval{500};
    static constexpr std::chrono::milliseconds kFirstFrameWait{5000};
    static constexpr std::chrono::milliseconds kAdapterStateWait{5000};

    // `devices` is read anew on every use.
    explicit ReconnectScheduler(DeviceList devices, QObject* parent = nullptr);
    ~ReconnectScheduler() override;

    // Releases reconnection; later calls do nothing.
    void notifyFirstFrameDisplayed();
    // Re-evaluates: starts when something is eligible, stops when nothing is
    // eligible or in progress.
    void sync();
    // Stops ticking; attempts already started run on.
    void stop();
    // Stops for good (quitting): nothing starts it again.
    void shutDown();

    bool isFirstFrameDisplayed() const { return m_firstFrameDisplayed; }
    bool isRunning() const { return m_running; }
    bool isInProgress(const QString& deviceId) const { return m_inProgress.contains(deviceId); }
    int inProgressCount() const { return int(m_inProgress.size()); }

    bool isEligible(BleDevice* device) const;
    // One pass over the lights: dispatches every eligible light that has no
    // attempt running. Does nothing while stopped.
    void _performReconnect();

private:
    bool anyEligible() const;
    bool hasWork() const { return !m_inProgress.isEmpty() || anyEligible(); }
    void _checkAndStart();
    void _start();
    QCoro::Task<> _bootstrapFirstReconnect();
    QCoro::Task<> _handleReconnectTick();
    QCoro::Task<bool> _isAdapterReady();
    void _scheduleNext(std::chrono::milliseconds delay);
    void _dispatchReconnect(BleDevice* device);
    QCoro::Task<> runDispatched(QPointer<BleDevice> device, QString id, QString name);

    DeviceList m_devices;
    QHash<QString, QPointer<BleDevice>> m_inProgress;
    bool m_firstFrameDisplayed = false;
    PendingResult<bool> m_firstFrame;
    Timer* m_timer = nullptr;
    bool m_running = false;
    bool m_bootstrapping = false;
    bool m_shutDown = false;
};

} // namespace quorvel
