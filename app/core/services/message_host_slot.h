#pragma once

#include <QObject>
#include <QPointer>

namespace quorvel {

// Where a shared message (the toast, the snackbar) is shown: the shell's host
// item registers itself as the messenger while it is on screen, and the
// service hands each message to it.
class MessageHostSlot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)
public:
    QObject* messenger() const { return m_messenger; }
    void setMessenger(QObject* messenger);

Q_SIGNALS:
    void messengerChanged();

protected:
    MessageHostSlot() = default;

private:
    QPointer<QObject> m_messenger;
};

} // namespace quorvel
