/*
 * Drives FirmwareRepository against a loopback HTTP server and a test clock supplied by
 * FirmwareFixture. getOtaListsForModels asks the service once per model, merges the answers into
 * the table returned by otaInfoByModel, and writes the whole table to the list cache file.
 * getFirmwareForModel answers for one model and falls back to that table when the request fails.
 * Each case resets the singleton with resetForTesting, and the tests check that a failure of any
 * kind leaves the table, the cache file and the temporary files as they were. Log lines are
 * asserted verbatim, so their wording is part of what is tested.
 */
#include "firmware_test_support.h"

#include "core/services/service_request.h"
#include "features/firmware_update/services/firmware_http_client.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class FirmwareRepositoryTest : public FirmwareFixture {
protected:
    // The singleton is looked up on every call, so after resetForTesting the next instance is the
    // one reached.
    FirmwareRepository& repository() { return FirmwareRepository::instance(); }

    // The task is run to its end. An error fails the calling test, and an outcome without a value
    // gives nullopt, just like a batch that finished with nothing. force defaults to true, so the
    // service is asked even when the table already holds the models.
    std::optional<FirmwareRepository::OtaInfoMap> batch(const QStringList& models, bool force = true)
    {
        auto outcome = finish(repository().getOtaListsForModels(models, force));
        EXPECT_FALSE(outcome->error);
        return outcome->value ? *outcome->value : std::nullopt;
    }

    QString listCache() const { return appFile(FirmwareRepository::kCacheFileName); }
};

} // namespace

TEST_F(FirmwareRepositoryTest, ReadsEachFormOfTheAnswer)
{
    // The non-object element between entries must be skipped in every answer form, which leaves
    // two versions, the last of them 6.
    const QJsonArray list{entry("00S2", 5), "not an entry", entry("00S2", 6)};
    const QJsonObject keyed{{"00S2", QJsonObject{{"firmware_list", list}}},
                            {"00S3", QJsonObject{{"firmware_list", QJsonArray{entry("00S3", 9)}}}},
                            {"note", "ignored"}};
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        int versions;          // of the requested model; -1: nothing given
        QStringList stored;    // models in the table afterwards
        const char* logLine;
    };
    // The model's object may arrive under data, bare, or inside an object keyed by model. The
    // keyed form stores every model it names, including one not asked for, and skips a non-object
    // value such as note. A 204 with an empty body counts as a success that holds nothing, not as
    // a failure.
    const Case cases[] = {
        {"wrapped", 200, singleAnswer(list), 2, {"00S2"}, nullptr},
        {"unwrapped", 200, json(QJsonObject{{"firmware_list", list}}), 2, {"00S2"}, nullptr},
        {"keyed stores every model", 200, json(QJsonObject{{"data", keyed}}), 2, {"00S2", "00S3"}, nullptr},
        {"keyed without the model", 200, json(QJsonObject{{"data", QJsonObject{{"00S3", keyed["00S3"]}}}}), -1,
         {"00S3"}, "_fetchOtaInfoForModel: missing model entry for 00S2"},
        {"payload not an object", 200, R"({"data": [1, 2]})", -1, {}, "_fetchOtaInfoForModel: invalid response format"},
        {"another success status", 204, "", -1, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the cache as well as the singleton means the start-up load cannot refill the
        // table before the case runs.
        FirmwareRepository::resetForTesting();
        QFile::remove(listCache());
        server.enqueue({c.status, c.body});
        const auto result = batch({"00S2"});
        ASSERT_TRUE(result) << "an unusable answer is no failure of the batch";
        // A negative versions value means that nothing was given for 00S2. The batch still
        // succeeds, but without that key, and logs why.
        if (c.versions < 0) {
            EXPECT_FALSE(result->contains("00S2"));
            EXPECT_TRUE(logs.contains("getOtaListsForModels: no OTA info for model=00S2"));
        } else {
            ASSERT_TRUE(result->contains("00S2"));
            EXPECT_EQ(result->value("00S2").firmwareList.size(), c.versions);
            EXPECT_EQ(result->value("00S2").firmwareList.last().version, 6);
        }
        EXPECT_EQ(repository().otaInfoByModel().keys(), c.stored);
        if (c.logLine) {
            EXPECT_TRUE(logs.contains(c.logLine));
        }
        // The cache is written only when the batch gave something.
        EXPECT_EQ(QFile::exists(listCache()), c.versions >= 0);
        logs.lines.clear();
    }
}

