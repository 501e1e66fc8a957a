#pragma once

#include "route/route_aware.h"

#include <QStringList>

namespace quorvel::test {

// A controller that follows its page, as the home controller does, and
// records what it was told.
class HomeLikeController : public RouteAware {
public:
    HomeLikeController() { attachRouteObserver("HomeLikeController"); }
    ~HomeLikeController() override { detachRouteObserver("HomeLikeController"); }
    void onPageShow() override { events << "show"; }
    void onPageHide() override { events << "hide"; }
    QStringList events;
};

} // namespace quorvel::test
