#pragma once

#include "core/services/message_host_slot.h"

#include <QString>

namespace quorvel {

// The bottom toast. The shell's toast host registers itself as the messenger
// while it is on screen; it must offer an invokable show(message, durationMs).
class AppToast : public MessageHostSlot {
    Q_OBJECT
    // How high a bottom sheet now stands over the window's bottom edge: the
    // toast shows above it, never over the sheet's buttons. 0 without one.
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
public:
    static constexpr int kDurationMs = 2000;

    static AppToast& instance();

    double bottomInset() const { return m_bottomInset; }
    void setBottomInset(double inset);

    // Shows `message` for two seconds. Never throws: without a messenger, or
    // when showing fails, the message goes to the console instead.
    Q_INVOKABLE void show(const QString& message);

Q_SIGNALS:
    void bottomInsetChanged();

private:
    AppToast() = default;
    double m_bottomInset = 0;
};

inline void showBottomToast(const QString& message)
{
    AppToast::instance().show(message);
}

} // namespace quorvel