TEST_F(FirmwareRepositoryTest, AsksOnceForEachModelWithTheServiceHeaders)
{
    // Each request is answered for its own model, with version 3.
    server.setHandler([](const HttpTestRequest& request) {
        const QString model = request.query("model");
        return HttpTestResponse{200, singleAnswer({entry(model, 3)})};
    });
    // Names are trimmed, blank ones are dropped and duplicates are asked only once. The five names
    // therefore give two requests, the first for A1B2 and the second for C3D4.
    const auto result = batch({" A1B2", "A1B2", "", "  ", "C3D4"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->keys(), (QStringList{"A1B2", "C3D4"}));
    ASSERT_EQ(server.requests.size(), 2);
    const HttpTestRequest& first = server.requests.first();
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.url.path(), "/api/v1/ota/check");
    EXPECT_EQ(first.query("model"), "A1B2");
    EXPECT_EQ(server.requests[1].query("model"), "C3D4");
    EXPECT_EQ(first.headers.value("user-agent"), "Mozilla/5.0 Quorvel App");
    EXPECT_EQ(first.headers.value("accept"), "*/*");
    EXPECT_EQ(first.headers.value("accept-language"), FirmwareHttpClient::acceptLanguage());
    // The check only requires a hyphen, as a language-region tag carries.
    EXPECT_TRUE(FirmwareHttpClient::acceptLanguage().contains('-'));
    // One line per batch, not per model; a body is logged cut to a bound.
    EXPECT_TRUE(logs.contains(QStringLiteral("[FirmwareRepository] Request OTA for model: A1B2, C3D4. URL: %1/api/v1/ota/check")
                                  .arg(server.baseUrl().toString())));
    EXPECT_EQ(logs.count(QStringLiteral("Request OTA for model: ")), 1);
    EXPECT_EQ(logs.count(QStringLiteral("[FirmwareRepository] OTA Response Status: A1B2=200; C3D4=200")), 1);
    EXPECT_EQ(logs.count(QStringLiteral("[FirmwareRepository] OTA Response Data: A1B2={")), 1);
    EXPECT_TRUE(logs.contains("[FirmwareRepository] _cacheAllOtaInfo: saved 2 models"));

    // Not forced: the table answers.
    EXPECT_TRUE(batch({"A1B2", "C3D4"}, false));
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_EQ(batch({"", " "}, true)->size(), 0);
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(FirmwareRepositoryTest, ALongAnswerIsLoggedCutAndManyModelsInOneLineEach)
{
    // With 200 models of 20 versions each, every kind of log line still appears exactly once. The
    // whole log must stay under 64 KB, which only holds if each answer body is logged cut to its
    // bound.
    QStringList models;
    for (int i = 0; i < 200; ++i)
        models << QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
    server.setHandler([](const HttpTestRequest& request) {
        QJsonArray list;
        for (int v = 1; v <= 20; ++v)
            list.append(entry(request.query("model"), v));
        return HttpTestResponse{200, singleAnswer(list)};
    });
    const auto result = batch(models);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 200);
    for (const char* line : {"Request OTA for model: ", "OTA Response Status: ", "OTA Response Data: "})
        EXPECT_EQ(logs.count(QString::fromLatin1(line)), 1) << line;
    qint64 bytes = 0;
    for (const QString& line : std::as_const(logs.lines))
        bytes += line.toUtf8().size();
    EXPECT_LT(bytes, 64 * 1024) << "about 200 answers of " << singleAnswer({}).size() << "+ bytes each";
}

