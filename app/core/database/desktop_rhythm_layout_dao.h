#pragma once

#include "core/database/database_records.h"

#include <QString>

#include <vector>

namespace quorvel {

class AppDatabase;

// Access to `desktop_rhythm_layout_placements`: one row per light placed in
// a layout session.
class DesktopRhythmLayoutDao {
public:
    virtual ~DesktopRhythmLayoutDao() = default;

    // The session's placements, ordered by light id.
    virtual std::vector<DesktopRhythmLayoutPlacementRecord> fetchBySessionId(const QString& sessionId) = 0;
    // Replaces every placement of the session in one transaction. Throws
    // InvalidArgumentError ("records", "Every placement must belong to the
    // supplied session.") before writing anything when a record belongs to
    // another session; a repeated light id fails and changes nothing.
    virtual void replaceSessionPlacements(const QString& sessionId,
                                          const std::vector<DesktopRhythmLayoutPlacementRecord>& records) = 0;
};

class DriftDesktopRhythmLayoutDao final : public DesktopRhythmLayoutDao {
public:
    explicit DriftDesktopRhythmLayoutDao(AppDatabase& database) : m_database(database) {}

    std::vector<DesktopRhythmLayoutPlacementRecord> fetchBySessionId(const QString& sessionId) override;
    void replaceSessionPlacements(const QString& sessionId,
                                  const std::vector<DesktopRhythmLayoutPlacementRecord>& records) override;

private:
    AppDatabase& m_database;
};

} // namespace quorvel
