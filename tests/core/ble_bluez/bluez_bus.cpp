#include "bluez_bus.h"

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

const QString kControlService = QStringLiteral("org.bluez");
const QString kControlPath = QStringLiteral("/org/quorvel/double");
const QString kControlInterface = QStringLiteral("org.quorvel.BluezDouble1");

// Starts `arguments` with its standard output on a pipe; returns the pid and
// the pipe's read end, or -1. The child is killed when this process ends, so
// that a crashed test leaves no bus or double behind.
pid_t spawnWithOutput(const QList<QByteArray>& arguments, int* readEnd, QString* error)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        *error = QStringLiteral("cannot start %1: %2").arg(QString::fromLocal8Bit(arguments.first()),
                                                          QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    *readEnd = fds[0];
    return pid;
}

// The first line the child writes, waiting at most `limit`.
QByteArray readLine(int fd, std::chrono::milliseconds limit)
{
    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!line.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd poller{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&poller, 1, int(left.count())) <= 0)
            break;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            break;
        line.append(c);
    }
    return line.trimmed();
}

void stopProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

// ---- the bus ----

PrivateSystemBus::PrivateSystemBus()
{
    const QString socket = m_dir.path() + QStringLiteral("/system_bus_socket");
    const QString config = m_dir.path() + QStringLiteral("/system.conf");
    QFile file(config);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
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
    m_pid = spawnWithOutput({QByteArrayLiteral("/usr/bin/dbus-daemon"), "--config-file=" + config.toLocal8Bit(),
                             QByteArrayLiteral("--nofork"), QByteArrayLiteral("--nosyslog"),
                             QByteArrayLiteral("--print-address=1")},
                            &output, &m_error);
    if (m_pid <= 0)
        return;
    const QByteArray address = readLine(output, std::chrono::seconds(10));
    ::close(output);
    if (address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        stopProcess(std::exchange(m_pid, -1));
        return;
    }
    m_address = QString::fromLocal8Bit(address);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
}

PrivateSystemBus::~PrivateSystemBus()
{
    stopProcess(m_pid);
}

std::unique_ptr<PrivateSystemBus> startPrivateBluetoothBus()
{
    auto bus = std::make_unique<PrivateSystemBus>();
    qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.42");
    return bus;
}

// ---- the double ----

BluezDoubleProcess::BluezDoubleProcess(std::chrono::milliseconds advertisingInterval)
{
    int output = -1;
    m_pid = spawnWithOutput({QByteArrayLiteral(QUORVEL_BLUEZ_DOUBLE), QByteArray::number(qint64(advertisingInterval.count()))},
                            &output, &m_error);
    if (m_pid <= 0)
        return;
    const QByteArray line = readLine(output, std::chrono::seconds(10));
    ::close(output);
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
    m_connection.connect(kControlService, kControlPath, kControlInterface, QStringLiteral("Written"), this,
                         SLOT(onWritten(QString, QByteArray, QString)));
    m_connection.connect(kControlService, kControlPath, kControlInterface, QStringLiteral("FrameReceived"), this,
                         SLOT(onFrameReceived(QString, ushort, QByteArray)));
}

BluezControl::~BluezControl()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("quorvel-bluez-control"));
}

QDBusMessage BluezControl::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kControlService, kControlPath, kControlInterface, method);
    message.setArguments(arguments);
    return m_connection.call(message, QDBus::Block, 5000);
}

QString BluezControl::addLight(int index, int rssi)
{
    return call(QStringLiteral("AddLight"), {index, rssi}).arguments().value(0).toString();
}

void BluezControl::configure(const QString& lightId, const QString& what, const QVariant& value)
{
    call(QStringLiteral("Configure"), {lightId, what, QVariant::fromValue(QDBusVariant(value))});
}

void BluezControl::setAdvertising(std::chrono::milliseconds interval)
{
    call(QStringLiteral("SetAdvertising"), {int(interval.count())});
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
    return qdbus_cast<QVariantMap>(call(QStringLiteral("LightState"), {lightId}).arguments().value(0));
}

void BluezControl::ping()
{
    call(QStringLiteral("Ping"));
}

void BluezControl::onWritten(const QString& lightId, const QByteArray& value, const QString& type)
{
    writes.append({lightId, value, type});
}

void BluezControl::onFrameReceived(const QString& lightId, ushort commandType, const QByteArray& payload)
{
    frames.append({lightId, int(commandType), payload});
    Q_EMIT frameReceived(lightId, int(commandType));
}

} // namespace quorvel::test
