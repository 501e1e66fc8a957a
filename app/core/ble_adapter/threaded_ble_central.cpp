#include "core/ble_adapter/threaded_ble_central.h"

#include "core/ble_adapter/one_shot.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <deque>
#include <mutex>
#include <variant>

namespace quorvel {

namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[ThreadedBleCentral] ") + line);
}

QThread* g_bluetoothThread = nullptr;
// Centrals handed to the thread for deletion that it has not deleted yet: a
// thread still owing one is held by a silent BlueZ.
std::atomic<int> g_teardownsOwed = 0;

// A thread still held by the Bluetooth service at the process's end.
QThread* g_heldThread = nullptr;

void stopAtExit()
{
    ThreadedBleCentral::stopBluetoothThread();
}

} // namespace

bool ThreadedBleCentral::stopBluetoothThread()
{
    if (g_heldThread)
        return g_heldThread->isFinished();
    QThread* thread = std::exchange(g_bluetoothThread, nullptr);
    if (!thread)
        return true;
    thread->quit();
    // Deleting a thread that still runs would abort the program; one held by
    // a silent Bluetooth service is left to the process's end, without a
    // second wait for what has already not answered.
    if (thread->wait(QDeadlineTimer(g_teardownsOwed > 0 ? std::chrono::milliseconds(0) : kTeardownWait))) {
        delete thread;
        return true;
    }
    g_heldThread = thread;
    log(QStringLiteral("The Bluetooth thread still waits for the Bluetooth service; the program ends without it"));
    return false;
}

// Work one thread hands another, run in the order handed over. The work
// waits in a list under a lock of its own, and one queued call, made by name,
// runs whatever has gathered by then on the target's thread: a frame's writes
// to several lights wake the other thread once, and the hand-over is one a
// race detector can follow (Qt's event queue, in a library built without it,
// is hidden from it).
class HandOver {
public:
    using Work = std::function<void()>;

    void post(QObject* target, const char* slot, Work work)
    {
        const std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        if (!std::exchange(m_scheduled, true)) {
            m_scheduledAt.start();
            QMetaObject::invokeMethod(target, slot, Qt::QueuedConnection);
        }
    }
    // Whether work handed over `wait` ago or earlier has not been taken up:
    // the target's thread is held.
    bool unheededFor(std::chrono::milliseconds wait) const
    {
        const std::lock_guard lock(m_mutex);
        return m_scheduled && m_scheduledAt.hasExpired(wait.count());
    }
    // On the target's thread.
    void run()
    {
        std::deque<Work> batch;
        {
            const std::lock_guard lock(m_mutex);
            batch.swap(m_work);
            m_scheduled = false;
        }
        for (const Work& work : batch)
            work();
    }
    // Drops what was not run; the work goes outside the lock.
    void clear()
    {
        std::deque<Work> dropped;
        const std::lock_guard lock(m_mutex);
        dropped.swap(m_work);
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Work> m_work;
    bool m_scheduled = false;
    QElapsedTimer m_scheduledAt;
};

struct ThreadedBleCentral::Bridge {
    // The inner central: used on the Bluetooth thread only.
    BleCentral* central = nullptr;
    // Work for the Bluetooth thread, run by the home object there.
    HandOver toCentral;

    // The outer central, for as long as the Bluetooth thread may hand it
    // answers, and the answers not yet run.
    std::mutex mutex;
    ThreadedBleCentral* outer = nullptr;
    HandOver answers;

    // The links' MTUs as the inner central last told them.
    mutable std::mutex mtuMutex;
    QHash<QString, int> mtus;

    // From the Bluetooth thread: runs `work` on the outer central's thread,
    // unless the outer central has gone, also while earlier answers of the
    // same batch ran (one whose waiter deleted it).
    static void toOuter(const std::shared_ptr<Bridge>& bridge, std::function<void(ThreadedBleCentral&)> work)
    {
        const std::lock_guard lock(bridge->mutex);
        if (!bridge->outer)
            return;
        bridge->answers.post(bridge->outer, "runAnswers", [weak = std::weak_ptr<Bridge>(bridge), work = std::move(work)] {
            const std::shared_ptr<Bridge> alive = weak.lock();
            if (!alive)
                return;
            ThreadedBleCentral* target = nullptr;
            {
                const std::lock_guard lock(alive->mutex);
                target = alive->outer;
            }
            if (target)
                work(*target);
        });
    }

