/*
 * Runs one light's firmware update as a chain of coroutines. updateDeviceFirmware first gets the
 * archive through downloadFile, which retries and then removes older archives. It then checks the
 * archive, sets the firmware type, marks the device as updating, drops the app's link and hands
 * off to runDfu. runDfu asks for the connect permission and starts a DfuService whose callbacks,
 * built by eventHandlers, write the observable fields and emit changed. A completed transfer
 * starts a clock-driven validation wait, and when that wait ends the device's update flag is
 * cleared. After each suspension a QPointer check guards against the updater or the device having
 * gone away.
 */
#include "features/firmware_update/controllers/firmware_updater.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/utils/clock.h"
#include "features/firmware_update/services/dfu_archive.h"
#include "features/firmware_update/services/firmware_archive_downloader.h"
#include "features/scan/permission_service.h"
#include "l10n/shown_reason.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QFile>
#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <exception>
#include <stdexcept>

namespace quorvel {
namespace {

// Empty unless a test sets it. When set, runDfu builds its service from it instead of
// DfuService::create, and it is shared by every updater in the process.
std::function<std::unique_ptr<DfuService>()> g_dfuFactory;

void logUpdater(const QString& line)
{
    AppLog::print(QStringLiteral("[FirmwareUpdater] ") + line);
}

// Thrown when the device, or the updater itself, is null after a suspension. shownFailure turns it
// into the firmware_error_light_gone text.
class LightGone : public std::runtime_error {
public:
    LightGone() : std::runtime_error("the light is gone") {}
};

// What the page says about a failure. Failures of quorvel's own steps become
// a short sentence the user can act on (the technical reason is in the log);
// a reason from elsewhere, such as the permission check, is cut short.
QString shownFailure(const std::exception_ptr& error)
{
    // Rethrowing the stored exception lets the catch clauses pick the wording by type. Specific
    // types are listed first and everything else falls to catch(...).
    try {
        std::rethrow_exception(error);
    } catch (const FirmwareDownloadError& e) {
        return tr(QString::fromLatin1(e.shownKey()));
    } catch (const DfuArchiveError&) {
        return tr(QStringLiteral("firmware_error_bad_archive"));
    } catch (const LightGone&) {
        return tr(QStringLiteral("firmware_error_light_gone"));
    } catch (...) {
        return boundedReason(describeError(error));
    }
}

// The same for an error the transfer reports, by its kind.
QString shownTransferError(const QString& type, const QString& message)
{
    // Built once on first call. Any transfer type not listed here shows the bounded raw message
    // instead; for example, "DFU_CRC_ERROR" shows tr("firmware_error_transfer_damaged").
    static const QHash<QString, QString> keys = {
        {QStringLiteral("DFU_FILE_ERROR"), QStringLiteral("firmware_error_bad_archive")},
        {QStringLiteral("DFU_COMMUNICATION_ERROR"), QStringLiteral("firmware_error_link_lost")},
        {QStringLiteral("DFU_SERVICE_NOT_FOUND"), QStringLiteral("firmware_error_light_not_ready")},
        {QStringLiteral("DFU_REMOTE_ERROR"), QStringLiteral("firmware_error_light_refused")},
        {QStringLiteral("DFU_CRC_ERROR"), QStringLiteral("firmware_error_transfer_damaged")},
    };
    const auto key = keys.constFind(type);
    return key == keys.cend() ? boundedReason(message) : tr(*key);
}

// Errors that say the archive itself will not do: the light refused it, or
// it could not be read. Kept, it would only be refused again.
bool archiveRefused(const QString& type)
{
    // These two kinds also make the onError handler delete the archive file.
    return type == QLatin1String("DFU_REMOTE_ERROR") || type == QLatin1String("DFU_FILE_ERROR");
}

QString typeText(FirmwareType type)
{
    switch (type) {
    case FirmwareType::zigbee: return QStringLiteral("zigbee");
    case FirmwareType::matter: return QStringLiteral("matter");
    case FirmwareType::boot: return QStringLiteral("boot");
    }
    // Reached only by a value outside the three enumerators, which is named like zigbee.
    return QStringLiteral("zigbee");
}

} // namespace

FirmwareUpdater::FirmwareUpdater(QObject* parent)
    : QObject(parent), m_downloader(new FirmwareArchiveDownloader(nullptr, this))
{
}

// Stops any running validation timer so its timeout no longer fires for this updater.
FirmwareUpdater::~FirmwareUpdater()
{
    stopValidationTimer();
}

void FirmwareUpdater::setDfuServiceFactoryForTesting(std::function<std::unique_ptr<DfuService>()> factory)
{
    g_dfuFactory = std::move(factory);
}

QString FirmwareUpdater::archiveFileName(const FirmwareModel& firmware)
{
    // The two-argument arg fills %1 and %2, and the later arg fills %3. Example: model "A1",
    // matter, version 12 gives "A1_FirmwareType.matter_12.zip".
    return QStringLiteral("%1_FirmwareType.%2_%3.zip").arg(firmware.model, typeText(firmware.type)).arg(firmware.version);
}

void FirmwareUpdater::dropSupersededArchives(const FirmwareModel& firmware)
{
    FirmwareModel older = firmware;
    // With version 0 the name ends in "0.zip", and that exact suffix is chopped to leave a prefix
    // ending in the underscore.
    older.version = 0;
    // The same name with its version left open; names are reduced to safe
    // characters, so the pattern is matched against the reduced form.
    QString prefix = FirmwareArchiveDownloader::safeFileName(archiveFileName(older));
    prefix.chop(QStringLiteral("0.zip").size());
    // At most nine digits keeps toInt within int range. For version 12, "<prefix>7.zip" is
    // removed, while "<prefix>12.zip" and "<prefix>15.zip" are kept.
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix) + QStringLiteral("(\\d{1,9})\\.zip$"));
    const QDir folder(FirmwareArchiveDownloader::cacheFolder());
    // Symbolic links are not listed, so only plain files can be removed.
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch() || match.captured(1).toInt() >= firmware.version)
            continue;
        // A file that cannot be removed is left in place without a log line.
        if (QFile::remove(folder.filePath(name)))
            logUpdater(QStringLiteral("已删除被新版本取代的固件文件: ") + name);
    }
}

