/*
 * Starts the two processes behind a Bluetooth test and gives the test a D-Bus handle on the
 * second. PrivateSystemBus writes a permissive system-type bus configuration into its temporary
 * directory, runs dbus-daemon on it, and exports the printed address as DBUS_SYSTEM_BUS_ADDRESS.
 * BluezDoubleProcess is then started with that variable already set and waits for the double to
 * print "ready". BluezControl opens its own named connection to the same address, so it has to be
 * built after the bus. It turns each test request into a blocking method call on the double's
 * control object and collects the double's Written and FrameReceived signals.
 */
#include "bluez_bus.h"

#include "support/child_process.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace quorvel::test {

namespace {

// The control object is reached under the BlueZ service name, but at a path and interface of its
// own, which the double answers apart from its BlueZ objects.
const QString kControlService = QStringLiteral("org.bluez");
const QString kControlPath = QStringLiteral("/org/quorvel/double");
const QString kControlInterface = QStringLiteral("org.quorvel.BluezDouble1");

} // namespace

// ---- the bus ----

PrivateSystemBus::PrivateSystemBus()
{
    // The socket and the configuration both live in the temporary directory, so they go away with
    // the object.
    const QString socket = m_dir.path() + QStringLiteral("/system_bus_socket");
    const QString config = m_dir.path() + QStringLiteral("/system.conf");
    QFile file(config);
    // An invalid temporary directory makes both paths meaningless, so it is reported the same way
    // as a failed open. m_pid stays -1 and isRunning() is false.
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // %1 receives the socket path. The policy lets any user own any name and send or receive every
    // message type, so the double can take a BlueZ name without any system policy.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)").arg(socket).toUtf8());
    file.close();

    int output = -1;
    // --nofork keeps dbus-daemon as the spawned child, so its pid can be stopped later.
    // --print-address=1 writes the bus address to standard output, which is the pipe read below.
    // spawnWithOutput is handed m_error for its own failure message.
    m_pid = spawnWithOutput({QByteArrayLiteral("/usr/bin/dbus-daemon"), "--config-file=" + config.toLocal8Bit(),
                             QByteArrayLiteral("--nofork"), QByteArrayLiteral("--nosyslog"),
                             QByteArrayLiteral("--print-address=1")},
                            &output, &m_error);
    if (m_pid <= 0)
        return;
    // Only the first line is needed. The read end is closed right after, whether or not a line
    // arrived within ten seconds.
    const QByteArray address = readLine(output, std::chrono::seconds(10));
    ::close(output);
    if (address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        // std::exchange leaves m_pid at -1, so isRunning() reports failure and the destructor
        // passes -1 to stopProcess rather than the already stopped pid.
        stopProcess(std::exchange(m_pid, -1));
        return;
    }
    m_address = QString::fromLocal8Bit(address);
    // Exported into this process's environment, so Qt D-Bus, BluezControl and processes spawned
    // afterwards find the private bus instead of the machine's system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
}

PrivateSystemBus::~PrivateSystemBus()
{
    stopProcess(m_pid);
}

std::unique_ptr<PrivateSystemBus> startPrivateBluetoothBus()
{
    auto bus = std::make_unique<PrivateSystemBus>();
    // Set before the bus is handed back, so it is in place before the caller first touches Qt
    // Bluetooth.
    qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.42");
    return bus;
}

// ---- the double ----

BluezDoubleProcess::BluezDoubleProcess(std::chrono::milliseconds advertisingInterval)
{
    int output = -1;
    // The interval is passed on the command line as a decimal count of milliseconds.
    m_pid = spawnWithOutput({QByteArrayLiteral(QUORVEL_BLUEZ_DOUBLE), QByteArray::number(qint64(advertisingInterval.count()))},
                            &output, &m_error);
    if (m_pid <= 0)
        return;
    const QByteArray line = readLine(output, std::chrono::seconds(10));
    ::close(output);
    // Anything other than exactly "ready" as the first line counts as a failed start and stops the
    // child. That includes the empty result of a ten-second time-out.
    if (line != "ready") {
        m_error = QStringLiteral("the BlueZ double did not start");
        stopProcess(std::exchange(m_pid, -1));
    }
}

BluezDoubleProcess::~BluezDoubleProcess()
{
    stopProcess(m_pid);
}

// ---- control ----

