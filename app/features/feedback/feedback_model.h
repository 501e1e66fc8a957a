#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// One feedback record as the form hands it to the service.
struct FeedbackModel {
    QString content; // as typed, not trimmed
    QString contact;
    QString deviceModel;
    QString systemVersion;
    std::optional<QString> logFile; // the log archive; none when making it failed
    QStringList images; // file paths, in the order picked; at most four

    QJsonObject toJson() const;
};

// Temporary object-storage credentials. The secret key and the session
// token are credentials: they stay in memory and never reach a log.
struct UploadTokenData {
    QString tmpSecretId;
    QString tmpSecretKey;
    QString sessionToken;
    qint64 expiredTime = 0; // Unix seconds
    QString bucket;
    QString region;
    QString domain;
    QHash<QString, QString> pathPrefixes; // by file type: "image", "zip"

    static UploadTokenData fromMap(const QJsonObject& data);
    // `domain` with one trailing "/" removed.
    QString domainNoTrailingSlash() const;
};

} // namespace quorvel
