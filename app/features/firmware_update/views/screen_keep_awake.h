#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

// Keeps the display awake through the desktop's screen-saver inhibit
// interface on the session bus; without a session bus it only logs. The
// calls never block the page: an inhibit still unanswered when released is
// lifted as soon as its cookie arrives.
class ScreenKeepAwake : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenKeepAwake() override { release(); }

    void acquire(const QString& reason);
    void release();
    // True once the screen saver has granted the inhibit.
    bool isHeld() const { return m_cookie != 0; }

    // Tests name a connection of their own in place of the session bus;
    // empty restores the session bus.
    static void setConnectionForTesting(const QString& name);

Q_SIGNALS:
    void heldChanged();

private:
    quint32 m_cookie = 0;
    bool m_wanted = false;
    bool m_pending = false;
};

} // namespace quorvel
