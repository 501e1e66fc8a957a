#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvel {

// The bottom toast. The shell's toast host registers itself as the messenger
// while it is on screen; it must offer an invokable show(message, durationMs).
class AppToast : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)
public:
    static constexpr int kDurationMs = 2000;

    static AppToast& instance();

    QObject* messenger() const { return m_messenger; }
    void setMessenger(QObject* messenger);

    // Shows `message` for two seconds. Never throws: without a messenger, or
    // when showing fails, the message goes to the console instead.
    Q_INVOKABLE void show(const QString& message);

Q_SIGNALS:
    void messengerChanged();

private:
    AppToast() = default;
    QPointer<QObject> m_messenger;
};

inline void showBottomToast(const QString& message)
{
    AppToast::instance().show(message);
}

} // namespace quorvel
