/*
 * Parses, re-emits and formats the firmware descriptions the update service publishes. Reading
 * goes through small helpers that give absent or null keys their defaults and throw
 * FirmwareFormatError for a value of the wrong kind, a non-finite or out-of-range number, or a
 * file size outside 1..kMaxFileBytes. One malformed field rejects the whole description. toJson
 * and writeJson emit the same keys in the same order, using only the primary key names, never the
 * aliases that parsing also accepts.
 */
#include "core/ble/firmware_model.h"

#include "core/utils/json_text_writer.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <type_traits>

namespace quorvel {
namespace {

bool isAbsent(const QJsonValue& value)
{
    // JSON null is treated like a missing key, so it takes the default instead of being refused.
    return value.isUndefined() || value.isNull();
}

[[noreturn]] void refuse(const QString& key, const char* expected)
{
    throw FirmwareFormatError(
        QStringLiteral("FirmwareModel: \"%1\" is not %2").arg(key, QLatin1String(expected)).toStdString());
}

// The whole part of a number that must fit the field it is read into; a
// value outside that range cannot be converted and is refused like any other
// malformed value.
template <typename Int = int>
Int truncated(const QJsonValue& value, const QString& key)
{
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number))
        refuse(key, "a finite number");
    // Both bounds are exact doubles; the upper one is 2^63 or 2^31 itself.
    constexpr double lowest = double(std::numeric_limits<Int>::min());
    // For int, lowest is -2147483648 and beyond is 2147483648, one past the maximum. So 2147483647
    // passes and 2147483648 is refused by the >= test.
    constexpr double beyond = -lowest;
    if (number < lowest || number >= beyond)
        refuse(key, std::is_same_v<Int, int> ? "a 32-bit number" : "a 64-bit number");
    // The range check above makes this conversion exact.
    return Int(number);
}

template <typename Int = int>
Int numberOr(const QJsonObject& json, const QString& key, Int fallback)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return fallback;
    // A numeric string such as "5" is refused, not converted.
    if (!value.isDouble())
        refuse(key, "a number");
    return truncated<Int>(value, key);
}

// An archive that can be fetched and checked has a size, and one a light can
// take; anything else is an entry no update may be offered from.
qint64 archiveSize(const QJsonValue& value)
{
    // The fallback of -1 makes an absent or non-numeric size fail the size < 1 test. 2048 passes,
    // while 0, 1.5 and anything above 64 MiB throw.
    const double size = value.toDouble(-1);
    if (!value.isDouble() || size != std::trunc(size) || size < 1 || size > double(FirmwareModel::kMaxFileBytes)) {
        throw FirmwareFormatError(QStringLiteral("FirmwareModel: \"file_size\" is not a whole number of bytes from 1 to %1")
                                      .arg(FirmwareModel::kMaxFileBytes)
                                      .toStdString());
    }
    return qint64(size);
}

// The first present key of `keys`, else the fallback.
QString stringOr(const QJsonObject& json, std::initializer_list<const char*> keys, const QString& fallback)
{
    // Key order sets priority: "sha512" wins over "hash" when both are present. A present but
    // non-string earlier key throws even if a later key holds a valid string.
    for (const char* name : keys) {
        const QString key = QLatin1String(name);
        const QJsonValue value = json.value(key);
        if (isAbsent(value))
            continue;
        if (!value.isString())
            refuse(key, "a string");
        return value.toString();
    }
    return fallback;
}

} // namespace

