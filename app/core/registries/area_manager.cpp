/*
 * Keeps the areas and, per area id, the ids of the area's lights, both read from the database
 * through DriftAreaDao. loadAreas replaces the area list and then refreshes each area's id list.
 * Writes (rhythm mode, device assignment, saving a room) go to the database first and only then
 * change memory, so a throwing write leaves memory as it was. Device writes run inside one
 * SqliteTransaction and finish with showAreaDevices, which shows the new list and reloads from the
 * store. The lights themselves are found through the DeviceDirectory registered in the
 * ServiceRegistry.
 */
#include "core/registries/area_manager.h"

#include "core/ble/ble_device.h"
#include "core/database/app_database.h"
#include "core/database/app_database_bootstrap.h"
#include "core/database/area_repository.h"
#include "core/registries/device_directory.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QSet>

#include <algorithm>

namespace quorvel {

AreaManager& AreaManager::instance()
{
    static AreaManager manager;
    return manager;
}

AreaManager& AreaManager::current()
{
    // A registered manager wins over the static one, so tests can swap in one built over their own
    // database.
    if (auto registered = ServiceRegistry::instance().find<AreaManager>())
        return *registered;
    return instance();
}

AreaManager::AreaManager(AppDatabase* database, QObject* parent) : QObject(parent), m_database(database) {}

AppDatabase& AreaManager::database() const
{
    // Resolved at each call rather than kept, so the bootstrap's database of the moment is used.
    return m_database ? *m_database : AppDatabaseBootstrap::database();
}

void AreaManager::onInit()
{
    loadAreas();
}

void AreaManager::loadAreas()
{
    try {
        DriftAreaDao dao(database());
        // The list is built completely before it replaces m_areas, so a failing read of the areas
        // leaves the old list in place.
        QList<AreaModel> areas;
        for (const AreaRecord& record : dao.fetchAllAreas())
            areas.append(AreaModel::fromRecord(record));
        m_areas = areas;
        emit areasChanged();
        // Each area's ids are stored and announced as soon as they are read. If a later area's
        // read throws, the earlier areas keep their new lists and the areas not reached keep their
        // old ones.
        for (const AreaModel& area : std::as_const(areas)) {
            QStringList ids;
            for (const DeviceRecord& device : dao.fetchDevicesInArea(area.id))
                ids.append(device.id);
            m_areaDevices.insert(area.id, ids);
            emit areaDevicesChanged();
        }
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("Error loading areas from DB: ") + QString::fromUtf8(error.what()));
    }
}

QStringList AreaManager::getDeviceIdsForArea(const QString& areaId) const
{
    return m_areaDevices.value(areaId);
}

QList<BleDevice*> AreaManager::getDevicesForArea(const QString& areaId) const
{
    QList<BleDevice*> result;
    const QStringList ids = getDeviceIdsForArea(areaId);
    const auto directory = ServiceRegistry::instance().find<DeviceDirectory>();
    // With no ids or no registered directory the result is empty and no scan happens.
    if (ids.isEmpty() || !directory)
        return result;
    // The order follows the directory, not `ids`; ids that the directory does not hold are
    // dropped.
    for (BleDevice* device : directory->devices()) {
        if (device && ids.contains(device->id()))
            result.append(device);
    }
    return result;
}

void AreaManager::forgetDevice(const QString& deviceId)
{
    bool changed = false;
    // removeAll is written first so it runs on every list; with `changed ||` first, every list
    // after the first match would be skipped. One signal covers all lists.
    for (QStringList& ids : m_areaDevices)
        changed = ids.removeAll(deviceId) > 0 || changed;
    if (changed)
        emit areaDevicesChanged();
}

void AreaManager::updateAreaRhythmMode(const QString& areaId, const QString& mode)
{
    const auto it = std::find_if(m_areas.begin(), m_areas.end(), [&](const AreaModel& a) { return a.id == areaId; });
    if (it == m_areas.end())
        return;
    // The same time stamps both the model and the stored record.
    const QDateTime now = Clock::instance().now();
    const AreaModel updated = it->withActiveRhythmMode(mode, now);
    // The row is written before memory changes, so a throwing upsert leaves m_areas untouched.
    DriftAreaRepository(std::make_shared<DriftAreaDao>(database())).upsertArea(updated.toRecord(now.toMSecsSinceEpoch()));
    *it = updated;
    emit areasChanged();
}

void AreaManager::writeAreaDevices(AreaDao& dao, const QString& areaId, const QStringList& deviceIds)
{
    // Example: stored A, B, C and new list B, D; A and C are moved to no area, then B and D are
    // assigned here.
    const QSet<QString> keep(deviceIds.begin(), deviceIds.end());
    QStringList leaving;
    for (const DeviceRecord& device : dao.fetchDevicesInArea(areaId)) {
        if (!keep.contains(device.id))
            leaving.append(device.id);
    }
    if (!leaving.isEmpty())
        dao.assignDevicesToArea(std::nullopt, leaving);
    // Every listed light is assigned, including those already in the area, so lights from other
    // areas move here.
    dao.assignDevicesToArea(areaId, deviceIds);
}

void AreaManager::showAreaDevices(const QString& areaId, const QStringList& deviceIds)
{
    // The new list is shown at once; the reload that follows reads the areas and all their lists
    // back from the store.
    m_areaDevices.insert(areaId, deviceIds);
    emit areaDevicesChanged();
    loadAreas();
}

void AreaManager::updateAreaDevices(const QString& areaId, const QStringList& deviceIds)
{
    AppDatabase& db = database();
    DriftAreaDao dao(db);
    {
        auto session = db.session();
        SqliteTransaction transaction(session.connection());
        writeAreaDevices(dao, areaId, deviceIds);
        transaction.commit();
    }
    showAreaDevices(areaId, deviceIds);
}

void AreaManager::saveArea(const QString& areaId, const QString& name, const QString& iconKey,
                           const QStringList& deviceIds)
{
    AppDatabase& db = database();
    DriftAreaDao dao(db);
    const QDateTime now = Clock::instance().now();
    {
        auto session = db.session();
        SqliteTransaction transaction(session.connection());
        // The stored row, not the list in memory: it may not be loaded yet.
        const std::vector<AreaRecord> stored = dao.fetchAllAreas();
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const AreaRecord& r) { return r.id == areaId; });
        AreaModel area;
        // An existing row keeps its id, creation time and sort order; only the name, icon and
        // update time change.
        if (it != stored.end()) {
            area = AreaModel::fromRecord(*it);
        } else {
            area.id = areaId;
            area.createdAt = now;
            // New rooms go after all stored ones: stored orders 0 and 2 give 3, unless the model's
            // default order is higher.
            for (const AreaRecord& record : stored)
                area.sortOrder = std::max(area.sortOrder, int(record.sortOrder) + 1);
        }
        area.name = name;
        area.iconKey = iconKey;
        area.updatedAt = now;
        dao.upsertArea(area.toRecord(now.toMSecsSinceEpoch()));
        writeAreaDevices(dao, areaId, deviceIds);
        transaction.commit();
    }
    showAreaDevices(areaId, deviceIds);
}

} // namespace quorvel

#include "moc_area_manager.cpp"
