// The central that keeps Qt Bluetooth off the window's thread: everything the
// inner central does happens on the Bluetooth thread, everything it answers
// arrives on the caller's, and a Bluetooth thread held by a silent service
// keeps no one waiting when the central goes.
#include "core/ble_adapter/threaded_ble_central.h"

#include "adapter_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// What the inner central saw, read by the test once the threads are quiet.
struct Seen {
    std::mutex mutex;
    // The mutex guards calls, writes and offTheBluetoothThread, because note() appends to them on
    // the Bluetooth thread while the test reads them on its own thread; the atomics below need no
    // lock.
    QStringList calls;
    QStringList writes; // "device:value", in the order the inner central got them
    // Names every call that ran anywhere but the Bluetooth thread. It also names calls made on the
    // application's thread, so a central that ran everything on the window's thread could not
    // pass. The tests expect this list empty.
    QStringList offTheBluetoothThread;
    // The answer each connection's release gives, read when release runs, so the test sets it
    // before connecting.
    bool releaseConfirms = false;
    QSemaphore unblock;        // a "block" write waits for it, as a call to a silent BlueZ does
    // Set just before the write waits, so the test can spin until the Bluetooth thread is surely
    // held.
    std::atomic<bool> blocked = false;
    // Set in the destructor; the third test uses it to see that the inner central outlives the
    // outer one while its thread is held.
    std::atomic<bool> destroyed = false;
};

// An inner central that answers everything at once and notes where it runs.
class RecordingCentral final : public BleCentral {
public:
    // Noting "made" lets the first test check that the factory, too, ran on the Bluetooth thread.
    explicit RecordingCentral(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) { note("made"); }
    ~RecordingCentral() override
    {
        note("destroyed");
        m_seen->destroyed = true;
    }

    BleCentralStatus status() const override
    {
        note("status");
        return BleCentralStatus::ready;
    }
    CentralScanStream* scanForDevices(QList<QString>, CentralScanMode) override
    {
        note("scan");
        // The stream's parent is this central, so it lives on the same thread and goes when the
        // central goes.
        auto* stream = new CentralScanStream(this);
        // The push is queued, so the device arrives only after scanForDevices has returned and the
        // test has connected to discovered.
        QMetaObject::invokeMethod(stream, [stream] { stream->push({QStringLiteral("AA:01"), QStringLiteral("Light"), -50, {}, {}}); },
                                  Qt::QueuedConnection);
        return stream;
    }
    CentralConnectionStream* connectToDevice(QString deviceId, QMap<QString, QList<QString>>,
                                             std::chrono::milliseconds) override
    {
        note("connect");
        auto* stream = new CentralConnectionStream(this);
        // The release answers with whatever releaseConfirms holds then; the second test runs it
        // once with false and once with true.
        stream->setRelease([this] {
            note("release");
            return answer(m_seen->releaseConfirms);
        });
        QMetaObject::invokeMethod(stream, [stream, deviceId] {
            stream->push({deviceId, CentralConnectionState::connected, std::nullopt});
        }, Qt::QueuedConnection);
        return stream;
    }
    QCoro::Task<QList<CentralService>> getDiscoveredServices(QString) override
    {
        note("services");
        co_return QList<CentralService>{CentralService{QStringLiteral("F000"), {}}};
    }
    QCoro::Task<> discoverAllServices(QString) override
    {
        note("discover");
        co_return;
    }
    CentralNotificationStream* subscribeToCharacteristic(CentralCharacteristicRef) override
    {
        note("subscribe");
        auto* stream = new CentralNotificationStream(this);
        QMetaObject::invokeMethod(stream, [stream] { stream->push(QByteArray("\x01", 1)); }, Qt::QueuedConnection);
        return stream;
    }
    QCoro::Task<> writeCharacteristicWithResponse(CentralCharacteristicRef ref, QByteArray value) override
    {
        note("write");
        {
            const std::lock_guard lock(m_seen->mutex);
            // The write is recorded before the value is looked at, so refused and held writes show
            // up in writes too.
            m_seen->writes << ref.deviceId + u':' + QString::fromLatin1(value);
        }
        if (value == "refuse")
            throw CentralError(QStringLiteral("The light refused the write"), true);
        if (value == "block") {
            m_seen->blocked = true;
            // Nothing before this suspends, so the acquire holds the whole Bluetooth thread until
            // the test calls unblock.release().
            m_seen->unblock.acquire();
        }
        co_return;
    }
    QCoro::Task<> writeCharacteristicWithoutResponse(CentralCharacteristicRef, QByteArray) override
    {
        note("command");
        co_return;
    }
    void abandonWrites(const QString&, const QString&) override { note("abandon"); }
    int mtu(const QString&) const override
    {
        note("mtu");
        return 185;
    }

private:
    // Turns the plain bool into the Task<bool> the release must return.
    static QCoro::Task<bool> answer(bool confirmed) { co_return confirmed; }
    void note(const char* what) const
    {
        const std::lock_guard lock(m_seen->mutex);
        m_seen->calls << QString::fromLatin1(what);
        if (QThread::currentThread() != ThreadedBleCentral::bluetoothThread()
            || QThread::currentThread() == QCoreApplication::instance()->thread())
            m_seen->offTheBluetoothThread << QString::fromLatin1(what);
    }