void FirmwareUpdater::setState(DFUState state)
{
    // Stores the state only; no changed signal is emitted here.
    m_dfuState = state;
}

void FirmwareUpdater::endDeviceUpdate(const QPointer<BleDevice>& device)
{
    // The isFirmwareUpdating check means a device never marked, or already released, is left
    // alone, so the abort, error and validation paths may all call this.
    if (device && device->isFirmwareUpdating())
        device->endFirmwareUpdate();
}

QCoro::Task<> FirmwareUpdater::updateDeviceFirmware(FirmwareUpdateModel update, QPointer<BleDevice> device)
{
    QPointer<FirmwareUpdater> self(this);
    // Clears every observable field for the new run and emits once, so the page shows connecting
    // with zero progress. m_validationDevice is kept for the validation wait's end.
    stopValidationTimer();
    m_update = update;
    m_validationDevice = device;
    m_dfuProgress = 0;
    m_dfuState = DFUState::connecting;
    m_dfuError.reset();
    m_isUpdating = true;
    m_isValidating = false;
    m_validationProgress = 0;
    m_downloadProgress = 0;
    Q_EMIT changed();

    std::optional<QString> failure;
    std::exception_ptr error;
    try {
        // A null device fails the run at once through the same catch as any other step.
        if (!device)
            throw LightGone();
        const QString fileName = archiveFileName(update.firmware);
        logUpdater(QStringLiteral("=================>>> 开始更新固件流程 <<<================="));
        logUpdater(QStringLiteral("[Step 1] 设备ID=%1, 名称=%2, fileName=%3").arg(device->id(), AppLog::clip(device->name()), fileName));

        logUpdater(QStringLiteral("[Step 2] 开始校验/下载固件文件: url=") + update.firmware.url);
        auto downloading = downloadFile(update.firmware, fileName);
        const QString path = co_await downloading;
        // The download may outlast either object, so both are checked before touching the device.
        if (!self || !device)
            throw LightGone();
        logUpdater(QStringLiteral("[Step 2 完成] 固件文件路径: ") + path);
        // An archive the transfer could not use must be refused while the
        // light still runs its firmware, not once it waits in its boot loader;
        // kept, it would only be refused again.
        try {
            // Only the throw matters here; the parsed result is discarded.
            DfuArchive::read(path);
        } catch (const DfuArchiveError&) {
            QFile::remove(path);
            throw;
        }

        logUpdater(QStringLiteral("[Step 3] 发送 setFirmwareType 指令: type=") + FirmwareTypes::name(update.firmwareType));
        auto setting = BleDeviceAbilities::setFirmwareType(*device, update.firmwareType);
        co_await setting;

        logUpdater(QStringLiteral("[Step 3.1] 等待设备处理 setFirmwareType (500ms)..."));
        auto waiting = delay(kSetTypeWait);
        co_await waiting;
        if (!self || !device)
            throw LightGone();

        // The device is marked only from this point, so failures before it leave nothing for
        // endDeviceUpdate to release.
        device->beginFirmwareUpdate(update);

        logUpdater(QStringLiteral("[Step 4] 断开 App 自身的 BLE GATT 连接以准备 DFU 独占更新"));
        auto disconnecting = device->disconnectLight(false);
        co_await disconnecting;

        logUpdater(QStringLiteral("[Step 5] 等待蓝牙链接彻底断开并稳定 (2秒)..."));
        auto settling = delay(kDisconnectSettle);
        co_await settling;
        if (!self || !device)
            throw LightGone();

        logUpdater(QStringLiteral("[Step 6] 正在发起原生 DFU 升级: deviceId=") + device->id());
        auto transferring = runDfu(path, device);
        // runDfu sets the failed state itself and rethrows. Success leaves the remaining states to
        // the transfer callbacks.
        co_await transferring;
    } catch (...) {
        // Kept as an exception_ptr so shownFailure can later rethrow it and choose wording by
        // type, while describeError gives the technical text for the log.
        error = std::current_exception();
        failure = describeError(error);
    }
    // On success, or when the updater is gone, no member is touched. The later assignment replaces
    // any message runDfu already stored.
    if (!failure || !self)
        co_return;
    logUpdater(QStringLiteral("❌ 固件更新全流程捕获异常: ") + *failure);
    m_dfuError = trParams(QStringLiteral("firmware_update_failed_reason"), {{QStringLiteral("reason"), shownFailure(error)}});
    m_dfuState = DFUState::failed;
    m_isUpdating = false;
    endDeviceUpdate(device);
    Q_EMIT changed();
}