FirmwareModel FirmwareModel::fromJsonWithDefaults(const QJsonObject& json, const QString& fallbackModel)
{
    FirmwareModel firmware;
    firmware.version = numberOr(json, QStringLiteral("version"), 0);
    // Unlike the other numbers, file_size has no default, so an absent size throws.
    firmware.fileSize = archiveSize(json.value(QStringLiteral("file_size")));
    firmware.manufactory = numberOr(json, QStringLiteral("manufactory"), 1000);
    firmware.model = stringOr(json, {"model"}, fallbackModel);

    const QJsonValue type = json.value(QStringLiteral("type"));
    // A "type" that is not a number, a string included, silently becomes zigbee instead of being
    // refused.
    firmware.type = type.isDouble() ? FirmwareTypes::fromValue(truncated(type, QStringLiteral("type")))
                                    : FirmwareType::zigbee;

    const QString rangeKey = QStringLiteral("applicable_version");
    const QJsonValue range = json.value(rangeKey);
    if (!isAbsent(range)) {
        // toArray yields an empty array for a non-array, so the isArray test is what refuses a
        // scalar.
        const QJsonArray bounds = range.toArray();
        if (!range.isArray() || bounds.isEmpty())
            refuse(rangeKey, "a non-empty array");
        // Every element must be a number, though only the ends are used. [100] gives minFW = maxFW
        // = 100, and [100, 200, 300] gives 100 and 300.
        for (const QJsonValue& bound : bounds) {
            if (!bound.isDouble())
                refuse(rangeKey, "an array of numbers");
        }
        // With the key absent, minFW and maxFW keep their defaults 0 and 999999.
        firmware.minFW = truncated(bounds.first(), rangeKey);
        firmware.maxFW = truncated(bounds.last(), rangeKey);
    }

    firmware.sha512 = stringOr(json, {"sha512", "hash"}, QString());
    firmware.url = stringOr(json, {"url", "download_url"}, QString());
    firmware.remarks = stringOr(json, {"remarks", "release_notes"}, QString());
    return firmware;
}

QJsonObject FirmwareModel::toJson() const
{
    // Every field is written, defaults included. fileSize becomes a JSON double, which holds any
    // size up to kMaxFileBytes exactly.
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("file_size"), fileSize},
        {QStringLiteral("manufactory"), manufactory},
        {QStringLiteral("model"), model},
        {QStringLiteral("type"), int(type)},
        {QStringLiteral("applicable_version"), QJsonArray{minFW, maxFW}},
        {QStringLiteral("sha512"), sha512},
        {QStringLiteral("url"), url},
        {QStringLiteral("remarks"), remarks},
    };
}

void FirmwareModel::writeJson(JsonTextWriter& out) const
{
    // The keys go in toJson's order, so both outputs describe the same object.
    out.beginObject();
    out.key(u"version").value(version);
    out.key(u"file_size").value(fileSize);
    out.key(u"manufactory").value(manufactory);
    out.key(u"model").value(model);
    out.key(u"type").value(int(type));
    out.key(u"applicable_version").beginArray().value(minFW).value(maxFW).endArray();
    out.key(u"sha512").value(sha512);
    out.key(u"url").value(url);
    out.key(u"remarks").value(remarks);
    out.endObject();
}

QString FirmwareModel::readableFileSize() const
{
    // Binary units: 1023 gives "1023 B", 1536 gives "1.50 KB" and 1048576 gives "1.00 MB".
    if (fileSize < 1024)
        return QStringLiteral("%1 B").arg(fileSize);
    if (fileSize < 1048576)
        return QStringLiteral("%1 KB").arg(fileSize / 1024.0, 0, 'f', 2);
    return QStringLiteral("%1 MB").arg(fileSize / 1048576.0, 0, 'f', 2);
}

QString FirmwareModel::toString() const
{
    // sha512 and url are not part of this text. The two-argument arg fills %4 with the model and
    // %5 with the type name.
    return QStringLiteral("FirmwareModel(version: %1, fileSize: %2, manufactory: %3, model: %4, type: %5, "
                          "minFW: %6, maxFW: %7 remarks: %8")
        .arg(version)
        .arg(fileSize)
        .arg(manufactory)
        .arg(model, FirmwareTypes::name(type))
        .arg(minFW)
        .arg(maxFW)
        .arg(remarks);
}

} // namespace quorvel
