#pragma once

#include "core/database/app_database.h"
#include "core/database/database_records.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel {

// Access to `effect_presets`, the colour picker's effect presets.
class EffectPresetDao {
public:
    virtual ~EffectPresetDao() = default;

    // Ordered by section sort order, then item sort order.
    virtual std::vector<EffectPresetRecord> fetchAllPresets() = 0;
    // Inserts the preset or updates its row in place (every column).
    virtual void upsertPreset(const EffectPresetRecord& record) = 0;
    virtual void deletePreset(const QString& id) = 0;
    // Deletes the rows of `removedIds`, then upserts `records` in order, as
    // one transaction: on failure the table is left as it was.
    virtual void replacePresets(const QStringList& removedIds, const std::vector<EffectPresetRecord>& records) = 0;
};

class DriftEffectPresetDao final : public EffectPresetDao {
public:
    explicit DriftEffectPresetDao(AppDatabase& database) : m_database(database) {}

    std::vector<EffectPresetRecord> fetchAllPresets() override;
    void upsertPreset(const EffectPresetRecord& record) override;
    void deletePreset(const QString& id) override;
    void replacePresets(const QStringList& removedIds, const std::vector<EffectPresetRecord>& records) override;

private:
    static void upsertIn(AppDatabase::Session& session, const EffectPresetRecord& record);

    AppDatabase& m_database;
};

} // namespace quorvel
