#include "single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
};

// What stands at `path`, which could not be opened as a lock file.
QString describeUnusable(const QByteArray& path, int openError)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("it is a symbolic link");
        if (S_ISDIR(info.st_mode))
            return QStringLiteral("it is a folder");
        if (!S_ISREG(info.st_mode))
            return QStringLiteral("it is not a regular file");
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
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return {LockResult::unusable, -1, describeUnusable(name, errno)};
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
            return {LockResult::held, fd, {}};
        ::close(fd);
    }
    return {};
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_dataFolder(QDir(dataFolder).absolutePath()),
      m_lockPath(QDir(m_dataFolder).filePath(QString::fromLatin1(kLockFileName)))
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
    closeServer();
    // Neither closed nor removed: the process's end lets it go.
    m_lockFd = -1;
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
}

QString SingleInstance::runtimeFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime;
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
    Lock lock = lockFile(m_lockPath);
    if (lock.result == LockResult::refused && !m_folderRefusesLocks) {
        // A network home without its lock service: one copy per machine is
        // still kept, by a lock beside the socket. Said once per start,
        // however often it asks.
        const QString local = runtimeFolder() + QLatin1Char('/') + folderName(m_dataFolder) + QStringLiteral(".lock");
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
        return false;
    case LockResult::unusable:
        m_lockFailure = QStringLiteral("Cannot use the lock file \"%1\": %2. quorvel keeps one copy per data folder "
                                       "through this file: remove or rename what stands at this name, then start "
                                       "quorvel again.")
                            .arg(m_lockPath, lock.problem);
        return false;
    case LockResult::refused:
        m_lockFailure = QStringLiteral("Neither the lock file in the data folder nor \"%1\" can be locked (%2): "
                                       "nothing would keep a second copy off the same data folder. Set "
                                       "XDG_RUNTIME_DIR to a folder on a local file system, then start quorvel again.")
                            .arg(m_lockPath, lock.problem);
        return false;
    }
    // Names the holder for a later start's message; the lock itself is the
    // kernel's. Everything in the data folder is the user's alone.
    const int fd = lock.fd;
    ::fchmod(fd, 0600);
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) != holder.size())
        warn(QStringLiteral("[Host] Cannot write %1").arg(m_lockPath));
    m_lockFd = fd;
    listen();
    return true;
}

qint64 SingleInstance::holderProcessId() const
{
    QFile file(m_lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.read(kMaxLockFileBytes);
    bool ok = false;
    const qint64 pid = text.left(text.indexOf('\n')).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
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