TEST_F(FirmwareRepositoryTest, AnswersTooManyForTheCacheStillAnswerAndLeaveTheCacheAsItWas)
{
    // Two hundred models of three hundred versions: each answer is within its
    // bound, all of them together are more than the list cache may hold.
    QStringList models;
    for (int i = 0; i < 200; ++i)
        models << QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
    server.setHandler([](const HttpTestRequest& request) {
        QJsonArray list;
        for (int v = 1; v <= 300; ++v)
            list.append(entry(request.query("model"), v));
        return HttpTestResponse{200, singleAnswer(list)};
    });
    const auto result = batch(models);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 200);
    // The answers stay in the table even though the cache write is refused, and no cache file is
    // created.
    EXPECT_EQ(repository().otaInfoByModel().size(), 200);
    EXPECT_FALSE(QFile::exists(listCache()));
    EXPECT_TRUE(logs.contains(QStringLiteral("[FirmwareRepository] _cacheAllOtaInfo failed: the list cache would be larger than")));
}

TEST_F(FirmwareRepositoryTest, AFailedBatchGivesNothingAndKeepsTableAndCache)
{
    // A table and cache from an earlier run.
    server.setHandler([](const HttpTestRequest& request) {
        return HttpTestResponse{200, singleAnswer({entry(request.query("model"), 4)})};
    });
    // Version 4 for both models is the state that every failure below must leave unchanged.
    ASSERT_TRUE(batch({"00S2", "00S3"}));
    const QByteArray cacheBefore = readFile(listCache());
    const FirmwareRepository::OtaInfoMap tableBefore = repository().otaInfoByModel();

    struct Case {
        const char* name;
        HttpTestResponse response;
        std::chrono::seconds wait; // time let pass on the clock
        const char* logged = nullptr; // why, when the row names it
    };
    // One entry has version as a string, so the batch fails as a whole instead of keeping the good
    // entry 5.
    const QByteArray wrongKind = singleAnswer({entry("00S2", 5), QJsonObject{{"version", "6"}}});
    // 00S3's entry is well-formed, but the malformed 00S2 entry fails the batch, so 00S3 keeps its
    // earlier version 4 rather than taking 8.
    const QByteArray keyedWrongKind =
        json(QJsonObject{{"00S3", QJsonObject{{"firmware_list", QJsonArray{entry("00S3", 8)}}}},
                         {"00S2", QJsonObject{{"firmware_list", QJsonArray{QJsonObject{{"url", 1}}}}}}});
    QJsonObject impossibleSize = entry("00S2", 6);
    impossibleSize.insert("file_size", -1);
    // Only rows that name a reason are checked for it. Every row must log exactly one failure line
    // and give no map.
    const Case cases[] = {
        {"body not JSON", {200, "<html>busy</html>"}, 0s},
        {"an entry of a wrong kind", {200, wrongKind}, 0s},
        {"an entry of an impossible size", {200, singleAnswer({entry("00S2", 5), impossibleSize})}, 0s,
         "getOtaListsForModels failed: FirmwareModel: \"file_size\" is not a whole number of bytes from 1 to 67108864"},
        {"a keyed entry of a wrong kind", {200, keyedWrongKind}, 0s},
        {"error status", {503, "down"}, 0s},
        {"cut body", HttpTestResponse::cut(singleAnswer({entry("00S2", 9)}), 10), 0s},
        {"stalling server", HttpTestResponse::stalled(), 30s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const HttpTestRequest&) { return c.response; });
        logs.lines.clear();
        const qsizetype asked = server.requests.size();
        auto outcome = runTask(repository().getOtaListsForModels({"00S2"}, true));
        // Once the stalled request has arrived, the task is still pending 1 ms short of 30 s on
        // the test clock, and the last 1 ms ends it. The deadline is therefore measured on that
        // clock, to the millisecond.
        if (c.wait > 0s) {
            ASSERT_TRUE(waitUntil([&] { return server.requests.size() > asked; }));
            EXPECT_FALSE(outcome->done);
            clock.advance(c.wait - 1ms);
            settle();
            EXPECT_FALSE(outcome->done) << "30 s are allowed";
            clock.advance(1ms);
        }
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->error);
        // A failed batch ends the task without an error and without a map.
        EXPECT_FALSE(outcome->value && *outcome->value);
        EXPECT_EQ(logs.count("[FirmwareRepository] getOtaListsForModels failed: "), 1);
        if (c.logged) {
            EXPECT_TRUE(logs.contains(c.logged));
        }
        EXPECT_EQ(repository().otaInfoByModel(), tableBefore);
        EXPECT_EQ(readFile(listCache()), cacheBefore);
        // A cache write that did not happen must leave no temporary file behind.
        EXPECT_TRUE(leftoverTemporaries().isEmpty());
    }
    // This is the stalling row's reason, which its row does not name.
    EXPECT_TRUE(logs.contains("getOtaListsForModels failed: connection timed out after 30 s"));

    // A single model falls back to what the table held.
    server.setHandler([](const HttpTestRequest&) { return HttpTestResponse{500, "down"}; });
    // Forced, the request meets a 500, yet a known model still gets the table's version 4. For a
    // model the table lacks, the outer value is present and the inner one empty, and no error is
    // raised.
    auto firmware = finish(repository().getFirmwareForModel("00S2", true));
    ASSERT_TRUE(firmware->value && *firmware->value);
    EXPECT_EQ((*firmware->value)->first().version, 4);
    auto unknown = finish(repository().getFirmwareForModel("0000", true));
    EXPECT_FALSE(*unknown->value);
}

