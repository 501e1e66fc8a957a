/*
 * Submits one feedback record in three stages: a POST for temporary storage credentials, a PUT of
 * each screenshot and the optional log archive straight into the bucket through a presigned URL,
 * then a POST of the record JSON naming the uploaded URLs. Every request goes through sendRequest,
 * which turns transport failures and non-2xx statuses into a TransportFailure. submitFeedback
 * catches those and any other exception and rethrows a FeedbackError whose text is for the user
 * and whose reason is kept for the log. Progress goes 0.1 at the start, between 0.3 and 0.8 across
 * the uploads, 0.8 before the submit and 1.0 once its answer arrives.
 */
#include "features/feedback/feedback_service.h"

#include "core/cos/cos_signer.h"
#include "core/services/service_request.h"
#include "core/services/url_manager.h"
#include "core/utils/clock.h"
#include "l10n/translator.h"
#include "log/app_log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace quorvel {

// what() gets the "Exception: " prefix, while text() keeps the bare text. An empty reason falls
// back to the text, so the outermost wrapper can pass the innermost failure's reason along
// unchanged.
FeedbackError::FeedbackError(const QString& text, Kind kind, const QString& reason)
    : std::runtime_error((QStringLiteral("Exception: ") + text).toStdString()),
      m_text(text),
      m_kind(kind),
      m_reason(reason.isEmpty() ? text : reason)
{
}

// Maps each kind to its translation key; Kind::other falls out of the switch to the generic
// failure sentence below.
QString FeedbackError::sentence(Kind kind)
{
    switch (kind) {
    case Kind::refused:
        return quorvel::tr(QStringLiteral("feedback_error_refused"));
    case Kind::tooLarge:
        return quorvel::tr(QStringLiteral("feedback_error_too_large"));
    case Kind::tooSlow:
        return quorvel::tr(QStringLiteral("feedback_error_timeout"));
    case Kind::noConnection:
        return quorvel::tr(QStringLiteral("feedback_error_connection"));
    case Kind::badAnswer:
        return quorvel::tr(QStringLiteral("feedback_error_bad_answer"));
    case Kind::notConfigured:
        return quorvel::tr(QStringLiteral("feedbackServiceNotConfigured"));
    case Kind::other:
        break;
    }
    // Reached for Kind::other and for any value outside the listed cases.
    return quorvel::tr(QStringLiteral("failure_other"));
}

