/*
 * Gives the layout store a persistence interface and a thin implementation that passes each fetch
 * and replace straight to a shared DAO. It adds no checks, caching or error handling of its own.
 */
#pragma once

#include "core/database/desktop_rhythm_layout_dao.h"

#include <memory>
#include <utility>

namespace quorvel {

// What the desktop rhythm layout store programs against; the implementation forwards every
// call to its DAO (errors propagate unchanged).
class DesktopRhythmLayoutPersistenceRepository {
public:
    virtual ~DesktopRhythmLayoutPersistenceRepository() = default;

    virtual std::vector<DesktopRhythmLayoutPlacementRecord> fetchBySessionId(const QString& sessionId) = 0;
    virtual void replaceSessionPlacements(const QString& sessionId, const std::vector<DesktopRhythmLayoutPlacementRecord>& records) = 0;
};

class DriftDesktopRhythmLayoutPersistenceRepository final : public DesktopRhythmLayoutPersistenceRepository {
public:
    // Every call dereferences the DAO without a null check, so a non-null pointer is required.
    // Sharing lets the same DAO serve other owners too.
    explicit DriftDesktopRhythmLayoutPersistenceRepository(std::shared_ptr<DesktopRhythmLayoutDao> dao) : m_dao(std::move(dao)) {}

    std::vector<DesktopRhythmLayoutPlacementRecord> fetchBySessionId(const QString& sessionId) override { return m_dao->fetchBySessionId(sessionId); }
    void replaceSessionPlacements(const QString& sessionId, const std::vector<DesktopRhythmLayoutPlacementRecord>& records) override { m_dao->replaceSessionPlacements(sessionId, records); }

private:
    std::shared_ptr<DesktopRhythmLayoutDao> m_dao;
};

} // namespace quorvel
