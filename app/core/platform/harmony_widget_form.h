#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace quorvel {

// One scene action of a home-screen widget form.
struct HarmonyWidgetSceneAction {
    int id = 0;
    QString name;
    // "empty", "apply_scene", "turn_on" or "turn_off"
    QString actionType = QStringLiteral("empty");
    QString extra;
    QVariantList params;

    static HarmonyWidgetSceneAction empty() { return {}; }
    friend bool operator==(const HarmonyWidgetSceneAction&, const HarmonyWidgetSceneAction&) = default;
};

// The home-screen widget form of another platform; only the widget editor
// page uses it.
struct HarmonyWidgetForm {
    QString formId;
    QString deviceId;
    QString deviceName;
    bool deviceIsOn = false;
    QByteArray deviceImageData;
    QString formName;
    QList<HarmonyWidgetSceneAction> actions;
    bool configured = false;

    // Each value left out keeps the current one; formId and formName are
    // always kept.
    HarmonyWidgetForm copyWith(std::optional<QList<HarmonyWidgetSceneAction>> actions = std::nullopt,
                               std::optional<bool> configured = std::nullopt,
                               std::optional<QString> deviceId = std::nullopt,
                               std::optional<QByteArray> deviceImageData = std::nullopt,
                               std::optional<bool> deviceIsOn = std::nullopt,
                               std::optional<QString> deviceName = std::nullopt) const
    {
        HarmonyWidgetForm copy = *this;
        if (actions)
            copy.actions = *actions;
        if (configured)
            copy.configured = *configured;
        if (deviceId)
            copy.deviceId = *deviceId;
        if (deviceImageData)
            copy.deviceImageData = *deviceImageData;
        if (deviceIsOn)
            copy.deviceIsOn = *deviceIsOn;
        if (deviceName)
            copy.deviceName = *deviceName;
        return copy;
    }

    friend bool operator==(const HarmonyWidgetForm&, const HarmonyWidgetForm&) = default;
};

} // namespace quorvel
