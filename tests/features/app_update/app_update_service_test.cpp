// The update check: decoding the service's answer, the request, the day-long
// cache, the seen marker and what a failure leaves behind.
#include "app_update_test_support.h"

#include <QSignalSpy>
#include <QSettings>
#include <QUrlQuery>

#include <limits>

#include "core/services/service_request.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Returns the AppUpdateFormatError message, or an empty string when the body decodes without
// error.
QString decodeError(const QByteArray& body)
{
    try {
        AppUpdateCheckResult::fromResponse(body);
    } catch (const AppUpdateFormatError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The order of checks shows in the messages. Code must be the number 1 and data an object, or the
// request failed. has_update and is_force must both be booleans. An update needs a package object.
// Then latest_version and the package version must both be present and not blank.
TEST(AppUpdateDecoding, RefusesBodiesThatBreakTheFormat)
{
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {R"({"code":0,"data":{"has_update":false,"is_force":false}})", "App update request failed"},
        {R"({"code":"1","data":{"has_update":false,"is_force":false}})", "App update request failed"},
        {R"({"code":1})", "App update request failed"},
        {R"({"code":1,"data":[]})", "App update request failed"},
        {R"([1])", "App update request failed"},
        {"not json", "App update request failed"},
        {R"({"code":1,"data":{"has_update":true,"is_force":"true","package":{}}})", "Invalid app update flags"},
        {R"({"code":1,"data":{"is_force":false}})", "Invalid app update flags"},
        {R"({"code":1,"data":{"has_update":1,"is_force":false}})", "Invalid app update flags"},
        {R"({"code":1,"data":{"has_update":true,"is_force":false}})", "Missing app update package"},
        {R"({"code":1,"data":{"has_update":true,"is_force":false,"package":"x"}})", "Missing app update package"},
        // An update the dialog could only name as a bare "v".
        {R"({"code":1,"data":{"has_update":true,"is_force":false,"package":{"version":"1.4.0"}}})",
         "Missing app update version"},
        {R"({"code":1,"data":{"has_update":true,"is_force":false,"latest_version":" ","package":{"version":"1.4.0"}}})",
         "Missing app update version"},
        {R"({"code":1,"data":{"has_update":true,"is_force":false,"latest_version":"1.4.0","package":{}}})",
         "Missing app update version"},
        {R"({"code":1,"data":{"has_update":true,"is_force":false,"latest_version":null,"package":{"version":null}}})",
         "Missing app update version"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(decodeError(row.body), QString::fromUtf8(row.error)) << row.body;
}

// Numbers given as text and text given as numbers are both accepted: latest_version 2 reads "2",
// code "31" reads 31 and version 2.5 reads "2.5". A code that is not wholly a number ("31a") reads
// 0, and absent text fields read empty.
TEST(AppUpdateDecoding, ReadsFieldsInTheirTextAndNumberForms)
{
    const struct {
        const char* body;
        AppUpdateCheckResult expected;
    } cases[] = {
        {R"({"code":1,"data":{"has_update":true,"is_force":true,"latest_version":"1.4.0","latest_version_code":27,
             "package":{"platform":"linux","channel":"official","version":"1.4.0","file_url":"https://d.example/q",
                        "changelog":"Notes","file_size":"12","id":"3"}}})",
         {true, "1.4.0", 27, AppPackageModel{"linux", "official", "1.4.0", "https://d.example/q", "Notes"}}},
        // Numbers given as text, text given as numbers, absent fields.
        {R"({"code":1,"data":{"has_update":true,"is_force":false,"latest_version":2,"latest_version_code":"31",
             "package":{"version":2.5}}})",
         {true, "2", 31, AppPackageModel{"", "", "2.5", "", ""}}},
        {R"({"code":1,"data":{"has_update":false,"is_force":false,"latest_version_code":"31a"}})",
         {false, "", 0, std::nullopt}},
        // A package without an update is still read.
        {R"({"code":1,"data":{"has_update":false,"is_force":false,"package":{"channel":"beta"}}})",
         {false, "", 0, AppPackageModel{"", "beta", "", "", ""}}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(AppUpdateCheckResult::fromResponse(row.body), row.expected) << row.body;
}

