/*
 * Checks a web service for a newer Linux build and spreads the answer through this object's
 * properties. checkForUpdates runs one check at a time via m_checking and turns exceptions into an
 * empty result. checkRelease builds the query from the installed version, build and processor, and
 * answers automatic checks from a cache that lives a day. Otherwise it sends a bounded request,
 * publishes the decoded answer and caches the raw body. publishResult sets hasUnseenUpdate by
 * comparing the release with the stored seen marker. presentUpdate wraps an AppUpdateDialogState
 * in the QML dialog, which needs a parent item set first, and marks the release seen.
 */
#include "features/app_update/app_update_service.h"

#include "core/services/app_toast.h"
#include "core/services/service_request.h"
#include "core/services/url_manager.h"
#include "core/utils/app_settings.h"
#include "core/utils/clock.h"
#include "features/app_update/app_update_dialog_state.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "method_channel.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QUrlQuery>

#include <stdexcept>

#ifndef QUORVEL_APP_VERSION
// Without these build macros the service sees version 0.0.0, build 0.
#define QUORVEL_APP_VERSION "0.0.0"
#endif
#ifndef QUORVEL_BUILD_NUMBER
#define QUORVEL_BUILD_NUMBER "0"
#endif

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[AppUpdate] ") + line);
}

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// A build number that does not parse as a whole number, such as "27a" or an empty one, counts as
// 0, both in the query and in the cache key.
qint64 buildNumberOf(const AppPackageInfo& info)
{
    bool ok = false;
    const qint64 number = info.buildNumber.toLongLong(&ok);
    return ok ? number : 0;
}

void toast(const char* key)
{
    showBottomToast(quorvel::tr(QString::fromLatin1(key)));
}

} // namespace

// The first call's messenger wins. Later calls return the same object and ignore their argument,
// so the channel is wired only if the first caller passes one.
AppUpdateService& AppUpdateService::instance(Messenger* messenger)
{
    // Lives as long as the process, like the channel it answers on.
    static AppUpdateService* service = new AppUpdateService(messenger);
    return *service;
}

AppUpdateService::AppUpdateService(Messenger* messenger, QObject* parent)
    : QObject(parent), m_dialogUrl(QStringLiteral("qrc:/qt/qml/Quorvel/AppUpdateDialog.qml"))
{
    if (!messenger)
        return;
    const MethodChannel channel(*messenger, QString::fromLatin1(kChannelName));
    QPointer<AppUpdateService> self(this);
    // The handler holds a QPointer, so a call arriving after the service is gone is answered with
    // success without touching it, as is any method other than checkForUpdates.
    channel.setMethodCallHandler([self](const MethodCall& call, MethodResult result) {
        AppLog::debug(QStringLiteral("[AppUpdate] Received native method call: ") + call.method);
        if (!self || call.method != QLatin1String("checkForUpdates")) {
            result.success();
            return;
        }
        // The caller reads no answer; it comes once the check has ended.
        [](QPointer<AppUpdateService> service, MethodResult reply) -> QCoro::Task<> {
            // The coroutine is invoked at once as a manual check, so the user sees its toasts and
            // possibly the dialog. The reply is sent only when it finishes, whatever it found.
            QCoro::Task<std::optional<AppUpdateCheckResult>> check = service->checkForUpdates(true);
            co_await check;
            reply.success();
        }(self, result);
    });
}

AppUpdateService::~AppUpdateService() = default;

QCoro::Task<std::optional<AppUpdateCheckResult>> AppUpdateService::checkForUpdates(bool manual)
{
    // A second call while a check runs returns nothing at once, with no toast; it does not receive
    // the first call's result.
    if (m_checking)
        co_return std::nullopt;
    m_checking = true;
    if (manual)
        toast("Checking for updates...");
    std::optional<AppUpdateCheckResult> result;
    // Any std::exception from checkRelease ends here: a bad architecture, a missing configuration,
    // the network, the status or the format. It is logged, toasted for a manual check, and yields
    // an empty result.
    try {
        QCoro::Task<std::optional<AppUpdateCheckResult>> release = checkRelease(manual);
        result = co_await release;
    } catch (const std::exception& error) {
        log(QStringLiteral("Error checking for updates: ") + describe(error));
        if (manual)
            toast("Check for updates failed.");
        result.reset();
    }
    // Reached on both paths, since the catch does not rethrow, so a failed check never blocks the
    // next one.
    m_checking = false;
    co_return result;
}

