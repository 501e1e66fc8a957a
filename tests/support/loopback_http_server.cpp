/*
 * Serves HTTP on the loopback interface for tests. Each connection's bytes gather in a per-socket
 * buffer until a whole request is there. The request is then recorded and answered from the
 * handler, else the queue, else the default, in one of several flows: whole, cut short, stalled,
 * endless or dripped byte by byte. ServerThread runs the server on its own thread. waitUntil turns
 * the event loop in real time, and dripUntil interleaves drips with steps of a manual clock.
 */
#include "support/loopback_http_server.h"

#include "core/utils/manual_clock.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace quorvel::test {

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QTcpServer(parent)
{
    // Port 0 lets the system choose a free port; baseUrl reads it back with serverPort.
    listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

QUrl LoopbackHttpServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(serverPort());
    return url;
}

QTcpSocket* LoopbackHttpServer::makeSocket(qintptr handle)
{
    // Parented to the server, so ServerThread's findChildren reaches every live socket.
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(handle);
    return socket;
}

void LoopbackHttpServer::incomingConnection(qintptr handle)
{
    QTcpSocket* socket = makeSocket(handle);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    // m_sentBytes counts what the socket has written out, encrypted bytes for TLS and plain bytes
    // otherwise.
    const auto sent = [this](qint64 bytes) { m_sentBytes += bytes; };
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, sent);
    else
        connect(socket, &QTcpSocket::bytesWritten, this, sent);
    // A closed connection drops its buffer and any drip still pending for it, and the socket is
    // deleted later, not inside its own signal.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        ++m_closedConnections;
        m_buffers.remove(socket);
        m_drips.removeIf([socket](const Drip& drip) { return drip.socket == socket; });
        socket->deleteLater();
    });
    // Bytes that arrived before readyRead was connected are served at once instead of waiting for
    // more data.
    if (socket->bytesAvailable() > 0)
        serve(socket);
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    // Needs the blank line ending the headers and then content-length bytes of body. Example:
    // headers ending at index 100 with content-length 5 need a buffer of at least 109 bytes. A
    // missing length counts as 0, and anything after the body is discarded with the buffer.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    HttpTestRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.url = QUrl::fromEncoded(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Header names are lowercased, so lookups such as content-length ignore the client's
        // spelling.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();

    requests.append(request);
    HttpTestResponse response = m_default;
    if (m_handler)
        response = m_handler(request);
    else if (!m_queue.isEmpty())
        response = m_queue.takeFirst();
    // Emitted after the request is recorded and the response chosen, but before any answer is
    // written; a stalled response leaves the connection open with no reply.
    Q_EMIT requestReceived();
    if (!response.stall)
        answer(socket, response);
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const HttpTestResponse& response)
{
    using Flow = HttpTestResponse::Flow;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
    // Only the whole flow states the real body length; other flows state announcedLength if one is
    // set. Combined with cutAfter, a whole answer promises more bytes than it sends.
    if (response.flow == Flow::whole)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    else if (response.announcedLength)
        head += "Content-Length: " + QByteArray::number(*response.announcedLength) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    // Each write that completes tops the endless stream up again.
    if (response.flow == Flow::endless) {
        // The system's own buffer stays small, so that what was sent is
        // close to what the client read.
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        if (auto* tls = qobject_cast<QSslSocket*>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, socket] { feedEndless(socket); });
        else
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedEndless(socket); });
        feedEndless(socket);
        return;
    }
    // A dripped body waits in m_drips and is sent only through drip().
    if (response.flow == Flow::dripping) {
        m_drips.append({socket, response.body});
        return;
    }
    const QByteArray body = response.cutAfter ? response.body.left(*response.cutAfter) : response.body;
    socket->write(body);
    socket->disconnectFromHost();
}

void LoopbackHttpServer::feedEndless(QTcpSocket* socket)
{
    // Kept topped up, never far ahead of what the client takes.
    static const QByteArray filler(64 * 1024, 'x');
    // A TLS socket passes what it is given on at once, encrypted.
    const auto* tls = qobject_cast<QSslSocket*>(socket);
    const auto pending = [socket, tls] { return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0); };
    // Keeps at most twice the 64 KiB filler queued, 128 KiB, so the sent count stays near what the
    // client took.
    while (socket->state() == QAbstractSocket::ConnectedState && pending() < 2 * filler.size()) {
        socket->write(filler);
    }
}

bool LoopbackHttpServer::dripping() const
{
    return std::any_of(m_drips.cbegin(), m_drips.cend(), [](const Drip& drip) { return !drip.rest.isEmpty(); });
}

// Each call sends one byte to every socket with body left and returns how many were sent; a socket
// that has just sent its last byte is closed.
int LoopbackHttpServer::drip()
{
    int sent = 0;
    QList<QTcpSocket*> finished;
    for (Drip& drip : m_drips) {
        if (drip.rest.isEmpty())
            continue;
        drip.socket->write(drip.rest.left(1));
        drip.rest.remove(0, 1);
        ++sent;
        if (drip.rest.isEmpty())
            finished.append(drip.socket);
    }
    // Closing may report the disconnection at once, which edits the list.
    for (QTcpSocket* socket : finished)
        socket->disconnectFromHost();
    return sent;
}

// The thread is started first, and from then on the server's events are handled on it.
ServerThread::ServerThread(LoopbackHttpServer& server) : m_server(server), m_thread(new QThread)
{
    m_thread->start();
    m_server.moveToThread(m_thread);
}

// The blocking call runs on the server's thread, which alone may abort its sockets and move the
// server back to the caller's thread. It cannot complete when called from the server's own thread.
ServerThread::~ServerThread()
{
    QThread* const home = QThread::currentThread();
    QMetaObject::invokeMethod(
        &m_server,
        [this, home] {
            // Ends every connection here, where its sockets live.
            for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
                socket->abort();
            m_server.moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// Real time: slices of about 2 ms of event loop, with pending deleteLater()s carried out after
// each slice. A condition that is already true returns at once.
bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A short real wait lets the sockets' events arrive without spinning.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

std::optional<std::chrono::milliseconds> dripUntil(LoopbackHttpServer& server, ManualClock& clock,
                                                   const std::function<bool()>& done, std::chrono::milliseconds limit,
                                                   std::chrono::milliseconds interval,
                                                   const std::function<qint64()>& taken)
{
    // Time here is the manual clock's. Example: with a 100 ms interval and a 1000 ms limit, a
    // round still starts at 1000 ms, and nullopt comes once 1100 ms have passed.
    const std::chrono::milliseconds start = clock.monotonic();
    while (!done()) {
        const std::chrono::milliseconds passed = clock.monotonic() - start;
        if (passed > limit)
            return std::nullopt;
        // A request on its way (a retry) is answered before the clock moves:
        // the client's connect time-out runs on the same clock.
        waitUntil([&] { return server.dripping() || done(); }, 200);
        const qint64 before = taken();
        // After a drip, up to five seconds of real time for the client to take the byte.
        if (server.drip() > 0)
            waitUntil([&] { return taken() > before || done(); }, 5000);
        if (done())
            break;
        clock.advance(interval);
        // Always false, so this is a single slice of real event loop for work that the clock step
        // made due.
        waitUntil([] { return false; }, 1);
    }
    return clock.monotonic() - start;
}

} // namespace quorvel::test

#include "moc_loopback_http_server.cpp"