TEST(AppUpdateDecoding, ReleaseIdentityJoinsVersionAndCode)
{
    // The identity is version, "+", then code, so an empty result still gives "+0".
    EXPECT_EQ((AppUpdateCheckResult{true, "1.4.0", 27, std::nullopt}.releaseIdentity()), "1.4.0+27");
    EXPECT_EQ((AppUpdateCheckResult{true, "", 0, std::nullopt}.releaseIdentity()), "+0");
}

TEST(AppUpdatePlatform, NamesTheProcessorOrRefusesIt)
{
    // A known name anywhere inside the description, even in quotes, is found. The match is
    // case-sensitive and must end where the name ends, so "Linux_x64" and "linux_x64extra" are
    // refused.
    const struct {
        const char* description;
        const char* arch; // nullptr: refused
    } cases[] = {
        {"linux_x64", "x64"},         {"linux_arm64", "arm64"},           {"linux_ia32", "x86"},
        {"3.4 on \"linux_x64\"", "x64"}, {"linux_riscv64", nullptr},     {"Linux_x64", nullptr},
        {"linux_x64extra", nullptr},  {"", nullptr},
    };
    for (const auto& row : cases) {
        try {
            EXPECT_EQ(AppUpdateService::desktopUpdateArchitecture(row.description), row.arch) << row.description;
        } catch (const std::domain_error& error) {
            // A refused description must throw std::domain_error naming the whole description.
            EXPECT_EQ(row.arch, nullptr) << row.description;
            EXPECT_EQ(QString::fromUtf8(error.what()), "Unsupported desktop ABI: " + QString::fromUtf8(row.description));
        }
    }
    // This machine's description is one the service knows.
    EXPECT_NO_THROW(AppUpdateService::desktopUpdateArchitecture(AppUpdateService::platformDescription()));
}

TEST_F(AppUpdateTest, AsksWithTheInstalledBuildAndPublishesTheAnswer)
{
    answer(releaseBody("1.4.0", 27));
    // false makes this the automatic, quiet check.
    const std::optional<AppUpdateCheckResult> result = check(false);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->releaseIdentity(), "1.4.0+27");
    ASSERT_EQ(server.requests.size(), 1);
    const HttpTestRequest& request = server.requests.first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url.path(), "/api/v1/desktop/check");
    // The query carries the platform, the architecture taken from the running machine, and the
    // version and build from the fixture's package info.
    EXPECT_EQ(request.query("platform"), "linux");
    EXPECT_EQ(request.query("arch"), "x64");
    EXPECT_EQ(request.query("version"), "1.3.2");
    EXPECT_EQ(request.query("version_code"), "25");
    EXPECT_TRUE(log.contains(QStringLiteral("[AppUpdate] Checking updates via %1/api/v1/desktop/check (Platform: linux, "
                                            "Ver: 1.3.2, Build: 25)")
                                 .arg(server.baseUrl().toString())));
    EXPECT_TRUE(service->hasUpdate());
    EXPECT_TRUE(service->hasUnseenUpdate());
    EXPECT_EQ(service->latestVersion(), "1.4.0");
    EXPECT_TRUE(toasts.shown.isEmpty()); // automatic: quiet

    // The cache entry stores the wall time of the check in milliseconds and the raw response body.
    const QJsonObject cache = QJsonDocument::fromJson(stored(cacheKey()).toString().toUtf8()).object();
    EXPECT_EQ(cache.value("checkedAt").toInteger(), clock.wallClockMs());
    EXPECT_EQ(cache.value("response").toString().toUtf8(), releaseBody("1.4.0", 27));
}

TEST_F(AppUpdateTest, BuildNumberThatIsNotANumberIsSentAsZero)
{
    // A build number that is not wholly a number is sent as 0 and also goes into the cache key as
    // 0.
    service->setPackageInfo({QStringLiteral("1.3.2"), QStringLiteral("25a")});
    answer(noUpdateBody());
    check(false);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first().query("version_code"), "0");
    EXPECT_TRUE(stored(QStringLiteral("app_update_cache_v1_linux_x64_1.3.2_0")).isValid());
    // The key joins a format tag, the platform, the architecture, the version and the build.
    EXPECT_EQ(AppUpdateService::cacheKey("arm64", {"1.3.2", "25"}), "app_update_cache_v1_linux_arm64_1.3.2_25");
}

