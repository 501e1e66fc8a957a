/*
 * Backs the Settings tab. Construction starts an asynchronous widget-support check. Assigning the
 * update service from QML starts a read of the package info that builds the version text. Both
 * coroutines hold QPointers and stop if the controller is destroyed while they wait. Navigation
 * looks up AppNavigator in the ServiceRegistry and pushes named routes. The privacy policy is read
 * from a file, cached process-wide unless a test path is set, and handed as HTML to the web-view
 * route; failures end in an error snackbar and a log line.
 */
#include "features/app_settings/settings_page_controller.h"

#include "core/platform/widget_service.h"
#include "core/services/app_snackbar.h"
#include "core/utils/service_registry.h"
#include "features/app_update/app_update_service.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"

#include <QFile>

#include <optional>
#include <stdexcept>

namespace quorvel {
namespace {

std::optional<QString>& privacyPolicyPathOverride()
{
    // A function-local static, so one override is shared by every controller in the process.
    static std::optional<QString> path;
    return path;
}

// Read once, as an asset bundle would cache it.
std::optional<QString>& cachedPolicy()
{
    static std::optional<QString> policy;
    return policy;
}

QString readPolicy()
{
    if (cachedPolicy())
        return *cachedPolicy();
    const QString path = privacyPolicyPathOverride().value_or(QString::fromLatin1(SettingsPageController::kPrivacyPolicyAsset));
    QFile file(path);
    // The throw is caught in openPrivacyPolicy, which reports it.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    // A test path is reread on every call; only the asset's text is cached.
    if (!privacyPolicyPathOverride())
        cachedPolicy() = text;
    return text;
}

bool pushRoute(const char* route, const QVariantMap& arguments = {})
{
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    // False when no navigator is registered or the push is refused.
    return navigator && navigator->pushNamed(QString::fromLatin1(route), arguments);
}

} // namespace

SettingsPageController::SettingsPageController(QObject* parent) : QObject(parent)
{
    // The returned task is not kept; the result arrives later through widgetSupportedChanged.
    readWidgetSupport();
}

void SettingsPageController::setPrivacyPolicyPathForTesting(const QString& path)
{
    // An empty path restores the asset. The cache is cleared so the next read uses the new source.
    privacyPolicyPathOverride() = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    cachedPolicy().reset();
}

QObject* SettingsPageController::updateService() const
{
    return m_updateService;
}

void SettingsPageController::setUpdateService(QObject* service)
{
    // qobject_cast gives null for any object that is not an AppUpdateService, so such an object
    // clears the service.
    auto* updates = qobject_cast<AppUpdateService*>(service);
    if (m_updateService == updates)
        return;
    m_updateService = updates;
    Q_EMIT updateServiceChanged();
    // The version is read again for each new service. A null service returns at once, and the
    // previous text stays.
    readPackageInfo();
}

QCoro::Task<> SettingsPageController::readPackageInfo()
{
    QPointer<SettingsPageController> self(this);
    // The service is captured before the await, so a later setUpdateService does not change which
    // service this read uses.
    QPointer<AppUpdateService> service = m_updateService;
    if (!service)
        co_return;
    auto reading = service->getPackageInfo();
    const AppPackageInfo package = co_await reading;
    // Nothing is touched if the controller was destroyed while waiting.
    if (!self)
        co_return;
    // Example: version "2.3.1" with build "45" gives "v2.3.1 (45)". An empty version gives an
    // empty text.
    const QString text = package.version.isEmpty()
        ? QString()
        : QStringLiteral("v") + package.version + QStringLiteral(" (") + package.buildNumber + QLatin1Char(')');
    if (text != m_versionText) {
        m_versionText = text;
        Q_EMIT versionTextChanged();
    }
}

QCoro::Task<> SettingsPageController::readWidgetSupport()
{
    QPointer<SettingsPageController> self(this);
    auto checking = WidgetService::instance().checkWidgetSupport();
    const bool supported = co_await checking;
    // A signal is emitted only when the value actually changes.
    if (self && supported != m_widgetSupported) {
        m_widgetSupported = supported;
        Q_EMIT widgetSupportedChanged();
    }
}

void SettingsPageController::showAvailableUpdate()
{
    if (m_updateService)
        m_updateService->showAvailableUpdate();
}

bool SettingsPageController::openFeedback()
{
    return pushRoute(AppRoutes::kFeedback);
}

bool SettingsPageController::openContactUs()
{
    return pushRoute(AppRoutes::kContactUs);
}

bool SettingsPageController::openPrivacyPolicy()
{
    try {
        const QString html = readPolicy();
        // The translated title and the HTML text travel as route arguments.
        if (!pushRoute(AppRoutes::kWebView, {{QStringLiteral("title"), quorvel::tr(QStringLiteral("privacyPolicy"))},
                                             {QStringLiteral("htmlContent"), html}}))
            throw std::runtime_error("the web-view page could not be opened");
        return true;
    } catch (const std::exception& error) {
        AppSnackbar::instance().show(quorvel::tr(QStringLiteral("error")), quorvel::tr(QStringLiteral("privacyPolicyLoadError")),
                                     AppSnackbar::kDurationMs, AppSnackbar::Style::error);
        AppLog::print(QStringLiteral("Failed to load privacy policy page: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

} // namespace quorvel

#include "moc_settings_page_controller.cpp"
