/*
 * Converts one model's answer from the update service between JSON and OtaModelInfo. The firmware
 * entries go through FirmwareModel's defaulting parser, with the model name as the fallback for
 * entries that lack their own. Switch entries are kept only when both texts are set. toJson and
 * writeJson produce the same shape, with "switch_config" null when no switch list is held.
 */
#include "features/firmware_update/models/ota_model_info.h"

#include "core/utils/json_text_writer.h"

#include <QJsonArray>

namespace quorvel {
namespace {

// Absent or null gives an empty string; a present non-string throws. The key name goes into the
// message.
QString textOf(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw FirmwareFormatError(QStringLiteral("OtaSwitchConfig: \"%1\" is not a string")
                                      .arg(QLatin1String(key))
                                      .toStdString());
    return value.toString();
}

} // namespace

OtaSwitchConfig OtaSwitchConfig::fromJson(const QJsonObject& json)
{
    // Each field is read on its own, so a missing text gives "", which OtaModelInfo::fromJson then
    // filters out.
    return OtaSwitchConfig{textOf(json, "button_text"), textOf(json, "target_model")};
}

QJsonObject OtaSwitchConfig::toJson() const
{
    return QJsonObject{{QStringLiteral("button_text"), buttonText}, {QStringLiteral("target_model"), targetModel}};
}

void OtaSwitchConfig::writeJson(JsonTextWriter& out) const
{
    out.beginObject().key(u"button_text").value(buttonText).key(u"target_model").value(targetModel).endObject();
}

OtaModelInfo OtaModelInfo::fromJson(const QString& model, const QJsonObject& json)
{
    OtaModelInfo info;
    const QJsonValue list = json.value(QStringLiteral("firmware_list"));
    // An absent or null list is accepted; toArray then yields an empty array, leaving firmwareList
    // empty.
    if (!list.isUndefined() && !list.isNull() && !list.isArray())
        throw FirmwareFormatError("OtaModelInfo: \"firmware_list\" is not an array");
    const QJsonArray entries = list.toArray();
    info.firmwareList.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        // Elements that are not objects are skipped silently, while an object with a malformed
        // field throws out of FirmwareModel.
        if (entry.isObject())
            info.firmwareList.append(FirmwareModel::fromJsonWithDefaults(entry.toObject(), model));
    }

    const QJsonValue switches = json.value(QStringLiteral("switch_config"));
    // A switch_config of any other kind is ignored without throwing; inside an array, a text of
    // the wrong kind still throws through textOf.
    if (switches.isArray()) {
        QList<OtaSwitchConfig> configs;
        for (const QJsonValue& entry : switches.toArray()) {
            if (!entry.isObject())
                continue;
            OtaSwitchConfig config = OtaSwitchConfig::fromJson(entry.toObject());
            if (!config.buttonText.isEmpty() && !config.targetModel.isEmpty())
                configs.append(std::move(config));
        }
        // A list filtered down to nothing stays nullopt, so
        // [{"button_text":"","target_model":"X"}] serialises as null, not [].
        if (!configs.isEmpty())
            info.switchConfig = std::move(configs);
    }
    return info;
}

QJsonObject OtaModelInfo::toJson() const
{
    QJsonArray firmwares;
    for (const FirmwareModel& firmware : firmwareList)
        firmwares.append(firmware.toJson());
    // Null rather than an empty array when there is no switch list, matching the nullValue written
    // by writeJson.
    QJsonValue switches = QJsonValue::Null;
    if (switchConfig) {
        QJsonArray configs;
        for (const OtaSwitchConfig& config : *switchConfig)
            configs.append(config.toJson());
        switches = configs;
    }
    return QJsonObject{{QStringLiteral("firmware_list"), firmwares}, {QStringLiteral("switch_config"), switches}};
}

void OtaModelInfo::writeJson(JsonTextWriter& out) const
{
    out.beginObject();
    out.key(u"firmware_list").beginArray();
    for (const FirmwareModel& firmware : firmwareList)
        firmware.writeJson(out);
    out.endArray();
    out.key(u"switch_config");
    if (switchConfig) {
        out.beginArray();
        for (const OtaSwitchConfig& config : *switchConfig)
            config.writeJson(out);
        out.endArray();
    } else {
        out.nullValue();
    }
    out.endObject();
}

} // namespace quorvel
