#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace quorvel {

class RouteBindingScope;

// How a route's page comes on screen.
enum class RouteTransition {
    standard,               // slides in over the page below
    transparentBottomSheet, // rises from the bottom over a dimmed page below
};

// One named route: its page (a QML file; empty when the route has no view)
// and the binding that registers the page's controllers when it is pushed.
struct RoutePage {
    QString name;
    QUrl page;
    std::function<void(RouteBindingScope&)> binding;
    RouteTransition transition = RouteTransition::standard;
    // When set, a push whose arguments it refuses is not made.
    std::function<bool(const QVariantMap&)> accepts;
};

// A route on the navigator's stack.
struct AppRoute {
    int id = 0;
    QString name;
    QVariantMap arguments;

    QString toString() const { return QStringLiteral("Route(") + name + QLatin1Char(')'); }
};

} // namespace quorvel
