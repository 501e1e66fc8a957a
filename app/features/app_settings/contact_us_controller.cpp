/*
 * Reads the support address once, at construction, and copies it to the clipboard on request, with
 * a confirmation snackbar.
 */
#include "features/app_settings/contact_us_controller.h"

#include "core/services/app_snackbar.h"
#include "core/services/url_manager.h"
#include "core/utils/app_settings.h"
#include "l10n/translator.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel {

ContactUsController::ContactUsController(QObject* parent) : QObject(parent), m_email(supportEmail())
{
}

QString ContactUsController::supportEmail()
{
    // The environment variable wins over the settings file. A blank or whitespace-only value
    // counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_SUPPORT_EMAIL").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // A missing key gives an empty string, which means no address is configured.
    return AppSettings::readOnlyValue(UrlManager::settingsFilePath(), QStringLiteral("service/supportEmail"))
        .toString()
        .trimmed();
}

QString ContactUsController::noAddressText() const
{
    return quorvel::tr(QStringLiteral("contactUsNoAddress"));
}

bool ContactUsController::copyEmail()
{
    if (m_email.isEmpty())
        return false;
    // Without a clipboard nothing is copied, yet the snackbar is still shown and true is returned.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_email);
    AppSnackbar::instance().show(QString(), quorvel::tr(QStringLiteral("contactUsCopySuccess")), kCopyNoticeMs,
                                 AppSnackbar::Style::light);
    return true;
}

} // namespace quorvel

#include "moc_contact_us_controller.cpp"
