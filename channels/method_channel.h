#pragma once

#include "messenger.h"

#include <QPointer>

namespace quorvel {

// A named channel on a messenger: one side sets the handler, the other
// invokes methods on it. A channel called both ways names the side each end
// sits on; its calls go to the other side's handler.
class MethodChannel {
public:
    MethodChannel(Messenger& messenger, QString name, ChannelSide side = ChannelSide::shared);

    const QString& name() const { return m_name; }

    // Nothing happens once the messenger is gone.
    void invokeMethod(const QString& method, const QVariant& arguments = {}, ReplyCallback reply = {}) const;
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    QPointer<Messenger> m_messenger;
    QString m_name;
    ChannelSide m_side = ChannelSide::shared;
};

} // namespace quorvel
