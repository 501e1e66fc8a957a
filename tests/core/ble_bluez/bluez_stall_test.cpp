// A Bluetooth service that stops answering, as bluetoothd does under load,
// after an adapter reset or a suspend: the double holds its answers while the
// lights are written, linked or scanned for. Qt Bluetooth waits for BlueZ on
// the thread that owns its objects; the window's thread must go on meanwhile.
#include "bluez_lights.h"

#include "core/ble/ble_device.h"
#include "core/ble_adapter/ble_backend_config.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/gatt_ids.h"
#include "support/light_protocol_support.h"
#include "support/temp_app_dirs.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Longest wait between two ticks of a 10 ms timer on this thread. Time spent
// ready but waiting for a processor (a loaded machine) is not counted: what
// is measured is this thread being held by something it waits for.
class TickGap {
public:
    TickGap()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_runQueueWait = runQueueWaitMs();
        m_timer.start(10);
    }
    qint64 stop()
    {
        m_timer.stop();
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        const qint64 waited = runQueueWaitMs();
        m_longest = std::max(m_longest, m_sinceTick.restart() - (waited - m_runQueueWait));
        m_runQueueWait = waited;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_runQueueWait = 0;
    qint64 m_longest = 0;
};

// Runs this thread's events until `done` or `limit`, sleeping between them.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer wake;
    wake.start(20);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

struct Flag {
    bool done = false;
    bool ok = false;
};

QCoro::Task<> authenticate(BleDevice* device, std::shared_ptr<Flag> flag)
{
    try {
        QCoro::Task<bool> authenticating = authenticateLight(device);
        flag->ok = co_await authenticating;
    } catch (...) {
        flag->ok = false;
    }
    flag->done = true;
}

QCoro::Task<> write(BleAdapter* adapter, QString lightId, std::shared_ptr<Flag> flag)
{
    try {
        const auto bytes = BlePacket(CommandType::brightness, {}).bytes();
        const QByteArray query(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        QCoro::Task<> writing = adapter->writeCharacteristicWithResponse(
            {lightId, GattIds::lightService, GattIds::writeCharacteristic}, query);
        co_await writing;
        flag->ok = true;
    } catch (...) {
        flag->ok = false;
    }
    flag->done = true;
}

QCoro::Task<> askState(BleAdapter* adapter, std::shared_ptr<Flag> flag, AdapterBluetoothState* state)
{
    QCoro::Task<AdapterBluetoothState> asking = adapter->adapterState();
    *state = co_await asking;
    flag->ok = true;
    flag->done = true;
}

bool allDone(const QList<std::shared_ptr<Flag>>& flags, bool ok)
{
    for (const auto& flag : flags) {
        if (!flag->done || (ok && !flag->ok))
            return false;
    }
    return true;
}

constexpr auto kHold = 2s;
// What the window's thread may be away at most: far below the hold, so a
// thread held by the double fails it whatever else the machine is doing
// (the benchmark measures how short the pauses are).
constexpr qint64 kLongestGapMs = 500;

// The process's own central over the double (as the program makes it), with
// three lights the double knows.
class BluezStall : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(bluez.isRunning()) << bluez.error().toStdString();
        ASSERT_TRUE(control.isConnected());
        adapter = std::make_unique<ReactiveBleAdapter>(createBleCentral(BleBackendConfig{}).release());
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());
        for (int index = 1; index <= 3; ++index) {
            const QString id = control.addLight(index, -50 - index);
            ids << id;
            devices.push_back(std::make_unique<BleDevice>(1, id, QStringLiteral("Simulated light %1").arg(index)));
        }
        // BlueZ knows a light once it has been heard.
        ScanStream* scan = adapter->startScan();
        QSet<QString> heard;
        const QObject scope; // the adapter keeps one scan stream for every scan
        QObject::connect(scan, &ScanStream::result, &scope, [&](const AdapterScanResult& result) { heard << result.id; });
        ASSERT_TRUE(spinUntil([&] { return heard.size() == 3; }, 10s));
        stopScan();
    }

    void TearDown() override
    {
        control.releaseHeldReplies();
        for (const auto& device : devices)
            device->disconnectLight();
        spinUntil([] { return false; }, 300ms);
        devices.clear();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        adapter.reset();
    }

    void stopScan()
    {
        auto stopped = std::make_shared<Flag>();
        [](BleAdapter* adapter, std::shared_ptr<Flag> flag) -> QCoro::Task<> {
            QCoro::Task<> stopping = adapter->stopScan();
            co_await stopping;
            flag->done = true;
        }(adapter.get(), stopped);
        spinUntil([&] { return stopped->done; }, 5s);
    }

    QList<std::shared_ptr<Flag>> authenticateAll()
    {
        QList<std::shared_ptr<Flag>> flags;
        for (const auto& device : devices) {
            flags << std::make_shared<Flag>();
            authenticate(device.get(), flags.last());
        }
        return flags;
    }

    // Holds the double's answers for kHold while `during` starts work, and
    // returns the longest wait of this thread's timer while they are held
    // (the answers all arriving at the end are work, not waiting).
    qint64 longestGapWhileHeld(const std::function<void()>& during, const std::function<void()>& first = {})
    {
        TickGap gap;
        control.holdReplies(kHold);
        // The test's own calls to the double wait for it: they come first.
        if (first)
            first();
        gap.start();
        during();
        spinUntil([] { return false; }, kHold - 100ms);
        const qint64 longest = gap.stop();
        spinUntil([] { return false; }, 300ms);
        return longest;
    }

    TempAppDirs dirs;
    const ScopedAuthSettings authSettings{"0x2F6A91C3", "5"};
    BluezDoubleProcess bluez{200ms};
    BluezControl control;
    std::unique_ptr<ReactiveBleAdapter> adapter;
    QStringList ids;
    std::vector<std::unique_ptr<BleDevice>> devices;
};

