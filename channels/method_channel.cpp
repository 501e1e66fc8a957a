/*
 * Binds a name and a side to a messenger. Handlers register under this side, calls go to the
 * opposite side's handler (shared stays shared), and nothing happens once the messenger is
 * destroyed.
 */
#include "method_channel.h"

namespace quorvel {

MethodChannel::MethodChannel(Messenger& messenger, QString name, ChannelSide side)
    : m_messenger(&messenger), m_name(std::move(name)), m_side(side)
{
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, ReplyCallback reply) const
{
    if (m_messenger)
        m_messenger->send(m_name, MethodCall{method, arguments}, std::move(reply), oppositeSide(m_side));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (m_messenger)
        m_messenger->setMethodCallHandler(m_name, std::move(handler), m_side);
}

} // namespace quorvel
