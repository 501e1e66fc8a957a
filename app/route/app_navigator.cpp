/*
 * Keeps the route stack as list-model rows for QML. A push runs the route's binding, appends an
 * entering row and tells the observers. A pop marks the top row leaving, tells the observers,
 * disposes the row's scope and wakes the row's close waiter. QML calls settle() once a page has
 * come in and finishLeave() once a popped page has gone; until then leaving rows stay in the
 * model, and topIndex, depth and stack skip them.
 */
#include "route/app_navigator.h"

#include "log/app_log.h"
#include "route/route_visibility_observer.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace quorvel {

AppNavigator::AppNavigator(QList<RoutePage> routes, std::vector<NavigatorObserver*> observers, QObject* parent)
    : QAbstractListModel(parent), m_routes(std::move(routes)), m_observers(std::move(observers))
{
}

AppNavigator::~AppNavigator() = default;

int AppNavigator::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root parent has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant AppNavigator::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const Entry& entry = m_entries[std::size_t(index.row())];
    switch (role) {
    case RouteIdRole: return entry.route.id;
    case NameRole: return entry.route.name;
    case PageRole: return entry.page;
    case ArgumentsRole: return entry.route.arguments;
    case SheetRole: return entry.sheet;
    case LeavingRole: return entry.leaving;
    case CoveredRole: return entry.covered;
    default: return {};
    }
}

QHash<int, QByteArray> AppNavigator::roleNames() const
{
    return {
        {RouteIdRole, "routeId"}, {NameRole, "routeName"}, {PageRole, "page"},     {ArgumentsRole, "routeArguments"},
        {SheetRole, "sheet"},     {LeavingRole, "leaving"}, {CoveredRole, "covered"},
    };
}

const RoutePage* AppNavigator::findRoute(const QString& name) const
{
    // The first route with the name wins; the pointer stays valid because m_routes is not changed
    // after construction.
    for (const RoutePage& route : m_routes) {
        if (route.name == name)
            return &route;
    }
    return nullptr;
}

int AppNavigator::topIndex() const
{
    // Leaving rows can sit below newer pushes, so the scan skips them from the top down rather
    // than taking the last row.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (!m_entries[std::size_t(i)].leaving)
            return i;
    }
    return -1;
}

bool AppNavigator::pushNamed(const QString& name, const QVariantMap& arguments)
{
    const RoutePage* page = findRoute(name);
    if (!page) {
        AppLog::print(QStringLiteral("[AppNavigator] Unknown route: ") + name);
        return false;
    }
    return pushRoute(*page, arguments) != 0;
}

bool AppNavigator::pushPage(const QUrl& page, const QVariantMap& arguments)
{
    return pushPage(page, arguments, nullptr);
}

bool AppNavigator::pushPage(const QUrl& page, const QVariantMap& arguments,
                            std::function<void(RouteBindingScope&)> binding)
{
    if (page.isEmpty()) {
        AppLog::print(QStringLiteral("[AppNavigator] No page to push"));
        return false;
    }
    // The route's name is only the file name, so qrc:/pages/Foo.qml pushes as Foo.qml, and a quick
    // second push of it is dropped like a named route's.
    return pushRoute(RoutePage{page.fileName(), page, std::move(binding)}, arguments) != 0;
}

int AppNavigator::pushRoute(const RoutePage& page, const QVariantMap& arguments)
{
    // Checked before the binding runs, so a refused push registers nothing.
    if (page.accepts && !page.accepts(arguments)) {
        AppLog::print(QStringLiteral("[AppNavigator] Route refused its arguments: ") + page.name);
        return 0;
    }
    // A double click reaches the tile again while its page slides in over
    // it: the page is already on its way, its binding must not run twice.
    if (const int top = topIndex(); top >= 0) {
        const Entry& current = m_entries[std::size_t(top)];
        if (current.entering && current.route.name == page.name && current.route.arguments == arguments) {
            AppLog::print(QStringLiteral("[AppNavigator] Dropped a repeated push of ") + page.name);
            return current.route.id;
        }
    }
    Entry entry;
    // The id is taken even when the binding refuses below, so ids can skip numbers; 0 is never
    // used and so can mean "nothing pushed".
    entry.route = {m_nextId++, page.name, arguments};
    entry.page = page.page;
    entry.sheet = page.transition == RouteTransition::transparentBottomSheet;
    entry.scope = std::make_unique<RouteBindingScope>();
    entry.scope->arguments = arguments;
    if (page.binding)
        page.binding(*entry.scope);
    // A refusing binding may already have registered services; dispose removes them before the
    // entry is dropped.
    if (entry.scope->isRefused()) {
        entry.scope->dispose();
        return 0;
    }

    // Read before the append, while the old top is still topIndex().
    const int previousIndex = topIndex();
    const std::optional<AppRoute> previous =
        previousIndex >= 0 ? std::optional(m_entries[std::size_t(previousIndex)].route) : std::nullopt;
    const AppRoute route = entry.route;

    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(std::move(entry));
    endInsertRows();

    // Observers run after the row is in the model; previous points at a local copy that is valid
    // for the calls.
    for (NavigatorObserver* observer : m_observers)
        observer->didPush(route, previous ? &*previous : nullptr);
    Q_EMIT currentRouteChanged();
    return route.id;
}

