#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/device_connection/device_connection_coordinator.h"
#include "core/device_connection/device_connection_store.h"
#include "core/utils/manual_clock.h"
#include "support/async_test_support.h"
#include "support/light_link_stages.h"
#include "support/light_protocol_support.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quorvel::test {

using namespace std::chrono_literals;

// Delivers everything queued on the event loop: central callbacks, the
// light's replies, resumed waits.
inline void settle()
{
    deliverPostedEvents({.rounds = 16});
}

template <typename T>
using Outcome = TaskResultOf<T>;

// Runs a task to its first wait; its outcome lands in the result when it ends.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    return runTask(std::move(task));
}

// The real adapter over simulated lights, with faults a test can switch on.
class ScriptedAdapter : public BleAdapter {
public:
    explicit ScriptedAdapter(SimulatedBleCentral* central) : m_real(new ReactiveBleAdapter(central, this))
    {
        connect(m_real, &BleAdapter::adapterStateChanged, this, &BleAdapter::adapterStateChanged);
    }

    bool silentConnect = false;             // connect requests are never answered
    bool hangDisconnect = false;            // disconnect requests wait for releaseHeld()
    std::optional<QString> failPairingWith; // the pairing write fails with this cause
    bool holdPairingWrite = false;          // the pairing write waits for releasePairingWrite()
    PendingResult<bool> pairingWriteReleased;

    PendingResult<bool> disconnectsReleased;

    void releasePairingWrite() { pairingWriteReleased.complete(true); }
    // At the end of a test: what was held goes on, so nothing waits for ever.
    void releaseHeld()
    {
        releasePairingWrite();
        disconnectsReleased.complete(true);
    }

    ScanStream* startScan() override { return m_real->startScan(); }
    QCoro::Task<> stopScan() override { return m_real->stopScan(); }
    QCoro::Task<AdapterBluetoothState> adapterState() override { return m_real->adapterState(); }
    QCoro::Task<QList<AdapterService>> discoverServices(const QString& deviceId) override
    {
        return m_real->discoverServices(deviceId);
    }
    NotificationStream* subscribeToCharacteristic(const AdapterQualifiedCharacteristic& characteristic) override
    {
        return m_real->subscribeToCharacteristic(characteristic);
    }
    QCoro::Task<> writeCharacteristicWithoutResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                     const QByteArray& value) override
    {
        return m_real->writeCharacteristicWithoutResponse(characteristic, value);
    }

    ConnectionUpdateStream* connectToDevice(const QString& deviceId, std::chrono::milliseconds timeout) override
    {
        if (silentConnect)
            return new ConnectionUpdateStream(this);
        return m_real->connectToDevice(deviceId, timeout);
    }

    QCoro::Task<> disconnectDevice(const QString& deviceId) override
    {
        const QString id = deviceId;
        if (hangDisconnect) {
            const PendingResult<bool> gate = disconnectsReleased;
            co_await gate;
        }
        QCoro::Task<> releasing = m_real->disconnectDevice(id);
        co_await releasing;
    }

    QCoro::Task<> writeCharacteristicWithResponse(const AdapterQualifiedCharacteristic& characteristic,
                                                  const QByteArray& value) override
    {
        const AdapterQualifiedCharacteristic target = characteristic;
        const QByteArray bytes = value;
        if (bytes.size() == 1 && failPairingWith) {
            throw AdapterException(AdapterErrorType::writeFailed,
                                   QStringLiteral("Write characteristic with response failed: ") + *failPairingWith,
                                   target.deviceId, *failPairingWith);
        }
        if (bytes.size() == 1 && holdPairingWrite) {
            const PendingResult<bool> gate = pairingWriteReleased;
            co_await gate;
            co_return;
        }
        QCoro::Task<> write = m_real->writeCharacteristicWithResponse(target, bytes);
        co_await write;
    }

private:
    ReactiveBleAdapter* m_real;
};

// One simulated light behind the real adapter, on a clock the test drives.
class LinkTest : public ::testing::Test {
protected:
    struct Frame {
        CommandType type;
        QByteArray payload;
        std::chrono::milliseconds at;
    };

    LinkTest()
    {
        central = new SimulatedBleCentral(1);
        adapter = std::make_unique<ScriptedAdapter>(central);
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());
        light = central->lights().first();
        QObject::connect(light, &SimulatedLight::frameReceived, light, [this](CommandType type, const QByteArray& p) {
            frames.push_back({type, p, clock.monotonic()});
        });
        // The reply handlers live elsewhere; the initialisation only needs
        // the current mode handed over.
        BleDeviceNotifications::setHandler(CommandType::currentMode, &answerCurrentMode);
    }

    ~LinkTest() override
    {
        for (const auto& device : devices)
            DeviceConnectionCoordinator::instance().untrackDevice(device->id());
        devices.clear();
        adapter->releaseHeld();
        settle();
        // What the lights left waiting on this test's clock (initialisation
        // pauses, answer time-outs) ends as it would on the real clock, with
        // the lights gone, before the clock goes: otherwise it waits for ever.
        for (int step = 0; step < 100; ++step)
            advance(100ms);
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        adapter.reset();
        settle();
        BleDeviceNotifications::setHandler(CommandType::currentMode, nullptr);
    }

    static void answerCurrentMode(BleDevice& device, const BlePacket& packet)
    {
        if (packet.payload().size() == 1) {
            const LightMode mode = LightModes::fromValue(packet.payload()[0]);
            device.setLightMode(mode);
            device.completeCurrentMode(mode);
        }
    }

    BleDevice* makeDevice(const QString& id = {})
    {
        devices.push_back(std::make_unique<BleDevice>(1, id.isEmpty() ? light->id() : id, QStringLiteral("Desk strip")));
        return devices.back().get();
    }

    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        settle();
    }

    // The four stages, as pairing and reconnection run them.
    static QCoro::Task<bool> connectAll(BleDevice* device) { return authenticateLight(device); }

    static QCoro::Task<> upToPairing(BleDevice* device)
    {
        QCoro::Task<> linking = device->establishPhysicalConnection();
        co_await linking;
        QCoro::Task<> channel = device->setupProtocolChannel();
        co_await channel;
        QCoro::Task<> pairing = device->sendPairingRequest();
        co_await pairing;
    }

    QList<CommandType> frameTypes() const
    {
        QList<CommandType> types;
        for (const Frame& frame : frames)
            types << frame.type;
        return types;
    }

    int framesOf(CommandType type) const
    {
        int n = 0;
        for (const Frame& frame : frames)
            n += frame.type == type ? 1 : 0;
        return n;
    }

    static bool diagnosed(const BleDevice& device, const QString& fragment)
    {
        return countContaining(device.connectionDiagnostics(), fragment) > 0;
    }

    static DeviceConnectionPhase storePhase(BleDevice* device)
    {
        return DeviceConnectionStore::instance().getModel(device).phase;
    }

    ManualClock clock; // first: outlives everything that holds its timers
    LogCapture logs;
    const ScopedAuthSettings authSettings{"0x1234ABCD", "3"};
    SimulatedBleCentral* central = nullptr; // owned by the adapter
    std::unique_ptr<ScriptedAdapter> adapter;
    SimulatedLight* light = nullptr;
    std::vector<Frame> frames;
    std::vector<std::unique_ptr<BleDevice>> devices;
};

} // namespace quorvel::test