QCoro::Task<std::optional<AppUpdateCheckResult>> AppUpdateService::checkRelease(bool manual)
{
    QCoro::Task<AppPackageInfo> reading = getPackageInfo();
    const AppPackageInfo package = co_await reading;
    const qint64 build = buildNumberOf(package);
    // A description set through setPlatformDescription overrides the machine's. An unknown
    // processor throws std::domain_error before the cache or the network is used.
    const QString arch = desktopUpdateArchitecture(m_platformDescription.value_or(platformDescription()));
    const QString key = cacheKey(arch, package);

    // Only automatic checks may be answered from the cache; a manual check always asks the service
    // and then rewrites the cache.
    if (!manual) {
        if (std::optional<AppUpdateCheckResult> cached = restoreCache(key))
            co_return cached;
    }

    const QUrl address = UrlManager::desktopCheckUrl();
    // An empty URL means no base URL is configured. This throws instead of sending, so
    // checkForUpdates logs it as a failed check.
    if (address.isEmpty())
        throw std::runtime_error("the update service is not configured (no service base URL is set)");
    log(QStringLiteral("Checking updates via %1 (Platform: linux, Ver: %2, Build: %3)")
            .arg(address.toString(), package.version, QString::number(build)));
    // For version 1.4.0, build 27, on x86_64 the query reads
    // platform=linux&arch=x64&version=1.4.0&version_code=27.
    QUrl url = address;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("linux"));
    query.addQueryItem(QStringLiteral("arch"), arch);
    query.addQueryItem(QStringLiteral("version"), package.version);
    query.addQueryItem(QStringLiteral("version_code"), QString::number(build));
    url.setQuery(query);
    // The 64 KiB body cap keeps any cached answer below kMaxCachedChars, which restoreCache
    // enforces. Redirects may only stay on the same host over https.
    const RequestLimits limits{.maxBodyBytes = kMaxAnswerBytes,
                               .connectTimeout = kConnectTimeout,
                               .receiveTimeout = kReceiveTimeout,
                               .deadline = kDeadline,
                               .redirects = RedirectRule::sameHostHttps};
    QCoro::Task<ServiceResponse> sending = ServiceRequest::send(
        QNetworkRequest(url), [this](const QNetworkRequest& request) { return m_network.get(request); }, limits);
    const ServiceResponse response = co_await sending;
    // Any status outside 2xx throws. Within 2xx only 200 with a body counts, so a 204 or an empty
    // 200 gives no result and, for a manual check, a failure toast, but no log line.
    if (response.status < 200 || response.status >= 300)
        throw std::runtime_error(QStringLiteral("HTTP status %1").arg(response.status).toStdString());
    const QByteArray& body = response.body;
    if (response.status != 200 || body.isEmpty()) {
        if (manual)
            toast("Check for updates failed.");
        co_return std::nullopt;
    }

    // A malformed body throws here, before anything is published or cached, so the previous result
    // and cache stay in place.
    AppUpdateCheckResult result = AppUpdateCheckResult::fromResponse(body);
    publishResult(result);
    // The raw body is cached, not the decoded result, so restoreCache decodes it again with the
    // same rules.
    storeCache(key, body);
    if (manual) {
        // Only a manual check presents anything; an automatic one only updates hasUpdate,
        // latestVersion and hasUnseenUpdate.
        if (result.hasUpdate)
            presentUpdate(result);
        else
            toast("already_latest_version");
    }
    co_return result;
}

// Decodes the stored check and publishes it before the age test, so even an expired entry sets the
// update dots. Only a fresh entry is returned, which spares the network request. Any fault is
// logged and treated as no cache.
std::optional<AppUpdateCheckResult> AppUpdateService::restoreCache(const QString& key)
{
    const QSettings settings;
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return std::nullopt;
    try {
        // Left by an older build that stored any answer: not decoded, and
        // replaced by the next good one.
        if (stored.toString().size() > kMaxCachedChars)
            throw std::runtime_error(QStringLiteral("the cached check is larger than %1 characters").arg(kMaxCachedChars).toStdString());
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &parseError);
        // Unparsable text gives a null document, so this one test covers both bad JSON and a
        // non-object; parseError then names the fault.
        if (!document.isObject())
            throw std::runtime_error("the cached check is not a JSON object: " + parseError.errorString().toStdString());
        const QJsonObject cache = document.object();
        const AppUpdateCheckResult result =
            AppUpdateCheckResult::fromResponse(cache.value(QLatin1String("response")).toString().toUtf8());
        const QJsonValue checkedAt = cache.value(QLatin1String("checkedAt"));
        if (!checkedAt.isDouble())
            throw std::runtime_error("the cached check has no time");
        const qint64 now = Clock::instance().wallClockMs();
        // With a lifetime of 86 400 000 ms, an entry stored 23 hours ago is returned, while one
        // stored exactly 24 hours ago is stale.
        const qint64 at = checkedAt.toInteger();
        publishResult(result);
        // Stale when ahead of now or a day or more behind it; compared, not
        // subtracted, since a damaged file's time may lie anywhere in 64 bits.
        if (at > now || at <= now - kCacheLifetimeMs)
            return std::nullopt;
        return result;
    } catch (const std::exception& error) {
        log(QStringLiteral("Unable to restore cached check: ") + describe(error));
        return std::nullopt;
    }
}

