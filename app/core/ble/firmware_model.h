#pragma once

#include "core/ble_protocol/payload_enums.h"

#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace quorvel {

class JsonTextWriter;

// A firmware description from the update service that cannot be read.
class FirmwareFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One firmware image the update service offers for a light model.
struct FirmwareModel {
    // The largest archive a light can be sent: its image alone is bounded at
    // 16 MB, so a larger published size is a mistake, never a firmware.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    int version = 0;          // compared with the light's 16-bit software version
    qint64 fileSize = 0;      // bytes
    int manufactory = 1000;
    QString model;            // the light's 4-character model number
    FirmwareType type = FirmwareType::zigbee;
    int minFW = 0;            // inclusive range of the light's current software version
    int maxFW = 999999;
    QString sha512;
    QString url;
    QString remarks;

    // Absent or null keys take their defaults ("model" the fallback model);
    // a string where a number belongs, a number where a string belongs, an
    // unreadable "applicable_version", or a "file_size" that is not a whole
    // number of bytes from 1 to kMaxFileBytes (absent included) throws
    // FirmwareFormatError.
    static FirmwareModel fromJsonWithDefaults(const QJsonObject& json, const QString& fallbackModel = {});
    QJsonObject toJson() const;
    // The same object as toJson, written as text.
    void writeJson(JsonTextWriter& out) const;

    // "512 B", "1.50 KB", "2.00 MB"
    QString readableFileSize() const;
    QString toString() const;

    friend bool operator==(const FirmwareModel&, const FirmwareModel&) = default;
};

} // namespace quorvel
