/*
 * Passes snackbar requests to the registered messenger by invoking its show method at run time,
 * and falls back to the log when no messenger is registered.
 */
#include "core/services/app_snackbar.h"

#include "l10n/translator.h"
#include "log/app_log.h"

#include <QVariant>

namespace quorvel {

AppSnackbar& AppSnackbar::instance()
{
    static AppSnackbar* snackbar = new AppSnackbar;
    return *snackbar;
}

void AppSnackbar::show(const QString& title, const QString& message)
{
    show(title, message, kDurationMs);
}

void AppSnackbar::show(const QString& title, const QString& message, int durationMs, Style style)
{
    // This is emitted before the messenger check, so observers see every request, including those
    // that only reach the log.
    Q_EMIT requested(title, message);
    if (!messenger()) {
        AppLog::print(QStringLiteral("[AppSnackbar] No active messenger: ") + title + QStringLiteral(": ") + message);
        return;
    }
    // invokeMethod returns false when the messenger has no matching show taking four QVariants;
    // the style is sent as its int value.
    const bool shown = QMetaObject::invokeMethod(messenger(), "show", Q_ARG(QVariant, QVariant(title)),
                                                 Q_ARG(QVariant, QVariant(message)),
                                                 Q_ARG(QVariant, QVariant(durationMs)),
                                                 Q_ARG(QVariant, QVariant(int(style))));
    if (!shown)
        AppLog::print(QStringLiteral("[AppSnackbar] The snackbar host has no show method"));
}

void AppSnackbar::showError(const QString& message)
{
    show(quorvel::tr(QStringLiteral("Error")), message, kDurationMs, Style::error);
}

} // namespace quorvel

#include "moc_app_snackbar.cpp"
