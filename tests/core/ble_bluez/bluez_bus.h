#pragma once

// A private system bus with the BlueZ double on it, for programs that drive
// the real Bluetooth backend. Qt reads DBUS_SYSTEM_BUS_ADDRESS when it first
// reaches for the system bus, and decides once per process whether BlueZ is
// there, so a program starts the bus before anything touches Qt Bluetooth and
// keeps a double running whenever Qt asks.

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel::test {

// A dbus-daemon of its own (system type, everything allowed) for as long as
// it lives; its address is exported as DBUS_SYSTEM_BUS_ADDRESS.
class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool isRunning() const { return m_pid > 0; }
    const QString& address() const { return m_address; }
    const QString& error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_address;
    QString m_error;
};

// Sets what a program needs before Qt Bluetooth is first used: the private
// bus and BlueZ's D-Bus GATT path.
std::unique_ptr<PrivateSystemBus> startPrivateBluetoothBus();

// One run of the double, stopped by its process id.
class BluezDoubleProcess {
public:
    explicit BluezDoubleProcess(std::chrono::milliseconds advertisingInterval);
    ~BluezDoubleProcess();
    BluezDoubleProcess(const BluezDoubleProcess&) = delete;
    BluezDoubleProcess& operator=(const BluezDoubleProcess&) = delete;

    bool isRunning() const { return m_pid > 0; }
    const QString& error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_error;
};

// How long the calling thread has waited for a processor, in ms (0 where the
// kernel does not keep it): what a loaded machine adds to a thread's pauses,
// told apart from the thread being held by what it waits for.
qint64 runQueueWaitMs();
// The same for the main thread of process `pid`; nothing once it has gone.
std::optional<qint64> runQueueWaitMs(qint64 pid);

// What a light was sent, as the double heard it.
struct DoubleWrite {
    QString lightId;
    QByteArray value;
    QString type; // "request" or "command"
};

struct DoubleFrame {
    QString lightId;
    int commandType = 0;
    QByteArray payload;
};

// The test's hand on the double: its own connection to the private bus.
class BluezControl : public QObject {
    Q_OBJECT
public:
    BluezControl();
    ~BluezControl() override;

    bool isConnected() const { return m_connection.isConnected(); }

    QString addLight(int index, int rssi);
    void configure(const QString& lightId, const QString& what, const QVariant& value = true);
    // Lights advertise every `interval`; 0 only on advertise().
    void setAdvertising(std::chrono::milliseconds interval);
    void advertise();
    void setPowered(bool powered);
    void setAdapterPresent(bool present);
    // The double leaves BlueZ's calls (all, or those to one light) unanswered
    // for `duration`, as a stalled bluetoothd does, then answers them in order.
    void holdReplies(std::chrono::milliseconds duration, const QString& lightId = {});
    // As holdReplies, and each caller is told at once that its time-out ran
    // out (as after a longer silence), while its call is still carried out.
    void holdRepliesPastTimeOuts(std::chrono::milliseconds duration, const QString& lightId = {});
    void releaseHeldReplies();
    QVariantMap lightState(const QString& lightId);
    // Returns once the double has handled everything sent before.
    void ping();

    QList<DoubleWrite> writes;
    QList<DoubleFrame> frames;

Q_SIGNALS:
    void frameReceived(const QString& lightId, int commandType);

private Q_SLOTS:
    void onWritten(const QString& lightId, const QByteArray& value, const QString& type);
    void onFrameReceived(const QString& lightId, ushort commandType, const QByteArray& payload);

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments = {});

    QDBusConnection m_connection;
};

} // namespace quorvel::test
