/*
 * Checks the app-level services against temporary folders and captured log lines. The covered
 * paths are where the data folder lives and how legacy files move into it, the two-finger-tap
 * switch between service environments, the stored policy agreement, and how a toast is reported
 * without a usable host. It also checks that the settings file refuses to rewrite or read content
 * it cannot keep, and how SQLite errors map to failure kinds for the user. UrlManager, FlagsUtils
 * and AppSettings keep static state, so tests reset it before and after use to keep one test's
 * taps, flags or once-only reports out of the next.
 */
#include "core/database/database_errors.h"
#include "core/services/app_storage_path.h"
#include "core/services/app_toast.h"
#include "core/services/flags_utils.h"
#include "core/services/url_manager.h"
#include "core/services/user_failure.h"
#include "core/utils/app_settings.h"
#include "core/utils/manual_clock.h"
#include "support/log_capture.h"
#include "support/settings_file_support.h"
#include "support/temp_app_dirs.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <cerrno>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Makes the parent folder first so paths under a folder that does not exist yet can be written.
// ASSERT_TRUE in a void helper only returns from this helper, so a failed open lets the calling
// test carry on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An unopenable or missing file reads as an empty array, so tests that need absence check
// QFile::exists instead of comparing content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AppStoragePath, CreatesTheDataFolderAndCopiesLegacyFilesOnce)
{
    test::TempAppDirs dirs;
    const QString documents = dirs.root() + "/documents";
    // The user-dirs file under the config home names the documents folder, and the migration below
    // takes that folder as the place the legacy files come from.
    writeFile(dirs.configHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    // Asking for the directory must also create it, as the next check shows.
    EXPECT_EQ(AppStoragePath::getAppDirectory(), dirs.appDataDir());
    EXPECT_TRUE(QDir(dirs.appDataDir()).exists());

    // The four names cover every branch: only in the old folder (copied), in both folders (kept as
    // is), in neither (skipped quietly), and a name that climbs out of the folder (refused).
    writeFile(documents + "/firmware_cache.json", "old cache");
    writeFile(documents + "/kept.json", "old kept");
    writeFile(dirs.appDataDir() + "/kept.json", "new kept");
    writeFile(dirs.root() + "/secret", "outside");

    test::LogCapture printed;
    // missing.json produces neither a file nor a log line, because only a copy or a refusal is
    // printed.
    AppStoragePath::migrateLegacyFilesIfNeed({"firmware_cache.json", "kept.json", "missing.json", "../secret"});

    EXPECT_EQ(readFile(dirs.appDataDir() + "/firmware_cache.json"), "old cache");
    EXPECT_TRUE(QFile::exists(documents + "/firmware_cache.json")) << "the old copy stays";
    EXPECT_EQ(readFile(dirs.appDataDir() + "/kept.json"), "new kept") << "an existing file is never overwritten";
    EXPECT_FALSE(QFile::exists(dirs.appDataDir() + "/missing.json"));
    // The refused name would resolve to the root's secret file, one level above the documents
    // folder, so nothing may appear beside the data home either.
    EXPECT_FALSE(QFile::exists(dirs.dataHome() + "/secret"));
    // Exactly two lines: kept.json and missing.json are skipped without a report.
    EXPECT_EQ(printed.lines, (QStringList{
                                 "[AppStoragePath] Migrated firmware_cache.json to " + dirs.appDataDir()
                                     + "/firmware_cache.json",
                                 "[AppStoragePath] Failed to migrate ../secret: not a plain file name",
                             }));
}

// Each test starts from reset UrlManager state with both service URLs set in the environment. The
// production URL ends in a slash, yet the URLs built from it have a single slash before "api".
class UrlManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset runs before the environment is set, so no value from an earlier test stays
        // cached in UrlManager.
        UrlManager::resetState();
        qputenv("QUORVEL_SERVICE_URL", "https://api.example.test/");
        qputenv("QUORVEL_SERVICE_TEST_URL", "https://test-api.example.test");
    }
    void TearDown() override
    {
        qunsetenv("QUORVEL_SERVICE_URL");
        qunsetenv("QUORVEL_SERVICE_TEST_URL");
        UrlManager::resetState();
    }

    // The gap is added to the manual clock before the tap, so UrlManager measures the time between
    // taps on the ManualClock and no test sleeps. waitFor runs each tap's coroutine to its end.
    void tap(std::chrono::milliseconds gap)
    {
        clock.advance(gap);
        QCoro::waitFor(UrlManager::onTwoFingerTap());
    }

    test::TempAppDirs dirs;
    ManualClock clock;
};

