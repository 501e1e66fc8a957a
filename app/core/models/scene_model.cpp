/*
 * Builds scenes and derives their colours in stored and display order. The constructor takes a
 * SceneModelFields bundle and fields() returns it, with the colour temperature as sanitizeKelvin
 * left it. The display-ordered colour lists pass a resolved colour order through reorder. The
 * preview factories make scenes with the shared preview id, either a one-colour preset scene or a
 * gradient scene.
 */
#include "core/models/scene_model.h"

#include "core/ble/ble_device.h"
#include "core/color/scene_color_temperature_converter.h"

#include <QSet>

namespace quorvel {

SceneModel::SceneModel(SceneModelFields f)
    : m_id(f.id),
      m_name(std::move(f.name)),
      m_colorDataList(std::move(f.colorDataList)),
      m_colorTemperature(SceneColorTemperatureConverter::sanitizeKelvin(f.colorTemperature)),
      m_brightness(f.brightness),
      m_sortOrder(f.sortOrder),
      m_iconKey(std::move(f.iconKey)),
      m_speed(f.speed),
      m_autoPlay(f.autoPlay),
      m_colorOrder(std::move(f.colorOrder)),
      m_type(f.type),
      m_presetID(f.presetID),
      m_activeDeviceIds(std::move(f.activeDeviceIds))
{
}

SceneModelFields SceneModel::fields() const
{
    return {.id = m_id,
            .name = m_name,
            .colorDataList = m_colorDataList,
            .colorTemperature = m_colorTemperature,
            .brightness = m_brightness,
            .sortOrder = m_sortOrder,
            .iconKey = m_iconKey,
            .speed = m_speed,
            .autoPlay = m_autoPlay,
            .colorOrder = m_colorOrder,
            .type = m_type,
            .presetID = m_presetID,
            .activeDeviceIds = m_activeDeviceIds};
}

SceneModel SceneModel::withSortOrder(int sortOrder) const
{
    SceneModel copy = *this;
    copy.m_sortOrder = sortOrder;
    return copy;
}

QList<QColor> SceneModel::colors() const
{
    QList<QColor> result;
    result.reserve(m_colorDataList.size());
    for (const XyyColorData& data : m_colorDataList)
        result.append(data.rgbColor());
    return result;
}

QList<XYYColor> SceneModel::xyyColors() const
{
    QList<XYYColor> result;
    result.reserve(m_colorDataList.size());
    for (const XyyColorData& data : m_colorDataList)
        result.append(XYYColor::fromXyyColorData(data));
    return result;
}

namespace {

template <typename T>
QList<T> reorder(const QList<T>& values, const std::optional<QList<int>>& order)
{
    // With no order, the stored order is kept. Otherwise entry i is values at order[i], so [a, b,
    // c] with [2, 0, 1] gives [c, a, b]. The indexes are used as given, so the order must already
    // be resolved.
    if (!order)
        return values;
    QList<T> result;
    result.reserve(values.size());
    for (int index : *order)
        result.append(values.at(index));
    return result;
}

} // namespace

QList<QColor> SceneModel::displayOrderedColors() const
{
    return reorder(colors(), resolvedColorOrder());
}

QList<XYYColor> SceneModel::displayOrderedXyyColors() const
{
    return reorder(xyyColors(), resolvedColorOrder());
}

std::optional<QList<int>> SceneModel::resolveColorOrder(const std::optional<QList<int>>& order, int count)
{
    // The order must have exactly count entries.
    if (!order || order->size() != count)
        return std::nullopt;
    auto isPermutationFrom = [&](int first) {
        QSet<int> seen;
        for (int value : *order) {
            // Any value outside [first, first + count) fails at once, and repeats shrink the set,
            // so [0, 0, 1] fails on size.
            if (value < first || value >= first + count)
                return false;
            seen.insert(value);
        }
        return seen.size() == count;
    };
    // A 0-based reading is tried first; [1, 2, 3] fails it at 3 and is shifted below to [0, 1, 2].
    if (isPermutationFrom(0))
        return order;
    if (isPermutationFrom(1)) {
        QList<int> zeroBased;
        zeroBased.reserve(count);
        for (int value : *order)
            zeroBased.append(value - 1);
        return zeroBased;
    }
    return std::nullopt;
}

bool SceneModel::supportsColorPoints(int colorPoints) const
{
    // A device with any colour points takes every scene. With none, only preset scenes with id 1
    // to 9, except 5 and 6, are supported.
    if (colorPoints > 0)
        return true;
    return m_type == SceneType::preset && m_presetID && *m_presetID >= 1 && *m_presetID <= 9 && *m_presetID != 5
        && *m_presetID != 6;
}

bool SceneModel::supportsDevice(const BleDevice& device) const
{
    // Decided by the colour points in the device's effective info.
    return supportsColorPoints(device.effectiveDeviceInfo().colorPoints);
}

SceneModel SceneModel::createPresetScene(const QColor& color, int colorTemperature, std::optional<int> presetID,
                                         double brightness)
{
    // A single colour converted from display RGB, with no icon and speed 0; fields not named keep
    // their SceneModelFields defaults.
    return SceneModel({.id = kPreviewId,
                       .name = QStringLiteral("Preview Preset"),
                       .colorDataList = {XYYColor::fromDisplayRgb(color).colorData()},
                       .colorTemperature = colorTemperature,
                       .brightness = brightness,
                       .sortOrder = 0,
                       .iconKey = std::nullopt,
                       .speed = 0,
                       .type = SceneType::preset,
                       .presetID = presetID});
}

SceneModel SceneModel::createGradientScene(int colorTemperature, int speed, const QList<XYYColor>& colors,
                                           double brightness)
{
    QList<XyyColorData> data;
    data.reserve(colors.size());
    for (const XYYColor& color : colors)
        data.append(color.colorData());
    return SceneModel({.id = kPreviewId,
                       .name = QStringLiteral("Preview Gradient"),
                       .colorDataList = std::move(data),
                       .colorTemperature = colorTemperature,
                       .brightness = brightness,
                       .sortOrder = 0,
                       .iconKey = QStringLiteral("gradient_-999999"),
                       .speed = speed,
                       .autoPlay = false,
                       .colorOrder = std::nullopt,
                       .type = SceneType::gradient});
}

std::optional<SceneModel> SceneModel::createTempSceneForPreview(const QList<XYYColor>& colors, int speed,
                                                                double brightness, int colorTemperature,
                                                                std::optional<int> presetID)
{
    // An empty colour list gives no preview.
    if (colors.isEmpty())
        return std::nullopt;
    // A preset id makes a preset scene from the first colour alone; the other colours are not
    // used.
    if (presetID)
        return createPresetScene(colors.constFirst().toRgb(), colorTemperature, presetID, brightness);
    // Without a preset id, the colours pass through padToGradient before the gradient scene is
    // built.
    return createGradientScene(colorTemperature, speed, padToGradient(colors), brightness);
}

} // namespace quorvel
