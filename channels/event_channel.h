#pragma once

#include "messenger.h"

#include <QPointer>

#include <utility>

namespace quorvel {

// The listener's handle on one listen; cancels it when dropped.
class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(Messenger* messenger, QString channel, quint64 listenId);
    ~EventSubscription();
    EventSubscription(EventSubscription&& other) noexcept;
    EventSubscription& operator=(EventSubscription&& other) noexcept;
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    void cancel();
    bool isActive() const { return m_listenId != 0; }

private:
    QPointer<Messenger> m_messenger;
    QString m_channel;
    quint64 m_listenId = 0;
};

// A named event stream on a messenger: the producer sets the stream handler,
// the application listens.
class EventChannel {
public:
    EventChannel(Messenger& messenger, QString name);

    const QString& name() const { return m_name; }

    void setStreamHandler(StreamHandler handler) const;
    // Events reach onEvent on the messenger's thread until the subscription
    // is cancelled or dropped.
    [[nodiscard]] EventSubscription listen(const QVariant& arguments, EventCallback onEvent) const;

private:
    QPointer<Messenger> m_messenger;
    QString m_name;
};

} // namespace quorvel
