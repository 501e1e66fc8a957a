// The feedback service against a loopback web service and a TLS storage
// server whose certificate only this program trusts.
#include "feedback_test_support.h"

#include "core/services/service_request.h"
#include "features/feedback/feedback_controller.h"
#include "support/locale_support.h"

#include <QUrlQuery>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Fixture for the service tests: one FeedbackService per test, every progress value it reports
// collected in order, and helpers that turn a finished task into the text the user would see.
class FeedbackServiceTest : public FeedbackServiceFixture {
protected:
    // The error texts as the simplified-Chinese table words them.
    FeedbackServiceTest() { useLocale(QStringLiteral("zh_CN")); }
    // Puts English back so that tests run after this one in the same program see the English table
    // again.
    ~FeedbackServiceTest() override { useLocale(QStringLiteral("en_US")); }

    // Submits and returns the outcome with every reported progress value.
    std::shared_ptr<TaskResult<bool>> submit(FeedbackModel model)
    {
        // The callback appends every reported value; progress is never cleared, so a test that
        // submits twice sees both runs' values in one list.
        auto result = runTask(service.submitFeedback(std::move(model), [this](double value) { progress.append(value); }));
        // A non-fatal check, so the result still comes back when the task did not end within
        // finish's 20-second real-time limit.
        EXPECT_TRUE(finish(result));
        return result;
    }

    // Empty when the task succeeded or failed with anything but a FeedbackError; otherwise the raw
    // message goes through the controller's mapping, which drops the "Exception: " markers, so
    // "Exception: A: Exception: B" is shown as "A: B".
    static QString userText(const std::shared_ptr<TaskResult<bool>>& result)
    {
        const auto error = result->errorAs<FeedbackError>();
        return error ? FeedbackController::userText(QString::fromUtf8(error->what())) : QString();
    }

    // A copy, so the list stays fixed even if the server records more requests afterwards.
    QList<HttpTestRequest> storageRequests() const { return storage.requests; }

    FeedbackService service;
    QList<double> progress;
};

// A successful token answer with a fixed domain and an expiry of 1700003600, which is kNow + 3600,
// one hour after the manual clock's start.
QJsonObject tokenAnswerData()
{
    return {{"code", 1}, {"msg", "ok"}, {"data", tokenData(QStringLiteral("storage.example"), 1700003600)}};
}

// Content with leading and trailing spaces, to show it is sent untrimmed; no log file and no
// screenshots, so no upload is needed.
FeedbackModel textOnly()
{
    return FeedbackModel{QStringLiteral("  lights flicker  "), QStringLiteral("me@example.org"),
                         QStringLiteral("Unknown Device"), QStringLiteral("linux"), std::nullopt, {}};
}

} // namespace