TEST_F(BluezStall, WritesToLinkedLightsWaitOffTheWindowsThreadAndGoThroughOnceBlueZAnswers)
{
    const auto linked = authenticateAll();
    ASSERT_TRUE(spinUntil([&] { return allDone(linked, true); }, 30s));

    QList<std::shared_ptr<Flag>> writes;
    const qint64 gap = longestGapWhileHeld([&] {
        for (const QString& id : std::as_const(ids)) {
            writes << std::make_shared<Flag>();
            write(adapter.get(), id, writes.last());
        }
    });
    EXPECT_LT(gap, kLongestGapMs);
    EXPECT_TRUE(spinUntil([&] { return allDone(writes, true); }, 10s)) << "the held writes go through";
}

TEST_F(BluezStall, LinkingLightsWaitsOffTheWindowsThreadAndTheyLinkOnceBlueZAnswers)
{
    QList<std::shared_ptr<Flag>> linked;
    const qint64 gap = longestGapWhileHeld([&] { linked = authenticateAll(); });
    EXPECT_LT(gap, kLongestGapMs);
    ASSERT_TRUE(spinUntil([&] { return allDone(linked, true); }, 30s)) << "connected, discovered and authenticated";

    QList<std::shared_ptr<Flag>> writes;
    for (const QString& id : std::as_const(ids)) {
        writes << std::make_shared<Flag>();
        write(adapter.get(), id, writes.last());
    }
    EXPECT_TRUE(spinUntil([&] { return allDone(writes, true); }, 10s));
}

TEST_F(BluezStall, ScanningAndThePowerStateWaitOffTheWindowsThreadAndResumeOnceBlueZAnswers)
{
    QSet<QString> heard;
    const QObject scope;
    auto asked = std::make_shared<Flag>();
    AdapterBluetoothState state = AdapterBluetoothState::unknown;
    const qint64 gap = longestGapWhileHeld(
        [&] {
            ScanStream* scan = adapter->startScan();
            QObject::connect(scan, &ScanStream::result, &scope, [&](const AdapterScanResult& result) { heard << result.id; });
            askState(adapter.get(), asked, &state);
        },
        [&] {
            // The radio goes off and on again: the central asks for the power state.
            control.setPowered(false);
            control.setPowered(true);
        });
    EXPECT_LT(gap, kLongestGapMs);
    EXPECT_TRUE(spinUntil([&] { return asked->done && heard.size() == 3; }, 10s)) << heard.size();
    EXPECT_EQ(state, AdapterBluetoothState::on);
    stopScan();
}