// Stores {checkedAt, response} as compact JSON under the per-build key. A failed write is only
// logged, so the next automatic check simply asks the service again.
void AppUpdateService::storeCache(const QString& key, const QByteArray& body)
{
    QJsonObject cache;
    cache.insert(QStringLiteral("checkedAt"), Clock::instance().wallClockMs());
    cache.insert(QStringLiteral("response"), QString::fromUtf8(body));
    if (const auto problem =
            AppSettings::store({{key, QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact))}}))
        log(QStringLiteral("Unable to cache successful check: ") + *problem);
}

// A result without an update clears latestResult, which empties hasUpdate and latestVersion, and
// clears the unseen mark. With an update the mark is set unless the seen marker equals this
// release's identity: marker "1.4.0+27" against release 1.4.0+27 leaves it clear.
void AppUpdateService::publishResult(const AppUpdateCheckResult& result)
{
    if (!result.hasUpdate) {
        setLatestResult(std::nullopt);
        setHasUnseenUpdate(false);
        return;
    }
    setLatestResult(result);
    const QSettings settings;
    const QVariant seen = settings.value(QString::fromLatin1(kSeenKey));
    setHasUnseenUpdate(!seen.isValid() || seen.toString() != result.releaseIdentity());
}

QCoro::Task<> AppUpdateService::showAvailableUpdate()
{
    // With no known update this runs a manual check, which presents the dialog itself when it
    // finds one. Otherwise the known result is shown without asking the service.
    if (!m_latestResult) {
        QCoro::Task<std::optional<AppUpdateCheckResult>> check = checkForUpdates(true);
        co_await check;
        co_return;
    }
    presentUpdate(*m_latestResult);
}

void AppUpdateService::requestShowAvailableUpdate()
{
    // The task is started and not awaited.
    showAvailableUpdate();
}

void AppUpdateService::presentUpdate(const AppUpdateCheckResult& result)
{
    // m_dialogShowing allows one dialog at a time. It is cleared on each early return below, when
    // the dialog state closes, and when the dialog object is destroyed.
    if (m_dialogShowing)
        return;
    m_dialogShowing = true;
    QQuickItem* parent = m_dialogParent;
    // Without a parent item, or with one outside any QML engine, nothing is shown and the release
    // is not marked seen.
    QQmlEngine* engine = parent ? qmlEngine(parent) : nullptr;
    if (!engine) {
        m_dialogShowing = false;
        return;
    }
    QQmlComponent component(engine, m_dialogUrl);
    // The state starts without a parent. It is deleted here if creation fails; otherwise it is
    // parented to the dialog and dies with it.
    auto* state = new AppUpdateDialogState(
        result, [this](QString url) { return openDownload(std::move(url)); }, [this] { m_dialogShowing = false; });
    // beginCreate lets dialogState and parent be set before the component completes, so the
    // dialog's bindings never see them unset.
    QObject* created = component.beginCreate(qmlContext(parent) ? qmlContext(parent) : engine->rootContext());
    if (!created) {
        log(QStringLiteral("Unable to show the update dialog: ") + component.errorString());
        delete state;
        m_dialogShowing = false;
        return;
    }
    state->setParent(created);
    created->setProperty("dialogState", QVariant::fromValue<QObject*>(state));
    created->setProperty("parent", QVariant::fromValue<QObject*>(parent));
    component.completeCreate();
    // C++ ownership keeps the QML collector from deleting the dialog; it goes only through the
    // closed() connection below.
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    // However the dialog ends, the mark clears; a closed dialog is let go once
    // the popup has finished closing (deleted while it still closes, the
    // popup leaves its modal dimmer behind for good).
    connect(created, SIGNAL(closed()), created, SLOT(deleteLater()));
    connect(created, &QObject::destroyed, this, [this] { m_dialogShowing = false; });
    QMetaObject::invokeMethod(created, "open");
    Q_EMIT dialogOpened(created);

    // The release is marked seen as soon as the dialog opens, whether or not the link is followed.
    QCoro::Task<> acknowledging = acknowledgeUpdate(result);
    Q_UNUSED(acknowledging);
}

