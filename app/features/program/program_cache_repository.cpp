/*
 * Stores each light's wake/sleep timer slots in a database table and in an in-memory map keyed by
 * device id, and copies them onto lights. instance() builds one repository on first use, over the
 * store given to resetForTesting if there is one, else over the app database. hydrateDevice fills
 * a light only when it has no slots, reading the store on a cache miss. saveDevice replaces the
 * light's stored rows with its current slots, and clearDevice empties both the rows and the cache
 * entry. ProgramCacheCleanup, put in the service registry, forwards device clean-up to the current
 * instance.
 */
#include "features/program/program_cache_repository.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_energy.h"
#include "core/database/app_database_bootstrap.h"
#include "core/database/program_schedule_dao.h"
#include "core/database/program_schedule_repository.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace quorvel {
namespace {

std::unique_ptr<ProgramCacheRepository>& holder()
{
    static std::unique_ptr<ProgramCacheRepository> repository;
    return repository;
}

std::shared_ptr<ProgramScheduleRepository>& testRepository()
{
    static std::shared_ptr<ProgramScheduleRepository> repository;
    return repository;
}

// A stored number as a wire value; one beyond int reads as no table's value.
int wireValue(qint64 value)
{
    // Stored values are 64-bit, so range is checked before narrowing: 7 stays 7, while 4294967296
    // becomes -1.
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max() ? int(value) : -1;
}

// Forwards to whichever cache is current, so that the registration outlives
// a cache replaced in tests.
class ProgramCacheCleanup final : public DeviceProgramCleanup {
public:
    QCoro::Task<> clearDevice(QString deviceId) override
    {
        // instance() is looked up on every call, so a cache rebuilt after resetForTesting is the
        // one cleared.
        QCoro::Task<> clearing = ProgramCacheRepository::instance().clearDevice(deviceId);
        co_await clearing;
    }
};

} // namespace

ProgramCacheRepository& ProgramCacheRepository::instance()
{
    std::unique_ptr<ProgramCacheRepository>& repository = holder();
    // The database is reached only on this first call, not at static initialisation.
    if (!repository) {
        std::shared_ptr<ProgramScheduleRepository> store = testRepository();
        if (!store) {
            store = std::make_shared<DriftProgramScheduleRepository>(
                std::make_shared<DriftProgramScheduleDao>(AppDatabaseBootstrap::database()));
        }
        repository.reset(new ProgramCacheRepository(std::move(store)));
    }
    return *repository;
}

void ProgramCacheRepository::resetForTesting(std::shared_ptr<ProgramScheduleRepository> repository)
{
    // The old cache is destroyed now. The next instance() call builds a new one over the given
    // store, or over the database when the store is null.
    holder().reset();
    testRepository() = std::move(repository);
}

void ProgramCacheRepository::registerDeviceCleanup()
{
    ServiceRegistry::instance().put<DeviceProgramCleanup>(std::make_shared<ProgramCacheCleanup>(), {}, true);
}

ProgramCacheRepository::ProgramCacheRepository(std::shared_ptr<ProgramScheduleRepository> repository)
    : m_repository(std::move(repository))
{
}

QCoro::Task<> ProgramCacheRepository::ensureInitialized()
{
    // This only sets a flag and completes without suspending; callers still await it before each
    // operation.
    m_initialized = true;
    co_return;
}

QCoro::Task<> ProgramCacheRepository::hydrateDevices(QList<BleDevice*> devices)
{
    // The pointers are wrapped first, so a light deleted while an earlier one is hydrating is
    // skipped.
    QList<QPointer<BleDevice>> lights;
    for (BleDevice* device : devices)
        lights.append(device);
    for (const QPointer<BleDevice>& light : lights) {
        if (!light)
            continue;
        QCoro::Task<> hydrating = hydrateDevice(light.data());
        co_await hydrating;
    }
}

QCoro::Task<> ProgramCacheRepository::hydrateDevice(BleDevice* device)
{
    QPointer<BleDevice> light(device);
    QCoro::Task<> initializing = ensureInitialized();
    co_await initializing;
    // A light that already has slots keeps them; hydration never overwrites them.
    if (!light || !light->timerWakeSleepSlots().isEmpty())
        co_return;
    const QString id = light->id();
    const auto cached = m_cache.constFind(id);
    // On a miss, loadEntry caches whatever it reads, even an empty map, so a light with no rows is
    // not queried again.
    const SlotMap entry = cached != m_cache.constEnd() ? *cached : loadEntry(id);
    // An empty entry leaves the light untouched.
    if (entry.isEmpty() || !light || !light->timerWakeSleepSlots().isEmpty())
        co_return;
    light->setTimerWakeSleepSlots(entry);
    AppLog::print(QStringLiteral("[ProgramCacheRepository] hydrated %1 slots for %2").arg(entry.size()).arg(id));
}

