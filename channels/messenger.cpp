/*
 * Routes method calls and event streams between the ends of named channels. A call is queued onto
 * the messenger's thread and looked up under a key built from channel and side. It is answered
 * through a MethodResult whose shared state lets only the first reply through, and that reply is
 * brought back to the messenger's thread. Each stream keeps one handler, the current listen id and
 * its listener. Events carry their listen id, so items sent by an EventSink of an ended listen are
 * dropped in deliverEvent.
 */
#include "messenger.h"

#include <QMetaObject>
#include <QThread>

namespace quorvel {

MethodResult::MethodResult(ReplyCallback callback) : m_state(std::make_shared<State>())
{
    m_state->callback = std::move(callback);
}

void MethodResult::success(const QVariant& value)
{
    MethodReply answer;
    answer.value = value;
    reply(std::move(answer));
}

void MethodResult::error(const QString& code, const QString& message, const QVariant& details)
{
    MethodReply answer;
    answer.kind = MethodReply::Kind::error;
    answer.errorCode = code;
    answer.errorMessage = message;
    answer.errorDetails = details;
    reply(std::move(answer));
}

void MethodResult::notImplemented()
{
    MethodReply answer;
    answer.kind = MethodReply::Kind::notImplemented;
    reply(std::move(answer));
}

bool MethodResult::replied() const
{
    return m_state->replied;
}

void MethodResult::reply(MethodReply answer)
{
    // Copies of a MethodResult share this state, so a second answer from this or any copy is
    // dropped here and the callback runs at most once.
    if (m_state->replied)
        return;
    m_state->replied = true;
    if (m_state->callback)
        m_state->callback(answer);
}

Messenger::Messenger(QObject* parent) : QObject(parent) {}

Messenger::~Messenger() = default;

namespace {

// Shared handlers use the bare channel name, and each side gets its own suffixed key, so one
// channel name can hold a separate handler per side.
QString handlerKey(const QString& channel, ChannelSide side)
{
    switch (side) {
    case ChannelSide::platform:
        return channel + QStringLiteral("\x1fplatform");
    case ChannelSide::application:
        return channel + QStringLiteral("\x1fapplication");
    case ChannelSide::shared:
        break;
    }
    return channel;
}

} // namespace

void Messenger::setMethodCallHandler(const QString& channel, MethodCallHandler handler, ChannelSide side)
{
    if (handler)
        m_handlers.insert(handlerKey(channel, side), std::move(handler));
    else
        m_handlers.remove(handlerKey(channel, side));
}

bool Messenger::hasMethodCallHandler(const QString& channel, ChannelSide side) const
{
    return m_handlers.contains(handlerKey(channel, side));
}

// The key is fixed now, but the handler is looked up only when the queued call runs, so a handler
// set or removed in between decides the outcome.
void Messenger::send(const QString& channel, const MethodCall& call, ReplyCallback reply, ChannelSide to)
{
    // Queued even on the messenger's own thread: a caller never runs inside
    // the handler it calls.
    QMetaObject::invokeMethod(
        this, [this, key = handlerKey(channel, to), call, reply = std::move(reply)] { deliver(key, call, reply); },
        Qt::QueuedConnection);
}

void Messenger::deliver(const QString& key, const MethodCall& call, const ReplyCallback& reply)
{
    // Handlers may answer from their own threads; the caller hears on ours.
    ReplyCallback onOurThread;
    if (reply) {
        // The QPointer drops an answer that arrives after the messenger is destroyed; an answer
        // from another thread is queued again onto the messenger's thread.
        onOurThread = [self = QPointer<Messenger>(this), reply](const MethodReply& answer) {
            if (!self)
                return;
            if (QThread::currentThread() == self->thread())
                reply(answer);
            else
                QMetaObject::invokeMethod(self, [reply, answer] { reply(answer); }, Qt::QueuedConnection);
        };
    }
    MethodResult result(onOurThread);
    const auto it = m_handlers.constFind(key);
    // With no handler under this key, the caller still gets exactly one reply, of kind
    // notImplemented, if it gave a callback.
    if (it == m_handlers.constEnd()) {
        result.notImplemented();
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const MethodCallHandler handler = *it;
    handler(call, result);
}

void Messenger::setStreamHandler(const QString& channel, StreamHandler handler)
{
    // A handler with neither callback clears only the handler; the stream entry stays, with its
    // current listen id and listener.
    if (handler.onListen || handler.onCancel)
        m_streams[channel].handler = std::move(handler);
    else if (auto it = m_streams.find(channel); it != m_streams.end())
        it->handler = {};
}

quint64 Messenger::listen(const QString& channel, const QVariant& arguments, EventCallback onEvent)
{
    // Ids start at 1 and only grow, so 0 can mean no listen and a larger id is a newer listen,
    // which cancel relies on.
    const quint64 id = ++m_nextListenId;
    QMetaObject::invokeMethod(
        this,
        [this, channel, id, arguments, onEvent = std::move(onEvent)] {
            // A cancel that reached the messenger before this queued step left the id in the set;
            // removing it both skips this listen and keeps the set from growing.
            if (m_cancelledListens.remove(id))
                return;
            Stream& stream = m_streams[channel];
            const quint64 previous = stream.listenId;
            // Example: with listen 3 current and listen 4 arriving, the producer's onCancel runs
            // with an empty argument, then 4 replaces 3 and onListen gets a sink for 4. The
            // callback is copied before the call because it may replace the handler while it runs.
            if (previous != 0 && stream.handler.onCancel) {
                const auto onCancel = stream.handler.onCancel;
                onCancel(QVariant());
            }
            stream.listenId = id;
            stream.listener = onEvent;
            startListen(channel, id, arguments);
        },
        Qt::QueuedConnection);
    return id;
}

void Messenger::startListen(const QString& channel, quint64 listenId, const QVariant& arguments)
{
    const auto it = m_streams.constFind(channel);
    if (it == m_streams.constEnd() || !it->handler.onListen)
        return;
    const auto onListen = it->handler.onListen;
    onListen(arguments, EventSink(this, channel, listenId));
}

void Messenger::cancel(const QString& channel, quint64 listenId, const QVariant& arguments)
{
    auto it = m_streams.find(channel);
    if (it == m_streams.end() || it->listenId != listenId) {
        // A listen still queued never starts.
        if (it == m_streams.end() || listenId > it->listenId)
            m_cancelledListens.insert(listenId);
        return;
    }
    // Clearing id and listener here stops delivery at once, because deliverEvent drops anything
    // carrying the old id.
    it->listenId = 0;
    it->listener = {};
    QMetaObject::invokeMethod(
        this,
        [this, channel, arguments] {
            const auto found = m_streams.constFind(channel);
            // If another listen has become current before this step runs, the producer is not told
            // of this cancel.
            if (found != m_streams.constEnd() && found->handler.onCancel && found->listenId == 0) {
                const auto onCancel = found->handler.onCancel;
                onCancel(arguments);
            }
        },
        Qt::QueuedConnection);
}

void Messenger::deliverEvent(const QString& channel, quint64 listenId, const ChannelEvent& event)
{
    const auto it = m_streams.constFind(channel);
    if (it == m_streams.constEnd() || it->listenId != listenId || !it->listener)
        return;
    const EventCallback listener = it->listener;
    listener(event);
}

EventSink::EventSink(Messenger* messenger, QString channel, quint64 listenId)
    : m_messenger(messenger), m_channel(std::move(channel)), m_listenId(listenId)
{
}

void EventSink::success(const QVariant& event) const
{
    ChannelEvent item;
    item.value = event;
    send(item);
}

void EventSink::error(const QString& code, const QString& message, const QVariant& details) const
{
    ChannelEvent item;
    item.kind = ChannelEvent::Kind::error;
    item.errorCode = code;
    item.errorMessage = message;
    item.errorDetails = details;
    send(item);
}

void EventSink::endOfStream() const
{
    ChannelEvent item;
    item.kind = ChannelEvent::Kind::endOfStream;
    send(item);
}

void EventSink::send(const ChannelEvent& event) const
{
    Messenger* messenger = m_messenger.data();
    if (!messenger || m_listenId == 0)
        return;
    // On the messenger's thread the event is delivered at once; from another thread it is queued,
    // and Qt delivers queued calls from one thread to one receiver in order.
    if (QThread::currentThread() == messenger->thread()) {
        messenger->deliverEvent(m_channel, m_listenId, event);
        return;
    }
    QMetaObject::invokeMethod(
        messenger,
        [self = m_messenger, channel = m_channel, id = m_listenId, event] {
            if (self)
                self->deliverEvent(channel, id, event);
        },
        Qt::QueuedConnection);
}

} // namespace quorvel

#include "moc_messenger.cpp"