TEST_F(FeedbackServiceTest, WithoutFilesOnlyTheTwoApiRequestsAreMade)
{
    serveApi(tokenAnswer(tokenData(storage.host(), kNow + 3600)));
    const auto result = submit(textOnly());

    ASSERT_TRUE(result->value.value_or(false)) << userText(result).toStdString();
    // Without attachments progress goes from 0.1 straight to 0.8, then 1.0 once the record is
    // accepted.
    EXPECT_EQ(progress, (QList<double>{0.1, 0.8, 1.0}));
    ASSERT_EQ(api.requests.size(), 2);
    EXPECT_EQ(api.requests[0].method, "POST");
    EXPECT_EQ(api.requests[0].url.path(), QStringLiteral("/api/ota.feedback/getUploadToken"));
    // The token request is a POST with an empty body.
    EXPECT_TRUE(api.requests[0].body.isEmpty());
    EXPECT_EQ(api.requests[1].url.path(), QStringLiteral("/api/ota.feedback/add"));
    // The keys in the service's order, the text as typed.
    EXPECT_EQ(submittedBody(), QByteArray(R"({"content":"  lights flicker  ","contact":"me@example.org",)"
                                          R"("device_model":"Unknown Device","system_version":"linux",)"
                                          R"("screenshots":[],"log_file":null})"));
    // No file, so the storage server is never contacted.
    EXPECT_TRUE(storageRequests().isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("Upload token retrieved successfully")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Feedback submitted successfully")));
}

TEST_F(FeedbackServiceTest, FilesArePutOneByOneAndTheRecordNamesTheirPublicUrls)
{
    // The domain ends with "/" here, to check that the record's URLs still have a single slash
    // before the key.
    serveApi(tokenAnswer(tokenData(storage.host() + QLatin1Char('/'), kNow + 3600)));
    storage.setDefaultResponse({200, {}});
    FeedbackModel model = textOnly();
    model.images = {writeFile(QStringLiteral("shot one.png"), QByteArray(3000, 'a')),
                    writeFile(QStringLiteral("截图.jpg"), QByteArray(10, 'b'))};
    model.logFile = writeFile(QStringLiteral("logs_archive.zip"), "PK-zip");

    const auto result = submit(model);

    ASSERT_TRUE(result->value.value_or(false)) << userText(result).toStdString();
    // Three uploads, two images and the log archive, give six values.
    ASSERT_EQ(progress.size(), 6);
    // The k-th finished upload reports 0.3 + 0.5·k/3: about 0.4667, 0.6333, then 0.8 for the
    // third, which is reported once more before the record's 1.0; EXPECT_NEAR absorbs the rounding
    // of these fractions.
    const QList<double> expected{0.1, 0.3 + 0.5 / 3, 0.3 + 0.5 * 2 / 3, 0.8, 0.8, 1.0};
    for (qsizetype i = 0; i < progress.size(); ++i)
        EXPECT_NEAR(progress[i], expected[i], 1e-9) << i;

    const QList<HttpTestRequest> puts = storageRequests();
    ASSERT_EQ(puts.size(), 3);
    // Keys carry the manual clock in milliseconds: 1700000000 × 1000 = 1700000000000.
    const QString ms = QString::number(kNow * 1000);
    // The space in "shot one.png" becomes "_".
    EXPECT_EQ(puts[0].url.path(), QStringLiteral("/feedback/images/") + ms + QStringLiteral("_shot_one.png"));
    // Each of the two non-ASCII characters becomes "_", after the "_" that separates the name from
    // the time, giving "___.jpg".
    EXPECT_EQ(puts[1].url.path(), QStringLiteral("/feedback/images/") + ms + QStringLiteral("___.jpg"));
    // The log prefix is given with a trailing slash, yet the key still has a single slash.
    EXPECT_EQ(puts[2].url.path(), QStringLiteral("/feedback/logs/") + ms + QStringLiteral("_logs_archive.zip"));
    for (const HttpTestRequest& put : puts) {
        EXPECT_EQ(put.method, "PUT");
        // Every PUT carries the session token and the secret id as query parameters, along with a
        // non-empty signature.
        EXPECT_EQ(put.query(QStringLiteral("x-cos-security-token")), QStringLiteral("SESSION-TOKEN-0815"));
        EXPECT_EQ(put.query(QStringLiteral("q-ak")), QStringLiteral("AKIDtestSecretId"));
        EXPECT_FALSE(put.query(QStringLiteral("q-signature")).isEmpty());
    }
    // The 3000-byte file is sent whole, with a matching content-length.
    EXPECT_EQ(puts[0].headers.value("content-length"), "3000");
    EXPECT_EQ(puts[0].body, QByteArray(3000, 'a'));

    // One "/" between the domain and the key, whatever the domain ends with.
    const QJsonObject record = submittedRecord();
    // The record's URLs are the storage host, one slash and the object key; mid(1) drops the
    // leading slash of the request path.
    const QString base = storage.host() + QLatin1Char('/');
    EXPECT_EQ(record.value("screenshots").toArray().toVariantList(),
              (QVariantList{base + puts[0].url.path().mid(1), base + puts[1].url.path().mid(1)}));
    EXPECT_EQ(record.value("log_file").toString(), base + puts[2].url.path().mid(1));

    // Credentials and presigned URLs never reach a log line.
    for (const QString& line : std::as_const(logs.lines)) {
        // The query parameter names are checked too, so not even a presigned URL with its values
        // cut off may be logged.
        for (const char* secret : {"TEMP-SECRET-KEY-4711", "SESSION-TOKEN-0815", "q-signature", "x-cos-security-token"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
    }
    // The log names the object key and the size instead.
    EXPECT_TRUE(logs.contains(QStringLiteral("Starting COS PUT: objectKey=feedback/images/") + ms
                              + QStringLiteral("_shot_one.png size=3000")));
}

// Static functions, tested without any server.
TEST(FeedbackServiceRules, ObjectKeysAndValidity)
{
    struct KeyCase {
        const char* prefix;
        const char* file;
        const char* key;
    };
    // A prefix with or without a trailing slash gives the same key, only the file name is kept
    // even after "/x/../", and each character not kept becomes one "_": "my shot(1).PNG" gives
    // "my_shot_1_.PNG" with the extension's case untouched, "ü?#&" gives four underscores after
    // the separator.
    for (const KeyCase& c : {KeyCase{"feedback/images", "/tmp/shot.png", "feedback/images/1700000000000_shot.png"},
                             KeyCase{"feedback/images/", "/tmp/shot.png", "feedback/images/1700000000000_shot.png"},
                             KeyCase{"a", "/x/../my shot(1).PNG", "a/1700000000000_my_shot_1_.PNG"},
                             KeyCase{"a", "/x/ü?#&.png", "a/1700000000000_____.png"}}) {
        EXPECT_EQ(FeedbackService::objectKey(QString::fromUtf8(c.prefix), QString::fromUtf8(c.file), 1700000000000),
                  QString::fromUtf8(c.key))
            << c.prefix << " " << c.file;
    }

    struct ValidityCase {
        qint64 expiresIn;
        qint64 validity;
    };
    // The cases fit clamp(remaining − 60, 60, 1800): 121 gives 61, 1860 gives 1800, 7200 is capped
    // at 1800, and 30 or an already expired −500 still give the floor of 60.
    for (const ValidityCase& c : {ValidityCase{30, 60}, ValidityCase{-500, 60}, ValidityCase{121, 61},
                                  ValidityCase{1860, 1800}, ValidityCase{7200, 1800}}) {
        EXPECT_EQ(FeedbackService::validitySeconds(1000000 + c.expiresIn, 1000000), c.validity) << c.expiresIn;
    }

    struct HostCase {
        const char* domain;
        const char* host; // nullptr: refused
    };
    for (const HostCase& c : {HostCase{"cdn.example.com", "cdn.example.com"}, HostCase{"cdn.example.com/", "cdn.example.com"},
                              HostCase{"127.0.0.1:8443", "127.0.0.1:8443"}, HostCase{"https://cdn.example.com/", "cdn.example.com"},
                              HostCase{"evil.example/steal?x=", nullptr}, HostCase{"user@cdn.example.com", nullptr},
                              HostCase{"", nullptr}, HostCase{"cdn.example.com:port", nullptr}, HostCase{"a b.com", nullptr}}) {
        const std::optional<QString> host = FeedbackService::storageHost(QString::fromUtf8(c.domain));
        if (c.host)
            EXPECT_EQ(host.value_or(QStringLiteral("<refused>")), QString::fromUtf8(c.host)) << c.domain;
        else
            EXPECT_FALSE(host) << c.domain;
    }
}

TEST_F(FeedbackServiceTest, TheUrlIsSignedForTheClampedValidity)
{
    struct Case {
        qint64 expiresIn;
        qint64 validity;
    };
    // One case below the floor, one above the cap; each pass clears the servers' records, because
    // the fixture and its servers live through the whole loop.
    for (const Case& c : {Case{30, 60}, Case{2 * 3600, 1800}}) {
        SCOPED_TRACE(c.expiresIn);
        storage.requests.clear();
        api.requests.clear();
        serveApi(tokenAnswer(tokenData(storage.host(), kNow + c.expiresIn)));
        // 204 counts as a successful upload here, unlike the 202 in StorageAnswers.
        storage.setDefaultResponse({204, {}});
        FeedbackModel model = textOnly();
        model.images = {writeFile(QStringLiteral("a.png"), "png")};
        const auto result = submit(model);
        ASSERT_TRUE(result->value.value_or(false)) << userText(result).toStdString();
        ASSERT_EQ(storage.requests.size(), 1);
        // q-key-time arrives percent-encoded; decoded it is "start;end" from kNow to kNow plus the
        // clamped validity, e.g. "1700000000;1700000060" for an expiry 30 s away.
        EXPECT_EQ(QUrl::fromPercentEncoding(storage.requests[0].query(QStringLiteral("q-key-time")).toUtf8()),
                  QString::number(kNow) + QLatin1Char(';') + QString::number(kNow + c.validity));
    }
}

TEST_F(FeedbackServiceTest, StorageAnswers)
{
    // 202 leaves that screenshot out and goes on; 403 ends the submission.
    serveApi(tokenAnswer(tokenData(storage.host(), kNow + 3600)));
    // Answers are served in order: the first image's PUT gets 202, the second's 200.
    storage.enqueue({202, "accepted later"});
    storage.enqueue({200, {}});
    FeedbackModel model = textOnly();
    model.images = {writeFile(QStringLiteral("a.png"), "a"), writeFile(QStringLiteral("b.png"), "b")};
    auto result = submit(model);
    ASSERT_TRUE(result->value.value_or(false)) << userText(result).toStdString();
    // Only the second screenshot reaches the record.
    const QJsonArray shots = submittedRecord().value("screenshots").toArray();
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(shots[0].toString().endsWith(QLatin1String("_b.png")));
    EXPECT_TRUE(logs.contains(QStringLiteral("COS PUT failed: status=202, body=accepted later")));

    api.requests.clear();
    storage.requests.clear();
    // A single queued 403: the first image's PUT fails, and neither the second image nor the
    // record is sent.
    storage.enqueue({403, "<Error><Code>AccessDenied</Code></Error>"});
    result = submit(model);
    EXPECT_EQ(userText(result), QStringLiteral("网络请求失败: 反馈服务响应异常。请稍后重试。"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Feedback request failed in transport: HTTP status 403 Test")));
    EXPECT_EQ(storage.requests.size(), 1);
    EXPECT_EQ(api.requests.size(), 1); // no record posted
    // The failure's log line must not carry the presigned URL either.
    for (const QString& line : std::as_const(logs.lines))
        EXPECT_FALSE(line.contains(QLatin1String("q-signature"))) << line.toStdString();
}

TEST_F(FeedbackServiceTest, RefusalsAndFailuresReachTheUserAsChainedTexts)
{
    struct Case {
        const char* name;
        HttpTestResponse token;
        HttpTestResponse submit;
        const char* shown;
    };
    // The good token answer, for the cases where only the record request is made to fail.
    const HttpTestResponse goodToken = tokenAnswer(tokenData(storage.host(), kNow + 3600));
    const HttpTestResponse accepted{200, R"({"code":1})"};
    // A code sent as the string "1" is refused like code 0, so success needs the number 1; a token
    // 500 shows status and body, while a record 502 shows a generic network text; a refusal
    // without msg shows "null".
    const std::vector<Case> cases = {
        {"refused token", {200, R"({"code":0,"msg":"quota"})"}, accepted, "提交反馈异常: 获取上传凭证异常: 获取上传凭证失败: quota"},
        {"code as text", {200, R"({"code":"1","msg":"text"})"}, accepted, "提交反馈异常: 获取上传凭证异常: 获取上传凭证失败: text"},
        {"token server error", {500, "overloaded"}, accepted, "提交反馈异常: 错误 500: overloaded"},
        {"refused record", goodToken, {200, R"({"code":2,"msg":"too long"})"}, "提交反馈异常: 提交失败: too long"},
        {"record without msg", goodToken, {200, R"({"code":0})"}, "提交反馈异常: 提交失败: null"},
        {"record server error", goodToken, {502, "bad gateway"}, "网络请求失败: 反馈服务响应异常。请稍后重试。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the handler; earlier requests stay recorded, and these checks do not
        // read them.
        serveApi(c.token, c.submit);
        const auto result = submit(textOnly());
        // value stays empty on failure, so only the shown text tells the cases apart.
        EXPECT_FALSE(result->value);
        EXPECT_EQ(userText(result), QString::fromUtf8(c.shown));
    }
    // The raw error carries the markers the form removes.
    serveApi({200, R"({"code":0,"msg":"quota"})"});
    const auto result = submit(textOnly());
    const auto error = result->errorAs<FeedbackError>();
    ASSERT_TRUE(error);
    // Each chained level adds its own "Exception: " marker, three for a token refusal.
    EXPECT_EQ(QString::fromUtf8(error->what()),
              QStringLiteral("Exception: 提交反馈异常: Exception: 获取上传凭证异常: Exception: 获取上传凭证失败: quota"));
}

TEST_F(FeedbackServiceTest, UploadConfigurationProblemsFailClearly)
{
    struct Case {
        const char* name;
        QJsonObject data;
        const char* shown;
    };
    // A prefix that is not a string counts as absent, like an empty prefix object, and both name
    // the image prefix; a domain with a path and query is refused by storageHost and shown as a
    // generic text.
    const std::vector<Case> cases = {
        {"number as prefix", tokenData(storage.host(), kNow + 3600, {{"image", 5}, {"zip", "logs"}}),
         "提交反馈异常: 缺少上传路径配置: image"},
        {"no prefixes", tokenData(storage.host(), kNow + 3600, {}), "提交反馈异常: 缺少上传路径配置: image"},
        {"domain with a path", tokenData(QStringLiteral("evil.example/x?"), kNow + 3600),
         "提交反馈异常: 反馈服务返回了异常结果。请稍后重试。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveApi(tokenAnswer(c.data));
        FeedbackModel model = textOnly();
        model.images = {writeFile(QStringLiteral("a.png"), "a")};
        const auto result = submit(model);
        EXPECT_EQ(userText(result), QString::fromUtf8(c.shown));
    }
    // All three fail before any upload, so the storage server never sees a request.
    EXPECT_TRUE(storage.requests.isEmpty());
}

TEST_F(FeedbackServiceTest, AStallingServerHitsTheTimeOut)
{
    // The time-outs run on the clock: nothing ends while it stands still.
    api.setDefaultResponse(HttpTestResponse::stalled());
    // No progress callback is passed here.
    auto result = runTask(service.submitFeedback(textOnly(), {}));
    ASSERT_TRUE(waitUntil([&] { return !api.requests.isEmpty(); }));
    // A condition that never holds: it runs the event loop for 50 ms of real time, after which the
    // request must still be open because the clock has not moved.
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(result->done);
    // Moving the clock by exactly the API time-out ends the token request.
    clock.advance(FeedbackService::kApiTimeout);
    ASSERT_TRUE(finish(result));
    EXPECT_EQ(userText(result), QStringLiteral("提交反馈异常: 网络错误: 请求超时。请检查网络连接后重试。"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Upload token request failed in transport: the request timed out")));

    // A stalled storage server ends the same way, as a transport failure.
    serveApi(tokenAnswer(tokenData(storage.host(), kNow + 3600)));
    // The token request succeeds now; the stall is in the first PUT.
    storage.setDefaultResponse(HttpTestResponse::stalled());
    FeedbackModel model = textOnly();
    model.images = {writeFile(QStringLiteral("a.png"), "a")};
    auto stalled = runTask(service.submitFeedback(model, {}));
    ASSERT_TRUE(waitUntil([&] { return !storage.requests.isEmpty(); }));
    waitUntil([] { return false; }, 50);
    // PUTs run on their own time-out, kStorageTimeout.
    clock.advance(FeedbackService::kStorageTimeout);
    ASSERT_TRUE(finish(stalled));
    // The storage time-out reaches the user through a different chain of texts from the token
    // time-out above.
    EXPECT_EQ(userText(stalled), QStringLiteral("网络请求失败: 请求超时。请检查网络连接后重试。"));
}

TEST_F(FeedbackServiceTest, ATricklingAnswerFailsAtItsDeadline)
{
    // The token answer is sent a little at a time, so data keeps arriving.
    api.setDefaultResponse(HttpTestResponse::dripping(json(tokenAnswerData())));
    auto result = runTask(service.submitFeedback(textOnly(), {}));
    ASSERT_TRUE(waitUntil([&] { return !api.requests.isEmpty(); }));
    // Moves the clock in 1-second steps, at most 120 s, while the answer drips, until the task is
    // done; the result is the clock time that passed.
    const auto passed = dripUntil(api, clock, [&] { return result->done; }, 120s, 1s, &ServiceRequest::totalBytesRead);
    ASSERT_TRUE(passed);
    // The task ends within a second of the overall deadline although bytes never stop arriving.
    EXPECT_GE(*passed, FeedbackService::kApiDeadline - 1s);
    EXPECT_LE(*passed, FeedbackService::kApiDeadline + 1s);
    EXPECT_EQ(userText(result), QStringLiteral("提交反馈异常: 网络错误: 请求超时。请检查网络连接后重试。"));
}

TEST_F(FeedbackServiceTest, LongEndlessAndRedirectedAnswersEndWithAShortPlainText)
{
    const HttpTestResponse goodToken = tokenAnswer(tokenData(storage.host(), kNow + 3600));
    // A body of more than 2 MiB, far over the answer cap.
    const QByteArray page = "<html>\n<head><title>502 Bad Gateway</title></head>\n<body>" + QByteArray(2 * 1024 * 1024, 'x')
        + "</body></html>";
    // A refusal message with two line breaks and 5000 further characters.
    const QString longMsg = QStringLiteral("quota\n\n") + QString(5000, QLatin1Char('q'));
    // A second loopback server on another port; the redirect points at it, and it must receive
    // nothing.
    LoopbackHttpServer elsewhere;
    struct Case {
        const char* name;
        HttpTestResponse token;
        HttpTestResponse submit;
        const char* shownStart;
    };
    // Long and endless bodies are cut, line breaks are shown as single spaces so "quota\n\n"
    // becomes "quota ", and a redirect to another host ends as a generic network text.
    const std::vector<Case> cases = {
        {"a proxy's 2 MB error page", {502, page}, {}, "提交反馈异常: 错误 502: <html> <head><title>502 Bad Gateway"},
        {"an endless error page", HttpTestResponse::endless(503), {}, "提交反馈异常: 错误 503: xxxx"},
        {"a long refusal", {200, json({{"code", 0}, {"msg", longMsg}})}, {}, "提交反馈异常: 获取上传凭证异常: 获取上传凭证失败: quota qqq"},
        {"a long verdict", goodToken, {200, json({{"code", 2}, {"msg", longMsg}})}, "提交反馈异常: 提交失败: quota qqq"},
        {"an endless verdict", goodToken, HttpTestResponse::endless(), "网络请求失败: 反馈服务返回了异常结果。请稍后重试。"},
        {"a token from another host",
         HttpTestResponse::redirect("http://localhost:" + QByteArray::number(elsewhere.serverPort()) + "/token"), {},
         "提交反馈异常: 网络错误: 反馈服务返回了异常结果。请稍后重试。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveApi(c.token, c.submit);
        logs.lines.clear();
        // Resets the peak read size so each case measures only its own requests.
        ServiceRequest::resetMostBytesRead();
        const auto result = submit(textOnly());
        ASSERT_FALSE(result->value);
        const QString shown = userText(result);
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.shownStart))) << shown.left(300).toStdString();
        // The server's part is bounded by kShownServerChars, with 100 characters allowed for the
        // chain of prefixes.
        EXPECT_LE(shown.size(), 100 + FeedbackService::kShownServerChars);
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
        // Reading stops at most one piece past the answer cap, even for endless bodies.
        EXPECT_LE(ServiceRequest::mostBytesRead(), FeedbackService::kMaxAnswerBytes + ServiceRequest::kPieceBytes);
        for (const QString& line : std::as_const(logs.lines))
            EXPECT_LE(line.size(), 200 + FeedbackService::kLoggedBodyChars);
    }
    // The log keeps more of the page than the user is shown.
    serveApi({502, page});
    logs.lines.clear();
    submit(textOnly());
    // On one line: the page's own line breaks are written as escapes.
    EXPECT_TRUE(logs.contains(QStringLiteral("body=<html>\\n<head><title>502 Bad Gateway</title></head>\\n<body>")
                              + QString(1000, QLatin1Char('x'))));
    // The redirect was not followed.
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST_F(FeedbackServiceTest, WithoutAConfiguredServiceNothingIsSent)
{
    // Without the service URL the submission fails at once: no request and no progress value.
    qunsetenv("QUORVEL_SERVICE_URL");
    const auto result = submit(textOnly());
    EXPECT_TRUE(result->failedWith<FeedbackError>());
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_TRUE(api.requests.isEmpty());
}
