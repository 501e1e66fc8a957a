#pragma once

#include "core/ble_adapter/adapter_types.h"

#include <QMetaMethod>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

namespace quorvel {

// The adapter hands out broadcast streams as small QObjects: listeners connect
// to their signals. The adapter owns them; after `ended` a stream is deleted
// later, so callers hold them through QPointer.

class ScanStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether anything listens; errors nobody would see are only logged.
    bool hasListeners() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&ScanStream::result))
            || isSignalConnected(QMetaMethod::fromSignal(&ScanStream::error));
    }
Q_SIGNALS:
    void result(const quorvel::AdapterScanResult& result);
    void error(const quorvel::AdapterException& error);
};

// A stream that ends once: `close` emits `ended` the first time only.
class ClosableStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosed() const { return m_closed; }
    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        Q_EMIT ended();
    }
Q_SIGNALS:
    void ended();

protected:
    template <typename... Methods>
    bool anyConnected(Methods... methods) const
    {
        return (isSignalConnected(QMetaMethod::fromSignal(methods)) || ...)
            || isSignalConnected(QMetaMethod::fromSignal(&ClosableStream::ended));
    }

private:
    bool m_closed = false;
};

class ConnectionUpdateStream : public ClosableStream {
    Q_OBJECT
public:
    using ClosableStream::ClosableStream;
    bool hasListeners() const
    {
        return anyConnected(&ConnectionUpdateStream::update, &ConnectionUpdateStream::error);
    }
Q_SIGNALS:
    void update(const quorvel::AdapterConnectionStateUpdate& update);
    void error(const quorvel::AdapterException& error);
};

class NotificationStream : public ClosableStream {
    Q_OBJECT
public:
    using ClosableStream::ClosableStream;
    bool hasListeners() const
    {
        return anyConnected(&NotificationStream::value, &NotificationStream::error);
    }
Q_SIGNALS:
    void value(const QByteArray& value);
    void error(const quorvel::AdapterException& error);
};

// The only door between the light link and the Bluetooth central: scans,
// connections, service discovery, notifications and writes. It knows nothing
// of the light protocol.
class BleAdapter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BleAdapter() override = default;

    // All scans share one stream.
    virtual ScanStream* startScan() = 0;
    virtual QCoro::Task<> stopScan() = 0;
    // Whether a scan started by startScan is still running.
    virtual bool isScanning() const { return false; }
    virtual QCoro::Task<AdapterBluetoothState> adapterState() = 0;
    // One stream per device while its connection lives; a second call while
    // it is open returns the same stream.
    virtual ConnectionUpdateStream* connectToDevice(const QString& deviceId,
                                                    std::chrono::milliseconds connectionTimeout) = 0;
    virtual QCoro::Task<> disconnectDevice(const QString& deviceId) = 0;
    // Throws AdapterException(serviceNotFound).
    virtual QCoro::Task<QList<AdapterService>> discoverServices(const QString& deviceId) = 0;
    // Subscribing again to the same characteristic replaces the earlier stream.
    virtual NotificationStream* subscribeToCharacteristic(const AdapterQualifiedCharacteristic& characteristic) = 0;
    // Throw AdapterException(writeFailed).
    virtual QCoro::Task<> writeCharacteristicWithResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                          const QByteArray& value) = 0;
    virtual QCoro::Task<> writeCharacteristicWithoutResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                             const QByteArray& value) = 0;
    // Fails the device's writes still waiting for an answer (after a write
    // time-out), so that nothing waits on a write that will never end.
    virtual void abandonWrites(const QString& deviceId, const QString& reason) {}
    // The link's ATT MTU, or -1 when unknown (BlueZ's D-Bus path never tells).
    virtual int mtu(const QString& deviceId) const { return -1; }
    // Ends every stream and lets every link go, completing once the central
    // has released them all (each within its own bound). For quitting: the
    // lights are let go while everything their streams report to is alive.
    // From its start no new link is made.
    virtual QCoro::Task<> releaseAll() { co_return; }
    // From now on no new link is made: a connect fails at once. The quit
    // calls it before letting the registered lights go, so that nothing
    // (a firmware transfer's retry) connects again meanwhile.
    virtual void refuseNewLinks() {}
    // The links held when new ones were refused, how many of them the
    // lights confirmed letting go, and the devices of the others (not yet
    // let go, or let go without an answer).
    struct ReleaseTally {
        int links = 0;
        int confirmed = 0;
        QStringList unconfirmed;
    };
    virtual ReleaseTally releaseTally() const { return {}; }

Q_SIGNALS:
    // The adapter state stream.
    void adapterStateChanged(quorvel::AdapterBluetoothState state);
};

// Hands out the one adapter of the process.
class BleAdapterFactory {
public:
    static BleAdapterFactory& instance();

    // The process-wide adapter, created on first use.
    QCoro::Task<BleAdapter*> createAdapter();
    // The adapter if it was created already (no creation).
    BleAdapter* existingAdapter() const;

    // Tests (and the simulated backend) put their own adapter in place; the
    // factory does not take ownership. nullptr removes it again.
    void setAdapterForTesting(BleAdapter* adapter);
    // Deletes the adapter the factory created, so that the next createAdapter
    // builds a fresh one (tests that need a clean light link).
    void resetForTesting();
    // Quitting: deletes the adapter it created while the application is
    // still whole; createAdapter fails from then on.
    void closeAdapter();

private:
    BleAdapterFactory() = default;
};

} // namespace quorvel
