/*
 * Gives a listener a handle that owns one listen on a messenger's event stream. EventChannel
 * forwards the stream handler and listen requests to the messenger under its own name, and wraps
 * the returned listen id in an EventSubscription. The subscription cancels that id on the
 * messenger when it is cancelled, assigned over or destroyed. Zeroing the id at each of those
 * points makes a listen cancelled at most once.
 */
#include "event_channel.h"

namespace quorvel {

EventSubscription::EventSubscription(Messenger* messenger, QString channel, quint64 listenId)
    : m_messenger(messenger), m_channel(std::move(channel)), m_listenId(listenId)
{
}

EventSubscription::~EventSubscription()
{
    cancel();
}

// Zeroing the moved-from id keeps its destructor from cancelling the listen this object now holds.
EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : m_messenger(std::move(other.m_messenger)), m_channel(std::move(other.m_channel)),
      m_listenId(std::exchange(other.m_listenId, 0))
{
}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_messenger = std::move(other.m_messenger);
        m_channel = std::move(other.m_channel);
        m_listenId = std::exchange(other.m_listenId, 0);
    }
    return *this;
}

void EventSubscription::cancel()
{
    const quint64 id = std::exchange(m_listenId, 0);
    if (id != 0 && m_messenger)
        m_messenger->cancel(m_channel, id);
}

EventChannel::EventChannel(Messenger& messenger, QString name) : m_messenger(&messenger), m_name(std::move(name)) {}

void EventChannel::setStreamHandler(StreamHandler handler) const
{
    if (m_messenger)
        m_messenger->setStreamHandler(m_name, std::move(handler));
}

EventSubscription EventChannel::listen(const QVariant& arguments, EventCallback onEvent) const
{
    // With the messenger gone, the caller gets an inactive subscription that cancels nothing.
    if (!m_messenger)
        return {};
    return EventSubscription(m_messenger, m_name, m_messenger->listen(m_name, arguments, std::move(onEvent)));
}

} // namespace quorvel
