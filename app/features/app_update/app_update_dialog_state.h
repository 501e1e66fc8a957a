#pragma once

#include "features/app_update/app_update_check_result.h"

#include <QObject>

#include <functional>

#include <QCoroTask>

namespace quorvel {

// The update dialog's state: the release it shows and its two flags. The
// link opens once however often the button is pressed, and the dialog
// closes once however it is closed.
class AppUpdateDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool opening READ opening NOTIFY openingChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString releaseNotes READ releaseNotes CONSTANT)

public:
    using Opener = std::function<QCoro::Task<bool>(QString url)>;

    AppUpdateDialogState(AppUpdateCheckResult result, Opener opener, std::function<void()> onClose,
                         QObject* parent = nullptr);

    bool opening() const { return m_opening; }
    bool closed() const { return m_closed; }
    QString version() const;
    // The changelog without surrounding white space; empty when there is none.
    QString releaseNotes() const;
    const AppUpdateCheckResult& result() const { return m_result; }

    Q_INVOKABLE void handleUpdate();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void openingChanged();
    void closedChanged();
    // The view takes the dialog off the screen.
    void closeRequested();

private:
    void setOpening(bool opening);
    static QCoro::Task<> runUpdate(AppUpdateDialogState* self);

    AppUpdateCheckResult m_result;
    Opener m_opener;
    std::function<void()> m_onClose;
    bool m_opening = false;
    bool m_closed = false;
};

} // namespace quorvel