bool AppNavigator::pop()
{
    const int index = topIndex();
    // Both -1 (empty) and 0 (only the bottom route) refuse, so the initial route is never popped.
    if (index <= 0)
        return false;
    Entry& entry = m_entries[std::size_t(index)];
    entry.leaving = true;
    const AppRoute route = entry.route;
    // Moved out so the registrations stay in place while the observers are told, and are removed
    // just after.
    std::unique_ptr<RouteBindingScope> scope = std::move(entry.scope);
    const QModelIndex changed = this->index(index);
    Q_EMIT dataChanged(changed, changed, {LeavingRole});

    // With the top row now leaving, this is the row beneath it, the one that comes back.
    const int previousIndex = topIndex();
    const std::optional<AppRoute> previous =
        previousIndex >= 0 ? std::optional(m_entries[std::size_t(previousIndex)].route) : std::nullopt;
    // The page that comes back must draw while the leaving one slides away.
    updateCovered(true);

    for (NavigatorObserver* observer : m_observers)
        observer->didPop(route, previous ? &*previous : nullptr);
    if (scope)
        scope->dispose();
    Q_EMIT currentRouteChanged();
    Q_EMIT routePopped(route.id);
    // take() removes the waiter, so each waiter is told at most once.
    if (RouteCloseWaiter* waiter = m_closeWaiters.take(route.id))
        Q_EMIT waiter->closed();
    return true;
}

QCoro::Task<> AppNavigator::pushNamedAndWait(QString name, QVariantMap arguments)
{
    const RoutePage* page = findRoute(name);
    if (!page) {
        AppLog::print(QStringLiteral("[AppNavigator] Unknown route: ") + name);
        co_return;
    }
    const int routeId = pushRoute(*page, arguments);
    if (routeId == 0)
        co_return;
    // One waiter per route, told once; a repeated push shares it.
    RouteCloseWaiter* waiter = m_closeWaiters.value(routeId);
    if (!waiter) {
        waiter = new RouteCloseWaiter(this);
        m_closeWaiters.insert(routeId, waiter);
    }
    // The waiter is a child of the navigator; the guard skips deleteLater when the waiter is
    // already gone.
    QPointer<RouteCloseWaiter> guard(waiter);
    co_await qCoro(waiter, &RouteCloseWaiter::closed);
    if (guard)
        guard->deleteLater();
}

void AppNavigator::popUntil(const QString& name)
{
    // Stops when name is on top or when pop() refuses; a name that is not on the stack pops down
    // to the bottom route.
    while (currentRoute() != name && pop()) {
    }
}

void AppNavigator::finishLeave(int routeId)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Only a leaving row with this id is removed; an id still on the stack, or already gone,
        // changes nothing.
        if (m_entries[i].route.id == routeId && m_entries[i].leaving) {
            beginRemoveRows({}, int(i), int(i));
            m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
            endRemoveRows();
            return;
        }
    }
}

void AppNavigator::settle(int routeId)
{
    // Only the route that has come in: one pushed after it may still be
    // sliding in, and keeps dropping a double click's second push.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [routeId](const Entry& entry) { return entry.route.id == routeId; });
    // Unknown or already settled ids change nothing.
    if (found == m_entries.end() || !found->entering)
        return;
    found->entering = false;
    updateCovered(false);
}

void AppNavigator::updateCovered(bool onlyUncover)
{
    // A page is covered once a full page lies on top of it; a bottom sheet
    // leaves the page below in view.
    bool fullPageAbove = false;
    // Walks from the top. With pages A and B and sheet C all settled, C and B stay uncovered and A
    // becomes covered, since only B counts as a full page. With onlyUncover, a row is only ever
    // turned from covered to uncovered.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        Entry& entry = m_entries[std::size_t(i)];
        if (entry.covered != fullPageAbove && !(onlyUncover && fullPageAbove)) {
            entry.covered = fullPageAbove;
            const QModelIndex changed = index(i);
            Q_EMIT dataChanged(changed, changed, {CoveredRole});
        }
        // A page still sliding in leaves the one below in view.
        if (!entry.leaving && !entry.sheet && !entry.entering)
            fullPageAbove = true;
    }
}

QString AppNavigator::currentRoute() const
{
    const int index = topIndex();
    return index >= 0 ? m_entries[std::size_t(index)].route.name : QString();
}

int AppNavigator::depth() const
{
    // Leaving rows are not counted, so depth drops when pop() is called, not when the exit ends.
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return !entry.leaving; }));
}

QList<AppRoute> AppNavigator::stack() const
{
    QList<AppRoute> routes;
    for (const Entry& entry : m_entries) {
        if (!entry.leaving)
            routes.append(entry.route);
    }
    return routes;
}

} // namespace quorvel

#include "moc_app_navigator.cpp"
