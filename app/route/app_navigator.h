#pragma once

#include "route/app_route.h"
#include "route/route_binding_scope.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <QCoroTask>

#include <memory>
#include <vector>

namespace quorvel {

class NavigatorObserver;

// Tells one waiter that its route has been popped; emitted once.
class RouteCloseWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void closed();
};

// The stack of named routes behind the shell's page stack (exposed to QML
// as "appNavigator"). Pushing runs the route's binding and tells the
// observers; popping tells them, disposes what the binding registered, and
// keeps the page as a leaving row until its exit animation calls
// finishLeave(). Rows are every route on screen, bottom first.
class AppNavigator : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY currentRouteChanged)

public:
    enum Role {
        RouteIdRole = Qt::UserRole + 1,
        NameRole,
        PageRole,
        ArgumentsRole,
        SheetRole,
        LeavingRole,
        CoveredRole,
    };

    AppNavigator(QList<RoutePage> routes, std::vector<NavigatorObserver*> observers, QObject* parent = nullptr);
    ~AppNavigator() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // False (after a log line) for a route that is not in the table. A
    // second push of the route on top while it is still coming in (the
    // second click of a double click) is dropped: true, as that route shows.
    Q_INVOKABLE bool pushNamed(const QString& name, const QVariantMap& arguments = {});
    // Pushes a page that has no route of its own, with its arguments; its
    // route takes the page's file name. False for an empty page.
    Q_INVOKABLE bool pushPage(const QUrl& page, const QVariantMap& arguments = {});
    // The same, with a binding whose registrations live as long as the page.
    bool pushPage(const QUrl& page, const QVariantMap& arguments, std::function<void(RouteBindingScope&)> binding);
    // Pushes the route and completes once that route has been popped
    // (at once when the route is unknown); a dropped second push waits for
    // the route already coming in.
    QCoro::Task<> pushNamedAndWait(QString name, QVariantMap arguments = {});
    // False when only the initial route is left.
    Q_INVOKABLE bool pop();
    // Pops until the route `name` is on top, or only the first route is left.
    Q_INVOKABLE void popUntil(const QString& name);
    // The leaving page of `routeId` has finished its exit.
    Q_INVOKABLE void finishLeave(int routeId);
    // The page of `routeId` has finished coming in: pages it hides stop
    // drawing, and the same route may be pushed again.
    Q_INVOKABLE void settle(int routeId);

    QString currentRoute() const;
    int depth() const;
    bool canPop() const { return depth() > 1; }
    // The routes on the stack, bottom first (leaving pages excluded).
    QList<AppRoute> stack() const;

Q_SIGNALS:
    void currentRouteChanged();
    void routePopped(int routeId);

private:
    struct Entry {
        AppRoute route;
        QUrl page;
        bool sheet = false;
        bool leaving = false;
        bool covered = false;
        bool entering = true; // until its page has come in (settle)
        std::unique_ptr<RouteBindingScope> scope;
    };

    const RoutePage* findRoute(const QString& name) const;
    // The id of the route pushed, or of the route on top when this push
    // repeats it while it comes in; 0 when nothing was pushed.
    int pushRoute(const RoutePage& page, const QVariantMap& arguments);
    int topIndex() const; // last row that is not leaving, or -1
    void updateCovered(bool onlyUncover);

    QList<RoutePage> m_routes;
    std::vector<NavigatorObserver*> m_observers;
    std::vector<Entry> m_entries;
    int m_nextId = 1;
    QHash<int, RouteCloseWaiter*> m_closeWaiters;
};

} // namespace quorvel