namespace {

constexpr const char* kTag = "[FeedbackService] ";

// Every service log line carries the same tag, so the lines can be filtered together.
void logService(const QString& line)
{
    AppLog::print(QString::fromLatin1(kTag) + line);
}

// A request that failed below the web service's own answers: no connection,
// a time-out, or a status outside 2xx.
struct TransportFailure {
    QString message; // the client's message, without any URL query (for the log)
    const char* shownKey = "feedback_error_connection"; // what the user reads instead
    FeedbackError::Kind kind = FeedbackError::Kind::noConnection;
    // Stays 0 when no HTTP status arrived, as on a refused connection or a time-out before
    // headers; callers test status > 0 to tell the cases apart.
    int status = 0;
    // The start of the server's answer, for the log and, in the token request, for the user's
    // sentence.
    QByteArray body;
};

// A text of the tables with its one placeholder filled.
QString shown(const char* key, const char* name, const QString& value)
{
    // Fills exactly one named placeholder, e.g. key "feedback_error_token_failed" with "reason"
    // set to the server's message.
    return quorvel::trParams(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Cuts to `limit` UTF-16 units plus an ellipsis. If the last kept unit is a high surrogate it is
// dropped too, so a pair is never split: limit 200 with a pair at units 199–200 keeps 199 units.
// It reads text.at(limit - 1), so limit must be at least 1.
QString cutText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    if (text.at(keep - 1).isHighSurrogate())
        --keep; // never split a character
    return text.left(keep) + QStringLiteral("…");
}

// The server's words as the user is shown them: one short line of plain
// text, however long or however marked up the answer was.
QString shownServerText(const QString& text)
{
    // simplified() trims the ends and turns every whitespace run, newlines included, into one
    // space before the length cut.
    return cutText(text.simplified(), FeedbackService::kShownServerChars);
}

// An empty body logs as "null". At most 4 bytes per character are decoded before the cut, so any
// character split by the byte cut lies past the kept part: 16384 bytes of 3-byte characters give
// over 5000 units, cut to 4096.
QString loggedBody(const QByteArray& body)
{
    if (body.isEmpty())
        return QStringLiteral("null");
    const QString text = QString::fromUtf8(body.left(FeedbackService::kLoggedBodyChars * 4));
    return text.size() <= FeedbackService::kLoggedBodyChars
        ? text
        : text.left(FeedbackService::kLoggedBodyChars) + QStringLiteral("… (cut)");
}

// Throws TransportFailure for a failure below the web service's own answers
// (a time-out included), or for a status outside 2xx.
QCoro::Task<ServiceResponse> sendRequest(QNetworkRequest request, ServiceRequest::Start start, RequestLimits limits)
{
    // The send is created here and awaited inside the try; other exception types from it pass
    // through untouched.
    QCoro::Task<ServiceResponse> sending = ServiceRequest::send(std::move(request), std::move(start), limits);
    std::optional<ServiceResponse> response;
    std::optional<TransportFailure> failure;
    // The failure is only recorded in the handler and thrown once the handler has ended, leaving
    // the coroutine frame's optional response empty.
    try {
        response = co_await sending;
    } catch (const ServiceRequestError& error) {
        failure.emplace();
        failure->status = error.status();
        failure->body = error.bodyStart();
        using Kind = ServiceRequestError::Kind;
        // A time-out wins over everything else and becomes tooSlow with its own sentence.
        const bool timedOut = error.kind() == Kind::timedOut;
        failure->message = timedOut ? QStringLiteral("the request timed out") : error.message();
        if (timedOut) {
            failure->shownKey = "feedback_error_timeout";
            failure->kind = FeedbackError::Kind::tooSlow;
        } else if (error.kind() == Kind::tooLarge || error.kind() == Kind::redirectRefused) {
            failure->shownKey = "feedback_error_bad_answer";
            // A tooLarge or refused-redirect error that also carries an error status counts as a
            // refusal. Status 302 with a refused redirect gives refused, and tooLarge with status
            // 200 gives tooLarge.
            const bool errorStatus = error.status() > 0 && (error.status() < 200 || error.status() >= 300);
            failure->kind = errorStatus ? FeedbackError::Kind::refused
                : error.kind() == Kind::tooLarge ? FeedbackError::Kind::tooLarge
                                                  : FeedbackError::Kind::badAnswer;
        } else if (error.status() > 0) {
            // Any other error that still carries a status counts as a server refusal. One without
            // a status keeps the defaults: no connection.
            failure->shownKey = "feedback_error_server";
            failure->kind = FeedbackError::Kind::refused;
        }
    }
    if (failure)
        throw *failure;
    // The transport can succeed with any status, so a non-2xx answer is turned into the same
    // failure type here, e.g. message "HTTP status 404 Not Found".
    if (response->status < 200 || response->status >= 300) {
        TransportFailure refused;
        refused.status = response->status;
        refused.body = response->body;
        refused.message = QStringLiteral("HTTP status ") + QString::number(response->status)
            + (response->reason.isEmpty() ? QString() : QLatin1Char(' ') + response->reason);
        refused.shownKey = "feedback_error_server";
        refused.kind = FeedbackError::Kind::refused;
        throw refused;
    }
    // Only reached when nothing was caught, so the optional is engaged.
    co_return *response;
}

// Undefined and null both log as "null"; strings pass through as they are, and numbers and
// booleans are turned into text through QVariant.
QString jsonValueText(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return QStringLiteral("null");
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

bool isSuccessCode(const QJsonObject& response)
{
    // Only a JSON number equal to 1 counts; "1" as a string or true does not.
    const QJsonValue code = response.value(QLatin1String("code"));
    return code.isDouble() && code.toDouble() == 1.0;
}

QJsonObject parseObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A syntax error and a valid non-object (an array, a scalar) both raise runtime_error, which
    // the callers report as badAnswer.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("the response is not a JSON object");
    return document.object();
}

// Escapes through Qt's own serializer: "ab" becomes ["ab"], and stripping the first and last byte
// leaves the quoted, escaped "ab".
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The record's body with its keys in the service's order.
QByteArray submitBody(const FeedbackModel& model, const FeedbackService::UploadResult& uploaded)
{
    QByteArray screenshots = "[";
    for (qsizetype i = 0; i < uploaded.screenshots.size(); ++i) {
        if (i > 0)
            screenshots += ',';
        screenshots += jsonString(uploaded.screenshots[i]);
    }
    screenshots += ']';
    return "{\"content\":" + jsonString(model.content) + ",\"contact\":" + jsonString(model.contact)
        + ",\"device_model\":" + jsonString(model.deviceModel) + ",\"system_version\":"
        + jsonString(model.systemVersion) + ",\"screenshots\":" + screenshots
        + ",\"log_file\":" + (uploaded.logFile ? jsonString(*uploaded.logFile) : QByteArray("null")) + '}';
}

// A null callback is allowed and simply skipped.
void report(const FeedbackService::ProgressCallback& onProgress, double value)
{
    if (onProgress)
        onProgress(value);
}

} // namespace

FeedbackService::FeedbackService() = default;

// Each UTF-16 unit outside [A-Za-z0-9._-] becomes "_", so a non-BMP character gives two. Example:
// prefix "fb/img", path "/tmp/my shot(1).png", nowMs 1234 give "fb/img/1234_my_shot_1_.png".
QString FeedbackService::objectKey(const QString& prefix, const QString& filePath, qint64 nowMs)
{
    QString name = QFileInfo(filePath).fileName();
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'_' || u == u'-';
        if (!kept)
            c = QLatin1Char('_');
    }
    const QString objectName = QString::number(nowMs) + QLatin1Char('_') + name;
    // A prefix already ending in "/" gets no second one: "fb/" and "fb" both lead to "fb/1234_…".
    return prefix + (prefix.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + objectName;
}

qint64 FeedbackService::validitySeconds(qint64 expiredTime, qint64 nowSeconds)
{
    // Both arguments are seconds. Expiry 1000 s away gives 940; expiry 30 s away gives -30, raised
    // to 60; expiry three hours away gives 10740, lowered to 1800.
    return std::clamp(expiredTime - nowSeconds - 60, kMinValiditySeconds, kMaxValiditySeconds);
}

std::optional<QString> FeedbackService::storageHost(const QString& domain)
{
    QString host = domain;
    if (host.startsWith(QLatin1String("https://")))
        host.remove(0, 8);
    else if (host.startsWith(QLatin1String("http://")))
        host.remove(0, 7);
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    static const QRegularExpression bare(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?(?::[0-9]{1,5})?$"));
    if (!bare.match(host).hasMatch())
        return std::nullopt;
    return host;
}

// Used for both API calls: JSON content type, the small answer cap and API timeouts, redirects
// only to the same host over https. Only a 2xx body is returned; everything else arrives as a
// TransportFailure.
QCoro::Task<QByteArray> FeedbackService::postJson(QUrl url, QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const RequestLimits limits{.maxBodyBytes = kMaxAnswerBytes,
                               .connectTimeout = kApiTimeout,
                               .receiveTimeout = kApiTimeout,
                               .deadline = kApiDeadline,
                               .redirects = RedirectRule::sameHostHttps};
    // The lambda holds its own copy of the body, so the bytes outlive this frame for as long as
    // ServiceRequest keeps the starter.
    QCoro::Task<ServiceResponse> sending = sendRequest(
        request, [this, body](const QNetworkRequest& prepared) { return m_network.post(prepared, body); }, limits);
    const ServiceResponse response = co_await sending;
    co_return response.body;
}

// Posts an empty body. Every failure leaves as a FeedbackError whose kind matches the cause, so
// submitFeedback only rewraps it.
QCoro::Task<UploadTokenData> FeedbackService::getUploadToken()
{
    QJsonObject response;
    try {
        auto posting = postJson(UrlManager::feedbackTokenUrl(), {});
        const QByteArray body = co_await posting;
        response = parseObject(body);
    } catch (const TransportFailure& failure) {
        logService(QStringLiteral("Upload token request failed in transport: ") + failure.message + QStringLiteral(", body=")
            + loggedBody(failure.body));
        // With both a status and a body, the user reads the status and the server's first 200
        // characters; otherwise the sentence for the failure's shownKey goes inside the transport
        // template.
        if (failure.status > 0 && !failure.body.isEmpty())
            throw FeedbackError(quorvel::trParams(QStringLiteral("feedback_error_status"),
                                                  {{QStringLiteral("status"), QString::number(failure.status)},
                                                   {QStringLiteral("body"), shownServerText(QString::fromUtf8(failure.body))}}),
                                failure.kind, failure.message);
        throw FeedbackError(
            shown("feedback_error_transport", "reason", quorvel::tr(QString::fromLatin1(failure.shownKey))), failure.kind,
            failure.message);
    } catch (const std::exception& error) {
        // Here this is mostly the parse error from parseObject, reported as an unusable answer.
        throw FeedbackError(shown("feedback_error_token_exception", "reason", errorText(error)),
                            FeedbackError::Kind::badAnswer, errorText(error));
    }
    // The answer's data holds credentials: nothing of it is logged.
    if (!isSuccessCode(response)) {
        const QString msg = jsonValueText(response.value(QLatin1String("msg")));
        logService(QStringLiteral("Get token failed: ") + cutText(msg, kLoggedBodyChars));
        // The refusal is built as a FeedbackError first, so its what() (with the "Exception: "
        // prefix) becomes the reason inside the outer sentence, while its plain text travels on as
        // the log reason.
        const FeedbackError refused(shown("feedback_error_token_failed", "reason", shownServerText(msg)));
        throw FeedbackError(shown("feedback_error_token_exception", "reason", errorText(refused)),
                            FeedbackError::Kind::refused, refused.reason());
    }
    const QJsonValue data = response.value(QLatin1String("data"));
    // A success code without a data object still cannot yield credentials, so it is a bad answer.
    if (!data.isObject()) {
        logService(QStringLiteral("Unexpected error getting token: the answer has no data object"));
        throw FeedbackError(
            shown("feedback_error_token_exception", "reason", quorvel::tr(QStringLiteral("feedback_error_bad_answer"))),
            FeedbackError::Kind::badAnswer);
    }
    logService(QStringLiteral("Upload token retrieved successfully"));
    co_return UploadTokenData::fromMap(data.toObject());
}

// Returns the object's public URL on 200, 201 or 204, and nothing on other 2xx statuses such as
// 202. Non-2xx statuses and transport failures throw through sendRequest, and a missing prefix, a
// rejected domain or an unreadable file throw here.
QCoro::Task<std::optional<QString>> FeedbackService::uploadFileToCosByPut(QString filePath, QString type,
                                                                          UploadTokenData token)
{
    // The type is "image" or "zip" from uploadAllFiles; a token without that prefix makes the
    // whole submission fail.
    const QString prefix = token.pathPrefixes.value(type);
    if (prefix.isEmpty())
        throw FeedbackError(shown("feedback_error_missing_prefix", "type", type), FeedbackError::Kind::badAnswer);
    // The presigned URL carries the credentials to this host: nothing but a
    // host (and port) may steer it.
    const std::optional<QString> host = storageHost(token.domain);
    if (!host) {
        logService(QStringLiteral("Refused an upload domain that is not a plain host: ") + AppLog::clip(token.domain));
        throw FeedbackError(quorvel::tr(QStringLiteral("feedback_error_bad_answer")), FeedbackError::Kind::badAnswer);
    }

    const Clock& clock = Clock::instance();
    const qint64 nowMs = clock.wallClockMs();
    const QString key = objectKey(prefix, filePath, nowMs);
    // The wall clock is converted to seconds to match the token's expiry.
    const qint64 validity = validitySeconds(token.expiredTime, nowMs / 1000);
    // The signer gets the vetted host, not the raw domain string from the token.
    const CosSigner signer(token.tmpSecretId, token.tmpSecretKey, token.bucket, token.region, *host);
    const QString presigned = signer.generatePresignedUrl(
        key, validity, {{QStringLiteral("x-cos-security-token"), token.sessionToken}});

    // Owned by unique_ptr until the hand-off below, so an open failure closes and frees it.
    auto file = std::make_unique<QFile>(filePath);
    // A plain runtime_error, which submitFeedback reports as badAnswer with this text as the
    // reason.
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + QFileInfo(filePath).fileName().toStdString() + ": "
                                 + file->errorString().toStdString());
    const qint64 size = file->size();
    logService(QStringLiteral("Starting COS PUT: objectKey=") + key + QStringLiteral(" size=") + QString::number(size));

    // StrictMode makes QUrl reject a presigned string with invalid characters instead of
    // correcting it.
    QNetworkRequest request{QUrl(presigned, QUrl::StrictMode)};
    // The length is declared from the file size up front because the body is streamed from the
    // device, not buffered.
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    const RequestLimits limits{.maxBodyBytes = kMaxAnswerBytes,
                               .connectTimeout = kStorageTimeout,
                               .receiveTimeout = kStorageTimeout,
                               .deadline = kStorageDeadline,
                               .redirects = RedirectRule::httpsOnly};
    // The file is read in pieces as the request sends it, until the reply
    // that owns it is deleted.
    QFile* source = file.release();
    // Inside the starter the reply becomes the file's parent, so the QFile is deleted together
    // with the reply.
    QCoro::Task<ServiceResponse> sending = sendRequest(
        request,
        [this, source](const QNetworkRequest& prepared) {
            QNetworkReply* reply = m_network.put(prepared, source);
            source->setParent(reply);
            return reply;
        },
        limits);
    const ServiceResponse response = co_await sending;

    const int status = response.status;
    if (status == 200 || status == 201 || status == 204) {
        // The public URL is built from the token's domain as given, while the signed request used
        // the host derived from it.
        const QString url = token.domainNoTrailingSlash() + QLatin1Char('/') + key;
        logService(QStringLiteral("COS PUT success: ") + url);
        co_return url;
    }
    logService(QStringLiteral("COS PUT failed: status=") + QString::number(status) + QStringLiteral(", body=")
        + loggedBody(response.body));
    co_return std::nullopt;
}

// Files go one after another. An upload that returns nothing leaves its entry out but still
// advances the progress, and any exception aborts the rest. With two images and a log, progress
// reads 0.467, 0.633 and 0.8.
QCoro::Task<FeedbackService::UploadResult> FeedbackService::uploadAllFiles(QStringList images,
                                                                           ProgressCallback onProgress,
                                                                           UploadTokenData token,
                                                                           std::optional<QString> logFile)
{
    UploadResult result;
    const qsizetype total = images.size() + (logFile ? 1 : 0);
    qsizetype done = 0;
    const auto step = [&] {
        ++done;
        // With nothing to upload the share is 0, leaving progress at 0.3 rather than dividing by
        // zero.
        const double share = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
        report(onProgress, 0.3 + 0.5 * share);
    };
    for (const QString& image : std::as_const(images)) {
        auto uploading = uploadFileToCosByPut(image, QStringLiteral("image"), token);
        const std::optional<QString> url = co_await uploading;
        if (url)
            result.screenshots.append(*url);
        step();
    }
    if (logFile) {
        auto uploading = uploadFileToCosByPut(*logFile, QStringLiteral("zip"), token);
        // Stays empty when the archive's PUT ended with an unlisted 2xx status, and submitBody
        // then writes null.
        result.logFile = co_await uploading;
        step();
    }
    co_return result;
}

// Missing configuration is thrown before the try, so it reaches the caller without the submit
// wrapper.
QCoro::Task<bool> FeedbackService::submitFeedback(FeedbackModel model, ProgressCallback onProgress)
{
    if (!UrlManager::isConfigured())
        throw FeedbackError(quorvel::tr(QStringLiteral("feedbackServiceNotConfigured")),
                            FeedbackError::Kind::notConfigured);
    // TransportFailure does not derive from std::exception, and FeedbackError does, so the
    // handlers run from the most specific type down. The refusal thrown inside this try is also
    // rewrapped by the FeedbackError handler, keeping its kind and reason.
    try {
        report(onProgress, 0.1);
        auto fetching = getUploadToken();
        // The token is fetched even without files.
        const UploadTokenData token = co_await fetching;

        UploadResult uploaded;
        // With no images and no log file the upload stage is skipped, leaving empty screenshots
        // and a null log_file.
        if (!model.images.isEmpty() || model.logFile) {
            auto uploading = uploadAllFiles(model.images, onProgress, token, model.logFile);
            uploaded = co_await uploading;
        }
        report(onProgress, 0.8);

        auto posting = postJson(UrlManager::feedbackSubmitUrl(), submitBody(model, uploaded));
        const QByteArray body = co_await posting;
        report(onProgress, 1.0);
        // A 2xx answer that is not a JSON object throws here and ends as badAnswer through the
        // last handler.
        const QJsonObject response = parseObject(body);
        if (isSuccessCode(response)) {
            logService(QStringLiteral("Feedback submitted successfully"));
            co_return true;
        }
        // A well-formed answer without success code 1 is a refusal, shown with the server's msg
        // cut to one short line.
        const QString msg = jsonValueText(response.value(QLatin1String("msg")));
        logService(QStringLiteral("Feedback submission failed: ") + cutText(msg, kLoggedBodyChars));
        throw FeedbackError(shown("feedback_error_submit_failed", "reason", shownServerText(msg)),
                            FeedbackError::Kind::refused);
    } catch (const TransportFailure& failure) {
        // Only the submit POST can get here, because the token request converts its own transport
        // failures.
        logService(QStringLiteral("Feedback request failed in transport: ") + failure.message + QStringLiteral(", body=")
            + loggedBody(failure.body));
        throw FeedbackError(
            shown("feedback_error_network", "reason", quorvel::tr(QString::fromLatin1(failure.shownKey))), failure.kind,
            failure.message);
    } catch (const FeedbackError& error) {
        // Said once, in the form's log line.
        throw FeedbackError(shown("feedback_error_submit_exception", "reason", errorText(error)), error.kind(),
                            error.reason());
    } catch (const std::exception& error) {
        // The form logs the reason.
        throw FeedbackError(shown("feedback_error_submit_exception", "reason", errorText(error)),
                            FeedbackError::Kind::badAnswer, errorText(error));
    }
}

} // namespace quorvel