    std::shared_ptr<Seen> m_seen;
};

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    const QDeadlineTimer deadline(limit);
    // With WaitForMoreEvents the loop could sleep while another thread flips an atomic; the 5 ms
    // timer wakes it so done() and the deadline are checked again.
    QTimer wake;
    wake.start(5);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // done() is checked once more, so a condition met just as the deadline passes still counts.
    return done();
}

// The characteristic F002 of service F000 on the light AA:01, used for writes and the
// subscription.
const CentralCharacteristicRef kWrite{QStringLiteral("AA:01"), QStringLiteral("F000"), QStringLiteral("F002")};

class ThreadedBleCentralTest : public ::testing::Test {
public:
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    // The factory's copy of seen keeps Seen alive after central is reset, since the inner central
    // may be destroyed later on its own thread.
    std::unique_ptr<ThreadedBleCentral> central =
        std::make_unique<ThreadedBleCentral>([seen = seen] { return new RecordingCentral(seen); });
};

TEST_F(ThreadedBleCentralTest, EveryCallRunsOnTheBluetoothThreadAndEveryAnswerArrivesOnTheCallers)
{
    QList<QThread*> answeredOn;
    // Using central as the context object delivers the signal on central's thread, which is the
    // test's.
    QObject::connect(central.get(), &BleCentral::statusChanged, central.get(),
                     [&](BleCentralStatus) { answeredOn << QThread::currentThread(); });
    ASSERT_TRUE(spinUntil([&] { return central->status() == BleCentralStatus::ready; }));

    CentralScanStream* scan = central->scanForDevices({}, CentralScanMode::lowLatency);
    CentralConnectionStream* link = central->connectToDevice(QStringLiteral("AA:01"), {}, 12s);
    CentralNotificationStream* notifications = central->subscribeToCharacteristic(kWrite);
    QString found;
    bool connected = false;
    QByteArray value;
    QObject::connect(scan, &CentralScanStream::discovered, scan, [&](const CentralDiscoveredDevice& device) {
        found = device.id;
        answeredOn << QThread::currentThread();
    });
    QObject::connect(link, &CentralConnectionStream::updated, link, [&](const CentralConnectionUpdate& update) {
        connected = update.state == CentralConnectionState::connected;
        answeredOn << QThread::currentThread();
    });
    QObject::connect(notifications, &CentralNotificationStream::valueReceived, notifications, [&](const QByteArray& v) {
        value = v;
        answeredOn << QThread::currentThread();
    });
    // Each task is started now and its done, value and error are read after the loop has run.
    const auto services = start(central->getDiscoveredServices(QStringLiteral("AA:01")));
    const auto discovered = start(central->discoverAllServices(QStringLiteral("AA:01")));
    const auto written = start(central->writeCharacteristicWithResponse(kWrite, "on"));
    const auto commanded = start(central->writeCharacteristicWithoutResponse(kWrite, "frame"));
    // Everything has been handed over, but with no events processed yet none of it may be
    // answered.
    EXPECT_TRUE(found.isEmpty() && !connected && !services->done) << "nothing is answered inside the call";

    ASSERT_TRUE(spinUntil([&] {
        return found == QLatin1String("AA:01") && connected && value == QByteArray("\x01", 1) && services->done
            && discovered->done && written->done && commanded->done;
    }));
    ASSERT_TRUE(services->value.has_value());
    EXPECT_EQ(services->value->value(0).uuid, QStringLiteral("F000"));
    EXPECT_FALSE(written->error || commanded->error || discovered->error);
    // The inner central's fixed 185 comes back through the threaded central once the link is up.
    EXPECT_EQ(central->mtu(QStringLiteral("AA:01")), 185) << "as the link came up";
    // Every answer recorded above must have arrived on the test's own thread.
    for (QThread* thread : std::as_const(answeredOn))
        EXPECT_TRUE(thread == QThread::currentThread());

    // abandonWrites returns nothing to wait on, so the test spins until the inner central has
    // noted it.
    central->abandonWrites(QStringLiteral("AA:01"), QStringLiteral("gone"));
    ASSERT_TRUE(spinUntil([&] {
        const std::lock_guard lock(seen->mutex);
        return seen->calls.contains(QLatin1String("abandon"));
    }));
    const std::lock_guard lock(seen->mutex);
    for (const char* call : {"made", "status", "scan", "connect", "subscribe", "services", "discover", "write", "command",
                             "abandon", "mtu"})
        EXPECT_TRUE(seen->calls.contains(QLatin1String(call))) << call;
    // Empty means every inner call, construction included, ran on the Bluetooth thread.
    EXPECT_TRUE(seen->offTheBluetoothThread.isEmpty()) << seen->offTheBluetoothThread.join(u',').toStdString();
}