QCoro::Task<QString> FirmwareUpdater::downloadFile(FirmwareModel firmware, QString fileName)
{
    QPointer<FirmwareUpdater> self(this);
    logUpdater(QStringLiteral("开始下载固件: %1 fileName=%2").arg(firmware.url, fileName));
    m_downloadProgress = 0;
    Q_EMIT changed();
    // Captures self rather than this, so progress reported after destruction does nothing. An
    // unknown total (zero or less) is ignored, and min caps overshoot. Example: 512 of 2048 bytes
    // gives 0.25.
    const auto progress = [self](qint64 received, qint64 total) {
        if (!self || total <= 0)
            return;
        self->m_downloadProgress = std::min(1.0, double(received) / double(total));
        Q_EMIT self->changed();
    };
    std::optional<FirmwareDownloadError> last;
    // Only FirmwareDownloadError is caught; any other exception leaves downloadFile at once. The
    // waits are 2 s after the first failure and 4 s after the second.
    for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
        try {
            auto fetching = m_downloader->fetch(firmware, fileName, progress);
            const QString path = co_await fetching;
            // Runs only after a successful fetch, so a failed download keeps the older archives.
            dropSupersededArchives(firmware);
            if (self) {
                m_downloadProgress = 1.0;
                Q_EMIT changed();
            }
            co_return path;
        } catch (const FirmwareDownloadError& error) {
            last = error;
        }
        logUpdater(QStringLiteral("下载固件文件失败(尝试 %1/%2): %3").arg(attempt).arg(kDownloadAttempts).arg(QString::fromUtf8(last->what())));
        // A non-retryable error stops at the first attempt.
        if (!last->retryable() || attempt == kDownloadAttempts)
            break;
        auto waiting = delay(attempt == 1 ? std::chrono::seconds(2) : std::chrono::seconds(4));
        co_await waiting;
        // If the updater was destroyed during the wait, the last error is thrown without a further
        // attempt.
        if (!self)
            break;
    }
    // last is always set here, because the loop ends only after a caught download error.
    throw *last;
}

