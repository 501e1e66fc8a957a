#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

// Lets views mark launch stages (exposed to QML as "appLaunch").
class LaunchStages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void mark(const QString& stage);
};

} // namespace quorvel
