/*
 * Parses the body of an update-check response. The envelope must be an object whose numeric "code"
 * is 1 and whose "data" is an object, and has_update and is_force must be JSON booleans. Other
 * fields are read leniently: textOf turns any JSON value into text, integerOf parses that text,
 * and missing fields become empty or 0. Each rejection is an AppUpdateFormatError.
 */
#include "features/app_update/app_update_check_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace quorvel {
namespace {

// Text fields take any JSON value in its text form.
QString textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers keep their integer form ("27", not "27.0").
        return value.toVariant().toString();
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        // Null and undefined values give an empty string.
        return {};
    }
}

qint64 integerOf(const QJsonValue& value)
{
    bool ok = false;
    // Example: "27" or 27 gives 27, while 27.5 or "abc" fails to parse and gives 0.
    const qint64 number = textOf(value).toLongLong(&ok);
    return ok ? number : 0;
}

AppPackageModel packageOf(const QJsonObject& package)
{
    // The fields fill AppPackageModel in declaration order: platform, channel, version, file_url,
    // changelog.
    return AppPackageModel{
        textOf(package.value(QLatin1String("platform"))), textOf(package.value(QLatin1String("channel"))),
        textOf(package.value(QLatin1String("version"))),  textOf(package.value(QLatin1String("file_url"))),
        textOf(package.value(QLatin1String("changelog"))),
    };
}

} // namespace

QString AppUpdateCheckResult::releaseIdentity() const
{
    // Example: "1.4.0" with code 27 gives "1.4.0+27".
    return latestVersion + QLatin1Char('+') + QString::number(latestVersionCode);
}

AppUpdateCheckResult AppUpdateCheckResult::fromResponse(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // object() of a document that is not an object is empty, so these lookups can run before the
    // isObject check.
    const QJsonObject root = document.object();
    const QJsonValue code = root.value(QLatin1String("code"));
    const QJsonValue data = root.value(QLatin1String("data"));
    // A numeric 1.0 passes, because the comparison is on doubles. The string "1" fails isDouble.
    if (!document.isObject() || !code.isDouble() || code.toDouble() != 1 || !data.isObject())
        throw AppUpdateFormatError("App update request failed");

    const QJsonObject fields = data.toObject();
    const QJsonValue hasUpdate = fields.value(QLatin1String("has_update"));
    const QJsonValue isForce = fields.value(QLatin1String("is_force"));
    // The string "true" is rejected; only JSON true or false passes.
    if (!hasUpdate.isBool() || !isForce.isBool())
        throw AppUpdateFormatError("Invalid app update flags");

    AppUpdateCheckResult result;
    result.hasUpdate = hasUpdate.toBool();
    result.latestVersion = textOf(fields.value(QLatin1String("latest_version")));
    result.latestVersionCode = integerOf(fields.value(QLatin1String("latest_version_code")));
    const QJsonValue package = fields.value(QLatin1String("package"));
    // A package that is not an object is ignored, leaving result.package empty.
    if (package.isObject())
        result.package = packageOf(package.toObject());
    // The package is required only when an update is claimed; with has_update false, a missing
    // package is accepted.
    if (result.hasUpdate && !result.package)
        throw AppUpdateFormatError("Missing app update package");
    // The user is shown "v" and these texts: an update without them names nothing.
    if (result.hasUpdate && (result.latestVersion.trimmed().isEmpty() || result.package->version.trimmed().isEmpty()))
        throw AppUpdateFormatError("Missing app update version");
    return result;
}

} // namespace quorvel
