#pragma once

#include "core/ble_adapter/ble_central.h"

#include <QHash>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace quorvel {

// A central whose work is done on the process's Bluetooth thread. Qt Bluetooth's BlueZ
// backend asks D-Bus and waits for the answer on the thread that owns its
// objects; a Bluetooth service that stops answering would hold that thread
// for as long as it is silent. Here that thread is not the window's: every
// call is handed across to it, and every answer, stream value and status
// change comes back the same way. This object and the streams it
// returns live on the thread that made it; the inner central, made by
// `make` on its thread, is touched only there.
class ThreadedBleCentral final : public BleCentral {
    Q_OBJECT
public:
    using Make = std::function<BleCentral*()>;

    explicit ThreadedBleCentral(Make make, QObject* parent = nullptr);
    // Hands the inner central to its thread for deletion and waits for that
    // a short while only: a thread held by a silent service finishes it on
    // its own, so that the quit keeps its bound.
    ~ThreadedBleCentral() override;

    // As last reported by the inner central; unknown until it has reported.
    BleCentralStatus status() const override;
    QString statusMessage() const override { return m_statusMessage; }

    CentralScanStream* scanForDevices(QList<QString> withServices, CentralScanMode mode) override;
    CentralConnectionStream* connectToDevice(QString deviceId, QMap<QString, QList<QString>> servicesToDiscover,
                                             std::chrono::milliseconds connectionTimeout) override;
    QCoro::Task<QList<CentralService>> getDiscoveredServices(QString deviceId) override;
    QCoro::Task<> discoverAllServices(QString deviceId) override;
    CentralNotificationStream* subscribeToCharacteristic(CentralCharacteristicRef characteristic) override;
    QCoro::Task<> writeCharacteristicWithResponse(CentralCharacteristicRef characteristic, QByteArray value) override;
    QCoro::Task<> writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                     QByteArray value) override;
    void abandonWrites(const QString& deviceId, const QString& reason) override;
    // The MTU the inner central told when the link came up, went or last
    // wrote with a response.
    int mtu(const QString& deviceId) const override;

    // The one thread every inner central of the process lives on: Qt
    // Bluetooth keeps process-wide objects (the count of discovery users per
    // adapter) on the thread that first used it. Stopped as the application
    // object goes.
    static QThread* bluetoothThread();
    // Stops the Bluetooth thread, waiting for it a short while only. False
    // when a silent Bluetooth service still holds it: its call into Qt may
    // come back at any moment, so the process must end without tearing down
    // what that call uses.
    static bool stopBluetoothThread();

    static constexpr std::chrono::milliseconds kTeardownWait{250};
    // Work the Bluetooth thread has not taken up for this long tells that it
    // waits for a silent service.
    static constexpr std::chrono::milliseconds kHeldAfter{100};

    // Shared with the Bluetooth thread; defined in the source.
    struct Bridge;

private Q_SLOTS:
    void runAnswers();

private:
    // Runs `work` on the Bluetooth thread and hands back its value here, or
    // throws the CentralError it ended with.
    // A write names its device (`writeTo`), so that abandoning the device's
    // writes can withdraw it.
    template <typename T>
    QCoro::Task<T> ask(std::function<QCoro::Task<T>(BleCentral&)> work, const QString& writeTo = {});
    // A stream here fed by the inner central's stream that `open` makes there.
    template <typename Stream, typename Value>
    Stream* openStream(std::function<Stream*(BleCentral&)> open, void (Stream::*signal)(const Value&));

    // Runs `work` on the Bluetooth thread, in the order posted.
    void onCentralThread(std::function<void(BleCentral&)> work) const;
    void applyStatus(BleCentralStatus status, const QString& message);

    std::shared_ptr<Bridge> m_bridge;
    QObject* m_home = nullptr; // on the Bluetooth thread: the target of queued work
    BleCentralStatus m_status = BleCentralStatus::unknown;
    QString m_statusMessage;
    bool m_closing = false;
    // Operations waiting for the Bluetooth thread's answer: failed when this
    // central goes, since no answer comes after that.
    enum class WorkStage { waiting, takenUp, withdrawn };
    struct Waiter {
        std::function<void(const CentralFailure&)> fail;
        QString writeTo; // the device written to; empty for other operations
        std::shared_ptr<std::atomic<WorkStage>> stage;
    };
    quint64 m_nextWaiter = 0;
    QHash<quint64, Waiter> m_waiters;
};

} // namespace quorvel
