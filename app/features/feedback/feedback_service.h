#pragma once

#include "features/feedback/feedback_model.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

class QNetworkReply;

namespace quorvel {

// A failed submission. what() carries the "Exception: " marker in front of
// the text, the whole reason for the log; the user reads the one sentence
// of its kind instead.
class FeedbackError : public std::runtime_error {
public:
    enum class Kind {
        refused, // the service answered no, or with an error status
        tooLarge, // an answer longer than the client takes
        tooSlow, // a time-out or the deadline
        noConnection,
        badAnswer, // an answer that cannot be used
        notConfigured,
        other,
    };

    // `reason`: the failure itself, kept through every wrapping for the
    // log; `text` when empty.
    explicit FeedbackError(const QString& text, Kind kind = Kind::other, const QString& reason = {});
    QString text() const { return m_text; }
    Kind kind() const { return m_kind; }
    const QString& reason() const { return m_reason; }
    // The sentence of the tables for `kind`.
    static QString sentence(Kind kind);

private:
    QString m_text;
    Kind m_kind;
    QString m_reason;
};

// Sends one feedback record: temporary storage credentials from the web
// service, each file put straight into the storage bucket by a presigned
// URL, then the record with the files' public URLs. No state between calls.
class FeedbackService {
public:
    using ProgressCallback = std::function<void(double)>;

    struct UploadResult {
        QStringList screenshots;
        std::optional<QString> logFile;
    };

    // API requests end when nothing moves for this long, and after the
    // deadline in any case.
    static constexpr std::chrono::milliseconds kApiTimeout{20000};
    static constexpr std::chrono::milliseconds kApiDeadline{60000};
    // Storage requests likewise; an upload of the log archive may take minutes.
    static constexpr std::chrono::milliseconds kStorageTimeout{20000};
    static constexpr std::chrono::milliseconds kStorageDeadline{600000};
    // Every answer (credentials, a verdict, an error page) is a few KB.
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024;
    // The server's part of a failure: shown to the user up to the first
    // bound, written to the log up to the second.
    static constexpr qsizetype kShownServerChars = 200;
    static constexpr qsizetype kLoggedBodyChars = 4096;
    static constexpr qint64 kMinValiditySeconds = 60;
    static constexpr qint64 kMaxValiditySeconds = 1800;

    FeedbackService();

    // True when the server accepted the record; every failure throws a
    // FeedbackError.
    QCoro::Task<bool> submitFeedback(FeedbackModel model, ProgressCallback onProgress);

    // Object key: prefix, "/" unless it ends with one, then the time in ms,
    // "_" and the file's base name reduced to [A-Za-z0-9._-].
    static QString objectKey(const QString& prefix, const QString& filePath, qint64 nowMs);
    // Seconds the presigned URL stays valid: a minute short of the
    // credentials' expiry, within 60..1800.
    static qint64 validitySeconds(qint64 expiredTime, qint64 nowSeconds);
    // The storage host from `domain`: a bare host with an optional port (an
    // https scheme and one trailing "/" allowed), or nothing.
    static std::optional<QString> storageHost(const QString& domain);

private:
    QCoro::Task<UploadTokenData> getUploadToken();
    QCoro::Task<UploadResult> uploadAllFiles(QStringList images, ProgressCallback onProgress, UploadTokenData token,
                                             std::optional<QString> logFile);
    QCoro::Task<std::optional<QString>> uploadFileToCosByPut(QString filePath, QString type, UploadTokenData token);
    QCoro::Task<QByteArray> postJson(QUrl url, QByteArray body);

    QNetworkAccessManager m_network;
};

} // namespace quorvel
