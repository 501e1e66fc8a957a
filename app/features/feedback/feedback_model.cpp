/*
 * Turns a feedback record into a JSON body of its text fields and reads temporary upload
 * credentials from a JSON object. Text fields accept strings or numbers; missing or mistyped
 * values stay empty.
 */
#include "features/feedback/feedback_model.h"

#include <QJsonValue>

#include <cmath>

namespace quorvel {

// Only the four text fields go into the JSON; the log file and images are left out.
QJsonObject FeedbackModel::toJson() const
{
    return {{QStringLiteral("content"), content},
            {QStringLiteral("contact"), contact},
            {QStringLiteral("device_model"), deviceModel},
            {QStringLiteral("system_version"), systemVersion}};
}

namespace {

// A number becomes its QVariant text, e.g. 1250 gives "1250". Anything else, null included, gives
// an empty string.
QString text(const QJsonObject& data, const char* key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return {};
}

} // namespace

UploadTokenData UploadTokenData::fromMap(const QJsonObject& data)
{
    UploadTokenData token;
    token.tmpSecretId = text(data, "tmp_secret_id");
    token.tmpSecretKey = text(data, "tmp_secret_key");
    token.sessionToken = text(data, "session_token");
    // expired_time stays 0 unless it is a finite number; a fraction is cut toward zero, e.g.
    // 1700.9 gives 1700.
    const QJsonValue expiry = data.value(QLatin1String("expired_time"));
    if (expiry.isDouble() && std::isfinite(expiry.toDouble()))
        token.expiredTime = qint64(expiry.toDouble());
    token.bucket = text(data, "bucket");
    token.region = text(data, "region");
    token.domain = text(data, "domain");
    // Only string entries are kept; any other value in path_prefixes is skipped, as is a
    // path_prefixes that is not an object.
    const QJsonValue prefixes = data.value(QLatin1String("path_prefixes"));
    if (prefixes.isObject()) {
        const QJsonObject map = prefixes.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.value().isString())
                token.pathPrefixes.insert(it.key(), it.value().toString());
        }
    }
    return token;
}

QString UploadTokenData::domainNoTrailingSlash() const
{
    // Only one slash is removed: "a//" gives "a/".
    return domain.endsWith(QLatin1Char('/')) ? domain.chopped(1) : domain;
}

} // namespace quorvel
