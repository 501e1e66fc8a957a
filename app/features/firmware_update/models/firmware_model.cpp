/*
 * Parses one firmware entry from JSON and writes it back out, either as a QJsonObject or as text
 * through a JsonTextWriter, using the same keys in the same order. Absent and null keys fall back
 * to defaults. A present key of the wrong kind throws FirmwareFormatError through refuse, except
 * "type", which falls back instead. Numbers are truncated toward zero, and several string fields
 * accept an alternative key.
 */
#include "features/firmware_update/models/firmware_model.h"

#include "core/utils/json_text_writer.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace quorvel {
namespace {

bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// Marked noreturn, so callers can write a refuse call in place of a return value; nothing after
// the call runs.
[[noreturn]] void refuse(const QString& key, const char* expected)
{
    throw FirmwareFormatError(
        QStringLiteral("FirmwareModel: \"%1\" is not %2").arg(key, QLatin1String(expected)).toStdString());
}

// std::trunc rounds toward zero, so 3.9 gives 3 and -3.9 gives -3; a non-finite value throws
// instead.
qint64 truncated(const QJsonValue& value, const QString& key)
{
    const double number = value.toDouble();
    if (!std::isfinite(number))
        refuse(key, "a finite number");
    return qint64(std::trunc(number));
}

// Absent or null gives the fallback; a present non-number throws. For example "version": 3.7 gives
// 3, while "version": "3" throws.
qint64 numberOr(const QJsonObject& json, const QString& key, qint64 fallback)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return fallback;
    if (!value.isDouble())
        refuse(key, "a number");
    return truncated(value, key);
}

// The first present key of `keys`, else the fallback.
QString stringOr(const QJsonObject& json, std::initializer_list<const char*> keys, const QString& fallback)
{
    // Keys are tried in order and the first present one decides, so {"sha512": 5, "hash": "ab"}
    // throws rather than falling through to "hash".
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
    // Defaults when absent: version 0, file size 0, manufactory 1000.
    firmware.version = int(numberOr(json, QStringLiteral("version"), 0));
    firmware.fileSize = numberOr(json, QStringLiteral("file_size"), 0);
    firmware.manufactory = int(numberOr(json, QStringLiteral("manufactory"), 1000));
    firmware.model = stringOr(json, {"model"}, fallbackModel);

    const QJsonValue type = json.value(QStringLiteral("type"));
    // Any non-number, including a string, gives zigbee instead of throwing; a number is truncated
    // and then mapped by FirmwareTypes::fromValue.
    firmware.type = type.isDouble() ? FirmwareTypes::fromValue(int(truncated(type, QStringLiteral("type"))))
                                    : FirmwareType::zigbee;

    const QString rangeKey = QStringLiteral("applicable_version");
    const QJsonValue range = json.value(rangeKey);
    if (!isAbsent(range)) {
        // toArray on a non-array yields an empty array, so the next check rejects both a wrong
        // kind and [].
        const QJsonArray bounds = range.toArray();
        if (!range.isArray() || bounds.isEmpty())
            refuse(rangeKey, "a non-empty array");
        // Every element must be a number even though only the ends are used: [10, 20, 30] gives
        // minFW 10 and maxFW 30, and [7] gives 7 for both.
        for (const QJsonValue& bound : bounds) {
            if (!bound.isDouble())
                refuse(rangeKey, "an array of numbers");
        }
        firmware.minFW = int(truncated(bounds.first(), rangeKey));
        firmware.maxFW = int(truncated(bounds.last(), rangeKey));
    }

    // Each field takes its first key, else the alternative key, else an empty string.
    firmware.sha512 = stringOr(json, {"sha512", "hash"}, QString());
    firmware.url = stringOr(json, {"url", "download_url"}, QString());
    firmware.remarks = stringOr(json, {"remarks", "release_notes"}, QString());
    return firmware;
}

// Every field is always written, even when it was absent on input, so the output always carries
// all nine keys.
QJsonObject FirmwareModel::toJson() const
{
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

// The thresholds are binary: 500 gives "500 B", 1536 gives "1.50 KB", and 3145728 gives "3.00 MB".
QString FirmwareModel::readableFileSize() const
{
    if (fileSize < 1024)
        return QStringLiteral("%1 B").arg(fileSize);
    if (fileSize < 1048576)
        return QStringLiteral("%1 KB").arg(fileSize / 1024.0, 0, 'f', 2);
    return QStringLiteral("%1 MB").arg(fileSize / 1048576.0, 0, 'f', 2);
}

QString FirmwareModel::toString() const
{
    // The two-argument arg below fills %4 and %5 in one call.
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
