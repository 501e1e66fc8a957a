/*
 * Holds one update-check result for the dialog view and turns its two actions into work.
 * handleUpdate passes the package's file URL to the injected opener. When that coroutine answers,
 * the dialog closes on success, or clears the opening flag and shows a failure toast. close runs
 * once: it emits closedChanged and closeRequested, then calls onClose. While a request is pending,
 * the opening flag turns further presses away.
 */
#include "features/app_update/app_update_dialog_state.h"

#include "core/services/app_toast.h"
#include "l10n/translator.h"

#include <QPointer>

namespace quorvel {

AppUpdateDialogState::AppUpdateDialogState(AppUpdateCheckResult result, Opener opener, std::function<void()> onClose,
                                           QObject* parent)
    : QObject(parent), m_result(std::move(result)), m_opener(std::move(opener)), m_onClose(std::move(onClose))
{
}

QString AppUpdateDialogState::version() const
{
    return m_result.package ? m_result.package->version : QString();
}

QString AppUpdateDialogState::releaseNotes() const
{
    return m_result.package ? m_result.package->changelog.trimmed() : QString();
}

void AppUpdateDialogState::handleUpdate()
{
    if (m_opening)
        return;
    setOpening(true);
    runUpdate(this);
}

QCoro::Task<> AppUpdateDialogState::runUpdate(AppUpdateDialogState* self)
{
    // The dialog may be gone by the time the desktop answers.
    QPointer<AppUpdateDialogState> guard(self);
    // With no package the opener gets an empty string, which fails the service's https check and
    // ends in the failure toast.
    QCoro::Task<bool> opening = self->m_opener(self->m_result.package ? self->m_result.package->fileUrl : QString());
    const bool opened = co_await opening;
    // If the dialog was deleted or already closed while the desktop answered, the answer is
    // dropped, so no toast follows a closed dialog.
    if (!guard || guard->m_closed)
        co_return;
    if (opened) {
        guard->close();
        co_return;
    }
    guard->setOpening(false);
    showBottomToast(quorvel::tr(QStringLiteral("desktop_update_download_failed")));
}

void AppUpdateDialogState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closedChanged();
    Q_EMIT closeRequested();
    if (m_onClose)
        m_onClose();
}

void AppUpdateDialogState::setOpening(bool opening)
{
    if (m_opening == opening)
        return;
    m_opening = opening;
    Q_EMIT openingChanged();
}

} // namespace quorvel

#include "moc_app_update_dialog_state.cpp"
