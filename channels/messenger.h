#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace quorvel {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// How a call ended. A call nobody handles ends as notImplemented.
struct MethodReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::success;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;
};

using ReplyCallback = std::function<void(const MethodReply&)>;

// The handler's side of one call. Copies share one reply: the first answer
// goes to the caller, later ones are dropped.
class MethodResult {
public:
    explicit MethodResult(ReplyCallback callback);

    void success(const QVariant& value = {});
    void error(const QString& code, const QString& message = {}, const QVariant& details = {});
    void notImplemented();
    bool replied() const;

private:
    void reply(MethodReply reply);

    struct State {
        ReplyCallback callback;
        bool replied = false;
    };
    std::shared_ptr<State> m_state;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

// Which end of a channel a handler sits on. A channel used one way keeps one
// handler per name (shared); a channel called both ways gives each end its
// side, and a call goes to the other end's handler.
enum class ChannelSide { shared, platform, application };

inline ChannelSide oppositeSide(ChannelSide side)
{
    switch (side) {
    case ChannelSide::platform:
        return ChannelSide::application;
    case ChannelSide::application:
        return ChannelSide::platform;
    case ChannelSide::shared:
        break;
    }
    return ChannelSide::shared;
}

// One item of an event stream.
struct ChannelEvent {
    enum class Kind { event, error, endOfStream };
    Kind kind = Kind::event;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;
};

using EventCallback = std::function<void(const ChannelEvent&)>;
class EventSink;

// The producing end of an event channel. onListen receives the sink that
// reaches the listener until the next cancel or listen.
struct StreamHandler {
    std::function<void(const QVariant& arguments, const EventSink& sink)> onListen;
    std::function<void(const QVariant& arguments)> onCancel;
};

// Routes calls by channel name to the handler set for that name. Calls are
// delivered on the messenger's thread, on a later turn of its event loop,
// to the handler set at that moment.
class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // An empty handler removes the channel's handler.
    void setMethodCallHandler(const QString& channel, MethodCallHandler handler,
                              ChannelSide side = ChannelSide::shared);
    bool hasMethodCallHandler(const QString& channel, ChannelSide side = ChannelSide::shared) const;

    // `reply` (optional) is called at most once, on the messenger's thread,
    // whichever thread the handler answers on; nothing is called once the
    // messenger is gone.
    void send(const QString& channel, const MethodCall& call, ReplyCallback reply = {},
              ChannelSide to = ChannelSide::shared);

    // Event streams. An empty handler removes it.
    void setStreamHandler(const QString& channel, StreamHandler handler);
    // One listener per channel: a new listen ends the previous one (its
    // producer is told through onCancel first). Returns the listen's id.
    quint64 listen(const QString& channel, const QVariant& arguments, EventCallback onEvent);
    // Stops delivery at once; the producer hears of it on a later turn.
    void cancel(const QString& channel, quint64 listenId, const QVariant& arguments = {});

private:
    friend class EventSink;
    struct Stream {
        StreamHandler handler;
        quint64 listenId = 0;
        EventCallback listener;
    };

    void deliver(const QString& key, const MethodCall& call, const ReplyCallback& reply);
    void deliverEvent(const QString& channel, quint64 listenId, const ChannelEvent& event);
    void startListen(const QString& channel, quint64 listenId, const QVariant& arguments);

    QHash<QString, MethodCallHandler> m_handlers;
    QHash<QString, Stream> m_streams;
    QSet<quint64> m_cancelledListens;
    quint64 m_nextListenId = 0;
};

// The producer's handle on one listen. Copies are cheap; events sent after
// the listen ended are dropped. Callable from any thread: events are handed
// to the listener on the messenger's thread, in the order they were sent.
class EventSink {
public:
    EventSink() = default;
    EventSink(Messenger* messenger, QString channel, quint64 listenId);

    void success(const QVariant& event) const;
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) const;
    void endOfStream() const;
    bool isValid() const { return m_listenId != 0; }

private:
    void send(const ChannelEvent& event) const;

    QPointer<Messenger> m_messenger;
    QString m_channel;
    quint64 m_listenId = 0;
};

} // namespace quorvel
