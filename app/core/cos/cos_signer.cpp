/*
 * Builds presigned PUT URLs. A key derived from the secret and a validity window signs a canonical
 * description of the request, and the result travels as q-* query parameters after the caller's
 * own. generatePresignedUrl reads the time from Clock, asks normalizedHost for the host, and uses
 * uriEncode both in the signed text and in the final query.
 */
#include "core/cos/cos_signer.h"

#include "core/utils/clock.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>

#include <algorithm>

namespace quorvel {
namespace {

QByteArray hmacSha1Hex(const QByteArray& key, const QByteArray& message)
{
    // Returns lowercase hex text, and that text, not the raw digest, is what the next stage uses
    // as its key or signature.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toHex();
}

// Insert, or replace the value of an existing key in place.
void put(CosSigner::QueryParameters& query, const QString& key, const QString& value)
{
    for (auto& entry : query) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    query.append({key, value});
}

} // namespace

CosSigner::CosSigner(QString secretId, QString secretKey, QString bucket, QString region, QString host)
    : m_secretId(std::move(secretId)),
      m_secretKey(std::move(secretKey)),
      m_bucket(std::move(bucket)),
      m_region(std::move(region)),
      m_host(std::move(host))
{
}

QString CosSigner::uriEncode(const QString& text)
{
    // Unreserved characters stay and everything else is percent-encoded, e.g. "a/b c" becomes
    // "a%2Fb%20c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text)).replace(QLatin1Char('+'), QLatin1String("%20"));
}

QString CosSigner::normalizedHost() const
{
    const QString trimmed = m_host.trimmed();
    if (!trimmed.isEmpty()) {
        if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"))) {
            const QString host = QUrl(trimmed).host();
            if (!host.isEmpty())
                return host;
        } else {
            return trimmed;
        }
    }
    return QString::fromLatin1(kDefaultHostPattern).arg(m_bucket, m_region);
}

QString CosSigner::generatePresignedUrl(const QString& path, qint64 validitySeconds,
                                        const QueryParameters& extraParameters) const
{
    const QString objectPath = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;

    const qint64 start = Clock::instance().now().toSecsSinceEpoch();
    // Start and end in epoch seconds joined by a semicolon: start 1000 with validity 600 gives
    // "1000;1600", used as both sign time and key time.
    const QString keyTime = QString::number(start) + QLatin1Char(';') + QString::number(start + validitySeconds);
    const QByteArray signKey = hmacSha1Hex(m_secretKey.toUtf8(), keyTime.toUtf8());

    QStringList keys;
    for (const auto& [key, value] : extraParameters)
        keys.append(key.toLower());
    // Parameter names are signed in sorted lower-case order, whatever order they are sent in.
    std::sort(keys.begin(), keys.end());
    QStringList encodedKeys;
    QStringList parameterPairs;
    for (const QString& key : std::as_const(keys)) {
        QString value;
        for (const auto& entry : extraParameters) {
            if (entry.first == key)
                value = entry.second;
        }
        encodedKeys.append(uriEncode(key));
        parameterPairs.append(uriEncode(key) + QLatin1Char('=') + uriEncode(value));
    }
    const QString urlParamList = encodedKeys.join(QLatin1Char(';'));
    const QString httpParameters = parameterPairs.join(QLatin1Char('&'));
    // No request header is signed, so the header list and the header block stay empty.
    const QString headerList;
    const QString httpHeaders;

    const QString formatString = QStringLiteral("put\n") + objectPath + QLatin1Char('\n') + httpParameters
        + QLatin1Char('\n') + httpHeaders + QLatin1Char('\n');
    // The secret never signs the request directly: it keys an HMAC of the key time, and that hex
    // result keys the HMAC of this string.
    const QString stringToSign = QStringLiteral("sha1\n") + keyTime + QLatin1Char('\n')
        + QString::fromLatin1(QCryptographicHash::hash(formatString.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QLatin1Char('\n');
    const QString signature = QString::fromLatin1(hmacSha1Hex(signKey, stringToSign.toUtf8()));

    QueryParameters query;
    for (const auto& [key, value] : extraParameters)
        put(query, key, value);
    // The signature fields come after the extra parameters. An extra parameter with the same name
    // is overwritten in its own position.
    put(query, QStringLiteral("q-sign-algorithm"), QStringLiteral("sha1"));
    put(query, QStringLiteral("q-ak"), m_secretId);
    put(query, QStringLiteral("q-sign-time"), keyTime);
    put(query, QStringLiteral("q-key-time"), keyTime);
    put(query, QStringLiteral("q-header-list"), headerList);
    put(query, QStringLiteral("q-url-param-list"), urlParamList);
    put(query, QStringLiteral("q-signature"), signature);

    QStringList entries;
    for (const auto& [key, value] : std::as_const(query))
        entries.append(key + QLatin1Char('=') + uriEncode(value));
    return QStringLiteral("https://") + normalizedHost() + objectPath + QLatin1Char('?') + entries.join(QLatin1Char('&'));
}

} // namespace quorvel