// Clears the unseen mark only when the acknowledged release is the currently known one. It then
// stores the identity as the seen marker, so a later publishResult of the same release keeps the
// mark clear.
QCoro::Task<> AppUpdateService::acknowledgeUpdate(AppUpdateCheckResult result)
{
    const QString identity = result.releaseIdentity();
    if (m_latestResult && m_latestResult->releaseIdentity() == identity)
        setHasUnseenUpdate(false);
    if (const auto problem = AppSettings::store({{QString::fromLatin1(kSeenKey), identity}}))
        log(QStringLiteral("Unable to persist acknowledged release: ") + *problem);
    co_return;
}

QCoro::Task<bool> AppUpdateService::openDownload(QString url)
{
    // StrictMode makes a URL with invalid characters invalid instead of repairing it, so such a
    // link fails the test below.
    const QUrl link(url, QUrl::StrictMode);
    // Only https: a program fetched over plain http can be swapped on the way.
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty())
        co_return false;
    const bool opened = QDesktopServices::openUrl(link);
    if (!opened)
        log(QStringLiteral("Unable to open download: the desktop refused ") + link.toString(QUrl::RemoveQuery));
    co_return opened;
}

QCoro::Task<AppPackageInfo> AppUpdateService::getPackageInfo() const
{
    // Info set through setPackageInfo wins; otherwise the version and build compiled in are used.
    co_return m_packageInfo.value_or(
        AppPackageInfo{QStringLiteral(QUORVEL_APP_VERSION), QStringLiteral(QUORVEL_BUILD_NUMBER)});
}

QString AppUpdateService::desktopUpdateArchitecture(const QString& description)
{
    // "linux_arm64" gives arm64 and "linux_ia32" gives x86, while "linux_riscv64" throws, and so
    // does "linux_x86_64", since x86 is not among the accepted names.
    static const QRegularExpression pattern(QStringLiteral("\\b(?:macos|windows|linux)_(arm64|x64|ia32)\\b"));
    const QRegularExpressionMatch match = pattern.match(description);
    if (!match.hasMatch())
        throw std::domain_error(("Unsupported desktop ABI: " + description).toStdString());
    const QString processor = match.captured(1);
    return processor == QLatin1String("ia32") ? QStringLiteral("x86") : processor;
}

QString AppUpdateService::platformDescription()
{
    // Other processors pass through as they are, such as arm64, which is accepted later, or
    // riscv64, which then throws.
    QString processor = QSysInfo::currentCpuArchitecture();
    if (processor == QLatin1String("x86_64"))
        processor = QStringLiteral("x64");
    else if (processor == QLatin1String("i386"))
        processor = QStringLiteral("ia32");
    return QStringLiteral("linux_") + processor;
}

QString AppUpdateService::cacheKey(const QString& arch, const AppPackageInfo& package)
{
    // For example "app_update_cache_v1_linux_x64_1.4.0_27". A new version or build gets a new key,
    // so a cache left by an earlier install is never read.
    return QStringLiteral("app_update_cache_v1_linux_%1_%2_%3")
        .arg(arch, package.version, QString::number(buildNumberOf(package)));
}

void AppUpdateService::setDialogParent(QQuickItem* parent)
{
    m_dialogParent = parent;
}

void AppUpdateService::setHasUnseenUpdate(bool value)
{
    if (m_hasUnseenUpdate == value)
        return;
    m_hasUnseenUpdate = value;
    Q_EMIT hasUnseenUpdateChanged();
}

void AppUpdateService::setLatestResult(std::optional<AppUpdateCheckResult> result)
{
    // Whole results are compared, so an identical repeated answer emits no latestResultChanged.
    if (m_latestResult == result)
        return;
    m_latestResult = std::move(result);
    Q_EMIT latestResultChanged();
}

} // namespace quorvel

#include "moc_app_update_service.cpp"