    void noteMtu(const QString& deviceId)
    {
        const int mtu = central ? central->mtu(deviceId) : -1;
        const std::lock_guard lock(mtuMutex);
        mtus.insert(deviceId, mtu);
    }
};

// On the Bluetooth thread: runs the work handed to it.
class CentralHome : public QObject {
    Q_OBJECT
public:
    explicit CentralHome(std::shared_ptr<ThreadedBleCentral::Bridge> bridge) : m_bridge(std::move(bridge)) {}

public Q_SLOTS:
    void runWork() { m_bridge->toCentral.run(); }

private:
    std::shared_ptr<ThreadedBleCentral::Bridge> m_bridge;
};

namespace {

// What an operation with no value gives back.
struct Done {};

template <typename T>
using Outcome = std::variant<T, CentralFailure>;

// On the Bluetooth thread: runs the inner central's operation and posts what
// it ended with.
template <typename T>
QCoro::Task<> runThere(std::shared_ptr<ThreadedBleCentral::Bridge> bridge,
                       std::function<QCoro::Task<T>(BleCentral&)> work,
                       std::function<void(Outcome<T>)> answer)
{
    Outcome<T> outcome = CentralFailure{QStringLiteral("Bluetooth central closed")};
    if (bridge->central) {
        try {
            QCoro::Task<T> running = work(*bridge->central);
            T value = co_await running;
            outcome = std::move(value);
        } catch (const CentralError& error) {
            outcome = error.failure();
        } catch (const std::exception& error) {
            outcome = CentralFailure{QString::fromUtf8(error.what())};
        }
    }
    answer(std::move(outcome));
}

QCoro::Task<Done> asValue(QCoro::Task<> task)
{
    co_await task;
    co_return Done{};
}

// A write, after which the link's MTU is read again: it may have been
// settled while the link was in use.
QCoro::Task<Done> written(std::shared_ptr<ThreadedBleCentral::Bridge> bridge, QString deviceId, QCoro::Task<> task)
{
    co_await task;
    bridge->noteMtu(deviceId);
    co_return Done{};
}

QCoro::Task<bool> cancelInner(QPointer<CentralStream> inner)
{
    if (!inner)
        co_return true; // never opened: the outer central went first
    QCoro::Task<bool> cancelling = inner->cancel();
    const bool confirmed = co_await cancelling;
    co_return confirmed;
}

} // namespace

QThread* ThreadedBleCentral::bluetoothThread()
{
    if (!g_bluetoothThread) {
        g_bluetoothThread = new QThread;
        g_bluetoothThread->setObjectName(QStringLiteral("Bluetooth"));
        g_bluetoothThread->start();
        qAddPostRoutine(stopAtExit);
    }
    return g_bluetoothThread;
}

ThreadedBleCentral::ThreadedBleCentral(Make make, QObject* parent)
    : BleCentral(parent), m_bridge(std::make_shared<Bridge>()), m_home(new CentralHome(m_bridge))
{
    m_bridge->outer = this;
    m_home->moveToThread(bluetoothThread());
    m_bridge->toCentral.post(m_home, "runWork", [bridge = m_bridge, make = std::move(make)] {
        BleCentral* central = make();
        bridge->central = central;
        const auto report = [bridge, central](BleCentralStatus status) {
            const QString message = central->statusMessage();
            Bridge::toOuter(bridge, [status, message](ThreadedBleCentral& outer) { outer.applyStatus(status, message); });
        };
        connect(central, &BleCentral::statusChanged, central, report);
        report(central->status());
    });
}

ThreadedBleCentral::~ThreadedBleCentral()
{
    m_closing = true;
    {
        const std::lock_guard lock(m_bridge->mutex);
        m_bridge->outer = nullptr;
    }
    m_bridge->answers.clear();
    // The inner central lets go of what it holds on its own thread; a thread
    // that has left earlier work waiting is not waited for at all.
    const bool held = m_bridge->toCentral.unheededFor(kHeldAfter);
    // Work handed over before has no one to answer: nothing but the inner
    // central's deletion runs there from now on, so that a thread a silent
    // service lets go late makes no further call into Qt while the process ends.
    m_bridge->toCentral.clear();
    const auto done = std::make_shared<QSemaphore>();
    ++g_teardownsOwed;
    m_bridge->toCentral.post(m_home, "runWork", [bridge = m_bridge, home = m_home, done] {
        delete std::exchange(bridge->central, nullptr);
        home->deleteLater();
        --g_teardownsOwed;
        done->release();
    });
    if (!done->tryAcquire(1, held ? 0 : int(kTeardownWait.count())))
        log(QStringLiteral("The Bluetooth service does not answer; the central is let go in the background"));
    // No answer comes from now on.
    const CentralFailure closed{QStringLiteral("Bluetooth central closed")};
    while (!m_waiters.isEmpty()) {
        const auto waiters = std::exchange(m_waiters, {});
        for (const Waiter& waiter : waiters)
            waiter.fail(closed);
    }
}

void ThreadedBleCentral::onCentralThread(std::function<void(BleCentral&)> work) const
{
    if (m_closing)
        return;
    m_bridge->toCentral.post(m_home, "runWork", [bridge = m_bridge, work = std::move(work)] {
        if (bridge->central)
            work(*bridge->central);
    });
}

void ThreadedBleCentral::runAnswers()
{
    // An answer may delete this central: the batch's own hold on the bridge
    // outlasts it.
    const std::shared_ptr<Bridge> bridge = m_bridge;
    bridge->answers.run();
}

template <typename T>
QCoro::Task<T> ThreadedBleCentral::ask(std::function<QCoro::Task<T>(BleCentral&)> work, const QString& writeTo)
{
    if (m_closing)
        throw CentralError(QStringLiteral("Bluetooth central closed"));
    const OneShot<Outcome<T>> answered;
    const quint64 waiter = ++m_nextWaiter;
    const auto stage = std::make_shared<std::atomic<WorkStage>>(WorkStage::waiting);
    m_waiters.insert(waiter, Waiter{[answered](const CentralFailure& failure) { answered.set(failure); }, writeTo, stage});
    const auto answer = [bridge = m_bridge, answered, waiter](Outcome<T> outcome) {
        Bridge::toOuter(bridge, [answered, waiter, outcome = std::move(outcome)](ThreadedBleCentral& outer) {
            if (outer.m_waiters.remove(waiter))
                answered.set(outcome);
        });
    };
    m_bridge->toCentral.post(m_home, "runWork", [bridge = m_bridge, work = std::move(work), answer, stage] {
        // Work its caller withdrew while it waited here is not done at all.
        WorkStage waiting = WorkStage::waiting;
        if (!stage->compare_exchange_strong(waiting, WorkStage::takenUp))
            return;
        runThere<T>(bridge, work, answer); // answers when done
    });
    Outcome<T> outcome = co_await answered;
    if (auto* failure = std::get_if<CentralFailure>(&outcome))
        throw CentralError(*failure);
    co_return std::get<T>(std::move(outcome));
}

template <typename Stream, typename Value>
Stream* ThreadedBleCentral::openStream(std::function<Stream*(BleCentral&)> open, void (Stream::*signal)(const Value&))
{
    auto* stream = new Stream(this);
    const QPointer<Stream> outer(stream);
    // The inner stream: set and read on the Bluetooth thread only. It is
    // made before anything posted later asks to cancel it.
    const auto inner = std::make_shared<QPointer<CentralStream>>();
    onCentralThread([bridge = m_bridge, outer, inner, open, signal](BleCentral& central) {
        Stream* made = open(central);
        *inner = made;
        connect(made, signal, made, [bridge, outer](const Value& value) {
            Bridge::toOuter(bridge, [outer, value](ThreadedBleCentral&) {
                if (outer)
                    outer->push(value);
            });
        });
        connect(made, &CentralStream::failed, made, [bridge, outer](const CentralFailure& failure) {
            Bridge::toOuter(bridge, [outer, failure](ThreadedBleCentral&) {
                if (outer)
                    outer->fail(failure);
            });
        });
        connect(made, &CentralStream::ended, made, [bridge, outer] {
            Bridge::toOuter(bridge, [outer](ThreadedBleCentral&) {
                if (outer)
                    outer->end();
            });
        });
    });
    stream->setRelease([this, inner]() -> QCoro::Task<bool> {
        return ask<bool>([inner](BleCentral&) { return cancelInner(*inner); });
    });
    return stream;
}

// ---- status ----

BleCentralStatus ThreadedBleCentral::status() const
{
    // An adapter plugged in later is picked up by the inner central's next
    // look; its answer arrives as a status change.
    if (m_status == BleCentralStatus::unsupported)
        onCentralThread([](BleCentral& central) { central.status(); });
    return m_status;
}

void ThreadedBleCentral::applyStatus(BleCentralStatus status, const QString& message)
{
    m_statusMessage = message;
    if (std::exchange(m_status, status) != status)
        Q_EMIT statusChanged(status);
}

// ---- streams ----

CentralScanStream* ThreadedBleCentral::scanForDevices(QList<QString> withServices, CentralScanMode mode)
{
    return openStream<CentralScanStream>(
        [withServices, mode](BleCentral& central) { return central.scanForDevices(withServices, mode); },
        &CentralScanStream::discovered);
}

CentralConnectionStream* ThreadedBleCentral::connectToDevice(QString deviceId,
                                                             QMap<QString, QList<QString>> servicesToDiscover,
                                                             std::chrono::milliseconds connectionTimeout)
{
    return openStream<CentralConnectionStream>(
        [bridge = m_bridge, deviceId, servicesToDiscover, connectionTimeout](BleCentral& central) {
            CentralConnectionStream* stream = central.connectToDevice(deviceId, servicesToDiscover, connectionTimeout);
            connect(stream, &CentralConnectionStream::updated, stream, [bridge, deviceId](const CentralConnectionUpdate& update) {
                if (update.state == CentralConnectionState::connected
                    || update.state == CentralConnectionState::disconnected)
                    bridge->noteMtu(deviceId);
            });
            return stream;
        },
        &CentralConnectionStream::updated);
}

CentralNotificationStream* ThreadedBleCentral::subscribeToCharacteristic(CentralCharacteristicRef characteristic)
{
    return openStream<CentralNotificationStream>(
        [characteristic](BleCentral& central) { return central.subscribeToCharacteristic(characteristic); },
        &CentralNotificationStream::valueReceived);
}

// ---- operations ----

QCoro::Task<QList<CentralService>> ThreadedBleCentral::getDiscoveredServices(QString deviceId)
{
    return ask<QList<CentralService>>([deviceId](BleCentral& central) { return central.getDiscoveredServices(deviceId); });
}

QCoro::Task<> ThreadedBleCentral::discoverAllServices(QString deviceId)
{
    QCoro::Task<Done> discovering =
        ask<Done>([deviceId](BleCentral& central) { return asValue(central.discoverAllServices(deviceId)); });
    co_await discovering;
}

QCoro::Task<> ThreadedBleCentral::writeCharacteristicWithResponse(CentralCharacteristicRef characteristic,
                                                                  QByteArray value)
{
    const QString deviceId = characteristic.deviceId;
    QCoro::Task<Done> writing = ask<Done>(
        [bridge = m_bridge, characteristic, value](BleCentral& central) {
            return written(bridge, characteristic.deviceId, central.writeCharacteristicWithResponse(characteristic, value));
        },
        deviceId);
    co_await writing;
}

QCoro::Task<> ThreadedBleCentral::writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                                     QByteArray value)
{
    const QString deviceId = characteristic.deviceId;
    QCoro::Task<Done> writing = ask<Done>(
        [characteristic, value](BleCentral& central) {
            return asValue(central.writeCharacteristicWithoutResponse(characteristic, value));
        },
        deviceId);
    co_await writing;
}