TEST_F(ThreadedBleCentralTest, AFailureCrossesAsItsCentralErrorAndCancellingCarriesTheLightsAnswer)
{
    // The CentralError thrown on the Bluetooth thread must reach the caller's task with its
    // message and flag intact.
    const auto refused = start(central->writeCharacteristicWithResponse(kWrite, "refuse"));
    ASSERT_TRUE(spinUntil([&] { return refused->done; }));
    const auto error = refused->errorAs<CentralError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), QStringLiteral("The light refused the write"));
    EXPECT_TRUE(error->failure().permissionDenied);

    // Each pass connects anew, and cancel() must yield the release's answer: false on the first
    // pass, true on the second.
    for (const bool confirms : {false, true}) {
        seen->releaseConfirms = confirms;
        CentralConnectionStream* link = central->connectToDevice(QStringLiteral("AA:01"), {}, 12s);
        const auto cancelled = start(link->cancel());
        ASSERT_TRUE(spinUntil([&] { return cancelled->done; }));
        EXPECT_EQ(cancelled->value, confirms);
    }
    const std::lock_guard lock(seen->mutex);
    // One release per cancelled connection, so exactly two.
    EXPECT_EQ(seen->calls.count(QStringLiteral("release")), 2);
}

// Going away while the Bluetooth thread waits for a silent BlueZ: the caller
// waits a moment only, what waited for an answer fails, and the inner
// central goes on its thread once that thread is free again.
TEST_F(ThreadedBleCentralTest, GoingAwayWhileTheBluetoothThreadIsHeldKeepsItsBound)
{
    ASSERT_TRUE(spinUntil([&] { return central->status() == BleCentralStatus::ready; }));
    // This write blocks in acquire and holds the Bluetooth thread for the rest of the test.
    const auto held = start(central->writeCharacteristicWithResponse(kWrite, "block"));
    ASSERT_TRUE(spinUntil([&] { return seen->blocked.load(); }));

    // Work handed over behind the held call has no one to answer once the
    // central goes: it is never done.
    const auto queued = start(central->writeCharacteristicWithResponse(kWrite, "after"));
    // Queued behind the held write, like "after"; the checks below expect it never to reach the
    // inner central.
    central->abandonWrites(QStringLiteral("BB:02"), QStringLiteral("another light"));

    central.reset(); // returns although the thread is held until told below
    // Both are done without spinning, so reset finished them before it returned.
    ASSERT_TRUE(held->done && queued->done);
    const auto error = held->errorAs<CentralError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), QStringLiteral("Bluetooth central closed"));
    // The inner central cannot go yet: its thread is still inside the held write.
    EXPECT_FALSE(seen->destroyed.load());

    // Freeing the thread lets the inner central be destroyed there.
    seen->unblock.release();
    EXPECT_TRUE(spinUntil([&] { return seen->destroyed.load(); }));
    const std::lock_guard lock(seen->mutex);
    EXPECT_TRUE(seen->offTheBluetoothThread.isEmpty()) << seen->offTheBluetoothThread.join(u',').toStdString();
    // Only the held write reached the inner central; "after" was dropped.
    EXPECT_EQ(seen->writes, QStringList{QStringLiteral("AA:01:block")});
    EXPECT_FALSE(seen->calls.contains(QLatin1String("abandon")));
    // "destroyed" is last, so nothing queued behind the held call ran before the inner central
    // went.
    EXPECT_EQ(seen->calls.last(), QStringLiteral("destroyed"));
}

