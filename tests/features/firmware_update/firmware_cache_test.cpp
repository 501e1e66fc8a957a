#include "firmware_test_support.h"

#include "features/firmware_update/services/firmware_cache_manager.h"

using namespace quorvel;
using namespace quorvel::test;

namespace firmware_cache_test {

namespace {

class FirmwareCacheTest : public FirmwareFixture {
protected:
    FirmwareCacheManager::FirmwareMap load(FirmwareCacheManager& cache)
    {
        auto outcome = runTask(cache.loadCache());
        settle();
        EXPECT_TRUE(outcome->done && !outcome->error);
        return outcome->value.value_or(FirmwareCacheManager::FirmwareMap());
    }

    void save(FirmwareCacheManager& cache, const FirmwareCacheManager::FirmwareMap& firmwares)
    {
        auto outcome = runTask(cache.saveCache(firmwares));
        settle();
        EXPECT_TRUE(outcome->done && !outcome->error);
    }

    static QList<FirmwareModel> list(const QString& model, std::initializer_list<int> versions)
    {
        QList<FirmwareModel> firmwares;
        for (int version : versions)
            firmwares.append(FirmwareModel::fromJsonWithDefaults(entry(model, version)));
        return firmwares;
    }

    QString cacheFile() const { return appFile(FirmwareCacheManager::kCacheFileName); }
};

} // namespace

TEST_F(FirmwareCacheTest, SavesAndLoadsTheListsWithTheirTime)
{
    FirmwareCacheManager::FirmwareMap firmwares;
    firmwares.insert("00S2", list("00S2", {3, 1, 2}));
    firmwares.insert("A1B2", list("A1B2", {9}));
    FirmwareCacheManager saving;
    EXPECT_TRUE(saving.isCacheExpired()) << "never loaded or saved";
    save(saving, firmwares);
    EXPECT_EQ(saving.lastUpdated(), clock.now());
    EXPECT_TRUE(logs.contains("[FirmwareCache] Saved cache with 2 models"));
    EXPECT_TRUE(leftoverTemporaries().isEmpty());

    const QJsonObject file = QJsonDocument::fromJson(readFile(cacheFile())).object();
    EXPECT_EQ(file.value("version").toInt(), 3);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}$)")
                    .match(file.value("last_updated").toString())
                    .hasMatch())
        << file.value("last_updated").toString().toStdString();

    clock.advance(5min);
    FirmwareCacheManager loading;
    EXPECT_EQ(load(loading), firmwares) << "lists in the order delivered";
    EXPECT_EQ(loading.lastUpdated(), saving.lastUpdated());
    EXPECT_TRUE(logs.contains("[FirmwareCache] Loaded 2 models from cache"));
}

TEST_F(FirmwareCacheTest, ExpiresOnlyMoreThanADayAfterTheLastSave)
{
    FirmwareCacheManager cache;
    save(cache, {});
    clock.advance(24h);
    EXPECT_FALSE(cache.isCacheExpired()) << "exactly 24 hours";
    clock.advance(1s);
    EXPECT_TRUE(cache.isCacheExpired());
    EXPECT_TRUE(logs.contains("[FirmwareCache] Cache expired (last updated: "));

    // A file without a time is used, and counts as expired.
    writeFile(cacheFile(), R"({"version": 3, "firmwares": {"00S2": []}})");
    FirmwareCacheManager undated;
    EXPECT_EQ(load(undated).keys(), QStringList{"00S2"});
    EXPECT_TRUE(undated.isCacheExpired());
}

