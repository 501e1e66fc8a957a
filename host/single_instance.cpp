#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <cstdio>

namespace quorvel {
namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "shown\n";
// No request is longer; a peer that sends more is not one of ours.
constexpr qint64 kMaxRequestBytes = 64;

void warn(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_dataFolder(QDir(dataFolder).absolutePath())
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: a start that takes the lock over
    // next listens on a fresh socket.
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::serverPath(const QString& dataFolder)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // The folder's path can be long and hold any character; its digest is
    // short enough for a socket path and tells folders apart.
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(QDir(dataFolder).absolutePath()), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return runtime + QStringLiteral("/quorvel-") + QString::fromLatin1(digest) + QStringLiteral(".sock");
}

bool SingleInstance::acquire()
{
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(QDir(m_dataFolder).filePath(QString::fromLatin1(kLockFileName)));
    // A running copy keeps its lock however long it runs; only a lock whose
    // process is gone counts as stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        warn(QStringLiteral("[Host] Cannot lock %1 (error %2); starting without the one-copy guard")
                 .arg(m_lock->fileName())
                 .arg(int(m_lock->error())));
        m_lock.reset();
        return true;
    }
    // Holds only the process id and host name, but everything in the data
    // folder is the user's alone.
    QFile::setPermissions(m_lock->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    listen();
    return true;
}

void SingleInstance::listen()
{
    const QString path = serverPath(m_dataFolder);
    // A socket left by a killed copy would refuse the name; the lock says
    // no live copy uses it.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(path))
        warn(QStringLiteral("[Host] Cannot listen on %1: %2; a later start cannot reach this window")
                 .arg(path, m_server->errorString()));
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
                peer->write(kShowAnswer.data(), kShowAnswer.size());
                peer->flush();
                Q_EMIT showRequested();
            }
            peer->disconnectFromServer();
        };
        connect(peer, &QLocalSocket::readyRead, peer, handle);
        if (peer->bytesAvailable() > 0)
            handle();
    }
}

bool SingleInstance::askRunningCopyToShow()
{
    const QString path = serverPath(m_dataFolder);
    QDeadlineTimer deadline(kAnswerBound);
    QLocalSocket socket;
    // The running copy may have taken the lock a moment ago and not listen yet.
    while (true) {
        socket.connectToServer(path);
        if (socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    socket.write(kShowRequest.data(), kShowRequest.size());
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < kMaxRequestBytes) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        answer += socket.readAll();
    }
    return answer == kShowAnswer;
}

} // namespace quorvel

#include "moc_single_instance.cpp"
