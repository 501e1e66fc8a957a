#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

namespace quorvel {

class AppNavigator;

// How other pages open the entertainment space (the QML singleton
// "EntertainmentSpaceRoutes" of the module "Quorvel.EntertainmentSpace").
class EntertainmentSpaceRoutes : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static QUrl pageUrl();
    // Pushes the room of these lights ("music" or "tv"); when the page is
    // popped, `returnTo`'s entertainmentSpaceClosed() is called if it still
    // exists. False when there is no navigator.
    Q_INVOKABLE bool openScoped(const QStringList& deviceIds, const QString& spaceType, QObject* returnTo);
};

void registerEntertainmentSpaceQmlTypes();

}  // namespace quorvel
