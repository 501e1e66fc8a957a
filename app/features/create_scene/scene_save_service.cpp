/*
 * Turns a page's palette and settings into a stored scene through SceneManager. Input is validated
 * first. The type is preset for one colour and gradient otherwise, and light colours are used when
 * the caller supplied one per display colour. Create forwards a request to the registry and awaits
 * it. Update builds the whole replacement SceneModel itself, taking id, sort order and other
 * unchanged fields from the replaced scene. Duplicate goes through create and then copies the
 * cached thumbnail.
 */
#include "features/create_scene/scene_save_service.h"

#include "core/database/database_errors.h"
#include "core/registries/image_cache_manager.h"
#include "core/registries/scene_manager.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

void logSave(const QString& line)
{
    AppLog::print(line);
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString idsText(const std::optional<QStringList>& ids)
{
    // An absent list is logged as null, as distinct from an empty one, which prints [].
    return ids ? QLatin1Char('[') + ids->join(QStringLiteral(", ")) + QLatin1Char(']') : QStringLiteral("null");
}

} // namespace

namespace ColorListExtension {

QList<XYYColor> toXYYColors(const QList<QColor>& colors)
{
    QList<XYYColor> result;
    result.reserve(colors.size());
    // One converted colour per input, in order, so indexes match the input list.
    for (const QColor& color : colors)
        result.append(XYYColor::fromDisplayRgb(color));
    return result;
}

QList<XyyColorData> toXyyColorDataList(const QList<QColor>& colors)
{
    QList<XyyColorData> result;
    result.reserve(colors.size());
    for (const QColor& color : colors)
        result.append(XYYColor::fromDisplayRgb(color).colorData());
    return result;
}

} // namespace ColorListExtension

SceneSaveService& SceneSaveService::instance()
{
    // Allocated once, on the first call, over the app's scene registry, and never destroyed.
    static SceneSaveService* service = new SceneSaveService(SceneManager::instance());
    return *service;
}

void SceneSaveService::_validateSceneInput(const SceneInput& input)
{
    if (input.name.trimmed().isEmpty())
        throw InvalidArgumentError(input.name, QStringLiteral("name"), QStringLiteral("场景名称不能为空"));
    if (input.colors.isEmpty())
        throw InvalidArgumentError(QStringLiteral("[]"), QStringLiteral("colors"), QStringLiteral("颜色列表不能为空"));
    // Both ends are allowed: 0.01 and 1.0 pass, 0.005 throws.
    if (input.brightness < 0.01 || input.brightness > 1.0)
        throw InvalidArgumentError(QString::number(input.brightness), QStringLiteral("brightness"),
                                   QStringLiteral("亮度值必须在 0.01 到 1.0 之间"));
    if (input.speed < 1 || input.speed > 12)
        throw InvalidArgumentError(QString::number(input.speed), QStringLiteral("speed"),
                                   QStringLiteral("播放速度必须在 1 到 12 之间"));
}

SceneType SceneSaveService::sceneTypeFor(const QList<QColor>& colors)
{
    // Zero colours would also give gradient, but validation rejects an empty list first.
    return colors.size() == 1 ? SceneType::preset : SceneType::gradient;
}

QList<XYYColor> SceneSaveService::storedColors(const SceneInput& input)
{
    // The counts must match: three display colours with two light colours fall back to converting
    // the three.
    if (!input.lightColors.isEmpty() && input.lightColors.size() == input.colors.size())
        return input.lightColors;
    return ColorListExtension::toXYYColors(input.colors);
}

QCoro::Task<SceneModel> SceneSaveService::createScene(SceneInput input, std::optional<QString> imageFile)
{
    _validateSceneInput(input);
    const SceneType type = sceneTypeFor(input.colors);
    CustomSceneRequest request;
    request.name = input.name.trimmed();
    request.sceneType = type;
    request.colors = storedColors(input);
    request.brightness = input.brightness;
    request.speed = input.speed;
    request.colorTemperature = input.colorTemperature;
    request.autoPlay = input.autoPlay;
    request.imageFile = std::move(imageFile);
    request.activeDeviceIds = input.activeDeviceIds;
    // Registry errors surface from this await and skip the success log.
    QCoro::Task<SceneModel> creating = m_scenes.createCustomScene(std::move(request));
    SceneModel scene = co_await creating;
    logSave(QStringLiteral("SceneSaveService: 场景创建成功 - %1, 速度: %2, 自动播放: %3, 类型: %4, 色温: %5K, 目标开启设备: %6")
            .arg(input.name.trimmed(), QString::number(input.speed), flagText(input.autoPlay), sceneTypeName(type),
                 QString::number(input.colorTemperature), idsText(input.activeDeviceIds)));
    co_return scene;
}

