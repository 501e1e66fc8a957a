#pragma once

#include "core/ble/ble_device.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/registries/scene_view_model.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "support/async_test_support.h"

#include <QList>
#include <QPointF>

#include <cmath>
#include <memory>

namespace quorvel::test {

inline void settle()
{
    deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

// The texts of a locale ("zh_CN"), as a user with that locale sees them.
inline void useLocale(const QString& name)
{
    Translator& translator = Translator::instance();
    translator.addTranslations(ExtendedAppTranslations::keys());
    translator.setLocale(LocaleId::fromName(name));
    translator.setFallbackLocale({QStringLiteral("en"), {}, QStringLiteral("US")});
}

inline void useEnglish()
{
    useLocale(QStringLiteral("en_US"));
}

inline XYYColor wheelColor(QPointF point)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    return XYYColor::fromComponents(mapper.displayPointToXy(point), point, mapper.displayPointToDisplayColor(point, false));
}

// Five colours around the wheel; the scene is a gradient unless presetId is given.
inline SceneModel pickerScene(int id, const QString& name, std::optional<int> presetId = std::nullopt)
{
    QList<XyyColorData> colors;
    for (int i = 0; i < 5; ++i)
        colors.append(wheelColor(QPointF(0.6 * std::cos(1.2 * i), 0.6 * std::sin(1.2 * i))).colorData());
    SceneModelFields fields{.id = id, .name = name, .colorDataList = colors,
                            .type = presetId ? SceneType::preset : SceneType::gradient};
    fields.presetID = presetId;
    fields.speed = 7;
    return SceneModel(fields);
}

// A light that sends nothing, with its colour point count and mode.
inline std::unique_ptr<BleDevice> mockLight(const QString& id, int points, std::optional<LightMode> mode)
{
    auto light = std::make_unique<BleDevice>(1, id, id.mid(5));
    light->setDeviceInfo(DeviceInfo{.colorPoints = points});
    light->setLightMode(mode);
    QList<XYYColor> colors;
    for (int i = 0; i < points; ++i)
        colors.append(wheelColor(QPointF(0.5 * std::cos(1.3 * i), 0.5 * std::sin(1.3 * i))));
    if (points > 0)
        light->storeXyYColors(colors);
    return light;
}

} // namespace quorvel::test
