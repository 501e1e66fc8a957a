/*
 * Sets up update-check tests with an AppUpdateService that sends its requests to a local loopback
 * HTTP server and replies with JSON that releaseBody or noUpdateBody builds. Recorder objects
 * catch toasts and URL opens so tests can assert on them instead of on the desktop. SetUp must set
 * the service URL variable, the toast messenger and the URL handlers before makeService runs, and
 * TearDown destroys the service before undoing them. check drives one update check to completion
 * and hands back its result.
 */
#pragma once

#include "core/services/app_toast.h"
#include "core/utils/manual_clock.h"
#include "features/app_update/app_update_service.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "support/async_test_support.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_app_dirs.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {

// Stands in for the shell's toast host.
class ToastRecorder : public QObject {
    Q_OBJECT
public:
    QStringList shown;
    // Keeps only the message text; the duration is dropped. Q_INVOKABLE lets the messenger call it
    // by name through the meta-object system.
    Q_INVOKABLE void show(const QVariant& message, const QVariant& durationMs) { shown.append(message.toString()); }
};

// Receives what the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // A slot because QDesktopServices::setUrlHandler calls the handler by the method name "open"
    // with the requested QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// Builds a compact envelope with code 1 and a non-forced update; version fills both latest_version
// and the package version, and code becomes latest_version_code, so releaseBody("1.4.0", 30)
// offers 1.4.0 build 30.
inline QByteArray releaseBody(const QString& version, int code, const QString& changelog = QStringLiteral("Faster"),
                              const QString& fileUrl = QStringLiteral("https://downloads.example/quorvel.tar.gz"))
{
    const QJsonObject package{{"id", 9},
                              {"platform", "linux"},
                              {"channel", "official"},
                              {"version", version},
                              {"file_url", fileUrl},
                              {"changelog", changelog}};
    const QJsonObject data{{"has_update", true},
                           {"is_force", false},
                           {"latest_version", version},
                           {"latest_version_code", code},
                           {"package", package}};
    return QJsonDocument(QJsonObject{{"code", 1}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// The same envelope with has_update false and no package object.
inline QByteArray noUpdateBody()
{
    const QJsonObject data{{"has_update", false}, {"is_force", false}};
    return QJsonDocument(QJsonObject{{"code", 1}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// Registers the translation keys first, then sets en_US as both fallback and current locale, so
// toast text asserts compare against English.
inline void useEnglish()
{
    Translator& translator = Translator::instance();
    translator.addTranslations(ExtendedAppTranslations::keys());
    translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
    translator.setLocale(LocaleId::fromName(u"en_US"));
}

// A service on version 1.3.2 build 25 of an x64 machine, asking a loopback
// web service, on a clock that stands still.
class AppUpdateTest : public ::testing::Test {
protected:
    // Once per suite, since Translator is a process-wide instance.
    static void SetUpTestSuite() { useEnglish(); }

    void SetUp() override
    {
        // Set before makeService runs and removed in TearDown, so each test points at its own
        // server's address.
        qputenv("QUORVEL_SERVICE_URL", server.baseUrl().toEncoded());
        AppToast::instance().setMessenger(&toasts);
        // All three schemes go to the recorder, so links the service opens are listed in urls
        // rather than reaching the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &urls, "open");
        service = makeService();
    }

    void TearDown() override
    {
        // The service goes first, so its destruction still runs while the messenger and handlers
        // are in place.
        service.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("ftp"));
        AppToast::instance().setMessenger(nullptr);
        qunsetenv("QUORVEL_SERVICE_URL");
    }

    // The messenger defaults to null; tests can build a second service with another messenger and
    // pass it to check.
    std::unique_ptr<AppUpdateService> makeService(Messenger* messenger = nullptr)
    {
        auto made = std::make_unique<AppUpdateService>(messenger);
        made->setPackageInfo({QStringLiteral("1.3.2"), QStringLiteral("25")});
        made->setPlatformDescription(QStringLiteral("linux_x64"));
        return made;
    }

    std::optional<AppUpdateCheckResult> check(bool manual, AppUpdateService* on = nullptr)
    {
        // Either the given service or the fixture's own runs the check.
        auto outcome = runTask((on ? on : service.get())->checkForUpdates(manual));
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->error);
        // value_or turns a task that finished without a value into nullopt, the same as an empty
        // result.
        return outcome->value.value_or(std::nullopt);
    }

    // Every request to the server gets this body and status until it is replaced.
    void answer(const QByteArray& body, int status = 200) { server.setDefaultResponse({status, body}); }

    // Combines the platform, version and build set in makeService; it must change if those do.
    static QString cacheKey() { return QStringLiteral("app_update_cache_v1_linux_x64_1.3.2_25"); }
    static QVariant stored(const QString& key) { return QSettings().value(key); }
    TempAppDirs dirs;
    ManualClock clock;
    LoopbackHttpServer server;
    ToastRecorder toasts;
    UrlRecorder urls;
    LogCapture log;
    // Members are destroyed in reverse order, so the service goes before the server, recorders and
    // temporary directories.
    std::unique_ptr<AppUpdateService> service;
};

} // namespace quorvel::test
