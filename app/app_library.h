#pragma once

#include <QStringList>
#include <QUrl>

class QQuickView;

namespace quorvel {
class Messenger;
}

namespace quorvel {

// Where the host finds the application's first view.
QUrl mainQmlUrl();

// The names of the routes the application can open, as its route table
// lists them.
QStringList appRouteNames();

// Asks the next appMain call to open `route` over Home once the first
// screen is built. A route that needs arguments refuses to open this way
// (a log line says so) and Home shows alone.
void openRouteAtStart(const QString& route);

// The application's entry point. The host calls it once its window is set
// up; it runs the start-up sequence and builds the first screen inside
// `view`. `messenger` carries the host's channels to the application.
// Later calls do nothing.
void appMain(QQuickView& view, Messenger* messenger = nullptr);

// In place of appMain, for a start the host cannot let run: `view` shows the
// start-up error screen with `error`, and nothing of the application starts.
void appStartupError(QQuickView& view, const QString& error);

// True once this process's start has ended on the start-up error screen; the
// host then ends with a failure status.
bool appFailedToStart();

// The host's last step before it returns `status`: stops the Bluetooth
// thread. A thread that a silent Bluetooth service still holds may come back
// into Qt at any moment, and must not meet the static objects' teardown:
// then the database and the day log are closed and the process ends here,
// with `status`. Returns when the thread has stopped.
void appEndNowIfBluetoothHeld(int status);

} // namespace quorvel