TEST_F(UrlManagerTest, TenQuickTapsSwitchTheEnvironmentAndPersistIt)
{
    EXPECT_EQ(UrlManager::otaCheckUrl(), QUrl("https://api.example.test/api/v1/ota/check"));
    test::LogCapture printed;
    // The first tap has no gap and the next nine come 500 ms apart, so the tenth tap completes the
    // count.
    for (int i = 0; i < 10; ++i)
        tap(i == 0 ? 0ms : 500ms); // exactly 500 ms still counts
    EXPECT_TRUE(UrlManager::isTestEnvironment());
    EXPECT_EQ(UrlManager::otaCheckUrl(), QUrl("https://test-api.example.test/api/v1/ota/check"));
    EXPECT_EQ(UrlManager::desktopCheckUrl(), QUrl("https://test-api.example.test/api/v1/desktop/check"));
    EXPECT_EQ(UrlManager::feedbackTokenUrl(), QUrl("https://test-api.example.test/api/ota.feedback/getUploadToken"));
    EXPECT_EQ(UrlManager::feedbackSubmitUrl(), QUrl("https://test-api.example.test/api/ota.feedback/add"));
    // Without a messenger the toast is only logged under the AppToast prefix, and the switch
    // message itself is captured as its own line.
    EXPECT_EQ(printed.lines, (QStringList{"[AppToast] No active messenger: 已切换到测试环境", "已切换到测试环境"}));
    // The choice is written to the default QSettings under env_is_test, which is what loadEnv
    // reads back after the reset.
    EXPECT_TRUE(QSettings().value("env_is_test").toBool());

    // The choice survives a restart; ten more taps switch back.
    UrlManager::resetState();
    QCoro::waitFor(UrlManager::loadEnv());
    EXPECT_TRUE(UrlManager::isTestEnvironment());
    for (int i = 0; i < 10; ++i)
        tap(1s * (i == 0) + 100ms);
    EXPECT_FALSE(UrlManager::isTestEnvironment());
    EXPECT_EQ(printed.lines.last(), "已切换到正式环境");
}

TEST_F(UrlManagerTest, ASlowTapStartsTheCountAgain)
{
    for (int i = 0; i < 10; ++i)
        tap(i == 5 ? 501ms : 100ms);
    EXPECT_FALSE(UrlManager::isTestEnvironment());
    for (int i = 0; i < 5; ++i)
        tap(100ms); // taps six to ten after the restart
    EXPECT_TRUE(UrlManager::isTestEnvironment());
}

TEST_F(UrlManagerTest, UnconfiguredServiceHasNoUrls)
{
    // Only the production URL is removed; the test URL alone does not make the service configured.
    qunsetenv("QUORVEL_SERVICE_URL");
    EXPECT_FALSE(UrlManager::isConfigured());
    EXPECT_TRUE(UrlManager::otaCheckUrl().isEmpty());

    // The config file serves when the environment says nothing.
    QDir().mkpath(QFileInfo(UrlManager::settingsFilePath()).path());
    {
        // The inner scope destroys this QSettings, which writes the file before UrlManager reads
        // it.
        QSettings file(UrlManager::settingsFilePath(), QSettings::IniFormat);
        file.setValue("service/productionBaseUrl", "https://from-file.example.test");
    }
    EXPECT_EQ(UrlManager::desktopCheckUrl(), QUrl("https://from-file.example.test/api/v1/desktop/check"));
    // An environment value that is not a URL makes the service unconfigured even though the file
    // holds a valid one, so a set environment value is not replaced by the file.
    qputenv("QUORVEL_SERVICE_URL", "not a url");
    EXPECT_FALSE(UrlManager::isConfigured());
}

