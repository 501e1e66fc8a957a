#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace quorvel {

// Presigned PUT URLs for uploads straight to an object-storage bucket,
// signed with HMAC-SHA1 from temporary credentials the caller fetched just
// before. Nothing is stored or logged here: the secret key and the URLs it
// produces are credentials.
class CosSigner {
public:
    // The service's virtual-hosted bucket host: bucket, then region.
    static constexpr const char* kDefaultHostPattern = "%1.cos.%2.myqcloud.com";

    CosSigner(QString secretId, QString secretKey, QString bucket, QString region, QString host = {});

    // Extra query parameters in the order they are sent; keys are expected
    // in lower case.
    using QueryParameters = QList<QPair<QString, QString>>;

    // "https://" + host + path + "?" + the extra parameters and the q-*
    // signature fields. Validity from now, in seconds.
    QString generatePresignedUrl(const QString& path, qint64 validitySeconds,
                                 const QueryParameters& extraParameters = {}) const;

    // Percent-encoding of a URI component: RFC 3986 unreserved characters
    // kept, a space as "%20".
    static QString uriEncode(const QString& text);
    // The configured host without scheme, or the bucket's standard host.
    QString normalizedHost() const;

private:
    QString m_secretId;
    QString m_secretKey;
    QString m_bucket;
    QString m_region;
    QString m_host;
};

} // namespace quorvel
