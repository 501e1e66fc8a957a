#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/utils/manual_clock.h"
#include "support/async_test_support.h"
#include "support/light_protocol_support.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvel::test {

// An adapter whose discovery and writes a test scripts. Writes either complete
// at once, fail, or wait until released (never, for an unanswered write).
class FakeBleAdapter : public BleAdapter {
    Q_OBJECT
public:
    enum class WriteMode { succeed, fail, hang };

    struct Write {
        AdapterQualifiedCharacteristic characteristic;
        QByteArray value;
        bool withResponse;
    };

    FakeBleAdapter() { BleAdapterFactory::instance().setAdapterForTesting(this); }
    ~FakeBleAdapter() override { BleAdapterFactory::instance().setAdapterForTesting(nullptr); }

    // The light's service as a light reports it.
    static AdapterService lightService(QString writeUuid = GattIds::writeCharacteristic.toLower())
    {
        return AdapterService{GattIds::lightService, {{GattIds::notifyCharacteristic, false, false, true},
                                                      {writeUuid, false, true, false}}};
    }

    QList<AdapterService> services{lightService()};
    int discoveryFailures = 0; // the next n discoveries fail
    int discoveryCount = 0;
    bool holdDiscovery = false; // discoveries wait for releaseDiscovery()
    WriteMode writeMode = WriteMode::succeed;
    std::vector<Write> writes;
    AdapterBluetoothState bluetoothState = AdapterBluetoothState::on;

    void releaseDiscovery() { Q_EMIT discoveryReleased(); }

    ScanStream* startScan() override { return &m_scan; }
    QCoro::Task<> stopScan() override { co_return; }
    QCoro::Task<AdapterBluetoothState> adapterState() override { co_return bluetoothState; }
    ConnectionUpdateStream* connectToDevice(const QString&, std::chrono::milliseconds) override
    {
        return &m_connection;
    }
    QCoro::Task<> disconnectDevice(const QString&) override { co_return; }

    QCoro::Task<QList<AdapterService>> discoverServices(const QString& deviceId) override
    {
        const QString id = deviceId;
        ++discoveryCount;
        if (holdDiscovery)
            co_await qCoro(this, &FakeBleAdapter::discoveryReleased);
        if (discoveryFailures > 0) {
            --discoveryFailures;
            throw AdapterException(AdapterErrorType::serviceNotFound, QStringLiteral("discovery failed"), id);
        }
        // A copy first: g++ 12 moves from a member named in co_return.
        QList<AdapterService> reported = services;
        co_return reported;
    }

    NotificationStream* subscribeToCharacteristic(const AdapterQualifiedCharacteristic&) override
    {
        return &m_notifications;
    }

    QCoro::Task<> writeCharacteristicWithResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                  const QByteArray& value) override
    {
        return write(characteristic, value, true);
    }
    QCoro::Task<> writeCharacteristicWithoutResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                     const QByteArray& value) override
    {
        return write(characteristic, value, false);
    }
    void abandonWrites(const QString& deviceId, const QString& reason) override
    {
        abandoned.append(deviceId + QStringLiteral(": ") + reason);
        Q_EMIT writesReleased(true);
    }

    QStringList abandoned;
    int waitingWrites = 0; // hanging writes whose coroutines are still alive

Q_SIGNALS:
    void discoveryReleased();
    void writesReleased(bool failed);

private:
    QCoro::Task<> write(AdapterQualifiedCharacteristic characteristic, QByteArray value, bool withResponse)
    {
        writes.push_back({characteristic, value, withResponse});
        if (writeMode == WriteMode::fail)
            throw AdapterException(AdapterErrorType::writeFailed, QStringLiteral("write failed"), characteristic.deviceId);
        if (writeMode == WriteMode::hang) {
            ++waitingWrites;
            const bool failed = co_await qCoro(this, &FakeBleAdapter::writesReleased);
            --waitingWrites;
            if (failed)
                throw AdapterException(AdapterErrorType::writeFailed, QStringLiteral("write abandoned"),
                                       characteristic.deviceId);
        }
    }

    ScanStream m_scan;
    ConnectionUpdateStream m_connection;
    NotificationStream m_notifications;
};

// Coroutines resume through queued calls, which may queue further ones.
inline void deliverQueued()
{
    deliverPostedEvents({.otherEvents = false});
}

// Starts the task and delivers what is queued so that it can run on.
inline std::shared_ptr<TaskOutcome> start(QCoro::Task<> task)
{
    auto outcome = runTask(std::move(task));
    deliverQueued();
    return outcome;
}

// One light on the fake adapter, on a clock the test drives.
class FakeAdapterLightTest : public ::testing::Test {
protected:
    explicit FakeAdapterLightTest(const QString& id) : device(1, id, QStringLiteral("Desk")) { device.setAdapter(&adapter); }
    // Writes a test left unanswered fail here, while the light is still
    // there, so that no coroutine waiting on them outlives the test.
    ~FakeAdapterLightTest() override
    {
        if (adapter.waitingWrites > 0) {
            Q_EMIT adapter.writesReleased(true);
            deliverQueued();
        }
    }

    // The frames written to the light, in order.
    std::vector<QByteArray> written() const
    {
        std::vector<QByteArray> frames;
        for (const auto& write : adapter.writes)
            frames.push_back(write.value);
        return frames;
    }

    ManualClock clock;
    FakeBleAdapter adapter;
    BleDevice device;
};

} // namespace quorvel::test