// ---- the program itself ----

// From the start, for the first light (its connection and service
// discovery), or for every call once the first light is authenticated (its
// set-up writes, and the others linking).
enum class HoldFrom { startForTheFirstLight, firstAuthenticated };

struct StalledQuit {
    const char* name;
    HoldFrom from;
};

class BluezStalledQuit : public ::testing::TestWithParam<StalledQuit> {};

// How long `process` took to end, within `limit`, less the time its main
// thread waited for a processor: what it waited for itself, whatever else
// the machine is doing. Nothing when it did not end in time.
std::optional<qint64> heldUntilFinished(QProcess& process, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 pid = process.processId();
    qint64 firstWait = -1;
    qint64 lastWait = 0;
    const QDeadlineTimer deadline(limit);
    while (!process.waitForFinished(10)) {
        if (deadline.hasExpired())
            return std::nullopt;
        if (const std::optional<qint64> waited = runQueueWaitMs(pid)) {
            if (firstWait < 0)
                firstWait = *waited;
            lastWait = *waited;
        }
    }
    return elapsed.elapsed() - (firstWait < 0 ? 0 : lastWait - firstWait);
}

// A sanitizer slows the program's own teardown after the release (the
// window, the engine) by about a second; the bound is the normal build's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kSanitizerTeardown = 1000;
#else
constexpr qint64 kSanitizerTeardown = 0;
#endif