// A silent BlueZ holds the Bluetooth thread while writes gather behind the
// held call. Writes whose caller gave up on them (their light's writes
// abandoned) fail at once and never reach the inner central; the others
// are done once the thread is free, in order.
TEST_F(ThreadedBleCentralTest, WritesAbandonedWhileTheBluetoothThreadIsHeldAreNeverDone)
{
    ASSERT_TRUE(spinUntil([&] { return central->status() == BleCentralStatus::ready; }));
    const auto held = start(central->writeCharacteristicWithResponse(kWrite, "block"));
    ASSERT_TRUE(spinUntil([&] { return seen->blocked.load(); }));

    const CentralCharacteristicRef other{QStringLiteral("BB:02"), QStringLiteral("F000"), QStringLiteral("F002")};
    // stale1 and stale2 go to AA:01 before its writes are abandoned, fresh goes after; kept1 and
    // kept2 go to BB:02 and are untouched.
    const auto stale1 = start(central->writeCharacteristicWithResponse(kWrite, "stale1"));
    const auto kept1 = start(central->writeCharacteristicWithResponse(other, "kept1"));
    const auto stale2 = start(central->writeCharacteristicWithoutResponse(kWrite, "stale2"));
    // The reason passed here becomes the message the abandoned writes fail with.
    central->abandonWrites(QStringLiteral("AA:01"), QStringLiteral("Ble write timeout"));
    const auto fresh = start(central->writeCharacteristicWithResponse(kWrite, "fresh"));
    const auto kept2 = start(central->writeCharacteristicWithResponse(other, "kept2"));

    for (const auto& abandoned : {stale1, stale2}) {
        ASSERT_TRUE(abandoned->done) << "failed at once, while the thread is still held";
        const auto error = abandoned->errorAs<CentralError>();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), QStringLiteral("Ble write timeout"));
    }
    // The held write is also on AA:01, so it is done as well, although the inner central is still
    // inside it.
    EXPECT_TRUE(held->done) << "the held write's caller gave up on it too";
    // Only AA:01's writes made before the abandon fail; fresh came after and waits with the BB:02
    // writes.
    EXPECT_FALSE(kept1->done || kept2->done || fresh->done);

    seen->unblock.release();
    // Unlike in the third test, the abandon does reach the inner central here, once the thread is
    // free.
    ASSERT_TRUE(spinUntil([&] {
        const std::lock_guard lock(seen->mutex);
        return kept1->done && kept2->done && fresh->done && seen->calls.contains(QLatin1String("abandon"));
    }));
    EXPECT_FALSE(kept1->error || kept2->error || fresh->error);
    const std::lock_guard lock(seen->mutex);
    // The stale writes never reached the inner central, and the rest kept the order they were
    // handed over in.
    EXPECT_EQ(seen->writes, (QStringList{QStringLiteral("AA:01:block"), QStringLiteral("BB:02:kept1"),
                                         QStringLiteral("AA:01:fresh"), QStringLiteral("BB:02:kept2")}));
}

} // namespace
