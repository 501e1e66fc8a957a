/*
 * Narrows the area DAO to the three operations the registry uses; fetching the lights of one area
 * is not part of this interface. The Drift implementation holds its DAO through a shared_ptr, so
 * the DAO stays alive at least as long as the repository.
 */
#pragma once

#include "core/database/area_dao.h"

#include <memory>
#include <utility>

namespace quorvel {

// What the area registry programs against; the implementation forwards every
// call to its DAO (errors propagate unchanged).
class AreaRepository {
public:
    virtual ~AreaRepository() = default;

    virtual std::vector<AreaRecord> fetchAllAreas() = 0;
    virtual void upsertArea(const AreaRecord& record) = 0;
    virtual void assignDevicesToArea(const std::optional<QString>& areaId, const QStringList& deviceIds) = 0;
};

class DriftAreaRepository final : public AreaRepository {
public:
    // The pointer is not checked here, and every method dereferences it, so it must be non-null.
    explicit DriftAreaRepository(std::shared_ptr<AreaDao> dao) : m_dao(std::move(dao)) {}

    std::vector<AreaRecord> fetchAllAreas() override { return m_dao->fetchAllAreas(); }
    void upsertArea(const AreaRecord& record) override { m_dao->upsertArea(record); }
    void assignDevicesToArea(const std::optional<QString>& areaId, const QStringList& deviceIds) override { m_dao->assignDevicesToArea(areaId, deviceIds); }

private:
    // Shared ownership lets the same DAO instance also serve other holders.
    std::shared_ptr<AreaDao> m_dao;
};

} // namespace quorvel
