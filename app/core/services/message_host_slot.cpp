/*
 * Stores the messenger and emits messengerChanged only when the stored object actually changes.
 */
#include "core/services/message_host_slot.h"

namespace quorvel {

void MessageHostSlot::setMessenger(QObject* messenger)
{
    if (m_messenger == messenger)
        return;
    m_messenger = messenger;
    Q_EMIT messengerChanged();
}

} // namespace quorvel

#include "moc_message_host_slot.cpp"