DfuEventHandlers FirmwareUpdater::eventHandlers(QPointer<BleDevice> device, const QString& archivePath)
{
    QPointer<FirmwareUpdater> self(this);
    // Returns a callback factory. Each callback logs its text plus the address, sets the state
    // when one is given, and emits changed; nullopt keeps the prior state, so onDeviceConnected
    // leaves connecting in place.
    const auto logged = [self](const QString& text, std::optional<DFUState> state) {
        return [self, text, state](const QString& address) {
            if (!self)
                return;
            logUpdater(text + address);
            if (state)
                self->m_dfuState = *state;
            Q_EMIT self->changed();
        };
    };
    DfuEventHandlers handlers;
    handlers.onDeviceConnecting = logged(QStringLiteral("设备连接中: "), DFUState::connecting);
    handlers.onDeviceConnected = logged(QStringLiteral("设备已连接: "), std::nullopt);
    handlers.onDfuProcessStarting = logged(QStringLiteral("DFU过程启动中: "), DFUState::starting);
    handlers.onDfuProcessStarted = logged(QStringLiteral("DFU过程已启动: "), std::nullopt);
    handlers.onEnablingDfuMode = logged(QStringLiteral("启用DFU模式: "), DFUState::enablingDfuMode);
    handlers.onFirmwareValidating = logged(QStringLiteral("固件验证中: "), DFUState::validating);
    handlers.onDeviceDisconnecting = logged(QStringLiteral("设备断开连接中: "), DFUState::disconnecting);
    handlers.onDeviceDisconnected = logged(QStringLiteral("设备已断开连接: "), std::nullopt);
    handlers.onProgressChanged = [self](const QString& address, int percent) {
        if (!self)
            return;
        logUpdater(QStringLiteral("进度: %1, %2%").arg(address).arg(percent));
        self->m_dfuState = DFUState::uploading;
        // Percent becomes a fraction; for example, 37 becomes 0.37. Any progress event also forces
        // the uploading state.
        self->m_dfuProgress = percent / 100.0;
        Q_EMIT self->changed();
    };
    handlers.onDfuCompleted = [self](const QString& address) {
        if (!self)
            return;
        logUpdater(QStringLiteral("DFU完成: ") + address);
        self->m_dfuState = DFUState::completed;
        self->m_isUpdating = false;
        // changed is emitted by startValidationWait. The zigbee fallback picks the 40 s
        // application wait.
        self->startValidationWait(self->m_update ? self->m_update->firmware.type : FirmwareType::zigbee);
    };
    handlers.onDfuAborted = [self, device](const QString& address) {
        if (!self)
            return;
        logUpdater(QStringLiteral("DFU中止: ") + address);
        self->m_dfuState = DFUState::aborted;
        self->m_isUpdating = false;
        // An abort releases the device at once with no validation wait and leaves dfuError unset.
        self->endDeviceUpdate(device);
        Q_EMIT self->changed();
    };
    handlers.onError = [self, device, archivePath](const QString& address, int code, const QString& type, const QString& message) {
        // Deletion happens before the self check and uses the captured path, so a refused archive
        // is removed even after the updater is gone.
        if (archiveRefused(type) && QFile::remove(archivePath))
            logUpdater(QStringLiteral("已删除未被接受的固件文件: ") + archivePath);
        if (!self)
            return;
        logUpdater(QStringLiteral("错误: %1, %2, %3").arg(address).arg(code).arg(message) + QStringLiteral(" (") + type + QLatin1Char(')'));
        self->m_dfuState = DFUState::failed;
        self->m_dfuError = trParams(QStringLiteral("firmware_update_error_reason"),
                                    {{QStringLiteral("reason"), shownTransferError(type, message)}});
        self->m_isUpdating = false;
        self->endDeviceUpdate(device);
        Q_EMIT self->changed();
    };
    return handlers;
}