const ProgramCacheRepository::SlotMap& ProgramCacheRepository::loadEntry(const QString& deviceId)
{
    SlotMap entry;
    for (const ProgramScheduleRecord& record : m_repository->fetchByDeviceId(deviceId)) {
        const ProgramScheduleData data = fromRecord(record);
        // Empty slots are not cached, so a stored empty row reads as no slot at all.
        if (data.isEmptySlot())
            continue;
        // A slot the light does not have could be neither edited nor deleted.
        if (record.slotIndex < 0 || record.slotIndex >= BleDeviceAbilities::kTimerSlotCount) {
            AppLog::print(QStringLiteral("[ProgramCacheRepository] skipped slot %1 of %2").arg(record.slotIndex).arg(deviceId));
            continue;
        }
        entry.insert(data.slotIndex, data);
    }
    // insert replaces any earlier entry. The returned reference stays valid only until m_cache
    // next changes.
    return *m_cache.insert(deviceId, entry);
}

QCoro::Task<> ProgramCacheRepository::saveDevice(BleDevice* device)
{
    QPointer<BleDevice> light(device);
    QCoro::Task<> initializing = ensureInitialized();
    co_await initializing;
    if (!light)
        co_return;
    // QMap iterates by key: the slots come sorted by index.
    const SlotMap slotMap = light->timerWakeSleepSlots();
    const QString id = light->id();
    std::vector<ProgramScheduleRecord> rows;
    rows.reserve(std::size_t(slotMap.size()));
    SlotMap entry;
    for (const ProgramScheduleData& data : slotMap) {
        // Each row takes its own clock reading.
        rows.push_back(toRecord(id, data, Clock::instance().wallClockMs()));
        entry.insert(data.slotIndex, data);
    }
    // The store is written before the cache, so a write that throws leaves the cached entry as it
    // was.
    m_repository->replaceDeviceSchedules(id, rows);
    m_cache.insert(id, entry);
}

QCoro::Task<> ProgramCacheRepository::clearDevice(QString deviceId)
{
    QCoro::Task<> initializing = ensureInitialized();
    co_await initializing;
    // The same order applies here: rows first, then the cached entry.
    m_repository->replaceDeviceSchedules(deviceId, {});
    m_cache.remove(deviceId);
}

const ProgramCacheRepository::SlotMap* ProgramCacheRepository::cachedEntry(const QString& deviceId) const
{
    const auto it = m_cache.constFind(deviceId);
    // Returns null when the device has no cached entry. A later change to the cache can invalidate
    // the pointer.
    return it != m_cache.constEnd() ? &*it : nullptr;
}

ProgramScheduleRecord ProgramCacheRepository::toRecord(const QString& deviceId, const ProgramScheduleData& data,
                                                       qint64 updatedAtMs)
{
    ProgramScheduleRecord record;
    record.deviceId = deviceId;
    record.slotIndex = data.slotIndex;
    record.timestamp = data.timestamp;
    // Enumerations are stored as their int values; fromRecord reads them back through fromValue.
    record.wakeOrSleep = int(data.wakeOrSleep);
    record.fadeTime = int(data.fadeTime);
    record.style = int(data.style);
    record.enabled = data.enabled;
    record.reserved = data.reserved;
    record.updatedAt = updatedAtMs;
    return record;
}

ProgramScheduleData ProgramCacheRepository::fromRecord(const ProgramScheduleRecord& record)
{
    ProgramScheduleData data;
    data.slotIndex = int(record.slotIndex);
    data.timestamp = record.timestamp;
    data.wakeOrSleep = WakeOrSleeps::fromValue(wireValue(record.wakeOrSleep));
    data.fadeTime = FadeTimes::fromValue(wireValue(record.fadeTime));
    data.style = TimerStyles::fromValue(wireValue(record.style));
    data.enabled = record.enabled;
    data.reserved = wireValue(record.reserved);
    return data;
}

} // namespace quorvel
