#pragma once

#include <QHash>
#include <QObject>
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

// Routes calls by channel name to the handler set for that name. Calls are
// delivered on the messenger's thread, on a later turn of its event loop,
// to the handler set at that moment.
class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // An empty handler removes the channel's handler.
    void setMethodCallHandler(const QString& channel, MethodCallHandler handler);
    bool hasMethodCallHandler(const QString& channel) const;

    // `reply` (optional) is called exactly once, on the thread that answers.
    void send(const QString& channel, const MethodCall& call, ReplyCallback reply = {});

private:
    void deliver(const QString& channel, const MethodCall& call, const ReplyCallback& reply);

    QHash<QString, MethodCallHandler> m_handlers;
};

} // namespace quorvel
