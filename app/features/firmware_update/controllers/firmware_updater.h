#pragma once

#include "core/ble/firmware_update_model.h"
#include "features/firmware_update/services/dfu_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class BleDevice;
class FirmwareArchiveDownloader;
class Timer;

// Carries out one firmware update of one light: a verified download, the
// light told which image is replaced and released, the DFU transfer, then a
// fixed wait while the light restarts. Its fields are observable; a finished
// or failed updater keeps its last state, a new attempt takes a new updater.
class FirmwareUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant dfuState READ dfuStateValue NOTIFY changed)
    Q_PROPERTY(QVariant dfuError READ dfuErrorValue NOTIFY changed)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY changed)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY changed)
    Q_PROPERTY(double dfuProgress READ dfuProgress NOTIFY changed)
    Q_PROPERTY(bool isValidating READ isValidating NOTIFY changed)
    Q_PROPERTY(double validationProgress READ validationProgress NOTIFY changed)
public:
    enum class DFUState { connecting, starting, enablingDfuMode, uploading, validating, disconnecting, completed, aborted, failed };
    Q_ENUM(DFUState)

    static constexpr int kDownloadAttempts = 3;
    static constexpr std::chrono::milliseconds kValidationTick{100};
    static constexpr std::chrono::seconds kBootValidation{10};
    static constexpr std::chrono::seconds kApplicationValidation{40};
    static constexpr std::chrono::milliseconds kSetTypeWait{500};
    static constexpr std::chrono::seconds kDisconnectSettle{2};

    explicit FirmwareUpdater(QObject* parent = nullptr);
    ~FirmwareUpdater() override;

    const std::optional<DFUState>& dfuState() const { return m_dfuState; }
    const std::optional<QString>& dfuError() const { return m_dfuError; }
    bool isUpdating() const { return m_isUpdating; }
    double downloadProgress() const { return m_downloadProgress; }
    double dfuProgress() const { return m_dfuProgress; }
    bool isValidating() const { return m_isValidating; }
    double validationProgress() const { return m_validationProgress; }
    QVariant dfuStateValue() const { return m_dfuState ? QVariant(int(*m_dfuState)) : QVariant(); }
    QVariant dfuErrorValue() const { return m_dfuError ? QVariant(*m_dfuError) : QVariant(); }

    // Runs the whole sequence; never throws, failures end in `failed`.
    QCoro::Task<> updateDeviceFirmware(FirmwareUpdateModel update, QPointer<BleDevice> device);
    // The verified archive's path; three attempts for failures that may pass.
    // Throws FirmwareDownloadError.
    QCoro::Task<QString> downloadFile(FirmwareModel firmware, QString fileName);

    // "<model>_FirmwareType.<type>_<version>.zip"
    static QString archiveFileName(const FirmwareModel& firmware);
    // Deletes the cached archives of the same model and type with a lower
    // version than `firmware`: the newer one replaces them.
    static void dropSupersededArchives(const FirmwareModel& firmware);

    // Tests put another transfer in place of the secure DFU client.
    static void setDfuServiceFactoryForTesting(std::function<std::unique_ptr<DfuService>()> factory);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runDfu(QString archivePath, QPointer<BleDevice> device);
    DfuEventHandlers eventHandlers(QPointer<BleDevice> device, const QString& archivePath);
    void startValidationWait(FirmwareType type);
    void stopValidationTimer();
    void endDeviceUpdate(const QPointer<BleDevice>& device);
    void setState(DFUState state);

    std::optional<DFUState> m_dfuState;
    std::optional<QString> m_dfuError;
    bool m_isUpdating = false;
    double m_downloadProgress = 0;
    double m_dfuProgress = 0;
    bool m_isValidating = false;
    double m_validationProgress = 0;
    FirmwareArchiveDownloader* m_downloader;
    QPointer<Timer> m_validationTimer;
    std::chrono::milliseconds m_validationStart{0};
    int m_validationTicks = 0;
    QPointer<BleDevice> m_validationDevice;
    std::optional<FirmwareUpdateModel> m_update;
};

} // namespace quorvel
