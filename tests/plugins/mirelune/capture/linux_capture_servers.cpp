#include "linux_capture_servers.h"

#include "capture/pulse_monitor_source.h"
#include "support/child_process.h"

#include <QFileInfo>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace mirelune::test {

using quorvel::test::readLine;
using quorvel::test::spawnWithOutput;
using quorvel::test::stopProcess;

XvfbServer::XvfbServer(int width, int height)
{
    const QByteArray xvfb = QByteArrayLiteral("/usr/bin/Xvfb");
    if (!QFileInfo::exists(QString::fromLatin1(xvfb))) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
        return;
    }
    int output = -1;
    // -displayfd picks a free display and writes its number when ready.
    m_pid = spawnWithOutput({xvfb, QByteArrayLiteral("-displayfd"), QByteArrayLiteral("1"), QByteArrayLiteral("-screen"),
                             QByteArrayLiteral("0"), QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24",
                             QByteArrayLiteral("-nolisten"), QByteArrayLiteral("tcp"), QByteArrayLiteral("-noreset"),
                             QByteArrayLiteral("+extension"), QByteArrayLiteral("Composite")},
                            &output, &m_error);
    if (m_pid <= 0)
        return;
    const QByteArray number = readLine(output, std::chrono::seconds(20));
    ::close(output);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb named no display");
        stopProcess(std::exchange(m_pid, -1));
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
}

XvfbServer::~XvfbServer()
{
    stopProcess(m_pid);
}

PulseServer::PulseServer()
{
    m_previousServer = qgetenv("PULSE_SERVER");
    const QByteArray pulse = QByteArrayLiteral("/usr/bin/pulseaudio");
    if (!QFileInfo::exists(QString::fromLatin1(pulse))) {
        m_error = QStringLiteral("pulseaudio is not installed (scripts/install-deps installs it)");
        return;
    }
    const QByteArray dir = m_dir.path().toLocal8Bit();
    const QByteArray socket = dir + "/native";
    // The server keeps its state in the temporary folder, never the user's.
    const QByteArray names[] = {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH"};
    QByteArray kept[3];
    for (int i = 0; i < 3; ++i) {
        kept[i] = qgetenv(names[i].constData());
        qputenv(names[i].constData(), dir);
    }
    qputenv("PULSE_SERVER", "unix:" + socket);
    int output = -1;
    m_pid = spawnWithOutput({pulse, QByteArrayLiteral("-n"), QByteArrayLiteral("--daemonize=no"),
                             QByteArrayLiteral("--exit-idle-time=-1"), QByteArrayLiteral("--use-pid-file=no"),
                             QByteArrayLiteral("--log-target=stderr"), QByteArrayLiteral("--log-level=error"),
                             QByteArrayLiteral("-L"), "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                             QByteArrayLiteral("-L"),
                             QByteArrayLiteral("module-null-sink sink_name=") + kSinkName +
                                 " format=float32le rate=48000 channels=2"},
                            &output, &m_error);
    for (int i = 0; i < 3; ++i) {
        if (kept[i].isNull())
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), kept[i]);
    }
    if (m_pid <= 0)
        return;
    ::close(output);
    // Ready once its monitor answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!PulseMonitorSource::probe().available()) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_error = QStringLiteral("pulseaudio did not offer its null sink's monitor");
            stopProcess(std::exchange(m_pid, -1));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PulseServer::stop()
{
    stopProcess(std::exchange(m_pid, -1));
}

PulseServer::~PulseServer()
{
    stop();
    if (m_previousServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
}

NoPulseServer::NoPulseServer()
{
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + m_dir.path().toLocal8Bit() + "/nobody");
}

NoPulseServer::~NoPulseServer()
{
    if (m_previousServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
}

}  // namespace mirelune::test
