/*
 * Builds library entries and reads them back from cached JSON. The constructor settles the colour
 * temperature once, so the accessor can dereference it. fromCacheJson reads each field through
 * small helpers that return none for a missing or mistyped value, which lets the ScenePodFields
 * defaults fill in. It turns each colour object into an XYYColor, either from its stored data or
 * from x and y alone.
 */
#include "core/models/scene_pod_model.h"

#include "core/models/scene_pod_data_source.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvel {

ScenePodModel::ScenePodModel(ScenePodFields fields) : m_f(std::move(fields))
{
    // resolveInitialColorTemperature always returns a value, so the optional is set from here on
    // and colorTemperature() may dereference it.
    m_f.colorTemperature =
        ScenePodDataSource::resolveInitialColorTemperature(m_f.colorTemperature, m_f.name, m_f.sceneId);
}

int ScenePodModel::playSpeed() const
{
    // Example: none, 0 or 13 give 9; 5 gives 5.
    return m_f.speed && *m_f.speed >= 1 && *m_f.speed <= 12 ? *m_f.speed : 9;
}

std::optional<QString> ScenePodModel::remoteDisplayImageUrl() const
{
    // The large address is tried first; an empty string is skipped like a missing one.
    for (const auto& url : {m_f.remoteImageLargeUrl, m_f.remoteImageThumbUrl}) {
        if (url && !url->isEmpty())
            return url;
    }
    return std::nullopt;
}

namespace {

std::optional<QString> optionalText(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // A number or a null under the key gives none; the value is not converted.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<double> optionalNumber(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A stored number as a whole number of type T; none when it is not finite
// or does not fit (converting it anyway would be undefined).
template <typename T>
std::optional<T> wholeNumber(std::optional<double> number)
{
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    const double whole = std::trunc(*number);
    constexpr double lowest = double(std::numeric_limits<T>::min());
    // For int the bounds are -2^31 inclusive and 2^31 exclusive, and both are exact in a double.
    // Example: 2147483647.9 truncates and fits; 2147483648.0 is refused; -3.7 becomes -3.
    if (whole < lowest || whole >= -lowest)
        return std::nullopt;
    return T(whole);
}

std::optional<int> optionalInteger(const QJsonObject& json, const char* key)
{
    return wholeNumber<int>(optionalNumber(json, key));
}

} // namespace

// Keys (snake case): "colors" (objects of "x", "y" and, when all three are
// present, "rgb_value", "normalized_x", "normalized_y"), "local_image_name",
// "remote_image_thumb_url", "remote_image_large_url", "name",
// "brightness", "color_temperature", "preset_id", "category", "scene_id",
// "author", "source_url", "license", "speed", "auto_play". "sort_order"
// and "play_order" are accepted and not kept.
ScenePodModel ScenePodModel::fromCacheJson(const QJsonObject& json)
{
    QList<XYYColor> colors;
    for (const QJsonValue& entry : json.value(QLatin1String("colors")).toArray()) {
        // Entries that are not objects are dropped, so the result can hold fewer colours than the
        // array.
        if (!entry.isObject())
            continue;
        const QJsonObject color = entry.toObject();
        // A missing or non-numeric x or y reads as 0.
        const QPointF xy(color.value(QLatin1String("x")).toDouble(), color.value(QLatin1String("y")).toDouble());
        const auto argb = wholeNumber<std::int64_t>(optionalNumber(color, "rgb_value"));
        const auto nx = optionalNumber(color, "normalized_x");
        const auto ny = optionalNumber(color, "normalized_y");
        // All three values are needed to rebuild the stored data; otherwise the colour is
        // recomputed from x and y.
        if (argb && nx && ny) {
            colors.append(XYYColor::fromXyyColorData(XyyColorData(xy.x(), xy.y(), *argb, *nx, *ny)));
        } else {
            colors.append(XYYColor::fromDisplayCieXY(xy));
        }
    }

    std::optional<int> kelvin;
    // The temperature is rounded before the range check, while preset id and speed are truncated.
    // So 3999.6 gives 4000, but a speed of 3.9 gives 3.
    if (const auto number = optionalNumber(json, "color_temperature"); number && std::isfinite(*number))
        kelvin = wholeNumber<int>(std::round(*number));

    // The name defaults to empty, the brightness to 1.0 with no clamping, and the category to
    // "unknown". auto_play is true only for a JSON true, so the string "true" reads as false.
    return ScenePodModel({.localImageName = optionalText(json, "local_image_name"),
                          .remoteImageThumbUrl = optionalText(json, "remote_image_thumb_url"),
                          .remoteImageLargeUrl = optionalText(json, "remote_image_large_url"),
                          .name = optionalText(json, "name").value_or(QString()),
                          .colors = std::move(colors),
                          .brightness = optionalNumber(json, "brightness").value_or(1.0),
                          .colorTemperature = kelvin,
                          .presetID = optionalInteger(json, "preset_id"),
                          .category = optionalText(json, "category").value_or(QStringLiteral("unknown")),
                          .sceneId = optionalText(json, "scene_id"),
                          .author = optionalText(json, "author"),
                          .sourceUrl = optionalText(json, "source_url"),
                          .license = optionalText(json, "license"),
                          .speed = optionalInteger(json, "speed"),
                          .autoPlay = json.value(QLatin1String("auto_play")).toBool(false)});
}

} // namespace quorvel