BluezControl::BluezControl()
    : m_connection(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                 QStringLiteral("quorvel-bluez-control")))
{
    // Both signals are matched by service, path and interface. Their slots only ever append to
    // writes and frames, so those lists grow for as long as this object lives.
    m_connection.connect(kControlService, kControlPath, kControlInterface, QStringLiteral("Written"), this,
                         SLOT(onWritten(QString, QByteArray, QString)));
    m_connection.connect(kControlService, kControlPath, kControlInterface, QStringLiteral("FrameReceived"), this,
                         SLOT(onFrameReceived(QString, ushort, QByteArray)));
}

BluezControl::~BluezControl()
{
    // The connection was opened under this name, and disconnecting by that name is what releases
    // it.
    QDBusConnection::disconnectFromBus(QStringLiteral("quorvel-bluez-control"));
}

QDBusMessage BluezControl::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kControlService, kControlPath, kControlInterface, method);
    message.setArguments(arguments);
    // Blocks for up to 5000 ms. The result is either the reply or an error message; the methods
    // that return nothing ignore it.
    return m_connection.call(message, QDBus::Block, 5000);
}

QString BluezControl::addLight(int index, int rssi)
{
    // An error reply has no first argument, so in that case the result is an empty string.
    return call(QStringLiteral("AddLight"), {index, rssi}).arguments().value(0).toString();
}

void BluezControl::configure(const QString& lightId, const QString& what, const QVariant& value)
{
    // Wrapped in QDBusVariant so the value travels as a variant. The double unwraps it with
    // value<QDBusVariant>().
    call(QStringLiteral("Configure"), {lightId, what, QVariant::fromValue(QDBusVariant(value))});
}

void BluezControl::setAdvertising(std::chrono::milliseconds interval)
{
    call(QStringLiteral("SetAdvertising"), {int(interval.count())});
}

namespace {

std::optional<qint64> runQueueWaitAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readAll().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    // The second schedstat field is the time spent waiting on a run queue, in nanoseconds. For
    // "900 4500000 12" this gives 4500000 / 1000000 = 4 ms.
    return fields[1].toLongLong() / 1000000;
}

} // namespace

qint64 runQueueWaitMs()
{
    // A missing or short file counts as 0 here.
    return runQueueWaitAt(QStringLiteral("/proc/thread-self/schedstat")).value_or(0);
}

std::optional<qint64> runQueueWaitMs(qint64 pid)
{
    // Unlike the no-argument form, a process that has exited gives nullopt rather than 0.
    return runQueueWaitAt(QStringLiteral("/proc/%1/schedstat").arg(pid));
}

void BluezControl::holdReplies(std::chrono::milliseconds duration, const QString& lightId)
{
    call(QStringLiteral("HoldReplies"), {int(duration.count()), lightId});
}

void BluezControl::holdRepliesPastTimeOuts(std::chrono::milliseconds duration, const QString& lightId)
{
    call(QStringLiteral("HoldRepliesPastTimeOuts"), {int(duration.count()), lightId});
}

void BluezControl::releaseHeldReplies()
{
    call(QStringLiteral("ReleaseHeldReplies"));
}

void BluezControl::advertise()
{
    call(QStringLiteral("Advertise"));
}

void BluezControl::setPowered(bool powered)
{
    call(QStringLiteral("SetPowered"), {powered});
}

void BluezControl::setAdapterPresent(bool present)
{
    call(QStringLiteral("SetAdapterPresent"), {present});
}

QVariantMap BluezControl::lightState(const QString& lightId)
{
    // qdbus_cast unpacks the a{sv} reply. An error reply yields an empty map.
    return qdbus_cast<QVariantMap>(call(QStringLiteral("LightState"), {lightId}).arguments().value(0));
}

void BluezControl::ping()
{
    // The double answers Ping at once even while it is holding replies, because calls to its
    // control interface are never held.
    call(QStringLiteral("Ping"));
}

void BluezControl::onWritten(const QString& lightId, const QByteArray& value, const QString& type)
{
    writes.append({lightId, value, type});
}

void BluezControl::onFrameReceived(const QString& lightId, ushort commandType, const QByteArray& payload)
{
    frames.append({lightId, int(commandType), payload});
    // Emitted after the append, so a slot connected to frameReceived already finds the frame in
    // frames.
    Q_EMIT frameReceived(lightId, int(commandType));
}

} // namespace quorvel::test

#include "moc_bluez_bus.cpp"
