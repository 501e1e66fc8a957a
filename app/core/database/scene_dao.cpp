/*
 * Stores scenes and their colour lists across `scenes` and `scene_colors`. fetchAllScenes reads
 * every scene and every colour in two queries and joins them in memory by scene id. replaceScene
 * and deleteScene change a scene row and its colour rows together in one transaction, so the two
 * tables are updated as a unit.
 */
#include "core/database/scene_dao.h"

#include "core/database/app_database.h"
#include "core/database/dao_support.h"

#include <unordered_map>

namespace quorvel {

std::vector<SceneWithColorsRecord> DriftSceneDao::fetchAllScenes()
{
    // Scenes are ordered by sort order, and this is also the order of the returned list.
    static const std::string scenesSql = dao::selectSql(
        "scenes",
        {"id", "name", "scene_type", "brightness", "sort_order", "icon_key", "speed", "auto_play", "preset_id",
         "color_temperature", "active_device_ids", "created_at", "updated_at"},
        "ORDER BY sort_order ASC;");
    // Reads the colours of all scenes in one query, ordered only by position. The grouping below
    // splits them per scene.
    static const std::string colorsSql = dao::selectSql("scene_colors",
                                                        {"scene_id", "position", "display_order", "cie_x", "cie_y",
                                                         "rgb_value", "normalized_x", "normalized_y"},
                                                        "ORDER BY position ASC;");
    auto session = m_database.session();

    SqliteStatement sceneQuery = session->prepare(scenesSql.c_str());
    // Read positionally, in the order of scenesSql's column list.
    std::vector<SceneRecord> scenes = dao::fetchRows<SceneRecord>(sceneQuery, "scenes", [](dao::RowDecoder& row) {
        SceneRecord r;
        r.id = row.integer();
        r.name = row.text();
        r.sceneType = row.text();
        r.brightness = row.real();
        r.sortOrder = row.integer();
        r.iconKey = row.optionalText();
        r.speed = row.integer();
        r.autoPlay = row.boolean();
        r.presetId = row.optionalInteger();
        r.colorTemperature = row.integer();
        r.activeDeviceIds = row.optionalText();
        r.createdAt = row.integer();
        r.updatedAt = row.integer();
        return r;
    });

    SqliteStatement colorQuery = session->prepare(colorsSql.c_str());
    std::vector<SceneColorRecord> colors =
        dao::fetchRows<SceneColorRecord>(colorQuery, "scene_colors", [](dao::RowDecoder& row) {
            SceneColorRecord r;
            r.sceneId = row.integer();
            r.position = row.integer();
            r.displayOrder = row.optionalInteger();
            r.cieX = row.real();
            r.cieY = row.real();
            r.rgbValue = row.integer();
            r.normalizedX = row.real();
            r.normalizedY = row.real();
            return r;
        });

    // Grouping keeps the read order, so each list stays ordered by position.
    std::unordered_map<qint64, std::vector<SceneColorRecord>> colorsByScene;
    // Reserved for the scene count, the number of ids expected as keys.
    colorsByScene.reserve(scenes.size());
    for (SceneColorRecord& color : colors)
        colorsByScene[color.sceneId].push_back(std::move(color));

    std::vector<SceneWithColorsRecord> result;
    result.reserve(scenes.size());
    // Scenes without any colour keep an empty list, and colour rows whose scene id matches no
    // scene are never looked up, so they are dropped. Example: scenes 1 and 2 with colours (1, pos
    // 0), (2, pos 0) and (1, pos 1) give scene 1 two colours in position order and scene 2 one.
    for (SceneRecord& scene : scenes) {
        SceneWithColorsRecord entry{std::move(scene), {}};
        if (auto it = colorsByScene.find(entry.scene.id); it != colorsByScene.end())
            entry.colors = std::move(it->second);
        result.push_back(std::move(entry));
    }
    return result;
}

void DriftSceneDao::replaceScene(const SceneWithColorsRecord& s)
{
    static const std::string upsert = dao::upsertSql(
        "scenes",
        {"id", "name", "scene_type", "brightness", "sort_order", "icon_key", "speed", "auto_play", "preset_id",
         "color_temperature", "active_device_ids", "created_at", "updated_at"},
        {"id"});
    static const std::string insertColor = dao::insertSql("scene_colors",
                                                          {"scene_id", "position", "display_order", "cie_x", "cie_y",
                                                           "rgb_value", "normalized_x", "normalized_y"}) +
                                           ";";
    const SceneRecord& r = s.scene;
    auto session = m_database.session();
    SqliteTransaction transaction(session.connection());
    // Upserting keeps the scene's id. The colours are then rebuilt: old rows are deleted and the
    // given list is inserted, so colours missing from `s.colors` are removed.
    session->prepare(upsert.c_str())
        .bindAll(r.id, r.name, r.sceneType, r.brightness, r.sortOrder, r.iconKey, r.speed, r.autoPlay, r.presetId,
                 r.colorTemperature, r.activeDeviceIds, r.createdAt, r.updatedAt)
        .execute();
    session->prepare("DELETE FROM scene_colors WHERE scene_id = ?;").bind(1, r.id).execute();
    // An empty colour list leaves the scene with no colour rows.
    if (!s.colors.empty()) {
        SqliteStatement insert = session->prepare(insertColor.c_str());
        for (const SceneColorRecord& c : s.colors) {
            // The scene being replaced owns its colours: a stray sceneId in an
            // entry must not attach colours to another scene.
            insert.bindAll(r.id, c.position, c.displayOrder, c.cieX, c.cieY, c.rgbValue, c.normalizedX, c.normalizedY)
                .execute();
        }
    }
    transaction.commit();
}

void DriftSceneDao::deleteScene(qint64 id)
{
    auto session = m_database.session();
    SqliteTransaction transaction(session.connection());
    // Colours are removed before the scene within one transaction, and commit is reached only
    // after both deletes have run.
    session->prepare("DELETE FROM scene_colors WHERE scene_id = ?;").bind(1, id).execute();
    session->prepare("DELETE FROM scenes WHERE id = ?;").bind(1, id).execute();
    transaction.commit();
}

} // namespace quorvel
