#include "method_channel.h"

namespace quorvel {

MethodChannel::MethodChannel(Messenger& messenger, QString name) : m_messenger(&messenger), m_name(std::move(name)) {}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, ReplyCallback reply) const
{
    if (m_messenger)
        m_messenger->send(m_name, MethodCall{method, arguments}, std::move(reply));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (m_messenger)
        m_messenger->setMethodCallHandler(m_name, std::move(handler));
}

} // namespace quorvel
