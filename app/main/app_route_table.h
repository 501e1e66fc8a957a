#pragma once

#include "route/app_route.h"

#include <QList>

namespace quorvel {

// Which page, and which bindings, answer each named route. A route is listed
// once its page exists.
class AppRouteTable {
public:
    // Built once, on first use.
    static const QList<RoutePage>& routes();
    static const RoutePage* find(const QString& name);

private:
    AppRouteTable() = delete;
};

} // namespace quorvel
