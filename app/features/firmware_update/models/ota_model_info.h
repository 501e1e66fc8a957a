#pragma once

#include "core/ble/firmware_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// A firmware-family switch the update service offers for a model.
struct OtaSwitchConfig {
    QString buttonText;
    QString targetModel; // the model number the light becomes after switching

    // Absent or null keys give "".
    static OtaSwitchConfig fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    void writeJson(JsonTextWriter& out) const;

    friend bool operator==(const OtaSwitchConfig&, const OtaSwitchConfig&) = default;
};

// Everything the update service says about one model.
struct OtaModelInfo {
    QList<FirmwareModel> firmwareList; // in the order delivered
    std::optional<QList<OtaSwitchConfig>> switchConfig;

    // Elements that are not objects are skipped; an entry of the wrong kind,
    // or a "firmware_list" that is neither an array nor null, throws
    // FirmwareFormatError. A switch list keeps only entries with both texts
    // and is absent when none is left.
    static OtaModelInfo fromJson(const QString& model, const QJsonObject& json);
    QJsonObject toJson() const;
    // The same object as toJson, written as text: the list cache holds every
    // model, written after each answer.
    void writeJson(JsonTextWriter& out) const;

    friend bool operator==(const OtaModelInfo&, const OtaModelInfo&) = default;
};

} // namespace quorvel