TEST_F(FirmwareCacheTest, AnUnusableFileFallsBackToTheOlderLayout)
{
    const QByteArray good = FirmwareCacheManager::encode({{"00S2", list("00S2", {4})}}, clock.now());
    struct Case {
        const char* name;
        QByteArray file;
        const char* logLine;
    };
    const Case cases[] = {
        {"version 2", R"({"version": 2, "last_updated": "2026-01-05T09:00:00.000000", "firmwares": {"00S2": []}})",
         "[FirmwareCache] Cache version mismatch, migrating..."},
        {"no version", R"({"firmwares": {"00S2": []}})", "[FirmwareCache] Cache version mismatch, migrating..."},
        {"list is an object", R"({"version": 3, "firmwares": {"00S2": {"version": 1}}})",
         "[FirmwareCache] Failed to load cache: "},
        {"truncated", good.left(good.size() - 9), "[FirmwareCache] Failed to load cache: "},
        {"empty, as a power loss may leave it", QByteArray(""), "[FirmwareCache] Failed to load cache: "},
        {"top level an array", "[]", "[FirmwareCache] Failed to load cache: "},
        {"bad date", R"({"version": 3, "last_updated": "yesterday", "firmwares": {}})",
         "[FirmwareCache] Failed to load cache: "},
        {"entry of a wrong kind", R"({"version": 3, "firmwares": {"00S2": [{"version": "1"}]}})",
         "[FirmwareCache] Failed to load cache: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(cacheFile(), c.file);
        logs.lines.clear();
        FirmwareCacheManager cache;
        EXPECT_TRUE(load(cache).isEmpty());
        EXPECT_TRUE(logs.contains(c.logLine));
        EXPECT_TRUE(logs.contains("[FirmwareCache] No v2 cache files found to migrate"));
        EXPECT_TRUE(cache.isCacheExpired()) << "nothing read counts as fresh";
        EXPECT_EQ(readFile(cacheFile()), c.file) << "left for the next save to replace";
    }
}

TEST_F(FirmwareCacheTest, ImportsTheOlderLayoutOnceAndRemovesIt)
{
    QJsonArray a1b2{entry("A1B2", 5), entry("A1B2", 6)};
    a1b2[1] = QJsonObject{{"version", 6}, {"file_size", 1024}}; // no model: "" as in every cache read
    writeFile(appFile("firmware_cache_A1B2.json"), QJsonDocument(a1b2).toJson());
    writeFile(appFile("firmware_cache_C3D4.json"), "{ cut");
    writeFile(appFile("firmware_cache_v2.json"), R"({"not": "read"})");
    writeFile(appFile("other_firmware_cache_X.json"), "[]");

    FirmwareCacheManager cache;
    const auto loaded = load(cache);
    ASSERT_EQ(loaded.keys(), QStringList{"A1B2"});
    EXPECT_EQ(loaded.value("A1B2").size(), 2);
    EXPECT_EQ(loaded.value("A1B2")[1].model, "");
    EXPECT_TRUE(logs.contains("[FirmwareCache] Cache v3 file not found, attempting migration from v2"));
    EXPECT_TRUE(logs.contains("[FirmwareCache] Migrated model A1B2 from v2"));
    EXPECT_TRUE(logs.contains("[FirmwareCache] Failed to migrate model C3D4: "));
    EXPECT_TRUE(logs.contains("[FirmwareCache] Migration successful: 1 models"));
    EXPECT_FALSE(cache.isCacheExpired());

    EXPECT_TRUE(QFile::exists(cacheFile()));
    for (const char* gone : {"firmware_cache_A1B2.json", "firmware_cache_C3D4.json", "firmware_cache_v2.json"})
        EXPECT_FALSE(QFile::exists(appFile(gone))) << gone;
    EXPECT_TRUE(QFile::exists(appFile("other_firmware_cache_X.json")));

    FirmwareCacheManager again;
    EXPECT_EQ(load(again), loaded);
    EXPECT_TRUE(logs.contains("[FirmwareCache] Loaded 1 models from cache"));
}

TEST_F(FirmwareCacheTest, AFailedSaveLeavesThePreviousFile)
{
    FirmwareCacheManager cache;
    save(cache, {{"00S2", list("00S2", {1})}});
    const QByteArray before = readFile(cacheFile());
    // A folder where the temporary file belongs makes the write fail.
    ASSERT_TRUE(QDir().mkpath(cacheFile() + QStringLiteral(".tmp")));
    clock.advance(1h);
    save(cache, {{"00S2", list("00S2", {1, 2})}});
    EXPECT_TRUE(logs.contains("[FirmwareCache] Failed to save cache: "));
    EXPECT_EQ(readFile(cacheFile()), before);
    EXPECT_EQ(cache.lastUpdated(), clock.now()) << "set before the write";
    ASSERT_TRUE(QDir(cacheFile() + QStringLiteral(".tmp")).removeRecursively());

    // A leftover temporary file is simply replaced by the next save.
    writeFile(cacheFile() + QStringLiteral(".tmp"), "partial");
    save(cache, {{"00S2", list("00S2", {1, 2})}});
    EXPECT_TRUE(leftoverTemporaries().isEmpty());
    FirmwareCacheManager reading;
    EXPECT_EQ(load(reading).value("00S2").size(), 2);
}

TEST_F(FirmwareCacheTest, AnOversizedFileIsNotReadAndTheNextSaveReplacesIt)
{
    // A valid cache grown past its bound by an older build.
    QJsonArray many;
    const QJsonObject one = entry("00S2", 1);
    const qsizetype perEntry = json(one).size() + 1;
    for (qsizetype i = 0; i <= FirmwareCacheManager::kMaxFileBytes / perEntry; ++i)
        many.append(one);
    const QByteArray huge = json(QJsonObject{{"version", 3}, {"last_updated", "2026-01-05T08:00:00.000000"},
                                             {"firmwares", QJsonObject{{"00S2", many}}}});
    ASSERT_GT(huge.size(), FirmwareCacheManager::kMaxFileBytes);
    writeFile(cacheFile(), huge);
    FirmwareCacheManager cache;
    EXPECT_TRUE(load(cache).isEmpty());
    EXPECT_TRUE(logs.contains("[FirmwareCache] Failed to load cache: the file is larger than 8388608 bytes"));
    EXPECT_FALSE(cache.lastUpdated());

    // A map that would not fit is not written either.
    save(cache, {{"00S2", QList<FirmwareModel>(many.size(), FirmwareModel::fromJsonWithDefaults(one))}});
    EXPECT_TRUE(logs.contains("[FirmwareCache] Failed to save cache: the cache would be larger than 8388608 bytes"));
    save(cache, {{"00S2", list("00S2", {1, 2})}});
    EXPECT_LT(readFile(cacheFile()).size(), 4096);
    FirmwareCacheManager reading;
    EXPECT_EQ(load(reading).value("00S2").size(), 2);
}

} // namespace firmware_cache_test
