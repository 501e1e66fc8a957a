#pragma once

#include "core/database/effect_preset_dao.h"
#include "core/database/effect_preset_persistence_repository.h"
#include "core/models/effect_preset_model.h"
#include "features/color_picker/effects/effect_preset_definition.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace quorvel {

class AppDatabase;

// The effect presets of the `effect_presets` table: seeds the shipped ones,
// keeps the rows in memory, groups them into the panel's sections, saves
// and deletes. Lives for the process; UI thread only. Database errors reach
// the caller.
//
// Unlike a plain "replace everything" seed, rows of the older key scheme are
// replaced by the shipped presets while the user's current presets stay, in
// one transaction; deleting a preset removes only its row. A row whose
// effect or picture kind is unknown is left out of the cache with a log line.
class EffectPresetRepository {
public:
    EffectPresetRepository(std::shared_ptr<EffectPresetPersistenceRepository> persistence,
                           std::shared_ptr<EffectPresetDao> dao);
    // Over the application database, as start-up builds it.
    static std::shared_ptr<EffectPresetRepository> create(AppDatabase& database);

    // Seeds the shipped presets when the table has none or holds rows of the
    // older key scheme, then loads the cache.
    QCoro::Task<> initialize();
    // Empty until initialize() has finished.
    QList<EffectPanelSection> loadSections() const;
    // Keeps a stored preset's place; a new one goes after its effect's last.
    QCoro::Task<> savePreset(EffectPresetDefinition definition);
    // Nothing for an id that is not stored.
    QCoro::Task<> deletePreset(QString id);

    const QList<EffectPresetModel>& cache() const { return m_cache; }
    static bool shouldReseedEffectPresets(const QList<EffectPresetModel>& models);

private:
    struct Entry {
        EffectPresetModel model;
        EffectPresetDefinition definition;
    };

    QList<Entry> readValid() const;
    void seedDefaultsIfNeeded();
    void reloadCache();
    int nextSortOrderFor(EffectType type) const;
    static qint64 nowMs();

    std::shared_ptr<EffectPresetPersistenceRepository> m_persistence;
    std::shared_ptr<EffectPresetDao> m_dao;
    QList<EffectPresetModel> m_cache;
    // The cache's definitions, built once per reload (panel rebuilds group them).
    QList<EffectPresetDefinition> m_definitions;
};

} // namespace quorvel
