#pragma once

// Starts this program again once it is certainly quitting: its executable
// with its arguments, started directly, never through a shell, so that no
// path or argument is ever read as shell text. A quit that is cancelled
// starts nothing.

#include <QString>
#include <QStringList>

#include <functional>

namespace mirelune {

class Relauncher {
public:
    struct Seams {
        // Calls the function once the application is past the point of no
        // return (default: its aboutToQuit).
        std::function<void(std::function<void()>)> whenQuitting;
        // Default: QCoreApplication::quit().
        std::function<void()> requestQuit;
        // Default: QProcess::startDetached.
        std::function<bool(const QString& program, const QStringList& arguments)> launch;
    };

    explicit Relauncher(Seams seams = {});

    // Asks to quit; a second request while one waits only asks again.
    void relaunch(const QString& program, const QStringList& arguments);

private:
    Seams m_seams;
    bool m_armed = false;
};

}  // namespace mirelune