TEST(FlagsUtils, FirstStartReadsFalseAndStoresTheAgreement)
{
    test::TempAppDirs dirs;
    FlagsUtils::resetForTesting();
    test::LogCapture printed;
    // The second call must not initialise again: the log holds a single "initialized" line.
    QCoro::waitFor(FlagsUtils::ensureInitialized());
    QCoro::waitFor(FlagsUtils::ensureInitialized());
    EXPECT_FALSE(FlagsUtils::instance().isAgreedPolicy());
    FlagsUtils::instance().setAgreedPolicy();
    EXPECT_TRUE(FlagsUtils::instance().isAgreedPolicy());
    EXPECT_EQ(printed.lines,
              (QStringList{"FlagsUtils initialized, isAgreedPolicy: false", "Saved isAgreedPolicy: true"}));

    // After a reset, initialising again reads the agreement saved above from the settings file.
    FlagsUtils::resetForTesting();
    QCoro::waitFor(FlagsUtils::ensureInitialized());
    EXPECT_TRUE(FlagsUtils::instance().isAgreedPolicy());
    FlagsUtils::resetForTesting();
}

TEST(AppToast, ReportsAMissingOrUnusableMessenger)
{
    // A QML host's show() is invoked by name; a plain QObject has none.
    QObject plain;
    test::LogCapture printed;
    // A plain QObject has no show method, so the toast fails with a logged reason. A null
    // messenger gives the "No active messenger" line carrying the text.
    AppToast::instance().setMessenger(&plain);
    showBottomToast("hello");
    AppToast::instance().setMessenger(nullptr);
    showBottomToast("nobody");
    EXPECT_EQ(printed.lines, (QStringList{"[AppToast] Unable to show feedback: the toast host has no show method",
                                          "[AppToast] No active messenger: nobody"}));
}

TEST(AppSettings, AFileItCannotKeepIsNeverRewrittenAndACleanWriteIsNoFailure)
{
    test::TempAppDirs dirs;
    const QString path = AppSettings::filePath();
    ASSERT_TRUE(path.startsWith(dirs.configHome())) << path.toStdString();
    const QByteArray kept("[bluetooth]\nbackend=simulated\n");
    // Each content is something a rewrite could not keep as written: a leading ; or # comment, a
    // line without an equals sign, an unclosed section header, and raw bytes with a NUL.
    const QList<QByteArray> damaged{
        "; my lights\n" + kept,
        "# my lights\n" + kept,
        kept + "this line has no equals sign\n",
        "[bluetooth\nbackend=simulated\n",
        QByteArrayLiteral("\x01\x02\xff\xfe garbage\x00more\n=\n[\n"),
    };
    for (const QByteArray& content : damaged) {
        writeFile(path, content);
        // Resetting FlagsUtils before each case makes every setAgreedPolicy call try the save
        // again instead of relying on earlier state.
        FlagsUtils::resetForTesting();
        test::LogCapture logs;
        FlagsUtils::instance().setAgreedPolicy();
        EXPECT_EQ(readFile(path), content) << "left byte for byte";
        // The failure report names the file's path, so a user can find the file that was left
        // alone.
        EXPECT_TRUE(logs.contains("Failed to save isAgreedPolicy: " + path + " is left as it is")) << content.constData();
        // A direct store is also tried, and the damaged file still stays byte for byte afterwards.
        EXPECT_TRUE(AppSettings::store({{QStringLiteral("k"), 1}}).has_value());
        EXPECT_EQ(readFile(path), content);
    }

    // A clean file takes the value, and the success is reported as one.
    writeFile(path, kept);
    test::LogCapture logs;
    FlagsUtils::instance().setAgreedPolicy();
    EXPECT_TRUE(logs.contains("Saved isAgreedPolicy: true"));
    EXPECT_FALSE(logs.contains("Failed"));
    // The existing backend key survives the write beside the new value.
    EXPECT_TRUE(readFile(path).contains("backend=simulated"));
    // The agreement is stored under the ZQAccountMgr_agreedPolicy key of the default settings.
    EXPECT_TRUE(QSettings().value("ZQAccountMgr_agreedPolicy").toBool());
    FlagsUtils::resetForTesting();
}

