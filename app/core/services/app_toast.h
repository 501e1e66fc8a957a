#pragma once

#include "core/services/message_host_slot.h"

#include <QString>

namespace quorvel {

// The bottom toast. The shell's toast host registers itself as the messenger
// while it is on screen; it must offer an invokable show(message, durationMs).
class AppToast : public MessageHostSlot {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 2000;

    static AppToast& instance();

    // Shows `message` for two seconds. Never throws: without a messenger, or
    // when showing fails, the message goes to the console instead.
    Q_INVOKABLE void show(const QString& message);

private:
    AppToast() = default;
};

inline void showBottomToast(const QString& message)
{
    AppToast::instance().show(message);
}

} // namespace quorvel
