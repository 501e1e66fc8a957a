#include "single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "shown\n";
constexpr QByteArrayView kQuittingAnswer = "quitting\n";
// No request is longer; a peer that sends more is not one of ours.
constexpr qint64 kMaxRequestBytes = 64;
// A lock file is a few short lines.
constexpr qint64 kMaxLockFileBytes = 4096;

void warn(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool sameFile(int fd, const QString& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The data folder as what it is rather than how its path is spelt: a home
// reached through a link, or a folder mounted twice, is one folder. The
// digest is short enough for a socket's name.
QString folderName(const QString& dataFolder)
{
    struct stat info {};
    const QByteArray identity = ::stat(QFile::encodeName(dataFolder).constData(), &info) == 0
        ? "folder " + QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino))
        : QFile::encodeName(QDir(dataFolder).absolutePath());
    return QStringLiteral("quorvel-")
        + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24));
}

enum class LockResult {
    held,
    busy,     // another process holds it
    unusable, // the name holds something that is not a file this user can open
    refused,  // the file system keeps no locks
};

struct Lock {
    LockResult result = LockResult::busy;
    int fd = -1;
    QString problem;
    // Something stands at the lock's name (for `unusable`).
    bool stands = true;
    // This start made the file (for `held`).
    bool created = false;
};

// What stands at `path`, which could not be opened as a lock file; empty
// `stands` when nothing does.
QString describeUnusable(const QByteArray& path, int openError, bool* stands)
{
    struct stat info {};
    *stands = ::lstat(path.constData(), &info) == 0;
    if (*stands) {
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("it is a symbolic link");
        if (S_ISDIR(info.st_mode))
            return QStringLiteral("it is a folder");
        if (!S_ISREG(info.st_mode))
            return QStringLiteral("it is not a regular file");
        if (info.st_uid != ::geteuid()) {
            const passwd* owner = ::getpwuid(info.st_uid);
            return QStringLiteral("%1; it belongs to %2")
                .arg(QString::fromLocal8Bit(std::strerror(openError)),
                     owner ? QString::fromLocal8Bit(owner->pw_name) : QStringLiteral("user %1").arg(info.st_uid));
        }
    }
    return QString::fromLocal8Bit(std::strerror(openError));
}

// Opens (creating) the file at `path` and takes the kernel's lock on it.
Lock lockFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // A lock taken on a file that its holder removed on the way out guards
    // nothing: the name is opened again until the lock and the name agree.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            created = fd >= 0;
            // Made by another start meanwhile: opened as it is next time.
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd < 0) {
            const int error = errno;
            bool stands = true;
            const QString problem = describeUnusable(name, error, &stands);
            return {LockResult::unusable, -1, problem, stands};
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return {LockResult::unusable, -1, QStringLiteral("it is not a regular file")};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return {};
            return {LockResult::refused, -1, QString::fromLocal8Bit(std::strerror(error))};
        }
        if (sameFile(fd, path))
            return {LockResult::held, fd, {}, true, created};
        ::close(fd);
    }
    return {};
}

// Locks the folder itself, which cannot be removed while it holds the
// database. Anything but a lock held elsewhere is `refused`: the lock file
// then guards alone, and says what is wrong with the folder.
Lock lockFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {LockResult::refused, -1, {}};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {LockResult::held, fd, {}};
    const int error = errno;
    ::close(fd);
    return {error == EWOULDBLOCK ? LockResult::busy : LockResult::refused, -1, {}};
}

void closeLock(Lock& lock)
{
    if (lock.fd >= 0)
        ::close(lock.fd);
    lock.fd = -1;
}

