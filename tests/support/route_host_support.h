#pragma once

// The shell's route hosts as a page test sees them: the host of the route on
// top, and whether every page has come to rest. Page transitions run on the
// animation driver in real time, whatever clock a test drives.

#include "route/app_navigator.h"
#include "support/quick_test_support.h"

#include <QQuickItem>
#include <QString>

#include <functional>

namespace quorvel::test {

// The newest host of the current route that is not leaving (a popped page
// of the same route may still be sliding out below or above it).
inline QQuickItem* topRouteHost(QQuickItem* root, const AppNavigator& navigator)
{
    const QString name = QStringLiteral("route:") + navigator.currentRoute();
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
        if (at->objectName() == name && !at->property("leaving").toBool())
            found = at;
        for (QQuickItem* child : at->childItems())
            visit(child);
    };
    if (root)
        visit(root);
    return found;
}

// True once no popped page is still sliding out over the others and the top
// page has slid into place: only then does a tap land where the top page
// shows it.
inline bool routesAtRest(QQuickItem* root, const AppNavigator& navigator)
{
    if (navigator.rowCount() != navigator.depth())
        return false;
    QQuickItem* top = topRouteHost(root, navigator);
    QQuickItem* page = top ? top->childItems().value(1) : nullptr;
    return !page || qFuzzyIsNull(page->mapToScene(QPointF(0, 0)).x());
}

} // namespace quorvel::test
