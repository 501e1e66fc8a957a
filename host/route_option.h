#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// What the command line asks of the start: help, a page to open over Home,
// or nothing. Arguments it does not know are left to the rest of the start
// (Qt has already taken its own).
struct RouteOption {
    enum class Action { run, help, refuse };
    Action action = Action::run;
    // The registered route to open over Home; empty for Home alone.
    QString route;
    // Why the arguments were refused, with the names that are accepted.
    QString error;
};

// Reads "--route NAME", "--route=NAME", "-h" and "--help" from `arguments`
// (the program's name first). Only a name in `routeNames` is accepted.
RouteOption parseRouteOption(const QStringList& arguments, const QStringList& routeNames);

// The text "--help" prints, listing `routeNames`.
QString routeOptionHelp(const QStringList& routeNames);

// For help or a refusal: prints the help (standard output) or the reason
// (standard error) and returns the program's exit code, 0 or 2.
int reportRouteOption(const RouteOption& option, const QStringList& routeNames);

} // namespace quorvel