QCoro::Task<> FirmwareUpdater::runDfu(QString archivePath, QPointer<BleDevice> device)
{
    QPointer<FirmwareUpdater> self(this);
    std::optional<QString> failure;
    std::exception_ptr error;
    try {
        auto asking = PermissionService::createService().requestConnectPermission();
        const bool granted = co_await asking;
        // A denied permission becomes a runtime_error, which shownFailure shows as a bounded
        // reason.
        if (!granted)
            throw std::runtime_error("Bluetooth connect permission is required for firmware update");
        if (!self || !device)
            throw LightGone();
        // The service is local to this coroutine frame and lives until startDfu's task completes.
        std::unique_ptr<DfuService> service = g_dfuFactory ? g_dfuFactory() : DfuService::create();
        DfuParameters parameters;
        auto starting = service->startDfu(device->id(), archivePath, eventHandlers(device, archivePath), parameters);
        const QString result = co_await starting;
        logUpdater(QStringLiteral("DFU结果: ") + result);
    } catch (...) {
        error = std::current_exception();
        failure = describeError(error);
    }
    if (!failure)
        co_return;
    logUpdater(QStringLiteral("DFU异常: ") + *failure);
    if (self) {
        m_dfuError = quorvel::tr(QStringLiteral("firmware_update_upgrade_failed")) + QStringLiteral(": ") + shownFailure(error);
        m_dfuState = DFUState::failed;
        m_isUpdating = false;
        endDeviceUpdate(device);
        Q_EMIT changed();
    }
    // The update sequence words the page's text from the failure's kind.
    std::rethrow_exception(error);
}

void FirmwareUpdater::stopValidationTimer()
{
    if (m_validationTimer) {
        m_validationTimer->stop();
        // deleteLater rather than delete, because this also runs from inside the timer's own
        // timeout slot.
        m_validationTimer->deleteLater();
    }
    m_validationTimer = nullptr;
}

void FirmwareUpdater::startValidationWait(FirmwareType type)
{
    stopValidationTimer();
    m_isValidating = true;
    m_validationProgress = 0;
    const std::chrono::seconds wait = type == FirmwareType::boot ? kBootValidation : kApplicationValidation;
    // Example: 40 s / 100 ms gives 400 ticks, and boot's 10 s gives 100.
    m_validationTicks = int(std::chrono::milliseconds(wait) / kValidationTick);
    m_validationStart = Clock::instance().monotonic();
    logUpdater(QStringLiteral("DFU完成，开始验证等待: %1s").arg(wait.count()));
    Q_EMIT changed();

    m_validationTimer = Clock::instance().createTimer(this);
    connect(m_validationTimer, &Timer::timeout, this, [this] {
        // Counted from the clock, so that late ticks do not stretch the wait.
        const auto elapsedTime = Clock::instance().monotonic() - m_validationStart;
        // Example: a timeout seen 2.35 s after start counts 23 ticks, so progress is 23/400 =
        // 0.0575. min keeps the count at the total.
        const int elapsed = std::min(m_validationTicks, int(elapsedTime / kValidationTick));
        m_validationProgress = std::clamp(double(elapsed) / m_validationTicks, 0.0, 1.0);
        if (elapsed < m_validationTicks) {
            Q_EMIT changed();
            return;
        }
        // After the full wait the timer is dropped and the device set in updateDeviceFirmware is
        // released.
        stopValidationTimer();
        m_isValidating = false;
        m_validationProgress = 1.0;
        endDeviceUpdate(m_validationDevice);
        logUpdater(QStringLiteral("验证等待结束，释放固件升级状态"));
        Q_EMIT changed();
    });
    m_validationTimer->start(kValidationTick);
}

} // namespace quorvel

#include "moc_firmware_updater.cpp"