QCoro::Task<SceneModel> SceneSaveService::updateScene(SceneModel replaced, SceneInput input, UpdateOptions options)
{
    _validateSceneInput(input);
    // An explicit type overrides the choice made from the colour count, e.g. a one-colour edit
    // kept as gradient.
    const SceneType type = options.sceneType.value_or(sceneTypeFor(input.colors));
    QList<XyyColorData> stored;
    for (const XYYColor& color : SceneManager::normalizeSceneColorsForPersistence(type, storedColors(input)))
        stored.append(color.colorData());
    std::optional<QString> iconKey;
    // Presets carry no icon key. Other types take the option's key, else the replaced scene's,
    // else its id as text, so id 42 gives "42".
    if (type != SceneType::preset)
        iconKey = options.iconKey ? options.iconKey : replaced.iconKey() ? replaced.iconKey()
                                                                          : QString::number(replaced.id());
    // Fields the input does not carry come from the replaced scene. The light list is cleared by
    // allLights, replaced by a given list, and kept otherwise.
    SceneModel scene({.id = replaced.id(),
                      .name = input.name.trimmed(),
                      .colorDataList = std::move(stored),
                      .colorTemperature = input.colorTemperature,
                      .brightness = input.brightness,
                      .sortOrder = replaced.sortOrder(),
                      .iconKey = iconKey,
                      .speed = input.speed,
                      .autoPlay = input.autoPlay,
                      .colorOrder = options.resetColorOrder ? std::nullopt : replaced.colorOrder(),
                      .type = type,
                      .presetID = type == SceneType::preset ? replaced.presetID() : std::nullopt,
                      .activeDeviceIds = options.allLights        ? std::nullopt
                                         : input.activeDeviceIds ? input.activeDeviceIds
                                                                 : replaced.activeDeviceIds()});
    // The registry's update is not awaited; the model built here is what is returned.
    m_scenes.updateScene(scene);
    logSave(QStringLiteral("SceneSaveService: 场景更新成功 - %1, 速度: %2, 自动播放: %3, 色温: %4K")
            .arg(scene.name(), QString::number(input.speed), flagText(input.autoPlay),
                 QString::number(input.colorTemperature)));
    co_return scene;
}

QCoro::Task<SceneModel> SceneSaveService::duplicateScene(SceneModel source, QString newName, QList<QColor> colors,
                                                         QList<XYYColor> lightColors)
{
    // Every setting except name and colours comes from the source, including its list of lights;
    // no image is passed.
    SceneInput input{.name = std::move(newName),
                     .colors = std::move(colors),
                     .lightColors = std::move(lightColors),
                     .colorTemperature = source.colorTemperature(),
                     .speed = source.speed(),
                     .autoPlay = source.autoPlay(),
                     .brightness = source.brightness(),
                     .activeDeviceIds = source.activeDeviceIds()};
    QCoro::Task<SceneModel> creating = createScene(std::move(input));
    SceneModel copy = co_await creating;
    // Uses the new scene's icon key, which is known only after the create.
    _copySceneThumbnail(source.iconKey(), copy.iconKey());
    co_return copy;
}

void SceneSaveService::_copySceneThumbnail(const std::optional<QString>& fromKey, const std::optional<QString>& toKey)
{
    // Does nothing without both keys, or when nothing non-empty is cached under the source key.
    if (!fromKey || !toKey)
        return;
    const std::optional<QByteArray> bytes = ImageCacheManager::loadImageFromCacheByKey(*fromKey);
    if (!bytes || bytes->isEmpty())
        return;
    ImageCacheManager::saveImageToCacheByKey(*bytes, *toKey);
}

} // namespace quorvel