TEST_F(AppUpdateTest, AutomaticChecksWithinADayMakeOneRequest)
{
    answer(releaseBody("1.4.0", 27));
    check(false);
    // 23 hours later the stored answer is still fresh, so no second request goes out.
    clock.advance(std::chrono::hours(23));
    const std::optional<AppUpdateCheckResult> second = check(false);
    EXPECT_EQ(server.requests.size(), 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->releaseIdentity(), "1.4.0+27");

    // A fresh process publishes the cached answer without asking.
    std::unique_ptr<AppUpdateService> restarted = makeService();
    check(false, restarted.get());
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(restarted->hasUpdate());
    EXPECT_TRUE(restarted->hasUnseenUpdate());
}

TEST_F(AppUpdateTest, StaleOrFutureCacheIsPublishedThenRefreshed)
{
    const qint64 hour = 60LL * 60 * 1000;
    const qint64 now = clock.wallClockMs();
    // A damaged file's time may be anywhere in 64 bits.
    for (const qint64 checkedAt : {now - 24 * hour, now - 25 * hour, now + hour, std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<qint64>::max()}) {
        const QJsonObject cache{{"checkedAt", checkedAt}, {"response", QString::fromUtf8(releaseBody("1.4.0", 27))}};
        QSettings().setValue(cacheKey(), QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
        answer(noUpdateBody());
        std::unique_ptr<AppUpdateService> fresh = makeService();
        QList<bool> published;
        QObject::connect(fresh.get(), &AppUpdateService::latestResultChanged, fresh.get(),
                         [&] { published.append(fresh->hasUpdate()); });
        const qsizetype before = server.requests.size();
        check(false, fresh.get());
        EXPECT_EQ(server.requests.size(), before + 1) << checkedAt;
        // Each stored answer is first published with its update and then replaced by the server's
        // no-update answer, so the published values are true and then false.
        EXPECT_EQ(published, (QList<bool>{true, false})) << checkedAt;
    }
}

TEST_F(AppUpdateTest, ManualCheckAlwaysAsksAndSaysWhenThereIsNothingNew)
{
    answer(noUpdateBody());
    // The automatic check fills the cache, and both manual checks still ask, three requests in
    // all.
    check(false);
    check(true);
    check(true);
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_EQ(toasts.shown, (QStringList{"Checking for updates...", tr("already_latest_version"), "Checking for updates...",
                                         tr("already_latest_version")}));
    EXPECT_FALSE(service->hasUpdate());
}

TEST_F(AppUpdateTest, FailureLeavesResultDotAndCacheAsTheyWere)
{
    // A 204 and an empty 200 body fail without the "Error checking" log line. Every other case
    // logs it.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        bool logged;
    } cases[] = {
        {"server error", 500, "oops", true},
        {"not found", 404, "", true},
        {"no content", 204, "", false},
        {"empty body", 200, "", false},
        {"not json", 200, "<html>", true},
        {"wrong code", 200, R"({"code":0,"data":{}})", true},
        {"update without package", 200, R"({"code":1,"data":{"has_update":true,"is_force":false}})", true},
        {"update without version", 200,
         R"({"code":1,"data":{"has_update":true,"is_force":false,"package":{"file_url":"https://d.example/q"}}})", true},
    };
    answer(releaseBody("1.4.0", 27));
    check(false);
    const QVariant cache = stored(cacheKey());
    // After each failure the earlier result, its unseen dot and the stored cache stay exactly as
    // the successful check left them.
    for (const auto& row : cases) {
        answer(row.body, row.status);
        toasts.shown.clear();
        log.lines.clear();
        EXPECT_FALSE(check(true)) << row.name;
        EXPECT_EQ(toasts.shown, (QStringList{"Checking for updates...", "Check for updates failed."})) << row.name;
        EXPECT_EQ(log.contains("[AppUpdate] Error checking for updates: "), row.logged) << row.name;
        EXPECT_TRUE(service->hasUpdate()) << row.name;
        EXPECT_EQ(service->latestVersion(), "1.4.0") << row.name;
        EXPECT_TRUE(service->hasUnseenUpdate()) << row.name;
        EXPECT_EQ(stored(cacheKey()), cache) << row.name;
    }

    // The automatic check fails quietly.
    toasts.shown.clear();
    // 25 hours puts the cache past a day, so the automatic check asks the server and fails without
    // a toast.
    clock.advance(std::chrono::hours(25));
    answer("oops", 500);
    EXPECT_FALSE(check(false));
    EXPECT_TRUE(toasts.shown.isEmpty());
    EXPECT_TRUE(service->hasUnseenUpdate());
}

TEST_F(AppUpdateTest, UnconfiguredOrUnsupportedMachineFailsWithoutAsking)
{
    // With no base URL the check fails before any request and logs that the service is not
    // configured.
    qunsetenv("QUORVEL_SERVICE_URL");
    EXPECT_FALSE(check(true));
    EXPECT_TRUE(log.contains("[AppUpdate] Error checking for updates: the update service is not configured"));
    EXPECT_EQ(toasts.shown, (QStringList{"Checking for updates...", "Check for updates failed."}));

    qputenv("QUORVEL_SERVICE_URL", server.baseUrl().toEncoded());
    // An unsupported processor fails before any request, so the server has still seen nothing.
    service->setPlatformDescription(QStringLiteral("linux_riscv64"));
    toasts.shown.clear();
    EXPECT_FALSE(check(true));
    EXPECT_TRUE(log.contains("[AppUpdate] Error checking for updates: Unsupported desktop ABI: linux_riscv64"));
    EXPECT_EQ(toasts.shown, (QStringList{"Checking for updates...", "Check for updates failed."}));
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(AppUpdateTest, SeenReleaseStaysSeenUntilANewerOne)
{
    answer(releaseBody("1.4.0", 27));
    check(false);
    ASSERT_TRUE(service->hasUnseenUpdate());
    // Acknowledging the latest result stores its identity under the seen key and clears the dot.
    auto acknowledging = runTask(service->acknowledgeUpdate(*service->latestResult()));
    EXPECT_FALSE(service->hasUnseenUpdate());
    EXPECT_EQ(stored(AppUpdateService::kSeenKey).toString(), "1.4.0+27");

    // Later checks of the same release, in this process and the next.
    clock.advance(std::chrono::hours(25));
    check(false);
    EXPECT_FALSE(service->hasUnseenUpdate());
    std::unique_ptr<AppUpdateService> restarted = makeService();
    check(false, restarted.get());
    EXPECT_TRUE(restarted->hasUpdate());
    EXPECT_FALSE(restarted->hasUnseenUpdate());

    // A newer identity, 1.4.1+28, differs from the stored one, so the dot returns.
    answer(releaseBody("1.4.1", 28));
    clock.advance(std::chrono::hours(25));
    check(false);
    EXPECT_TRUE(service->hasUnseenUpdate());

    // Acknowledging another release than the latest keeps the dot.
    auto older = runTask(service->acknowledgeUpdate(AppUpdateCheckResult{true, "1.4.0", 27, std::nullopt}));
    EXPECT_TRUE(service->hasUnseenUpdate());
}

TEST_F(AppUpdateTest, OneCheckAtATime)
{
    answer(noUpdateBody());
    auto first = runTask(service->checkForUpdates(true));
    // Started while the first check is running, the second ends at once with false; the server
    // sees one request and the toasts show one pair.
    auto second = runTask(service->checkForUpdates(true));
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(*second->value);
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_TRUE(*first->value);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(toasts.shown, (QStringList{"Checking for updates...", tr("already_latest_version")}));
    // Once it has ended, another may run.
    EXPECT_TRUE(check(true));
}

TEST_F(AppUpdateTest, OpensOnlyHttpsLinksWithAHost)
{
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://downloads.example/quorvel-1.4.0.tar.gz", true},
        {"http://downloads.example/quorvel-1.4.0.tar.gz", false},
        {"ftp://downloads.example/quorvel-1.4.0.tar.gz", false},
        {"https:///quorvel.tar.gz", false},
        {"https://", false},
        {"quorvel.tar.gz", false},
        {"", false},
        {"https://exa mple/x", false},
    };
    for (const auto& row : cases) {
        urls.opened.clear();
        auto opening = runTask(service->openDownload(QString::fromUtf8(row.url)));
        ASSERT_TRUE(opening->done);
        EXPECT_EQ(*opening->value, row.opens) << row.url;
        EXPECT_EQ(urls.opened.size(), row.opens ? 1 : 0) << row.url;
    }
}

} // namespace