void ThreadedBleCentral::abandonWrites(const QString& deviceId, const QString& reason)
{
    // Every write to the device fails now. Those the Bluetooth thread has
    // not taken up yet are withdrawn: a write its caller was told failed
    // must not reach the light later, when a held thread gets to it.
    const CentralFailure failure{reason};
    int withdrawn = 0;
    QList<std::function<void(const CentralFailure&)>> failing;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->writeTo.isEmpty() || it->writeTo != deviceId) {
            ++it;
            continue;
        }
        WorkStage waiting = WorkStage::waiting;
        if (it->stage->compare_exchange_strong(waiting, WorkStage::withdrawn))
            ++withdrawn;
        failing << it->fail;
        it = m_waiters.erase(it);
    }
    if (withdrawn > 0)
        log(QStringLiteral("%1 write(s) to %2 withdrawn before reaching the Bluetooth service: %3")
                .arg(withdrawn)
                .arg(deviceId, reason));
    for (const auto& fail : std::as_const(failing))
        fail(failure);
    onCentralThread([deviceId, reason](BleCentral& central) { central.abandonWrites(deviceId, reason); });
}

int ThreadedBleCentral::mtu(const QString& deviceId) const
{
    const std::lock_guard lock(m_bridge->mtuMutex);
    return m_bridge->mtus.value(deviceId, -1);
}

} // namespace quorvel

#include "moc_threaded_ble_central.cpp"
#include "threaded_ble_central.moc"
