#pragma once

#include <QString>

namespace quorvel {

// For page controllers that want to know when their page is shown or
// hidden. attach() belongs at the start of the controller's set-up and
// detach() in its close; both need the shell's RouteVisibilityObserver in
// the registry (a missing one throws the registry's not-found error).
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void onPageShow() = 0;
    virtual void onPageHide() = 0;

protected:
    // `typeName` names the controller in the log lines.
    void attachRouteObserver(const QString& typeName);
    void detachRouteObserver(const QString& typeName);
};

} // namespace quorvel
