/*
 * Shared helpers for the feedback tests: a recorder that takes the place of the snackbar host,
 * English texts, a TLS loopback server whose fixture certificate the process trusts, and builders
 * for token answers. FeedbackServiceFixture ties them together: its members bring up a plain-HTTP
 * web service, a TLS storage server, temporary folders and log capture, and its constructor
 * installs a manual clock starting at kNow and points QUORVEL_SERVICE_URL at the web service.
 * Tests call serveApi to choose the answers before submitting, then read the servers' recorded
 * requests or the posted record. The destructor removes the URL and the clock again.
 */
#pragma once

#include "core/services/app_snackbar.h"
#include "core/services/url_manager.h"
#include "core/utils/manual_clock.h"
#include "features/feedback/feedback_service.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "support/async_test_support.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_app_dirs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace quorvel::test {

// Stands in for the shell's snackbar host and records every request.
class SnackbarRecorder : public QObject {
    Q_OBJECT
public:
    struct Shown {
        QString title;
        QString message;
        int durationMs = 0;
        int style = 0;
    };

    // Takes over AppSnackbar's messenger for as long as it lives.
    SnackbarRecorder() { AppSnackbar::instance().setMessenger(this); }
    ~SnackbarRecorder() override
    {
        // Clears the messenger only while it is still this recorder, leaving a newer one in place.
        if (AppSnackbar::instance().messenger() == this)
            AppSnackbar::instance().setMessenger(nullptr);
    }

    // Invokable so the snackbar service can call it by name; each argument is converted from
    // QVariant and appended.
    Q_INVOKABLE void show(const QVariant& title, const QVariant& message, const QVariant& durationMs,
                          const QVariant& style)
    {
        shown.append({title.toString(), message.toString(), durationMs.toInt(), style.toInt()});
    }

    QList<Shown> shown;
};

inline void useEnglishTexts()
{
    Translator& translator = Translator::instance();
    // Keys are added before the locales are set; en_US serves as both the fallback and the active
    // locale.
    translator.addTranslations(ExtendedAppTranslations::keys());
    translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
    translator.setLocale(LocaleId::fromName(u"en_US"));
}

inline QString tlsFixture(const char* name)
{
    // QUORVEL_TLS_FIXTURES must expand to a string literal, joined with "/" at compile time.
    return QStringLiteral(QUORVEL_TLS_FIXTURES "/") + QString::fromLatin1(name);
}

// The loopback server over TLS with the fixture certificate for 127.0.0.1.
class LoopbackHttpsServer : public LoopbackHttpServer {
public:
    using LoopbackHttpServer::LoopbackHttpServer;

    // Host and port without a scheme, the form a token's domain takes.
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(serverPort()); }

protected:
    QTcpSocket* makeSocket(qintptr handle) override
    {
        // Each accepted connection gets a QSslSocket owned by the server, with the fixture
        // certificate and RSA key read again for every connection; encryption starts before the
        // socket is handed back.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setLocalCertificate(QSslCertificate::fromPath(tlsFixture("loopback.crt")).value(0));
        QFile keyFile(tlsFixture("loopback.key"));
        keyFile.open(QIODevice::ReadOnly);
        socket->setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        socket->startServerEncryption();
        return socket;
    }
};

// Trusts the fixture certificate in this test program only.
inline void trustLoopbackCertificate()
{
    // A function-local static: the certificate joins the default SSL configuration once per
    // process, however many fixtures are built.
    static const bool done = [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(tlsFixture("loopback.crt")));
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    (void)done;
}

inline QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The temporary credentials a token answer carries; the secrets are
// recognisable so that tests can look for them where they must not be.
inline QJsonObject tokenData(const QString& domain, qint64 expiredTime,
                             QJsonObject prefixes = {{"image", "feedback/images"}, {"zip", "feedback/logs/"}})
{
    // By default the image prefix has no trailing slash and the zip prefix has one, so both forms
    // are exercised.
    return {{"tmp_secret_id", "AKIDtestSecretId"},
            {"tmp_secret_key", "TEMP-SECRET-KEY-4711"},
            {"session_token", "SESSION-TOKEN-0815"},
            {"expired_time", double(expiredTime)},
            {"bucket", "quorvel-feedback-1250000000"},
            {"region", "ap-guangzhou"},
            {"domain", domain},
            {"path_prefixes", prefixes}};
}

inline HttpTestResponse tokenAnswer(const QJsonObject& data)
{
    return {200, json({{"code", 1}, {"msg", "ok"}, {"data", data}})};
}

// A web service (plain HTTP) and a storage server (TLS) on loopback, a
// manual clock, and the service's base URL pointed at the web service.
class FeedbackServiceFixture : public ::testing::Test {
protected:
    static constexpr qint64 kNow = 1700000000; // Unix seconds

    FeedbackServiceFixture()
    {
        trustLoopbackCertificate();
        // Runs before the members of any derived fixture, the service among them, are constructed.
        Clock::setInstance(&clock);
        UrlManager::resetState();
        // Members are built before this body runs, so the web service already has its port here.
        qputenv("QUORVEL_SERVICE_URL", api.baseUrl().toString().toUtf8());
    }

    ~FeedbackServiceFixture() override
    {
        qunsetenv("QUORVEL_SERVICE_URL");
        Clock::setInstance(nullptr);
    }

    // Answers the token and submit requests from the given answers.
    void serveApi(HttpTestResponse token, HttpTestResponse submit = {200, R"({"code":1,"msg":"ok"})"})
    {
        // Captured by value, so the handler keeps its own copies; every path other than the token
        // request gets the submit answer.
        api.setHandler([token, submit](const HttpTestRequest& request) {
            return request.url.path().endsWith(QLatin1String("getUploadToken")) ? token : submit;
        });
    }

    // The first /add request's body as a JSON object; empty when no record was posted or the body
    // is not an object.
    QJsonObject submittedRecord() const
    {
        for (const HttpTestRequest& request : api.requests) {
            if (request.url.path().endsWith(QLatin1String("/add")))
                return QJsonDocument::fromJson(request.body).object();
        }
        return {};
    }

    QByteArray submittedBody() const
    {
        for (const HttpTestRequest& request : api.requests) {
            if (request.url.path().endsWith(QLatin1String("/add")))
                return request.body;
        }
        return {};
    }

    // The path is returned even if the write failed; the failure only marks the test.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dirs.root() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    template <typename T>
    bool finish(const std::shared_ptr<TaskResult<T>>& result, int limitMs = 20000)
    {
        // Waits in real time, not on the manual clock.
        return waitUntil([&] { return result->done; }, limitMs);
    }

    TempAppDirs dirs;
    ManualClock clock{QDateTime::fromSecsSinceEpoch(kNow)};
    LogCapture logs;
    LoopbackHttpServer api;
    LoopbackHttpsServer storage;
};

} // namespace quorvel::test