TEST_F(FirmwareRepositoryTest, ARequestInFlightEndsWhenTheRepositoryGoes)
{
    // Destroying the repository mid-request must end the waiting chain (its
    // frames would otherwise wait for an answer that can never come).
    server.setHandler([](const HttpTestRequest&) { return HttpTestResponse::stalled(); });
    auto outcome = runTask(repository().getOtaListsForModels({"00S2"}, true));
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    EXPECT_FALSE(outcome->done);

    // Resetting while the server stalls must let the task finish, with neither an error nor a
    // value, once the event loop runs.
    FirmwareRepository::resetForTesting();
    settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
    EXPECT_FALSE(outcome->value && *outcome->value);
}

TEST_F(FirmwareRepositoryTest, WithoutAConfiguredServiceNothingIsAsked)
{
    // With QUORVEL_SERVICE_URL unset, the repository logs that no service is configured and sends
    // no request. The batch gives nullopt, and the single query gives an empty result rather than
    // an error.
    qunsetenv("QUORVEL_SERVICE_URL");
    const auto result = batch({"00S2"});
    EXPECT_FALSE(result);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(logs.contains("[FirmwareRepository] update service not configured"));
    auto firmware = finish(repository().getFirmwareForModel("00S2", true));
    EXPECT_FALSE(firmware->error);
    EXPECT_FALSE(*firmware->value);
}

