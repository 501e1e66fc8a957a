#pragma once

#include "core/database/desktop_rhythm_layout.h"
#include "core/database/desktop_rhythm_layout_persistence_repository.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorvel {

// Stored layout data that cannot be used as a layout.
class LayoutFormatError : public std::runtime_error {
public:
    explicit LayoutFormatError(const char* message) : std::runtime_error(message) {}
};

// Stores the entertainment space's layout, one row per light: position,
// pose, heading and cable side in columns, everything else in a versioned
// JSON document. All rows belong to the session "desktop-rhythm-default".
// Calls block on the database; they may run on any thread.
class DesktopRhythmLayoutRepository {
public:
    using StoreFactory = std::function<std::shared_ptr<DesktopRhythmLayoutPersistenceRepository>()>;

    // Over the process's database (StateError while it is not initialised).
    DesktopRhythmLayoutRepository();
    explicit DesktopRhythmLayoutRepository(StoreFactory store);

    // Replaces the session's rows with the layout's. With `keepOutside`, the
    // stored placements of lights outside that set are kept (with their
    // logical channels); a stored layout that cannot be read then stops the
    // save before anything is written.
    // `updatedAt` (ms since the epoch) marks every row of the save.
    void save(const DesktopRhythmLayout& layout, qint64 updatedAt,
              const std::optional<QSet<QString>>& keepOutside = std::nullopt) const;
    // The stored layout. A row that cannot be read is left out (logged);
    // conflicting logical channels (LayoutFormatError) and a layout the
    // layout model rejects fail the load.
    DesktopRhythmLayout load() const;

    // The mapping itself.
    static std::vector<DesktopRhythmLayoutPlacementRecord> recordsFromLayout(const DesktopRhythmLayout& layout,
                                                                             qint64 updatedAt);
    static DesktopRhythmLayout layoutFromRecords(const std::vector<DesktopRhythmLayoutPlacementRecord>& records);
    static QString documentFor(const LayoutDevicePlacement& placement,
                               const std::vector<LayoutLogicalChannel>& logicalChannels);

private:
    StoreFactory m_store;
};

}  // namespace quorvel
