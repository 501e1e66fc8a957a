#include "messenger.h"

#include <QMetaObject>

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
    if (m_state->replied)
        return;
    m_state->replied = true;
    if (m_state->callback)
        m_state->callback(answer);
}

Messenger::Messenger(QObject* parent) : QObject(parent) {}

Messenger::~Messenger() = default;

void Messenger::setMethodCallHandler(const QString& channel, MethodCallHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasMethodCallHandler(const QString& channel) const
{
    return m_handlers.contains(channel);
}

void Messenger::send(const QString& channel, const MethodCall& call, ReplyCallback reply)
{
    // Queued even on the messenger's own thread: a caller never runs inside
    // the handler it calls.
    QMetaObject::invokeMethod(
        this, [this, channel, call, reply = std::move(reply)] { deliver(channel, call, reply); },
        Qt::QueuedConnection);
}

void Messenger::deliver(const QString& channel, const MethodCall& call, const ReplyCallback& reply)
{
    MethodResult result(reply);
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        result.notImplemented();
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const MethodCallHandler handler = *it;
    handler(call, result);
}

} // namespace quorvel
