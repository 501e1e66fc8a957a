/*
 * Keeps a per-model cache of firmware lists and decides, for each connected device, whether a
 * newer compatible firmware exists, storing the result on the device and saving it. At start it
 * loads the persisted cache and waits a startup delay, then either refetches every model (cache
 * expired) or matches from the cache. Later device-list changes fetch only models not seen before,
 * and a per-device check refetches a model at most once per network interval. Every coroutine
 * holds a QPointer to the controller and stops after an await once it has been deleted.
 * Registration builds the controller through the service registry with a deleter that unhooks the
 * listeners before deleting it later.
 */
#include "features/firmware_update/controllers/firmware_update_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/devices/device_manager.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "features/firmware_update/services/firmware_list_source.h"
#include "features/firmware_update/services/firmware_repository.h"
#include "log/app_log.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <iterator>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[FirmwareUpdateController] ") + line);
}

QStringView flag(bool value)
{
    return value ? QStringView(u"true") : QStringView(u"false");
}

// The part of an entry's line after its model: bounded in length (a type name,
// three numbers, four flags), so it is put together on the stack and appended
// once. The rule logs a line per entry and runs for every version reply.
class EntryLineTail {
public:
    // Copies the UTF-16 units to the current end of the fixed buffer; nothing is allocated.
    void add(QStringView part)
    {
        std::copy(part.utf16(), part.utf16() + part.size(), m_text + m_size);
        m_size += part.size();
    }

