#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quorvel {

// The Bluetooth central the adapter drives: BlueZ through Qt Bluetooth, or the
// simulated lights. It speaks plain GATT and knows nothing of the light
// protocol; the adapter turns its types and failures into the light link's.

enum class BleCentralStatus { unknown, unsupported, unauthorized, poweredOff, locationServicesDisabled, ready };
enum class CentralScanMode { lowPower, balanced, lowLatency };
enum class CentralConnectionState { disconnected, connecting, connected, disconnecting };

QString toString(BleCentralStatus status);

struct CentralDiscoveredDevice {
    QString id;
    QString name;
    int rssi = 0;
    QByteArray manufacturerData;
    QMap<QString, QByteArray> serviceData; // service UUID text → data
};

struct CentralConnectionUpdate {
    QString deviceId;
    CentralConnectionState state = CentralConnectionState::disconnected;
    std::optional<QString> failure;
};

struct CentralCharacteristic {
    QString uuid;
    bool readable = false;
    bool writableWithResponse = false;
    bool writableWithoutResponse = false;
    bool notifiable = false;
    bool indicatable = false;
};

struct CentralService {
    QString uuid;
    QList<CentralCharacteristic> characteristics;
};

struct CentralCharacteristicRef {
    QString deviceId;
    QString serviceId;
    QString characteristicId;
};

// Why an operation of the central failed. `permissionDenied` marks failures
// the system raised because this program may not use Bluetooth.
struct CentralFailure {
    QString message;
    bool permissionDenied = false;
};

class CentralError : public std::runtime_error {
public:
    explicit CentralError(CentralFailure failure)
        : std::runtime_error(failure.message.toStdString()), m_failure(std::move(failure))
    {
    }
    explicit CentralError(const QString& message, bool permissionDenied = false)
        : CentralError(CentralFailure{message, permissionDenied})
    {
    }
    const CentralFailure& failure() const { return m_failure; }
    const QString& message() const { return m_failure.message; }

private:
    CentralFailure m_failure;
};

// A stream the central feeds until it ends or is cancelled. Cancelling stops
// delivery at once; the returned task completes when the central has released
// what the stream held (a scan, a link, a notification subscription), true
// when the other side confirmed it (a light that answered its disconnect). The
// stream deletes itself afterwards, so holders keep it in a QPointer. A
// central never emits on a stream inside the call that made it, so the caller
// can connect first.
// An already finished task, for releases with nothing to wait for.
inline QCoro::Task<bool> completedTask()
{
    co_return true;
}

class CentralStream : public QObject {
    Q_OBJECT
public:
    using Release = std::function<QCoro::Task<bool>()>;

    explicit CentralStream(QObject* parent = nullptr) : QObject(parent) {}

    QCoro::Task<bool> cancel();
    bool isOpen() const { return !m_cancelled && !m_ended; }

    // For centrals: what cancelling must undo.
    void setRelease(Release release) { m_release = std::move(release); }
    // For centrals: the stream has no more values; it deletes itself later.
    void end();
    void fail(const CentralFailure& failure);

Q_SIGNALS:
    void failed(const quorvel::CentralFailure& failure);
    void ended();

private:
    Release m_release;
    bool m_cancelled = false;
    bool m_ended = false;
};

class CentralScanStream : public CentralStream {
    Q_OBJECT
public:
    using CentralStream::CentralStream;
    void push(const CentralDiscoveredDevice& device)
    {
        if (isOpen())
            Q_EMIT discovered(device);
    }
Q_SIGNALS:
    void discovered(const quorvel::CentralDiscoveredDevice& device);
};

class CentralConnectionStream : public CentralStream {
    Q_OBJECT
public:
    using CentralStream::CentralStream;
    void push(const CentralConnectionUpdate& update)
    {
        if (isOpen())
            Q_EMIT updated(update);
    }
Q_SIGNALS:
    void updated(const quorvel::CentralConnectionUpdate& update);
};

class CentralNotificationStream : public CentralStream {
    Q_OBJECT
public:
    using CentralStream::CentralStream;
    void push(const QByteArray& value)
    {
        if (isOpen())
            Q_EMIT valueReceived(value);
    }
Q_SIGNALS:
    void valueReceived(const QByteArray& value);
};

class BleCentral : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BleCentral() override = default;

    virtual BleCentralStatus status() const = 0;
    // Why the central is not ready, in words a user can act on; empty when ready.
    virtual QString statusMessage() const { return {}; }

    // An empty service list scans for every device.
    virtual CentralScanStream* scanForDevices(QList<QString> withServices, CentralScanMode mode) = 0;
    // Connects and discovers the given services and characteristics before
    // reporting connected. Cancelling the stream releases the link.
    virtual CentralConnectionStream* connectToDevice(QString deviceId, QMap<QString, QList<QString>> servicesToDiscover,
                                                     std::chrono::milliseconds connectionTimeout) = 0;
    // The services found while connecting; throws CentralError when there
    // are none to read (no link, or discovery not done).
    virtual QCoro::Task<QList<CentralService>> getDiscoveredServices(QString deviceId) = 0;
    virtual QCoro::Task<> discoverAllServices(QString deviceId) = 0;
    virtual CentralNotificationStream* subscribeToCharacteristic(CentralCharacteristicRef characteristic) = 0;
    // Throw CentralError.
    virtual QCoro::Task<> writeCharacteristicWithResponse(CentralCharacteristicRef characteristic, QByteArray value) = 0;
    virtual QCoro::Task<> writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                             QByteArray value) = 0;
    // Fails every write to the device still waiting for its answer. The
    // light answers one write at a time, so once one has gone unanswered
    // for good the ones queued behind it would wait for ever as well.
    virtual void abandonWrites(const QString& deviceId, const QString& reason) {}
    // The link's ATT MTU, or -1 when the central cannot tell.
    virtual int mtu(const QString& deviceId) const { return -1; }

Q_SIGNALS:
    void statusChanged(quorvel::BleCentralStatus status);
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::CentralDiscoveredDevice)
Q_DECLARE_METATYPE(quorvel::CentralConnectionUpdate)
Q_DECLARE_METATYPE(quorvel::CentralFailure)
Q_DECLARE_METATYPE(quorvel::BleCentralStatus)