// True when a process holds the lock at `path`, or when that cannot be told.
bool heldElsewhere(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool sameFolder(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The lock file's record: the holder's process id, name and machine (what
// older releases write and read), then where it listens and its state.
QByteArray recordOf(const QString& runtime, const char* state)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'
        + "runtime=" + QUrl::toPercentEncoding(runtime) + '\n' + "state=" + state + '\n';
}

// The lock beside the socket that guards `dataFolder` where its file system
// keeps no locks.
QString runtimeLockPath(const QString& runtime, const QString& dataFolder)
{
    return runtime + QLatin1Char('/') + folderName(dataFolder) + QStringLiteral(".lock");
}

SingleInstance::Holder holderOf(const QString& path)
{
    SingleInstance::Holder holder;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return holder;
    const QByteArray text = file.read(kMaxLockFileBytes);
    const QList<QByteArray> lines = text.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    holder.processId = ok && pid > 0 ? pid : 0;
    holder.host = QString::fromUtf8(lines.value(2));
    // Read whole only: a record being rewritten is read again later.
    if (!text.endsWith('\n') || lines.size() < 6 || !lines[3].startsWith("runtime=") || !lines[4].startsWith("state="))
        return holder;
    holder.runtimeFolder = QString::fromUtf8(QByteArray::fromPercentEncoding(lines[3].mid(8)));
    const QByteArray state = lines[4].mid(6);
    using State = SingleInstance::Holder::State;
    holder.state = state == "listening" ? State::listening
        : state == "unreachable"        ? State::unreachable
        : state == "quitting"           ? State::quitting
                                        : State::unknown;
    return holder;
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_dataFolder(QDir(dataFolder).absolutePath()),
      m_folderLockPath(QDir(m_dataFolder).filePath(QString::fromLatin1(kLockFileName))), m_lockPath(m_folderLockPath)
{
}

SingleInstance::~SingleInstance()
{
    release();
    if (m_runtimeFd >= 0)
        ::close(m_runtimeFd);
}

void SingleInstance::closeServer()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

void SingleInstance::keepLockUntilExit()
{
    // A start made from now on waits for the folder rather than failing to
    // reach a copy that no longer listens.
    m_quitting = true;
    writeRecord();
    closeServer();
    // Neither closed nor removed: the process's end lets them go.
    m_lockFd = -1;
    m_folderFd = -1;
}

void SingleInstance::release()
{
    // The socket goes before the lock: a start that takes the lock over
    // next listens on a fresh socket.
    closeServer();
    if (m_lockFd < 0)
        return;
    // Removed while still held, and only when the name is still this lock's:
    // a start that opened the file meanwhile finds its lock on a removed
    // file and opens the name again.
    if (sameFile(m_lockFd, m_lockPath))
        ::unlink(QFile::encodeName(m_lockPath).constData());
    ::close(m_lockFd);
    m_lockFd = -1;
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = -1;
}

QString SingleInstance::runtimeFolder()
{
    // Qt warns about an unset or unfit runtime folder on every look-up, and
    // it has looked once already while the application started: said again
    // here, the same warning would only repeat.
    static const QString folder = [] {
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type != QtWarningMsg || !text.startsWith(QLatin1String("QStandardPaths: ")))
                previous(type, context, text);
        });
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        qInstallMessageHandler(previous);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return folder;
}

bool SingleInstance::isThisRuntimeFolder(const QString& folder)
{
    return sameFolder(folder, runtimeFolder());
}

QString SingleInstance::serverPath(const QString& dataFolder, int runtimeFolderFd)
{
    const QString name = folderName(dataFolder) + QStringLiteral(".sock");
    const QString path = runtimeFolder() + QLatin1Char('/') + name;
    if (QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path)) || runtimeFolderFd < 0)
        return path;
    // A socket's name is limited to about a hundred bytes, a folder's path is
    // not: the same socket is named through a descriptor of its folder.
    return QStringLiteral("/proc/self/fd/%1/").arg(runtimeFolderFd) + name;
}

