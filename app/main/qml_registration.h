#pragma once

class QQmlEngine;

namespace quorvel {

class AppNavigator;

// The one place where C++ reaches QML. Types are registered once per
// process; the shell's services are set on each engine that shows the shell.
void registerQmlTypes();
void installShellContext(QQmlEngine& engine, AppNavigator* navigator);

} // namespace quorvel
