/*
 * Reads the command line for a help request or a page to open over Home, and turns help or a
 * refusal into printed text and an exit code. parseRouteOption fills a RouteOption; when its
 * action is not run, the caller passes it to reportRouteOption, which prints the help or the error
 * and returns 0 or 2.
 */
#include "route_option.h"

#include <cstdio>

namespace quorvel {

namespace {

// Each name on its own line after two spaces, e.g. {"/a", "/b"} gives "  /a\n  /b\n"; an empty
// list gives an empty string.
QString nameList(const QStringList& routeNames)
{
    QString list;
    for (const QString& name : routeNames)
        list += QStringLiteral("  ") + name + QLatin1Char('\n');
    return list;
}

RouteOption refused(const QString& why, const QStringList& routeNames)
{
    return {RouteOption::Action::refuse, {}, why + QStringLiteral("\nRoute names:\n") + nameList(routeNames)};
}

} // namespace

RouteOption parseRouteOption(const QStringList& arguments, const QStringList& routeNames)
{
    RouteOption option;
    // Index 0 is the program's name; arguments that are neither help nor a route are skipped, and
    // a later valid --route replaces an earlier one.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            return {RouteOption::Action::help, {}, {}};
        QString name;
        if (argument == QLatin1String("--route")) {
            // A trailing "--route" has no name to take.
            if (i + 1 >= arguments.size())
                return refused(QStringLiteral("--route needs a route name."), routeNames);
            name = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--route="))) {
            // 8 is the length of "--route=", so "--route=/x" yields "/x".
            name = argument.mid(8);
        } else {
            continue;
        }
        if (!routeNames.contains(name))
            return refused(QStringLiteral("Unknown route \"%1\".").arg(name), routeNames);
        option.route = name;
    }
    return option;
}

QString routeOptionHelp(const QStringList& routeNames)
{
    return QStringLiteral("Usage: quorvel [--route NAME]\n"
                          "\n"
                          "A desktop controller for Bluetooth LE smart lights.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help      Show this text and exit.\n"
                          "  --route NAME    Open the page registered under NAME over Home once the\n"
                          "                  window is up, for example --route /desktop-sync-debug\n"
                          "                  (the desktop capture debug page, which no screen opens).\n"
                          "                  Pages that need a light or other input refuse to open\n"
                          "                  this way; Home then shows alone.\n"
                          "\n"
                          "Route names:\n")
        + nameList(routeNames);
}

int reportRouteOption(const RouteOption& option, const QStringList& routeNames)
{
    if (option.action == RouteOption::Action::help) {
        std::fputs(routeOptionHelp(routeNames).toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Every action but help is reported as a refusal; the error already ends in a newline.
    std::fputs((QStringLiteral("quorvel: ") + option.error).toLocal8Bit().constData(), stderr);
    return 2;
}

} // namespace quorvel
