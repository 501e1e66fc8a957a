/*
 * Reads the stored preset rows, converts each into a model and a definition, and keeps both in two
 * lists aligned by index. Rows that fail either conversion are logged and dropped. initialize
 * seeds and loads once. loadSections only groups what is cached. savePreset and deletePreset write
 * through the persistence layer or the DAO and then reload the whole cache, so the cache always
 * mirrors the table after a write.
 */
#include "features/color_picker/effects/effect_preset_repository.h"

#include "core/database/app_database.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace quorvel {

EffectPresetRepository::EffectPresetRepository(std::shared_ptr<EffectPresetPersistenceRepository> persistence,
                                               std::shared_ptr<EffectPresetDao> dao)
    : m_persistence(std::move(persistence)), m_dao(std::move(dao))
{
}

std::shared_ptr<EffectPresetRepository> EffectPresetRepository::create(AppDatabase& database)
{
    auto dao = std::make_shared<DriftEffectPresetDao>(database);
    // One DAO instance serves both the persistence layer and the repository's own replace and
    // delete calls.
    return std::make_shared<EffectPresetRepository>(std::make_shared<DriftEffectPresetPersistenceRepository>(dao), dao);
}

qint64 EffectPresetRepository::nowMs()
{
    return Clock::instance().wallClockMs();
}

bool EffectPresetRepository::shouldReseedEffectPresets(const QList<EffectPresetModel>& models)
{
    // A row is of the older scheme when either key has one of these prefixes. The title and
    // section title keys that toModel writes ("candleLight", "effect_row_fireplace",
    // "lightEffects" and so on) match neither prefix.
    return std::any_of(models.begin(), models.end(), [](const EffectPresetModel& m) {
        return m.titleKey.startsWith(QLatin1String("effect_preset_"))
            || m.sectionTitleKey.startsWith(QLatin1String("effect_preset_section_"));
    });
}

QList<EffectPresetRepository::Entry> EffectPresetRepository::readValid() const
{
    QList<Entry> entries;
    for (const EffectPresetRecord& record : m_persistence->fetchAllPresets()) {
        const std::optional<EffectPresetModel> model = EffectPresetModel::fromRecord(record);
        // A record that fromRecord rejects is logged as an unknown visual kind. An unsupported
        // effect type instead throws from fromModel below.
        if (!model) {
            AppLog::print(QStringLiteral("[EffectPresetRepository] Skipped preset ") + record.id
                          + QStringLiteral(": unknown visual kind ") + record.visualKind);
            continue;
        }
        try {
            entries.append({*model, EffectPresetDefinition::fromModel(*model)});
        } catch (const std::exception& error) {
            AppLog::print(QStringLiteral("[EffectPresetRepository] Skipped preset ") + record.id + QStringLiteral(": ")
                          + QString::fromUtf8(error.what()));
        }
    }
    return entries;
}

void EffectPresetRepository::seedDefaultsIfNeeded()
{
    QList<EffectPresetModel> models;
    for (const Entry& entry : readValid())
        models.append(entry.model);
    // Only valid rows count, so a table holding nothing but unreadable rows is treated as empty
    // and is seeded.
    if (!models.isEmpty() && !shouldReseedEffectPresets(models))
        return;
    // Only rows of the older key scheme go; the shipped rows are written
    // over their own ids and the user's current presets stay.
    QStringList removed;
    for (const EffectPresetModel& model : models) {
        // Each row is wrapped in a one-element list so the same test picks out exactly the rows to
        // remove.
        if (shouldReseedEffectPresets({model}))
            removed.append(model.id);
    }
    // Both time arguments of every seeded record get the same instant.
    const qint64 now = nowMs();
    std::vector<EffectPresetRecord> records;
    for (const EffectPresetModel& model : defaultEffectPresetModels())
        records.push_back(model.toRecord(now, now));
    m_dao->replacePresets(removed, records);
}

void EffectPresetRepository::reloadCache()
{
    const QList<Entry> entries = readValid();
    QList<EffectPresetModel> cache;
    QList<EffectPresetDefinition> definitions;
    cache.reserve(entries.size());
    definitions.reserve(entries.size());
    for (const Entry& entry : entries) {
        cache.append(entry.model);
        definitions.append(entry.definition);
    }
    // Both lists are replaced together, so index i names the same row in each; loadSections and
    // savePreset rely on this.
    m_cache = std::move(cache);
    m_definitions = std::move(definitions);
}

QCoro::Task<> EffectPresetRepository::initialize()
{
    seedDefaultsIfNeeded();
    reloadCache();
    co_return;
}

QList<EffectPanelSection> EffectPresetRepository::loadSections() const
{
    // Indices are sorted instead of entries, so one index picks both the model and its definition.
    // stable_sort keeps read order when both sort orders tie.
    std::vector<qsizetype> order(std::size_t(m_cache.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        const EffectPresetModel& l = m_cache[a];
        const EffectPresetModel& r = m_cache[b];
        if (l.sectionSortOrder != r.sectionSortOrder)
            return l.sectionSortOrder < r.sectionSortOrder;
        return l.itemSortOrder < r.itemSortOrder;
    });
    QList<EffectPanelSection> sections;
    QStringList keys;
    for (qsizetype i : order) {
        const QString& key = m_cache[i].sectionKey;
        // Sections come out in the order their keys first appear after sorting. For example,
        // candle rows (1) come before fireplace rows (2), which come before other effects (99).
        qsizetype group = keys.indexOf(key);
        if (group < 0) {
            keys.append(key);
            sections.append(EffectPanelSection{});
            group = sections.size() - 1;
        }
        sections[group].presets.append(m_definitions[i]);
    }
    return sections;
}

int EffectPresetRepository::nextSortOrderFor(EffectType type) const
{
    int largest = 0;
    bool found = false;
    for (const EffectPresetModel& model : m_cache) {
        if (model.effectTypeValue == int(type)) {
            // The first match seeds the maximum, so it works for any values, negatives included.
            largest = found ? std::max(largest, model.itemSortOrder) : model.itemSortOrder;
            found = true;
        }
    }
    // Orders 1, 2 and 4 give 5; an effect with no rows starts at 1.
    return found ? largest + 1 : 1;
}

QCoro::Task<> EffectPresetRepository::savePreset(EffectPresetDefinition definition)
{
    const auto stored = std::find_if(m_cache.begin(), m_cache.end(),
                                     [&](const EffectPresetModel& m) { return m.id == definition.id; });
    // A stored id keeps its item order. The section fields are still recomputed from the effect
    // type by toModel.
    const int itemOrder = stored != m_cache.end() ? stored->itemSortOrder : nextSortOrderFor(definition.effectType);
    const qint64 now = nowMs();
    // Upsert and then a full reload, so the new row's place shows up in loadSections right away.
    m_persistence->upsertPreset(definition.toModel(itemOrder).toRecord(now, now));
    reloadCache();
    co_return;
}

QCoro::Task<> EffectPresetRepository::deletePreset(QString id)
{
    // The check uses the cache, so a row that readValid skipped cannot be deleted through here.
    const bool stored = std::any_of(m_cache.begin(), m_cache.end(), [&](const EffectPresetModel& m) { return m.id == id; });
    if (!stored)
        co_return;
    m_dao->deletePreset(id);
    reloadCache();
}

} // namespace quorvel
