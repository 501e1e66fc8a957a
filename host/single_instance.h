#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;

namespace quorvel {

// One quorvel per data folder: two copies on one folder overwrite each
// other's rows and the day's log. The first start holds a lock file in the
// folder and listens on a socket in the user's runtime folder, named after
// the data folder; a later start finds the lock held and asks that copy to
// show its window instead of running. A lock left by a killed copy names a
// process that is gone, and is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLockFileName = "quorvel.lock";
    static constexpr std::chrono::milliseconds kAnswerBound{10000};

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process may run on the folder: it now holds the lock
    // and listens for later starts. False when another copy holds it. A lock
    // that cannot be made at all (an unwritable folder) does not stop the
    // start; the folder's own failures are reported where it is used.
    bool acquire();

    // Asks the copy holding the folder to show its window. False when it did
    // not answer within kAnswerBound (it may be starting or stopping).
    bool askRunningCopyToShow();

    // The socket path for `dataFolder` in the runtime folder.
    static QString serverPath(const QString& dataFolder);

Q_SIGNALS:
    // A later start on the same folder asked for the window.
    void showRequested();

private:
    void listen();
    void onNewConnection();

    QString m_dataFolder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace quorvel
