/*
 * Persists effect presets in `effect_presets`. The column macro keeps the select list, the upsert
 * list and the positional decoding in one order. upsertIn holds the single upsert, so the one-off
 * upsertPreset and the batched replacePresets write rows the same way; replacePresets does so
 * inside its own transaction on one session.
 */
#include "core/database/effect_preset_dao.h"

#include "core/database/app_database.h"
#include "core/database/dao_support.h"

// Every column, in record order (used by both the read and the upsert).
#define QUORVEL_EFFECT_PRESET_COLUMNS                                                                             \
    "id", "section_key", "section_title_key", "section_sort_order", "title_key", "subtitle_key",                  \
        "effect_type_value", "visual_kind", "accent_color_value", "default_brightness", "default_speed",          \
        "default_color_rgb_value", "default_color_x", "default_color_y", "temperature", "is_custom_color_entry", \
        "item_sort_order", "created_at", "updated_at"

namespace quorvel {

std::vector<EffectPresetRecord> DriftEffectPresetDao::fetchAllPresets()
{
    // Presets come back grouped by section order and then by item order. Rows with equal values in
    // both have no defined relative order.
    static const std::string sql = dao::selectSql("effect_presets", {QUORVEL_EFFECT_PRESET_COLUMNS},
                                                  "ORDER BY section_sort_order ASC, item_sort_order ASC;");
    auto session = m_database.session();
    SqliteStatement statement = session->prepare(sql.c_str());
    return dao::fetchRows<EffectPresetRecord>(statement, "effect_presets", [](dao::RowDecoder& row) {
        // Each read follows the macro's column order. The optional reads are the nullable colour,
        // chromaticity and temperature columns.
        EffectPresetRecord r;
        r.id = row.text();
        r.sectionKey = row.text();
        r.sectionTitleKey = row.text();
        r.sectionSortOrder = row.integer();
        r.titleKey = row.text();
        r.subtitleKey = row.text();
        r.effectTypeValue = row.integer();
        r.visualKind = row.text();
        r.accentColorValue = row.integer();
        r.defaultBrightness = row.integer();
        r.defaultSpeed = row.integer();
        r.defaultColorRgbValue = row.optionalInteger();
        r.defaultColorX = row.optionalReal();
        r.defaultColorY = row.optionalReal();
        r.temperature = row.optionalInteger();
        r.isCustomColorEntry = row.boolean();
        r.itemSortOrder = row.integer();
        r.createdAt = row.integer();
        r.updatedAt = row.integer();
        return r;
    });
}

void DriftEffectPresetDao::upsertPreset(const EffectPresetRecord& r)
{
    auto session = m_database.session();
    // Delegates so that the statement text and the bind order live only in upsertIn.
    upsertIn(session, r);
}

// Takes the caller's session rather than opening one, so replacePresets can run every upsert on
// the session that owns its transaction.
void DriftEffectPresetDao::upsertIn(AppDatabase::Session& session, const EffectPresetRecord& r)
{
    static const std::string sql = dao::upsertSql("effect_presets", {QUORVEL_EFFECT_PRESET_COLUMNS}, {"id"});
    session->prepare(sql.c_str())
        .bindAll(r.id, r.sectionKey, r.sectionTitleKey, r.sectionSortOrder, r.titleKey, r.subtitleKey,
                 r.effectTypeValue, r.visualKind, r.accentColorValue, r.defaultBrightness, r.defaultSpeed,
                 r.defaultColorRgbValue, r.defaultColorX, r.defaultColorY, r.temperature, r.isCustomColorEntry,
                 r.itemSortOrder, r.createdAt, r.updatedAt)
        .execute();
}

void DriftEffectPresetDao::deletePreset(const QString& id)
{
    auto session = m_database.session();
    session->prepare("DELETE FROM effect_presets WHERE id = ?;").bind(1, id).execute();
}

void DriftEffectPresetDao::replacePresets(const QStringList& removedIds, const std::vector<EffectPresetRecord>& records)
{
    auto session = m_database.session();
    SqliteTransaction transaction(session.connection());
    // Deletes run before upserts, so an id that is both removed and present in `records` ends up
    // stored with the record's values. Example: removedIds {"a"} with records [a'] leaves row a'.
    for (const QString& id : removedIds)
        session->prepare("DELETE FROM effect_presets WHERE id = ?;").bind(1, id).execute();
    for (const EffectPresetRecord& record : records)
        upsertIn(session, record);
    transaction.commit();
}

} // namespace quorvel

#undef QUORVEL_EFFECT_PRESET_COLUMNS