TEST(AppSettings, AnUnreadableFileIsReportedOnceByName)
{
    test::TempAppDirs dirs;
    const QString path = AppSettings::filePath();
    writeFile(path, "[General]\nenv_is_test=true\nnot a setting\n");
    // The once-only report record is cleared so this test sees its own single report.
    AppSettings::resetReportsForTesting();
    test::LogCapture logs;
    // Two loads of the same damaged file produce one report, as the count of exactly 1 below
    // requires.
    QCoro::waitFor(UrlManager::loadEnv());
    QCoro::waitFor(UrlManager::loadEnv());
    EXPECT_TRUE(UrlManager::isTestEnvironment()) << "the readable values are used";
    EXPECT_EQ(logs.count("[Settings] Could not read all of " + path + ": line 3 is a comment or cannot be read"), 1)
        << logs.lines.join("\n").toStdString();
    AppSettings::resetReportsForTesting();
}

// A service.ini far larger than any settings file is never read: its values
// count as unset, it is named once in the log and stays byte for byte. One
// of exactly the bound is still read.
TEST(AppSettings, AServiceFileTooLargeToReadCountsAsUnsetAndIsNamedOnce)
{
    test::TempAppDirs dirs;
    // The environment value is saved and removed so service.ini is the only source of the base
    // URL.
    const QByteArray savedUrl = qgetenv("QUORVEL_SERVICE_URL");
    qunsetenv("QUORVEL_SERVICE_URL");
    UrlManager::resetState();
    const QString path = UrlManager::settingsFilePath();
    struct Case {
        qint64 size;
        bool read;
    };
    // kMaxFileBytes itself is still read; one byte over and eight times over are both refused
    // without being read.
    for (const Case c : {Case{AppSettings::kMaxFileBytes, true}, Case{AppSettings::kMaxFileBytes + 1, false},
                         Case{8 * AppSettings::kMaxFileBytes, false}}) {
        // The helper pads the content to exactly c.size bytes, which the next assertion confirms
        // before the file is written.
        const QByteArray content =
            test::paddedSettingsFile("[service]\nproductionBaseUrl=http://127.0.0.1:9\n", c.size);
        ASSERT_EQ(content.size(), c.size);
        writeFile(path, content);
        // Clearing the reports lets each size log its own single "is not read" line.
        AppSettings::resetReportsForTesting();
        test::LogCapture logs;
        // The service counts as configured only when the file was read, and an unread file leaves
        // the OTA URL empty.
        EXPECT_EQ(UrlManager::isConfigured(), c.read) << c.size;
        EXPECT_EQ(UrlManager::otaCheckUrl().isEmpty(), !c.read) << c.size;
        EXPECT_EQ(logs.count("[Settings] " + path + " is not read: it is " + QString::number(c.size) + " bytes"),
                  c.read ? 0 : 1)
            << logs.lines.join("\n").toStdString();
        // Even a refused file is left byte for byte.
        EXPECT_EQ(readFile(path), content);
    }
    AppSettings::resetReportsForTesting();
    // The saved value is restored so later tests see the environment as it was.
    qputenv("QUORVEL_SERVICE_URL", savedUrl);
}

// SQLite's I/O error from a full disk is a full disk to the user, as its
// "database or disk is full" is; other I/O errors stay failures of storage.
TEST(UserFailure, AnIoErrorOfAFullDiskIsAFullDisk)
{
    // Builds a DatabaseError from a primary code, an extended code and a system errno, and
    // classifies it through an exception_ptr as a thrown error would arrive.
    const auto kindOf = [](int code, int extended, int system) {
        return UserFailure::classify(std::make_exception_ptr(DatabaseError(QStringLiteral("refused"), code, extended, system)));
    };
    EXPECT_EQ(kindOf(SQLITE_FULL, SQLITE_FULL, 0), FailureKind::storageFull);
    // An I/O error whose errno is ENOSPC or EDQUOT counts as a full disk whatever the extended
    // code. EIO stays a storage failure.
    EXPECT_EQ(kindOf(SQLITE_IOERR, SQLITE_IOERR_SHMSIZE, ENOSPC), FailureKind::storageFull);
    EXPECT_EQ(kindOf(SQLITE_IOERR, SQLITE_IOERR_WRITE, EDQUOT), FailureKind::storageFull);
    EXPECT_EQ(kindOf(SQLITE_IOERR, SQLITE_IOERR_READ, EIO), FailureKind::storageFailed);
}
