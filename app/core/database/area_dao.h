#pragma once

#include "core/database/database_records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

class AppDatabase;

// Access to the `areas` table and the area column of `devices`. Database
// failures throw DatabaseError and change nothing.
class AreaDao {
public:
    virtual ~AreaDao() = default;

    // Ordered by sort order.
    virtual std::vector<AreaRecord> fetchAllAreas() = 0;
    // Inserts the area or updates its row in place (every column).
    virtual void upsertArea(const AreaRecord& record) = 0;
    // One transaction: moves each listed light into `areaId` (no area when
    // empty) and sets its updatedAt to one common "now". Lights not listed
    // keep their area. An area id without a row fails on the foreign key.
    virtual void assignDevicesToArea(const std::optional<QString>& areaId, const QStringList& deviceIds) = 0;
    // The lights of one area, ordered by sort order.
    virtual std::vector<DeviceRecord> fetchDevicesInArea(const QString& areaId) = 0;
};

class DriftAreaDao final : public AreaDao {
public:
    explicit DriftAreaDao(AppDatabase& database) : m_database(database) {}

    std::vector<AreaRecord> fetchAllAreas() override;
    void upsertArea(const AreaRecord& record) override;
    void assignDevicesToArea(const std::optional<QString>& areaId, const QStringList& deviceIds) override;
    std::vector<DeviceRecord> fetchDevicesInArea(const QString& areaId) override;

private:
    AppDatabase& m_database;
};

} // namespace quorvel