    // Writes the digits backwards from the end of a local buffer. The magnitude is taken as
    // unsigned, so the most negative qint64 converts too. Example: -305 gives '5', '0', '3', then
    // '-', i.e. "-305"; 24 units hold 20 digits and a sign.
    void add(QStringView label, qint64 value)
    {
        add(label);
        char16_t digits[24];
        qsizetype start = std::size(digits);
        quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
        do {
            digits[--start] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            digits[--start] = u'-';
        add(QStringView(digits + start, std::size(digits) - start));
    }

    // A view into this object; it is valid only while the tail lives.
    QStringView text() const { return QStringView(m_text, m_size); }

private:
    char16_t m_text[256];
    qsizetype m_size = 0;
};

// Sorted for a stable log text, e.g. {A1, B2}.
QString setText(const QSet<QString>& models)
{
    QStringList list(models.begin(), models.end());
    list.sort();
    return QLatin1Char('{') + list.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// A set has no order of its own; sorted, the requests come in a stable one.
QStringList sorted(const QSet<QString>& models)
{
    QStringList list(models.begin(), models.end());
    list.sort();
    return list;
}

} // namespace

// Only references are kept, so the source and the device manager must outlive the controller.
FirmwareUpdateController::FirmwareUpdateController(FirmwareListSource& source, DeviceManager& devices,
                                                   QObject* parent)
    : QObject(parent), m_source(source), m_devices(devices)
{
}

// onClose may already have run from the registry's deleter; a second call is harmless.
FirmwareUpdateController::~FirmwareUpdateController()
{
    onClose();
}

void FirmwareUpdateController::registerLazily()
{
    // The factory builds the controller, starts its initialization and hands it out as a
    // DeviceFirmwareCheck.
    ServiceRegistry::instance().lazyPut<DeviceFirmwareCheck>(
        [] {
            auto* controller = new FirmwareUpdateController(FirmwareRepository::instance(), DeviceManager::instance());
            controller->onInit();
            // The deleter detaches from the device manager at once, so no callback reaches the
            // controller while it waits for deferred deletion.
            return std::shared_ptr<DeviceFirmwareCheck>(controller, [](DeviceFirmwareCheck* check) {
                auto* built = static_cast<FirmwareUpdateController*>(check);
                built->onClose();
                // Checks still running see the controller go and stop at their next step.
                built->deleteLater();
            });
        },
        {}, true);
}

std::shared_ptr<FirmwareUpdateController> FirmwareUpdateController::find()
{
    // Gives null when the registry holds no check or one of another class.
    return std::dynamic_pointer_cast<FirmwareUpdateController>(ServiceRegistry::instance().find<DeviceFirmwareCheck>());
}

// ---- state ----

void FirmwareUpdateController::setStatus(FirmwareCheckStatus status)
{
    // Each setter emits only on a real change, so QML bindings are not woken by repeated values.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void FirmwareUpdateController::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void FirmwareUpdateController::setChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    Q_EMIT isCheckingChanged();
}

// ---- lifecycle ----

void FirmwareUpdateController::onInit()
{
    // The coroutine is started and left to finish on its own; its QPointer guard covers the
    // controller being deleted meanwhile.
    initializeCache();
    log(QStringLiteral("Registering device list listener"));
    // Kept so onClose can break exactly this connection.
    m_listWatch = connect(&m_devices, &DeviceManager::deviceListVersionChanged, this, [this] {
        log(QStringLiteral("Device list changed callback: %1").arg(m_devices.deviceListVersion()));
        handleDeviceListChanged();
    });
    // The manager's callback is not a Qt connection, so it is guarded by a QPointer. Both this and
    // the signal lead to handleDeviceListChanged, whose version check drops the duplicate.
    m_devices.setOnModelNumbersChanged([self = QPointer<FirmwareUpdateController>(this)](const QSet<QString>&) {
        if (self)
            self->handleDeviceListChanged();
    });
    m_watchingModelNumbers = true;
}

void FirmwareUpdateController::onClose()
{
    // Both steps tolerate a repeated call: disconnecting a broken connection does nothing, and the
    // flag stops a second reset.
    disconnect(m_listWatch);
    if (m_watchingModelNumbers) {
        m_devices.setOnModelNumbersChanged(nullptr);
        m_watchingModelNumbers = false;
    }
}

QCoro::Task<> FirmwareUpdateController::initializeCache()
{
    QPointer<FirmwareUpdateController> self(this);
    try {
        log(QStringLiteral("Initializing cache..."));
        QCoro::Task<FirmwareCacheManager::FirmwareMap> loading = m_cacheManager.loadCache();
        const FirmwareCacheManager::FirmwareMap cached = co_await loading;
        // The load may finish after the controller is gone, and nothing may touch members then.
        if (!self)
            co_return;
        // Cached models are also marked known, so a later device-list change does not refetch
        // them.
        for (auto it = cached.cbegin(); it != cached.cend(); ++it) {
            m_firmwareCache.insert(it.key(), it.value());
            m_knownModels.insert(it.key());
        }
        log(QStringLiteral("Cache loaded: %1 models").arg(cached.size()));
    } catch (...) {
        // A failed load ends initialization without the startup check.
        log(QStringLiteral("Failed to initialize cache: ") + describeError(std::current_exception()));
        co_return;
    }
    QCoro::Task<> waiting = delay(kStartupCheckDelay);
    co_await waiting;
    if (!self)
        co_return;
    // An expired cache triggers a full fetch, which saves a new cache; a fresh one is only matched
    // against the devices.
    if (m_cacheManager.isCacheExpired()) {
        log(QStringLiteral("Cache expired, fetching new data"));
        QCoro::Task<> checking = checkAllUpdates();
        co_await checking;
    } else {
        log(QStringLiteral("Cache is fresh, assigning updates from cache"));
        _assignAllUpdates();
    }
}

// ---- matching ----

std::optional<FirmwareUpdateModel> FirmwareUpdateController::_checkForFirmwareUpdate(const DeviceInfo& info,
                                                                                    const QList<FirmwareModel>& list)
{
    // An entry qualifies when model and type match, its version is above the device's, and the
    // device's version lies in minFW..maxFW inclusive. Device version 5 with entries v6 (3..5) and
    // v7 (6..9) picks v6, since 5 is below v7's minFW.
    const QString type = FirmwareTypes::name(info.firmwareType);
    log(QStringLiteral("_checkForFirmwareUpdate: device=%1 type=%2 version=%3 firmwareList.length=%4")
            .arg(info.modelNumber, type)
            .arg(info.softwareVersion)
            .arg(list.size()));
    const FirmwareModel* chosen = nullptr;
    QString line;
    // One buffer serves every entry's log line: it is reserved once and emptied with resize(0)
    // before each reuse.
    line.reserve(200);
    for (const FirmwareModel& firmware : list) {
        const bool modelMatch = firmware.model == info.modelNumber;
        const bool typeMatch = firmware.type == info.firmwareType;
        const bool versionMatch = firmware.version > info.softwareVersion;
        const bool rangeMatch = firmware.minFW <= info.softwareVersion && info.softwareVersion <= firmware.maxFW;
        EntryLineTail tail;
        tail.add(u" type=");
        tail.add(FirmwareTypes::name(firmware.type));
        tail.add(u" version=", firmware.version);
        tail.add(u" minFW=", firmware.minFW);
        tail.add(u" maxFW=", firmware.maxFW);
        tail.add(u" → modelMatch=");
        tail.add(flag(modelMatch));
        tail.add(u" typeMatch=");
        tail.add(flag(typeMatch));
        tail.add(u" versionMatch=");
        tail.add(flag(versionMatch));
        tail.add(u" rangeMatch=");
        tail.add(flag(rangeMatch));
        line.resize(0);
        line.append(u"[FirmwareUpdateController]   firmware: model=").append(firmware.model).append(tail.text());
        AppLog::print(line);
        // The highest version wins; a later entry of the same version replaces
        // an earlier one, as a stable sort taking the last would.
        if (modelMatch && typeMatch && versionMatch && rangeMatch
            && (!chosen || firmware.version >= chosen->version))
            chosen = &firmware;
    }
    if (!chosen) {
        log(QStringLiteral("_checkForFirmwareUpdate: no compatible firmware found"));
        return std::nullopt;
    }
    log(QStringLiteral("_checkForFirmwareUpdate: ✅ found update v%1").arg(chosen->version));
    return FirmwareUpdateModel::fromDeviceInfo(info, *chosen);
}

// ---- fetching ----

QCoro::Task<> FirmwareUpdateController::_checkModelForUpdates(QString model, bool forceRefresh, int retryCount)
{
    QPointer<FirmwareUpdateController> self(this);
    // A forced call always fetches. Otherwise only a model both known and cached is skipped, so a
    // model known to have no firmware is asked for again.
    if (!forceRefresh && m_knownModels.contains(model) && m_firmwareCache.contains(model)) {
        log(QStringLiteral("Model %1 already cached, skip request").arg(model));
        co_return;
    }
    // Attempt n waits 2n seconds after failing. With 3 attempts that is 2 s, then 4 s, then giving
    // up. A count below 1 makes no request.
    for (int attempt = 1; attempt <= retryCount; ++attempt) {
        log(QStringLiteral("Fetching firmware for model: %1 (attempt %2/%3)").arg(model).arg(attempt).arg(retryCount));
        QString failure;
        try {
            QCoro::Task<std::optional<QList<FirmwareModel>>> asking = m_source.getFirmwareForModel(model, forceRefresh);
            const std::optional<QList<FirmwareModel>> list = co_await asking;
            if (!self)
                co_return;
            // An empty or absent list marks the model known but leaves it out of the cache.
            if (list && !list->isEmpty()) {
                m_firmwareCache.insert(model, *list);
                m_knownModels.insert(model);
                log(QStringLiteral("Firmware fetched for %1: %2 versions").arg(model).arg(list->size()));
            } else {
                log(QStringLiteral("No firmware found for ") + model);
                m_knownModels.insert(model);
            }
            co_return;
        } catch (...) {
            // Only the text is kept, because co_await is not allowed inside a handler; the log
            // line and the back-off delay follow after it.
            failure = describeError(std::current_exception());
        }
        if (!self)
            co_return;
        log(QStringLiteral("Fetch failed for %1 (attempt %2/%3): %4").arg(model).arg(attempt).arg(retryCount).arg(failure));
        if (attempt == retryCount) {
            // Failures end here without throwing, so a full check goes on to the next model.
            log(QStringLiteral("All retries failed for ") + model);
            co_return;
        }
        QCoro::Task<> waiting = delay(std::chrono::seconds(2 * attempt));
        co_await waiting;
        if (!self)
            co_return;
    }
}

QCoro::Task<> FirmwareUpdateController::persist(BleDevice* device)
{
    QPointer<FirmwareUpdateController> self(this);
    // The id is read before the await, so the failure log does not touch the device afterwards.
    const QString id = device->id();
    try {
        QCoro::Task<> saving = m_devices.updateDevice(device);
        co_await saving;
    } catch (...) {
        // Save failures are only logged and never reach the caller.
        if (self)
            log(QStringLiteral("Failed to save device %1: %2").arg(id, describeError(std::current_exception())));
    }
}

// ---- per light ----

QCoro::Task<> FirmwareUpdateController::checkDeviceForUpdates(QString deviceId)
{
    QPointer<FirmwareUpdateController> self(this);
    // A QPointer to the device, so the check after the fetch notices a device deleted in the
    // meantime.
    QPointer<BleDevice> device = m_devices.getDevice(deviceId);
    if (!device || !device->deviceInfo()) {
        log(QStringLiteral("Device %1 not found or no deviceInfo").arg(deviceId));
        co_return;
    }
    const QString model = device->deviceInfo()->modelNumber;
    // A monotonic clock, so changes to the wall clock do not shorten or stretch the interval.
    const auto now = Clock::instance().monotonic();
    const auto fetched = m_lastNetworkFetch.constFind(model);
    // Used only in the log; 0 when the model was never fetched this session.
    const auto minutesAgo = fetched == m_lastNetworkFetch.cend()
        ? std::chrono::minutes(0)
        : std::chrono::duration_cast<std::chrono::minutes>(now - *fetched);
    // A fetch exactly one interval ago still counts as recent.
    if (fetched != m_lastNetworkFetch.cend() && now - *fetched <= kNetworkInterval) {
        log(QStringLiteral("✅ Skip network for %1 (fetched %2min ago, interval=%3min)")
                .arg(model)
                .arg(minutesAgo.count())
                .arg(kNetworkInterval.count()));
    } else {
        const QString reason = fetched == m_lastNetworkFetch.cend()
            ? QStringLiteral("first connect this session")
            : QStringLiteral("interval expired (%1min ago)").arg(minutesAgo.count());
        log(QStringLiteral("🌐 Fetching network for %1: %2").arg(model, reason));
        // Forced past the cache, with two attempts.
        QCoro::Task<> fetching = _checkModelForUpdates(model, true, 2);
        co_await fetching;
        if (!self)
            co_return;
        // Recorded even when every attempt failed, because the fetch returns normally then; the
        // next try waits a full interval.
        m_lastNetworkFetch.insert(model, Clock::instance().monotonic());
    }

    // value() gives an empty list for an unknown model, handled the same as a model without
    // firmware.
    const QList<FirmwareModel> list = m_firmwareCache.value(model);
    if (list.isEmpty()) {
        log(QStringLiteral("No firmware available for ") + model);
        co_return;
    }
    if (!device || !device->deviceInfo()) {
        log(QStringLiteral("Device %1 not found or no deviceInfo").arg(deviceId));
        co_return;
    }
    // The application and the boot firmware are matched against the same model list.
    const std::optional<FirmwareUpdateModel> application = _checkForFirmwareUpdate(*device->deviceInfo(), list);
    std::optional<FirmwareUpdateModel> boot;
    if (device->bootInfo()) {
        boot = _checkForFirmwareUpdate(*device->bootInfo(), list);
        if (boot)
            log(QStringLiteral("Device %1 boot has update: v%2").arg(deviceId).arg(boot->firmware.version));
    }
    // A boot update takes precedence: with application v8 and boot v3 both available, the device
    // gets the boot one.
    const std::optional<FirmwareUpdateModel> update = boot ? boot : application;
    // An empty result is stored too, clearing an update found earlier.
    device->setUpdateModel(update);
    QCoro::Task<> saving = persist(device);
    co_await saving;
    if (!self)
        co_return;
    if (update) {
        log(QStringLiteral("✅ Device %1 final update: v%2 (%3)")
                .arg(deviceId)
                .arg(update->firmware.version)
                .arg(FirmwareTypes::name(update->firmwareType)));
    } else {
        log(QStringLiteral("Device %1 already up to date").arg(deviceId));
    }
}

// Runs without awaiting. Devices without info or without a cached list keep whatever update model
// they already had.
void FirmwareUpdateController::_assignAllUpdates()
{
    log(QStringLiteral("Assigning updates to all devices"));
    for (BleDevice* device : m_devices.devices()) {
        if (!device->deviceInfo())
            continue;
        const QList<FirmwareModel> list = m_firmwareCache.value(device->deviceInfo()->modelNumber);
        if (list.isEmpty())
            continue;
        const std::optional<FirmwareUpdateModel> update = _checkForFirmwareUpdate(*device->deviceInfo(), list);
        device->setUpdateModel(update);
        // The save is started and not awaited, so the loop does not wait on storage; its errors
        // are logged by persist.
        persist(device);
        if (update)
            log(QStringLiteral("Device %1 has update: v%2").arg(device->id()).arg(update->firmware.version));
    }
}

// ---- full check ----

QCoro::Task<> FirmwareUpdateController::checkAllUpdates()
{
    // m_isChecking keeps a second full check from starting while one is running.
    QPointer<FirmwareUpdateController> self(this);
    if (m_isChecking) {
        log(QStringLiteral("Already checking, skip"));
        co_return;
    }
    setChecking(true);
    setStatus(FirmwareCheckStatus::checking);
    // A previous failure's message is cleared as the new check begins.
    setErrorMessage({});
    try {
        // With no devices the check ends at once with success, without fetching or saving.
        const QSet<QString> models = m_devices.getAllModelNumbers();
        if (!models.isEmpty()) {
            // Models are fetched one at a time with three attempts each, in sorted order.
            for (const QString& model : sorted(models)) {
                QCoro::Task<> fetching = _checkModelForUpdates(model, false, 3);
                co_await fetching;
                if (!self)
                    co_return;
            }
            FirmwareCacheManager::FirmwareMap all;
            for (auto it = m_firmwareCache.cbegin(); it != m_firmwareCache.cend(); ++it)
                all.insert(it.key(), it.value());
            // The whole cache is saved, including models loaded earlier and not refetched now.
            QCoro::Task<> saving = m_cacheManager.saveCache(all);
            co_await saving;
            if (!self)
                co_return;
            _assignAllUpdates();
            log(QStringLiteral("Check all updates completed"));
        }
        setStatus(FirmwareCheckStatus::success);
    } catch (...) {
        // Described before the lifetime check, while the exception is current.
        const QString error = describeError(std::current_exception());
        if (!self)
            co_return;
        setStatus(FirmwareCheckStatus::error);
        setErrorMessage(error);
        log(QStringLiteral("Check all updates failed: ") + error);
    }
    // Reached after both success and error; a check interrupted by the controller's deletion
    // returns before this.
    setChecking(false);
}

// ---- device list ----

QCoro::Task<> FirmwareUpdateController::handleDeviceListChanged()
{
    QPointer<FirmwareUpdateController> self(this);
    // Both listeners call this, so an unchanged version means the change was already handled.
    const int version = m_devices.deviceListVersion();
    if (version == m_lastDeviceListVersion)
        co_return;
    log(QStringLiteral("Device list version changed: %1").arg(version));
    // Stored before any await, so a call arriving mid-fetch with the same version exits early.
    m_lastDeviceListVersion = version;
    const QSet<QString> models = m_devices.getAllModelNumbers();
    if (models.isEmpty())
        co_return;
    // New means not yet known to the controller, whether or not the cache has firmware for it.
    QSet<QString> fresh;
    for (const QString& model : models) {
        if (!m_knownModels.contains(model))
            fresh.insert(model);
    }
    if (fresh.isEmpty()) {
        // Known models need no request, but a new device may still need matching.
        log(QStringLiteral("No new models, assigning updates from cache"));
        _assignAllUpdates();
        co_return;
    }
    log(QStringLiteral("New models detected: ") + setText(fresh));
    for (const QString& model : sorted(fresh)) {
        // One attempt per new model, compared with three in the full check.
        QCoro::Task<> fetching = _checkModelForUpdates(model, false, 1);
        co_await fetching;
        if (!self)
            co_return;
    }
    _assignAllUpdates();
}

} // namespace quorvel

#include "moc_firmware_update_controller.cpp"
