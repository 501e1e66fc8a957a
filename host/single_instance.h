#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

namespace quorvel {

// One quorvel per data folder: two copies on one folder overwrite each
// other's rows and the day's log. The first start locks the folder itself and
// a file in it, and listens on a socket in the user's runtime folder, named
// after the data folder itself (not the path that reached it); a later start
// finds the lock held and asks that copy to show its window instead of
// running. The folder's lock holds even when the file is deleted; the file's
// keeps out older releases and names the holder and where it listens. The
// locks are the kernel's on the open files: they go with their process
// however that ends, so a file left behind (a crash, a power cut, a copy from
// another home) never keeps a start out, whatever process id it names. A
// folder whose file system keeps no locks is guarded by a lock file in the
// runtime folder instead, beside the socket.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLockFileName = "quorvel.lock";
    // How long a running copy has to answer a later start.
    static constexpr std::chrono::milliseconds kAnswerBound{10000};

    enum class Answer {
        shown,    // the running copy brought its window forward
        quitting, // the running copy is on its way out
        none,     // no copy answered within the deadline
    };

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process may run on the folder: it now holds the lock
    // and listens for later starts. False when another copy holds it, or
    // when the lock cannot be made at all; lockFailure() then says why.
    bool acquire();

    // Why no lock can guard the folder (the lock's name is taken by
    // something that is not a file this user can open, or no file system
    // involved keeps locks), with what to do; empty when a lock can.
    QString lockFailure() const { return m_lockFailure; }

    // For the end of the program: later starts are no longer answered, and
    // the lock is kept until the process has ended. The kernel lets it go
    // after the statics have closed the database and the application
    // object's post routines have written the last log lines, so a start
    // that waited takes over a folder no one writes any more.
    void keepLockUntilExit();

    // Asks the copy holding the folder to show its window, waiting for its
    // answer until `deadline`.
    Answer askRunningCopyToShow(QDeadlineTimer deadline);

    // From now on a later start is told this copy is quitting, and waits
    // for the folder instead of being sent to a window about to close.
    void beginQuit();

    // What the copy holding the folder wrote about itself in the lock file.
    struct Holder {
        enum class State {
            unknown,     // nothing written yet (starting), or not by this release
            listening,   // it answers on its socket in `runtimeFolder`
            unreachable, // it could not listen there
            quitting,    // on its way out
        };
        qint64 processId = 0; // 0 when the file names none
        QString host;
        QString runtimeFolder;
        State state = State::unknown;

        // "process N", or "another process" when the file names none.
        QString who() const;
    };
    Holder holder() const;

    // Whether `folder` is the runtime folder this start looks in.
    static bool isThisRuntimeFolder(const QString& folder);

    // Why this copy cannot be reached by a later start; empty when it can.
    QString listenFailure() const { return m_listenFailure; }

    // The socket path for `dataFolder` in the runtime folder, the same for
    // every path that leads to the folder. A runtime folder too long for a
    // socket name is reached through `runtimeFolderFd`, a descriptor of it
    // held open by the caller.
    static QString serverPath(const QString& dataFolder, int runtimeFolderFd = -1);
    // The runtime folder socket paths go into; looked up once per process.
    static QString runtimeFolder();

Q_SIGNALS:
    // A later start on the same folder asked for the window.
    void showRequested();

private:
    QString socketPath();
    void listen();
    void onNewConnection();
    void closeServer();
    void release();
    void writeRecord();
    bool someoneListens();
    QString otherRuntimeHolder();

    QString m_dataFolder;
    // The lock file in the data folder.
    QString m_folderLockPath;
    // The lock file held: the data folder's, or the runtime folder's one when
    // the data folder's file system refuses locks.
    QString m_lockPath;
    bool m_folderRefusesLocks = false;
    QString m_lockFailure;
    int m_folderFd = -1;
    int m_lockFd = -1;
    int m_runtimeFd = -1;
    bool m_quitting = false;
    QString m_listenFailure;
    QLocalServer* m_server = nullptr;
};

} // namespace quorvel