TEST_F(AppUpdateTest, EndlessHugeAndRedirectedAnswersFailAndAreNotStored)
{
    answer(releaseBody("1.4.0", 27));
    check(false);
    const QVariant cache = stored(cacheKey());
    // This second server answers with another release. The redirect points it there over http, so
    // it must never receive a request.
    LoopbackHttpServer elsewhere;
    elsewhere.setDefaultResponse({200, releaseBody("6.6.6", 66)});
    const struct {
        const char* name;
        HttpTestResponse response;
        const char* logged;
    } cases[] = {
        {"endless", HttpTestResponse::endless(), "the answer is larger than 65536 bytes"},
        {"a change log of 150 KB", {200, releaseBody("1.5.0", 28, QString(150 * 1024, QLatin1Char('c')))},
         "the answer is larger than 65536 bytes"},
        {"redirected to another host",
         HttpTestResponse::redirect("http://localhost:" + QByteArray::number(elsewhere.serverPort()) + "/check"),
         "refused a redirect away from https on 127.0.0.1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        server.setDefaultResponse(row.response);
        toasts.shown.clear();
        log.lines.clear();
        // Reset before each case so mostBytesRead reflects this check alone. The read must stop
        // within one piece past kMaxAnswerBytes.
        ServiceRequest::resetMostBytesRead();
        EXPECT_FALSE(check(true));
        EXPECT_EQ(toasts.shown, (QStringList{"Checking for updates...", "Check for updates failed."}));
        EXPECT_TRUE(log.contains(QStringLiteral("[AppUpdate] Error checking for updates: ") + QLatin1String(row.logged)));
        EXPECT_LE(ServiceRequest::mostBytesRead(), AppUpdateService::kMaxAnswerBytes + ServiceRequest::kPieceBytes);
        EXPECT_EQ(service->latestVersion(), "1.4.0");
        EXPECT_EQ(stored(cacheKey()), cache);
    }
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST_F(AppUpdateTest, ATricklingAnswerFailsAtItsDeadlineAndTheNextCheckWorks)
{
    // The body trickles out slowly, so only the deadline can end the check.
    server.setDefaultResponse(HttpTestResponse::dripping(releaseBody("1.4.0", 27)));
    auto outcome = runTask(service->checkForUpdates(true));
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    // The clock is advanced in 1 s steps up to 120 s until the check ends, and the time that
    // passed must fall within a second of kDeadline.
    const auto passed = dripUntil(server, clock, [&] { return outcome->done; }, 120s, 1s, &ServiceRequest::totalBytesRead);
    ASSERT_TRUE(passed);
    EXPECT_LE(*passed, AppUpdateService::kDeadline + 1s);
    EXPECT_GE(*passed, AppUpdateService::kDeadline - 1s);
    EXPECT_FALSE(outcome->value && *outcome->value);
    EXPECT_TRUE(log.contains(QStringLiteral("[AppUpdate] Error checking for updates: no complete answer within 30 s")));
    EXPECT_EQ(toasts.shown.last(), QStringLiteral("Check for updates failed."));
    // The failed check has ended, so the one-check-at-a-time rule does not turn away the next
    // click.
    EXPECT_FALSE(service->isChecking());

    // The next click asks again and gets its answer.
    answer(noUpdateBody());
    toasts.shown.clear();
    EXPECT_TRUE(check(true));
    EXPECT_EQ(toasts.shown.last(), quorvel::tr(QStringLiteral("already_latest_version")));
}

TEST_F(AppUpdateTest, AnOversizedStoredCheckIsIgnoredAtStartAndReplaced)
{
    // An older build stored a 150 KB change log in the settings.
    const QJsonObject huge{{"checkedAt", clock.wallClockMs()},
                           {"response", QString::fromUtf8(releaseBody("1.4.0", 27, QString(150 * 1024, QLatin1Char('c'))))}};
    QSettings().setValue(cacheKey(), QString::fromUtf8(QJsonDocument(huge).toJson(QJsonDocument::Compact)));
    answer(releaseBody("1.4.1", 28));
    EXPECT_TRUE(check(false));
    // The entry is refused when the service starts, and the automatic check goes to the server as
    // though nothing were stored.
    EXPECT_TRUE(log.contains(QStringLiteral("[AppUpdate] Unable to restore cached check: the cached check is larger than")));
    EXPECT_EQ(server.requests.size(), 1) << "the automatic check went to the service";
    EXPECT_EQ(service->latestVersion(), "1.4.1");
    const QString replaced = stored(cacheKey()).toString();
    // The replacement entry holds the small 1.4.1 answer, well under 1024 characters.
    EXPECT_LT(replaced.size(), 1024);
    EXPECT_TRUE(replaced.contains(QLatin1String("1.4.1")));
}