// With the double silent (while the lights link, or while the first linked
// one is set up and written to) the window still answers a second start, and
// the quit ends within its release bound, counting the links it held.
TEST_P(BluezStalledQuit, TheRunningCopyAnswersAndQuitsWithinItsBound)
{
    StoredLights world(3);
    ASSERT_TRUE(world.ready()) << world.bluez.error().toStdString();
    BluezControl& control = world.control;
    const QStringList& ids = world.ids;
    if (GetParam().from == HoldFrom::startForTheFirstLight)
        control.holdReplies(60s, ids[0]);

    const QProcessEnvironment environment = bluezProgramEnvironment();
    ProgramRun run(QStringLiteral(QUORVEL_EXECUTABLE), environment);
    ASSERT_TRUE(run.started());
    QProcess& quorvel = run.process;
    QString& output = run.output;
    if (GetParam().from == HoldFrom::firstAuthenticated) {
        ASSERT_TRUE(run.readUntil([&] { return control.lightState(ids[0]).value(QStringLiteral("authenticated")).toBool(); },
                              60s))
            << output.right(8000).toStdString();
        control.holdReplies(60s);
    } else {
        ASSERT_TRUE(run.readUntil([&] { return output.contains(QLatin1String("[Main] Post-first-frame services initialized.")); },
                              60s))
            << output.right(8000).toStdString();
    }
    // Whatever was under way now waits for the double.
    run.readUntil([] { return false; }, 1s);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUORVEL_EXECUTABLE), {});
    const std::optional<qint64> secondMs = heldUntilFinished(second, 15s);
    ASSERT_TRUE(secondMs);
    const QString secondErrors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 0) << secondErrors.toStdString();
    EXPECT_TRUE(secondErrors.contains(QLatin1String("its window was brought to the front."))) << secondErrors.toStdString();
    // Far below the hold of the double: a window thread held by it would
    // leave the second start waiting for its answer.
    EXPECT_LT(*secondMs, 3000) << "the running copy answers at once";
    EXPECT_TRUE(run.readUntil([&] { return output.contains(QLatin1String("bringing it to the front")); }, 1s));

    quorvel.terminate();
    const std::optional<qint64> quitMs = heldUntilFinished(quorvel, 30s);
    output += QString::fromUtf8(quorvel.readAll());
    ASSERT_TRUE(quitMs) << output.right(8000).toStdString();
    EXPECT_LT(*quitMs, 5000 + 1000 + kSanitizerTeardown) << "the release bound and a second";
    EXPECT_EQ(quorvel.exitStatus(), QProcess::NormalExit) << output.right(8000).toStdString();
    EXPECT_EQ(quorvel.exitCode(), 0) << output.right(8000).toStdString();

    QFile log(world.dirs.appDataDir() + QStringLiteral("/logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
              + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    const QRegularExpressionMatch tally =
        QRegularExpression(QStringLiteral(R"(\[Main\] (?:Lights not all released in time; quitting anyway|Lights let go without every answer): (\d) of 3 confirmed their disconnect\. Not confirmed: ([^\n]*))"))
            .match(written);
    ASSERT_TRUE(tally.hasMatch()) << written.right(8000).toStdString();
    // The held light never confirmed; every light that did not is named.
    const QString unconfirmed = tally.captured(2);
    int named = 0;
    for (const QString& id : std::as_const(ids))
        named += unconfirmed.contains(id) ? 1 : 0;
    EXPECT_EQ(named, 3 - tally.captured(1).toInt()) << unconfirmed.toStdString();
    EXPECT_TRUE(unconfirmed.contains(QStringLiteral("Simulated light 1 (%1)").arg(ids[0]))) << unconfirmed.toStdString();
}

// The program quits while the Bluetooth service holds the Bluetooth thread
// in a call, and the service answers just as the process ends: the late
// answer brings that thread back into Qt then, which must not meet the
// teardown of Qt's static objects. A seam preloaded into the program tells
// how it ends and holds that moment until the test has let the service
// answer and the thread has ended.
TEST(BluezQuitAsTheServiceAnswers, TheProgramEndsWithoutACrash)
{
    StoredLights world(3);
    ASSERT_TRUE(world.ready()) << world.bluez.error().toStdString();
    BluezControl& control = world.control;
    const QStringList& ids = world.ids;

    QTemporaryDir seam;
    QProcessEnvironment environment = bluezProgramEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUORVEL_EXIT_SEAM_PRELOAD));
    environment.insert(QStringLiteral("QUORVEL_TEST_EXIT_SEAM"), seam.path());
    ProgramRun run(QStringLiteral(QUORVEL_EXECUTABLE), environment);
    ASSERT_TRUE(run.started());
    QProcess& quorvel = run.process;
    QString& output = run.output;
    ASSERT_TRUE(run.readUntil(
        [&] {
            for (const QString& id : ids) {
                if (!output.contains(QStringLiteral("[BleInit] completed id=") + id))
                    return false;
            }
            return true;
        },
        60s))
        << output.right(8000).toStdString();

    // Every call waits; the light that drops is linked again at once, and
    // that attempt's first question to the service holds the thread.
    control.holdReplies(60s);
    control.configure(ids[2], QStringLiteral("drop"));
    ASSERT_TRUE(run.readUntil(
        [&] { return output.contains(QStringLiteral("adapter nativeConnect requested deviceId=") + ids[2]); }, 10s))
        << output.right(8000).toStdString();
    run.readUntil([] { return false; }, 500ms);

    quorvel.terminate();
    const QString ending = seam.filePath(QStringLiteral("ending"));
    ASSERT_TRUE(run.readUntil([&] { return QFile::exists(ending); }, 30s)) << output.right(8000).toStdString();
    control.releaseHeldReplies();
    QFile(seam.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);

    ASSERT_TRUE(quorvel.waitForFinished(30000));
    output += QString::fromUtf8(quorvel.readAll());
    EXPECT_EQ(quorvel.exitStatus(), QProcess::NormalExit) << output.right(8000).toStdString();
    EXPECT_EQ(quorvel.exitCode(), 0) << output.right(8000).toStdString();
    // The scenario is the one meant: the thread was still held at the end.
    EXPECT_TRUE(output.contains(QLatin1String("The Bluetooth thread still waits for the Bluetooth service")))
        << output.right(8000).toStdString();
    QFile how(ending);
    ASSERT_TRUE(how.open(QIODevice::ReadOnly));
    EXPECT_EQ(how.readAll().trimmed().toStdString(), "_exit bluetooth=1") << "no teardown of static objects beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Held, BluezStalledQuit,
    ::testing::Values(StalledQuit{"WhileALightLinks", HoldFrom::startForTheFirstLight},
                      StalledQuit{"WhileTheFirstLightIsSetUp", HoldFrom::firstAuthenticated}),
    [](const ::testing::TestParamInfo<StalledQuit>& info) { return std::string(info.param.name); });

} // namespace
