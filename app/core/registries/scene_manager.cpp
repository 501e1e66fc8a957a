/*
 * Keeps the in-memory list of user scenes in step with the database through a
 * ScenePersistenceAdapter created by initialize(). Each mutating method writes through the adapter
 * first and only then changes m_scenes and emits scenesChanged, so a thrown database error leaves
 * the list untouched. createCustomScene reserves a new id while its thumbnail work is suspended,
 * caches the thumbnail under that id, then adds the scene. If the add fails, it undoes the
 * thumbnail and the reservation. Removing a scene also drops its view model and cached thumbnails.
 */
#include "core/registries/scene_manager.h"

#include "core/color/scene_color_temperature_converter.h"
#include "core/database/app_database_bootstrap.h"
#include "core/database/database_errors.h"
#include "core/registries/home_scene_hooks.h"
#include "core/registries/image_cache_manager.h"
#include "core/registries/image_processor.h"
#include "core/registries/scene_persistence_adapter.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <algorithm>

namespace quorvel {
namespace {

QString idsText(const std::optional<QStringList>& ids)
{
    // Log text for an optional list: "[a, b]" when present, "null" when absent.
    return ids ? QLatin1Char('[') + ids->join(QStringLiteral(", ")) + QLatin1Char(']') : QStringLiteral("null");
}

QString optionalText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

// what() is read as UTF-8.
QString sceneErrorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

SceneManager& SceneManager::instance()
{
    static SceneManager manager;
    return manager;
}

SceneManager::SceneManager(QObject* parent) : QObject(parent) {}

SceneManager::~SceneManager() = default;

void SceneManager::initialize()
{
    initialize(AppDatabaseBootstrap::database());
}

void SceneManager::initialize(AppDatabase& database)
{
    // Scenes are loaded before the adapter is installed, so a failing load throws with the
    // manager's previous adapter and list intact.
    auto adapter = std::make_unique<ScenePersistenceAdapter>(database);
    QList<SceneModel> scenes = adapter->loadAllScenes();
    m_adapter = std::move(adapter);
    m_scenes = std::move(scenes);
    emit scenesChanged();
    AppLog::print(QStringLiteral("[SceneManager] Initialized with %1 scenes").arg(m_scenes.size()));
}

ScenePersistenceAdapter& SceneManager::adapter() const
{
    if (!m_adapter)
        throw StateError(QStringLiteral("SceneManager is not initialized."));
    return *m_adapter;
}

int SceneManager::nextSceneId(const QList<SceneModel>& scenes, const QSet<int>& reserved)
{
    // Ids start above 99. An empty list with no reservations yields 100; scenes 100 and 150 with
    // 151 reserved yield 152.
    int highest = 99;
    for (const SceneModel& scene : scenes)
        highest = std::max(highest, scene.id());
    for (int id : reserved)
        highest = std::max(highest, id);
    return highest + 1;
}

int SceneManager::nextSortOrder(const QList<SceneModel>& scenes)
{
    if (scenes.isEmpty())
        return 1;
    // Seeded from the first scene rather than zero, so negative sort orders work too; for example,
    // [-3, -5] gives -2.
    int highest = scenes.constFirst().sortOrder();
    for (const SceneModel& scene : scenes)
        highest = std::max(highest, scene.sortOrder());
    return highest + 1;
}

QList<XYYColor> SceneManager::normalizeSceneColorsForPersistence(SceneType type, const QList<XYYColor>& colors)
{
    // Only non-empty gradients are padded; an empty gradient stays empty.
    if (type == SceneType::gradient && !colors.isEmpty())
        return SceneModel::padToGradient(colors);
    return colors;
}

QCoro::Task<SceneModel> SceneManager::createCustomScene(CustomSceneRequest request)
{
    // Called only for its throw: an uninitialised manager fails here, before any id is reserved.
    adapter();
    const int id = nextSceneId(m_scenes, m_reservedIds);
    // Reserved before the first co_await, so a second creation started while this one waits gets a
    // different id.
    m_reservedIds.insert(id);
    const int kelvin = SceneColorTemperatureConverter::sanitizeKelvin(request.colorTemperature);
    AppLog::print(QStringLiteral("createCustomScene id=%1 imageFile=%2 sceneType=%3 presetID=%4 colorTemperature=%5K "
                                 "activeDeviceIds=%6")
                      .arg(QString::number(id), request.imageFile.value_or(QStringLiteral("null")),
                           sceneTypeName(request.sceneType), optionalText(request.presetID), QString::number(kelvin),
                           idsText(request.activeDeviceIds)));

    QList<XyyColorData> colorData;
    for (const XYYColor& color : normalizeSceneColorsForPersistence(request.sceneType, request.colors))
        colorData.append(color.colorData());
    // Preset scenes get no icon key and default to presetID 1; other scenes use their id as icon
    // key, the same text as their thumbnail's cache key.
    const bool preset = request.sceneType == SceneType::preset;
    const SceneModel scene({.id = id,
                            .name = request.name,
                            .colorDataList = std::move(colorData),
                            .colorTemperature = kelvin,
                            .brightness = request.brightness,
                            .sortOrder = nextSortOrder(m_scenes),
                            .iconKey = preset ? std::nullopt : std::optional<QString>(QString::number(id)),
                            .speed = request.speed,
                            .autoPlay = request.autoPlay,
                            .colorOrder = std::nullopt,
                            .type = request.sceneType,
                            .presetID = preset ? std::optional<int>(request.presetID.value_or(1)) : request.presetID,
                            .activeDeviceIds = request.activeDeviceIds});

    bool thumbnailSaved = false;
    // Any exception while processing is logged and the scene is still created without a thumbnail;
    // a failed cache save only logs.
    if (request.imageFile) {
        try {
            AppLog::print(QStringLiteral("开始处理场景缩略图..."));
            const QByteArray thumbnail = co_await ImageProcessor::processToSquareThumbnail(*request.imageFile);
            // The cache key is the id as text, the same as thumbnailKey(id).
            thumbnailSaved = ImageCacheManager::saveImageToCacheByKey(thumbnail, QString::number(id));
            if (thumbnailSaved)
                AppLog::print(QStringLiteral("场景缩略图已保存到缓存: %1").arg(id));
            else
                AppLog::print(QStringLiteral("场景缩略图保存到缓存失败"));
            AppLog::print(QStringLiteral("场景缩略图处理完成"));
        } catch (const std::exception& error) {
            AppLog::print(QStringLiteral("处理场景缩略图失败: ") + sceneErrorText(error));
        }
    }

    try {
        // The stored copy takes the sort order addScene computes now. The scene returned below
        // keeps the order computed before the await, and the two differ if another scene was added
        // meanwhile.
        addScene(scene);
    } catch (...) {
        // The caller logs and shows the refusal. A thumbnail without its
        // scene would be taken by the next scene given this id.
        if (thumbnailSaved)
            ImageCacheManager::removeImageFromCacheByKey(QString::number(id));
        m_reservedIds.remove(id);
        throw;
    }
    // On success the id is in m_scenes, so nextSceneId still sees it once the reservation is
    // released.
    m_reservedIds.remove(id);
    co_return scene;
}

void SceneManager::addScene(const SceneModel& scene)
{
    ScenePersistenceAdapter& store = adapter();
    // The incoming sort order is replaced by the next one after the current list.
    const SceneModel added = scene.withSortOrder(nextSortOrder(m_scenes));
    // Saved before the append, so a failed save leaves the list and signal untouched.
    store.saveScene(added);
    m_scenes.append(added);
    emit scenesChanged();
    AppLog::print(QStringLiteral("Added scene: ID=%1, SortOrder=%2, colorTemperature=%3K, activeDeviceIds=%4")
                      .arg(added.id())
                      .arg(added.sortOrder())
                      .arg(added.colorTemperature())
                      .arg(idsText(added.activeDeviceIds())));
}

void SceneManager::updateScene(const SceneModel& scene)
{
    try {
        // The scene is saved even when its id is not in the list; then only the database changes
        // and no signal is sent.
        adapter().saveScene(scene);
        const auto it = std::find_if(m_scenes.begin(), m_scenes.end(),
                                     [&](const SceneModel& s) { return s.id() == scene.id(); });
        if (it != m_scenes.end()) {
            *it = scene;
            emit scenesChanged();
        }
        AppLog::print(QStringLiteral("场景更新成功: %1 (ID: %2)").arg(AppLog::clip(scene.name()), QString::number(scene.id())));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("更新场景失败: ") + sceneErrorText(error));
        throw;
    }
}

void SceneManager::removeScene(const SceneModel& scene)
{
    try {
        adapter().deleteScene(scene.id());
        // Memory changes only after the delete succeeded; every entry with that id is removed.
        m_scenes.removeIf([&](const SceneModel& s) { return s.id() == scene.id(); });
        emit scenesChanged();
        SceneViewModelFactory::instance().remove(scene.id());
        // Preset scenes keep their cache entry; other types lose the entry keyed by their id.
        if (scene.type() != SceneType::preset)
            ImageCacheManager::removeImageFromCacheByKey(QString::number(scene.id()));
        // The thumbnail display cache is optional; when none is registered, this step is skipped.
        if (auto thumbnails = ServiceRegistry::instance().find<SceneThumbnailDisplayCache>())
            thumbnails->clearThumbnailCache(scene.id());
        AppLog::print(QStringLiteral("场景删除成功: %1 (ID: %2)").arg(AppLog::clip(scene.name()), QString::number(scene.id())));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("删除场景失败: ") + sceneErrorText(error));
        throw;
    }
}

void SceneManager::updateSortOrder(const QList<SceneModel>& scenes)
{
    ScenePersistenceAdapter& store = adapter();
    QList<SceneModel> ordered;
    ordered.reserve(scenes.size());
    for (qsizetype i = 0; i < scenes.size(); ++i)
        ordered.append(scenes.at(i).withSortOrder(int(i) + 1));
    store.saveScenes(ordered);
    // The given list replaces m_scenes whole, so a scene absent from it leaves memory but is not
    // deleted from the database.
    m_scenes = std::move(ordered);
    emit scenesChanged();
}

QString SceneManager::thumbnailKey(int id)
{
    return QString::number(id);
}

std::optional<QByteArray> SceneManager::getSceneThumbnail(int id)
{
    try {
        // Cache errors are logged and read as no thumbnail.
        return ImageCacheManager::loadImageFromCacheByKey(thumbnailKey(id));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("获取场景缩略图失败: ") + sceneErrorText(error));
        return std::nullopt;
    }
}

} // namespace quorvel

#include "moc_scene_manager.cpp"
