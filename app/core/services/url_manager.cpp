/*
 * Keeps the server environment choice in static state and builds the web-service URLs from the
 * base configured for that environment. loadEnv reads the stored flag from the default
 * preferences, setEnv changes it in memory and then stores it, and the tap handler counts quick
 * taps before calling setEnv. Every URL getter reads the base again on each call, from an
 * environment variable or else the read-only service settings file, so a change to either applies
 * without a restart. An unusable base yields an empty URL from every getter.
 */
#include "core/services/url_manager.h"

#include "core/utils/app_settings.h"

#include "core/services/app_toast.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

namespace quorvel {

bool UrlManager::s_isTest = false;
int UrlManager::s_tapCount = 0;
std::optional<std::chrono::milliseconds> UrlManager::s_lastTap;

namespace {

// A usable base is an http(s) origin; a trailing slash is dropped so that
// the fixed paths join cleanly.
QUrl parseBase(const QString& text)
{
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    // Relative or malformed text, a URL with no host, and any scheme but http or https are
    // refused; the empty QUrl returned is what isConfigured and withPath test for.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return url;
}

QUrl configuredBase(bool test)
{
    const char* variable = test ? "QUORVEL_SERVICE_TEST_URL" : "QUORVEL_SERVICE_URL";
    const QString fromEnvironment = qEnvironmentVariable(variable);
    // A variable holding only whitespace counts as unset and falls through to the settings file,
    // but a set and unusable one yields an empty URL without falling back.
    if (!fromEnvironment.trimmed().isEmpty())
        return parseBase(fromEnvironment);
    return parseBase(AppSettings::readOnlyValue(UrlManager::settingsFilePath(),
                                                test ? QStringLiteral("service/testBaseUrl")
                                                     : QStringLiteral("service/productionBaseUrl"))
                         .toString());
}

} // namespace

QString UrlManager::settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quorvel/service.ini");
}

QCoro::Task<> UrlManager::loadEnv()
{
    const QSettings settings;
    AppSettings::reportReadProblems(settings);
    // An absent key reads as false, which is production.
    s_isTest = settings.value(QString::fromLatin1(kEnvKey), false).toBool();
    co_return;
}

QCoro::Task<> UrlManager::setEnv(bool isTest)
{
    // The switch happens before the store, so even when storing fails and this throws, the running
    // process already uses the new environment.
    s_isTest = isTest;
    if (const auto error = AppSettings::store({{QString::fromLatin1(kEnvKey), isTest}}))
        throw std::runtime_error("Cannot store the server environment: " + error->toStdString());
    co_return;
}

QCoro::Task<> UrlManager::onTwoFingerTap()
{
    const auto now = Clock::instance().monotonic();
    // A first tap, or one more than kTapGap after the previous, restarts the count at 1; taps at
    // 0, 400 and 1000 ms count 1, 2, then 1 again.
    if (!s_lastTap || now - *s_lastTap > kTapGap)
        s_tapCount = 1;
    else
        ++s_tapCount;
    s_lastTap = now;
    if (s_tapCount < kSwitchTapCount)
        co_return;
    // The count restarts before switching so that the next ten taps flip back; the message reads
    // s_isTest after setEnv, so it names the environment just entered.
    s_tapCount = 0;
    co_await setEnv(!s_isTest);
    const QString message = s_isTest ? QStringLiteral("已切换到测试环境") : QStringLiteral("已切换到正式环境");
    showBottomToast(message);
    AppLog::print(message);
}

bool UrlManager::isConfigured()
{
    return !baseUrl().isEmpty();
}

QUrl UrlManager::baseUrl()
{
    return configuredBase(s_isTest);
}

QUrl UrlManager::withPath(const char* path)
{
    QUrl url = baseUrl();
    if (url.isEmpty())
        return {};
    url.setPath(url.path() + QString::fromLatin1(path));
    return url;
}

QUrl UrlManager::otaCheckUrl() { return withPath("/api/v1/ota/check"); }
QUrl UrlManager::desktopCheckUrl() { return withPath("/api/v1/desktop/check"); }
QUrl UrlManager::feedbackTokenUrl() { return withPath("/api/ota.feedback/getUploadToken"); }
QUrl UrlManager::feedbackSubmitUrl() { return withPath("/api/ota.feedback/add"); }

void UrlManager::resetState()
{
    s_isTest = false;
    s_tapCount = 0;
    s_lastTap.reset();
}

} // namespace quorvel