QString SingleInstance::socketPath()
{
    const QString path = serverPath(m_dataFolder);
    if (QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return path;
    if (m_runtimeFd < 0)
        m_runtimeFd = ::open(QFile::encodeName(runtimeFolder()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return serverPath(m_dataFolder, m_runtimeFd);
}

bool SingleInstance::acquire()
{
    if (m_lockFd >= 0)
        return true;
    if (!m_lockFailure.isEmpty())
        return false;
    // The folder first: the file's name can be deleted while its lock is held,
    // and a start would then lock a new file beside a running copy.
    Lock folder = lockFolder(m_dataFolder);
    if (folder.result == LockResult::busy)
        return false;
    Lock lock = lockFile(m_lockPath);
    if (lock.result == LockResult::refused && !m_folderRefusesLocks) {
        // A network home without its lock service: one copy per machine is
        // still kept, by a lock beside the socket. Said once per start,
        // however often it asks.
        const QString local = runtimeLockPath(runtimeFolder(), m_dataFolder);
        warn(QStringLiteral("[Host] Cannot lock %1 (%2); one copy per data folder is kept through %3 instead")
                 .arg(m_lockPath, lock.problem, local));
        m_folderRefusesLocks = true;
        m_lockPath = local;
        lock = lockFile(m_lockPath);
    }
    switch (lock.result) {
    case LockResult::held:
        break;
    case LockResult::busy:
        closeLock(folder);
        return false;
    case LockResult::unusable:
        closeLock(folder);
        if (lock.stands) {
            m_lockFailure = QStringLiteral("Cannot use the lock file \"%1\": %2. quorvel keeps one copy per data folder "
                                           "through this file: remove or rename what stands at this name, then start "
                                           "quorvel again.")
                                .arg(m_lockPath, lock.problem);
        } else if (m_folderRefusesLocks) {
            m_lockFailure = QStringLiteral("Cannot create the lock file \"%1\": %2. The data folder's file system keeps "
                                           "no locks, so quorvel keeps one copy per data folder through this file in "
                                           "the runtime folder. Set XDG_RUNTIME_DIR to a folder of your own where you "
                                           "may write, on a local file system, then start quorvel again.")
                                .arg(m_lockPath, lock.problem);
        } else {
            m_lockFailure = QStringLiteral("Cannot create the lock file \"%1\": %2. quorvel keeps one copy per data "
                                           "folder through this file: make the data folder writable for you, or set "
                                           "XDG_DATA_HOME to a folder of your own, then start quorvel again.")
                                .arg(m_lockPath, lock.problem);
        }
        return false;
    case LockResult::refused:
        closeLock(folder);
        m_lockFailure = QStringLiteral("Neither the lock file in the data folder nor \"%1\" can be locked (%2): "
                                       "nothing would keep a second copy off the same data folder. Set "
                                       "XDG_RUNTIME_DIR to a folder on a local file system, then start quorvel again.")
                            .arg(m_lockPath, lock.problem);
        return false;
    }
    m_lockFd = lock.fd;
    m_folderFd = folder.fd;
    // Without the folder's lock, a lock file deleted while its copy runs
    // would let this start run beside it: a file this start had to make is
    // trusted only when no copy answers on the socket.
    if (folder.result != LockResult::held && lock.created && someoneListens()) {
        release();
        return false;
    }
    if (m_folderRefusesLocks) {
        m_lockFailure = otherRuntimeHolder();
        if (!m_lockFailure.isEmpty()) {
            release();
            return false;
        }
    }
    // A record left by a copy that crashed is no longer the holder's: a
    // later start reads none until this copy has written its own.
    if (::ftruncate(m_lockFd, 0) != 0)
        warn(QStringLiteral("[Host] Cannot write %1").arg(m_lockPath));
    // Everything in the data folder is the user's alone.
    ::fchmod(m_lockFd, 0600);
    listen();
    writeRecord();
    return true;
}

bool SingleInstance::someoneListens()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    return socket.waitForConnected(int(kAnswerBound.count() / 10));
}

// Where the data folder keeps no locks, each runtime folder has a lock of its
// own: a start that looks in another folder than the running copy's would
// not see it. That copy names its runtime folder in the data folder's file.
QString SingleInstance::otherRuntimeHolder()
{
    const Holder other = holderOf(m_folderLockPath);
    if (other.state == Holder::State::unknown || other.host != QSysInfo::machineHostName()
        || other.runtimeFolder.isEmpty() || isThisRuntimeFolder(other.runtimeFolder))
        return {};
    if (!heldElsewhere(runtimeLockPath(other.runtimeFolder, m_dataFolder)))
        return {};
    return QStringLiteral("quorvel already runs on %1 (%2) and is kept to one copy through the runtime folder "
                          "\"%3\", but this start looks in \"%4\". The data folder's file system keeps no locks, "
                          "so nothing would keep the two apart. Start quorvel with XDG_RUNTIME_DIR=%3, or quit the "
                          "running copy first.")
        .arg(m_dataFolder, other.who(), other.runtimeFolder, runtimeFolder());
}

void SingleInstance::writeRecord()
{
    if (m_lockFd < 0)
        return;
    const char* state = m_quitting ? "quitting" : m_server && m_server->isListening() ? "listening" : "unreachable";
    const QByteArray record = recordOf(runtimeFolder(), state);
    // Written over the old record and then cut to length, so a reader meets
    // no empty file; a mixed read is not whole and is read again.
    const auto write = [&record](int fd) {
        return ::pwrite(fd, record.constData(), size_t(record.size()), 0) == record.size()
            && ::ftruncate(fd, record.size()) == 0;
    };
    if (!write(m_lockFd))
        warn(QStringLiteral("[Host] Cannot write %1").arg(m_lockPath));
    if (!m_folderRefusesLocks)
        return;
    const int fd = ::open(QFile::encodeName(m_folderLockPath).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !write(fd))
        warn(QStringLiteral("[Host] Cannot write %1").arg(m_folderLockPath));
    if (fd >= 0)
        ::close(fd);
}

QString SingleInstance::Holder::who() const
{
    return processId > 0 ? QStringLiteral("process %1").arg(processId) : QStringLiteral("another process");
}

SingleInstance::Holder SingleInstance::holder() const
{
    return holderOf(m_lockPath);
}

void SingleInstance::listen()
{
    const QString path = socketPath();
    // A socket left by a killed copy would refuse the name; the lock says
    // no live copy uses it.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(path)) {
        m_listenFailure = QStringLiteral("[Host] Cannot listen on %1: %2; a later start cannot reach this window")
                              .arg(path, m_server->errorString());
        warn(m_listenFailure);
    }
}

void SingleInstance::beginQuit()
{
    m_quitting = true;
    writeRecord();
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const auto handle = [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxRequestBytes)
                    peer->abort();
                return;
            }
            const QByteArray request = peer->readLine(kMaxRequestBytes);
            if (request == kShowRequest) {
                // A window about to close is no answer for a start: it waits
                // for the folder and runs.
                const QByteArrayView answer = m_quitting ? kQuittingAnswer : kShowAnswer;
                peer->write(answer.data(), answer.size());
                peer->flush();
                if (!m_quitting)
                    Q_EMIT showRequested();
            }
            peer->disconnectFromServer();
        };
        connect(peer, &QLocalSocket::readyRead, peer, handle);
        if (peer->bytesAvailable() > 0)
            handle();
    }
}

SingleInstance::Answer SingleInstance::askRunningCopyToShow(QDeadlineTimer deadline)
{
    const QString path = socketPath();
    QLocalSocket socket;
    socket.connectToServer(path);
    // The running copy may have taken the lock a moment ago and not listen
    // yet; the caller asks again.
    if (!socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime()))))
        return Answer::none;
    socket.write(kShowRequest.data(), kShowRequest.size());
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Answer::none;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < kMaxRequestBytes) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
    }
    if (answer == kShowAnswer)
        return Answer::shown;
    if (answer == kQuittingAnswer)
        return Answer::quitting;
    return Answer::none;
}

} // namespace quorvel

#include "moc_single_instance.cpp"
