/*
 * Reaches the shell's toast host through the inherited messenger slot and keeps the bottom inset
 * that QML reads. show() calls the host's "show" method by name, so a missing host or method only
 * produces a console line.
 */
#include "core/services/app_toast.h"

#include "log/app_log.h"

#include <QVariant>

#include <algorithm>
#include <exception>

namespace quorvel {

AppToast& AppToast::instance()
{
    static AppToast* toast = new AppToast;
    return *toast;
}

void AppToast::setBottomInset(double inset)
{
    // Negative heights count as 0, and an unchanged value emits no signal.
    inset = std::max(0.0, inset);
    if (inset == m_bottomInset)
        return;
    m_bottomInset = inset;
    Q_EMIT bottomInsetChanged();
}

void AppToast::show(const QString& message)
{
    try {
        if (!messenger()) {
            AppLog::print(QStringLiteral("[AppToast] No active messenger: ") + message);
            return;
        }
        // invokeMethod returns false when the host has no invokable show taking two QVariant
        // arguments.
        const bool shown = QMetaObject::invokeMethod(messenger(), "show", Q_ARG(QVariant, QVariant(message)),
                                                     Q_ARG(QVariant, QVariant(kDurationMs)));
        if (!shown)
            AppLog::print(QStringLiteral("[AppToast] Unable to show feedback: the toast host has no show method"));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[AppToast] Unable to show feedback: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace quorvel

#include "moc_app_toast.cpp"
