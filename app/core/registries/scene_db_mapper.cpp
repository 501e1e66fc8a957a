/*
 * Converts scenes to and from their database rows. toRecord spreads a SceneModel into one scenes
 * row plus one scene_colors row per colour, with position as the list index and a 1-based display
 * order. fromRecord rebuilds the model from the colour rows sorted by position. Active device ids
 * travel as a compact JSON array in one text column, where none stands for both a missing and an
 * empty list.
 */
#include "core/registries/scene_db_mapper.h"

#include "core/color/display_color.h"
#include "core/color/scene_color_temperature_converter.h"
#include "log/app_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quorvel {

QList<std::optional<qint64>> SceneDbMapper::displayOrders(const SceneModel& scene)
{
    // One order is produced per colour, so toRecord can index the result by colour position.
    const int count = int(scene.colorDataList().size());
    QList<std::optional<qint64>> orders;
    orders.reserve(count);
    // A resolvable order is stored 1-based whatever form it came in, so it
    // reads back as the same display order (a 0 would be lost on the way).
    if (const auto resolved = scene.resolvedColorOrder()) {
        // Each resolved index is shifted by one; for example, [2, 0, 1] is stored as [3, 1, 2].
        for (int index : *resolved)
            orders.append(index + 1);
        return orders;
    }
    const auto& order = scene.colorOrder();
    // With no order, or one whose length differs from the colour count, the identity order is
    // stored; for example, three colours give [1, 2, 3].
    if (!order || order->size() != count) {
        for (int i = 1; i <= count; ++i)
            orders.append(i);
        return orders;
    }
    for (int value : *order)
        orders.append(value > 0 ? std::optional<qint64>(value) : std::nullopt);
    return orders;
}

std::optional<QString> SceneDbMapper::encodeDeviceIds(const std::optional<QStringList>& ids)
{
    // A missing and an empty list both become none, so an empty list reads back as none.
    if (!ids || ids->isEmpty())
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(*ids)).toJson(QJsonDocument::Compact));
}

namespace {

QString textForm(const QJsonValue& value)
{
    // Non-string array items are turned into text rather than dropped: a number goes through
    // DisplayColor::formatNumber, true becomes "true", and null becomes "null".
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return DisplayColor::formatNumber(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

} // namespace

std::optional<QStringList> SceneDbMapper::decodeDeviceIds(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Malformed JSON is logged and treated as no ids instead of throwing.
    if (error.error != QJsonParseError::NoError) {
        AppLog::print(QStringLiteral("[SceneDbMapper] 解析 activeDeviceIds 失败: ") + error.errorString());
        return std::nullopt;
    }
    // Valid JSON that is not an array, or is an empty array, also gives none.
    if (!document.isArray() || document.array().isEmpty())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue& value : document.array())
        ids.append(textForm(value));
    return ids;
}

SceneWithColorsRecord SceneDbMapper::toRecord(const SceneModel& scene, qint64 nowMs)
{
    SceneWithColorsRecord record;
    // Colour temperature is sanitised before storing, and created_at and updated_at both take
    // nowMs, so every save restamps both.
    record.scene = SceneRecord{
        .id = scene.id(),
        .name = scene.name(),
        .sceneType = sceneTypeName(scene.type()),
        .brightness = scene.brightness(),
        .sortOrder = scene.sortOrder(),
        .iconKey = scene.iconKey(),
        .speed = scene.speed(),
        .autoPlay = scene.autoPlay(),
        .presetId = scene.presetID() ? std::optional<qint64>(*scene.presetID()) : std::nullopt,
        .colorTemperature = SceneColorTemperatureConverter::sanitizeKelvin(scene.colorTemperature()),
        .activeDeviceIds = encodeDeviceIds(scene.activeDeviceIds()),
        .createdAt = nowMs,
        .updatedAt = nowMs,
    };
    const auto orders = displayOrders(scene);
    const auto& colors = scene.colorDataList();
    record.colors.reserve(colors.size());
    for (qsizetype i = 0; i < colors.size(); ++i) {
        const XyyColorData& c = colors.at(i);
        record.colors.push_back(SceneColorRecord{.sceneId = scene.id(),
                                                 .position = i,
                                                 .displayOrder = orders.at(i),
                                                 .cieX = c.x(),
                                                 .cieY = c.y(),
                                                 .rgbValue = c.rgb(),
                                                 .normalizedX = c.normalizedX(),
                                                 .normalizedY = c.normalizedY()});
    }
    return record;
}

SceneModel SceneDbMapper::fromRecord(const SceneWithColorsRecord& record)
{
    // The rows are copied before sorting; the stable sort keeps rows with equal positions in their
    // given order.
    std::vector<SceneColorRecord> rows = record.colors;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SceneColorRecord& a, const SceneColorRecord& b) { return a.position < b.position; });

    // Starts as an empty order and collects each row's display order. The first row with a NULL
    // order resets it to none, and it stays none because the append needs an order present. For
    // example, [1, NULL, 3] reads back as no order, while no rows at all read back as an empty
    // order.
    std::optional<QList<int>> colorOrder = QList<int>();
    QList<XyyColorData> colors;
    colors.reserve(qsizetype(rows.size()));
    for (const SceneColorRecord& row : rows) {
        if (row.displayOrder && colorOrder)
            colorOrder->append(int(*row.displayOrder));
        else
            colorOrder.reset();
        colors.append(XyyColorData(row.cieX, row.cieY, row.rgbValue, row.normalizedX, row.normalizedY));
    }

    const SceneRecord& s = record.scene;
    return SceneModel({.id = int(s.id),
                       .name = s.name,
                       .colorDataList = std::move(colors),
                       .colorTemperature = int(std::clamp<qint64>(s.colorTemperature, 0, 1'000'000)),
                       .brightness = s.brightness,
                       .sortOrder = int(s.sortOrder),
                       .iconKey = s.iconKey,
                       .speed = int(s.speed),
                       .autoPlay = s.autoPlay,
                       .colorOrder = std::move(colorOrder),
                       .type = sceneTypeByName(s.sceneType),
                       .presetID = s.presetId ? std::optional<int>(int(*s.presetId)) : std::nullopt,
                       .activeDeviceIds = decodeDeviceIds(s.activeDeviceIds)});
}

} // namespace quorvel
