#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace quorvel {

// What the update follows of a firmware transfer; each handler gets the
// light's address first.
struct DfuEventHandlers {
    using Event = std::function<void(const QString& address)>;
    Event onDeviceConnecting;
    Event onDeviceConnected;
    Event onDfuProcessStarting;
    Event onDfuProcessStarted;
    Event onEnablingDfuMode;
    // Percent of the image the light has executed, 0..100.
    std::function<void(const QString& address, int percent)> onProgressChanged;
    Event onFirmwareValidating;
    Event onDeviceDisconnecting;
    Event onDeviceDisconnected;
    Event onDfuCompleted;
    Event onDfuAborted;
    std::function<void(const QString& address, int code, const QString& type, const QString& message)> onError;
};

// The transfer's fixed parameters.
struct DfuParameters {
    bool keepBond = true;
    bool packetReceiptNotificationsEnabled = false;
    // Before each data object.
    std::chrono::milliseconds dataDelay{400};
    // Link losses and connection failures survived before the transfer fails.
    int numberOfRetries = 10;
    // After the light restarted into its boot loader, before connecting again.
    std::chrono::milliseconds rebootTime{2000};
};

// Carries a firmware archive to one light.
class DfuService {
public:
    virtual ~DfuService() = default;

    // Runs the whole transfer. Its course and failures are reported through
    // the handlers; the returned text is only logged. Throws only when the
    // transfer cannot start at all (no Bluetooth adapter).
    virtual QCoro::Task<QString> startDfu(QString address, QString filePath, DfuEventHandlers handlers,
                                          DfuParameters parameters) = 0;

    // Our own client of the light's secure DFU boot loader over the process adapter.
    static std::unique_ptr<DfuService> create();
};

} // namespace quorvel