TEST_F(FirmwareRepositoryTest, LoadsTheListCacheAtStartAndIgnoresWhatItCannotRead)
{
    // junk is not an object, so it is skipped while the two models load.
    const QJsonObject good{{"00S2", QJsonObject{{"firmware_list", QJsonArray{entry("00S2", 7)}}}},
                           {"00S3", QJsonObject{{"firmware_list", QJsonArray{entry("00S3", 2)}}}},
                           {"junk", 5}};
    struct Case {
        const char* name;
        QByteArray file;
        QStringList models;
        const char* logLine;
    };
    const QByteArray whole = json(good);
    // A truncated or empty file logs a load failure, a non-object top level logs an invalid
    // format, and a missing file logs its own line. In every case except the good one the table
    // stays empty.
    const Case cases[] = {
        {"good", whole, {"00S2", "00S3"}, "[FirmwareRepository] loadCachedFirmwareList: loaded 2 models"},
        {"top level an array", "[1, 2]", {}, "[FirmwareRepository] loadCachedFirmwareList: invalid cache format"},
        {"truncated", whole.left(whole.size() / 2), {}, "[FirmwareRepository] Failed to load OTA v3 cache: "},
        {"empty, as a power loss may leave it", QByteArray(""), {}, "[FirmwareRepository] Failed to load OTA v3 cache: "},
        {"missing", {}, {}, "[FirmwareRepository] loadCachedFirmwareList: cache file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRepository::resetForTesting();
        QFile::remove(listCache());
        // A null QByteArray marks the missing-file case. The empty but non-null literal of the
        // power-loss case writes a zero-byte file.
        if (!c.file.isNull())
            writeFile(listCache(), c.file);
        logs.lines.clear();
        // repository() creates the instance, which loads the cache, and settle() lets the queued
        // work run before the table is checked.
        repository();
        settle();
        EXPECT_EQ(repository().otaInfoByModel().keys(), c.models);
        EXPECT_TRUE(logs.contains(c.logLine));
    }
    FirmwareRepository::resetForTesting();
    writeFile(listCache(), whole);
    repository();
    settle();
    EXPECT_EQ(repository().otaInfoByModel().value("00S2").firmwareList.first().version, 7);
    // Non-forced queries are answered from the loaded table, without a request.
    auto firmware = finish(repository().getFirmwareForModel("00S3", false));
    ASSERT_TRUE(firmware->value && *firmware->value);
    EXPECT_EQ((*firmware->value)->first().version, 2);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(FirmwareRepositoryTest, WritesTheWholeTableAsTheListCache)
{
    // Only 00S2's answer carries a switch_config, so the cache must also keep switch data through
    // a restart.
    server.setHandler([](const HttpTestRequest& request) {
        const QString model = request.query("model");
        QJsonObject answer{{"firmware_list", QJsonArray{entry(model, 3)}}};
        if (model == "00S2")
            answer.insert("switch_config", QJsonArray{QJsonObject{{"button_text", "Zigbee"}, {"target_model", "00Z2"}}});
        return HttpTestResponse{200, json(QJsonObject{{"data", answer}})};
    });
    // These are two separate batches, so the file written after the second must still hold the
    // model from the first.
    ASSERT_TRUE(batch({"00S2"}));
    ASSERT_TRUE(batch({"00S3"}));
    const QJsonObject written = QJsonDocument::fromJson(readFile(listCache())).object();
    EXPECT_EQ(written.keys(), (QStringList{"00S2", "00S3"})) << "the whole table, not only the last batch";
    EXPECT_TRUE(leftoverTemporaries().isEmpty());

    FirmwareRepository::resetForTesting();
    // The expected table is read from the written file with fromJson. The table loaded at restart
    // must equal it, switch configuration included.
    const FirmwareRepository::OtaInfoMap before = [&] {
        FirmwareRepository::OtaInfoMap map;
        map.insert("00S2", OtaModelInfo::fromJson("00S2", written.value("00S2").toObject()));
        map.insert("00S3", OtaModelInfo::fromJson("00S3", written.value("00S3").toObject()));
        return map;
    }();
    repository();
    settle();
    EXPECT_EQ(repository().otaInfoByModel(), before);
    ASSERT_TRUE(before.value("00S2").switchConfig);
    EXPECT_EQ(before.value("00S2").switchConfig->first().targetModel, "00Z2");
}

TEST_F(FirmwareRepositoryTest, EndlessHugeTricklingAndRedirectedAnswersFailAndCacheNothing)
{
    server.setHandler([](const HttpTestRequest& request) {
        return HttpTestResponse{200, singleAnswer({entry(request.query("model"), 4)})};
    });
    // Version 4 in both the table and the cache is what every refused answer below must leave in
    // place.
    ASSERT_TRUE(batch({"00S2"}));
    const QByteArray cacheBefore = readFile(listCache());

    // A second server serves as the redirect target, and it must never receive a request.
    LoopbackHttpServer elsewhere;
    elsewhere.setDefaultResponse({200, singleAnswer({entry("00S2", 99)})});
    // A valid list far beyond a few thousand entries.
    QJsonArray many;
    // Forty thousand entries make a valid answer larger than the 4194304-byte bound named in the
    // log line.
    for (int i = 0; i < 40000; ++i)
        many.append(entry("00S2", 100 + i));
    struct Case {
        const char* name;
        HttpTestResponse response;
        const char* logged;
    };
    const Case cases[] = {
        {"endless", HttpTestResponse::endless(), "the answer is larger than 4194304 bytes"},
        {"a valid list of 40000 entries", {200, singleAnswer(many)}, "the answer is larger than 4194304 bytes"},
        {"redirected to another host",
         HttpTestResponse::redirect("http://localhost:" + QByteArray::number(elsewhere.serverPort()) + "/api"),
         "refused a redirect away from https on 127.0.0.1"},
        {"trickling", HttpTestResponse::dripping(singleAnswer({entry("00S2", 98)}).repeated(10)),
         "no complete answer within 60 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const HttpTestRequest&) { return c.response; });
        server.requests.clear();
        logs.lines.clear();
        // Clearing the largest read count makes the bound checked below apply to this row alone.
        ServiceRequest::resetMostBytesRead();
        auto outcome = runTask(repository().getOtaListsForModels({"00S2"}, true));
        ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
        // For the trickling row, dripUntil advances the clock in 1 s steps, up to 120 s, and
        // returns the clock time that passed. The task must end within kDeadline plus one step,
        // even though each piece of the body keeps arriving.
        if (c.response.flow == HttpTestResponse::Flow::dripping) {
            const auto passed = dripUntil(server, clock, [&] { return outcome->done; }, 120s, 1s, &ServiceRequest::totalBytesRead);
            ASSERT_TRUE(passed);
            EXPECT_LE(*passed, FirmwareHttpClient::kDeadline + 1s);
        }
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->value && *outcome->value);
        EXPECT_TRUE(logs.contains(QStringLiteral("getOtaListsForModels failed: ") + QLatin1String(c.logged)));
        // Reading stops within one piece past kMaxAnswerBytes, whether the body is endless or just
        // large.
        EXPECT_LE(ServiceRequest::mostBytesRead(), FirmwareHttpClient::kMaxAnswerBytes + ServiceRequest::kPieceBytes);
        EXPECT_EQ(repository().otaInfoByModel().value("00S2").firmwareList.first().version, 4);
        EXPECT_EQ(readFile(listCache()), cacheBefore);
    }
    // The redirect is refused before any request reaches the other host.
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST_F(FirmwareRepositoryTest, AnOversizedListCacheIsIgnoredAtStartAndReplacedByTheNextAnswer)
{
    // Valid JSON, as an older build could write it, but over the bound.
    const QByteArray huge = json(QJsonObject{
        {"00S2", QJsonObject{{"firmware_list", QJsonArray{entry("00S2", 7)}},
                             {"padding", QString(int(FirmwareRepository::kMaxCacheBytes), QLatin1Char('p'))}}}});
    // A file over kMaxCacheBytes is refused at load with a size message, and the table stays
    // empty.
    writeFile(listCache(), huge);
    repository();
    settle();
    EXPECT_TRUE(repository().otaInfoByModel().isEmpty());
    EXPECT_TRUE(logs.contains("[FirmwareRepository] Failed to load OTA v3 cache: the file is larger than 8388608 bytes"));

    server.setHandler([](const HttpTestRequest& request) {
        return HttpTestResponse{200, singleAnswer({entry(request.query("model"), 5)})};
    });
    // The next answer replaces the oversized file with one under 4096 bytes that holds only 00S2,
    // so the padding is gone.
    ASSERT_TRUE(batch({"00S2"}));
    const QByteArray written = readFile(listCache());
    EXPECT_LT(written.size(), 4096);
    EXPECT_EQ(QJsonDocument::fromJson(written).object().keys(), QStringList{"00S2"});
}
