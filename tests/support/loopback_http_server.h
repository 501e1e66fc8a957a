#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;
class QThread;

namespace quorvel::test {

struct HttpTestRequest {
    QByteArray method;
    QUrl url; // path and query as requested
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QString query(const QString& key) const { return QUrlQuery(url).queryItemValue(key); }
};

struct HttpTestResponse {
    HttpTestResponse() = default;
    HttpTestResponse(int status, QByteArray body) : status(status), body(std::move(body)) {}
    // Never answered.
    static HttpTestResponse stalled()
    {
        HttpTestResponse response;
        response.stall = true;
        return response;
    }
    // The whole length announced, `sent` bytes of the body sent, then closed.
    static HttpTestResponse cut(QByteArray body, qsizetype sent)
    {
        HttpTestResponse response(200, std::move(body));
        response.cutAfter = sent;
        return response;
    }

    // Sends pieces of filler after the headers for as long as the client
    // reads, with no length announced.
    static HttpTestResponse endless(int status = 200)
    {
        HttpTestResponse response(status, {});
        response.flow = Flow::endless;
        return response;
    }
    // Sends the headers (announcing `length` bytes when given), then one
    // byte of `body` each time the test calls drip().
    static HttpTestResponse dripping(QByteArray body, std::optional<qsizetype> length = std::nullopt)
    {
        HttpTestResponse response(200, std::move(body));
        response.flow = Flow::dripping;
        response.announcedLength = length;
        return response;
    }
    // A redirect to `location`.
    static HttpTestResponse redirect(const QByteArray& location, int status = 302)
    {
        HttpTestResponse response(status, {});
        response.headers.append({"Location", location});
        return response;
    }

    enum class Flow { whole, endless, dripping };

    int status = 200;
    QByteArray body;
    Flow flow = Flow::whole;
    std::optional<qsizetype> announcedLength;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Never answered: the client's time-outs are all that ends the request.
    bool stall = false;
    // Only the first bytes of the body are sent (the announced length stays
    // whole), then the connection is closed.
    std::optional<qsizetype> cutAfter;
};

// A small HTTP/1.1 server on 127.0.0.1 (an unused port) for web-service
// tests: answers from a handler, or from queued responses in turn and then
// a default; records every request. One request per connection.
class LoopbackHttpServer : public QTcpServer {
    Q_OBJECT
public:
    using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    QUrl baseUrl() const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void enqueue(HttpTestResponse response) { m_queue.append(std::move(response)); }
    void setDefaultResponse(HttpTestResponse response) { m_default = std::move(response); }

    QList<HttpTestRequest> requests;

    // What the sockets handed to the system so far (headers and any TLS
    // records included), and how many connections ended; safe to read from
    // any thread.
    qint64 sentBytes() const { return m_sentBytes.load(); }
    int closedConnections() const { return m_closedConnections.load(); }

    // One more byte on every dripping answer; how many were sent.
    int drip();
    // Whether a dripping answer has bytes left to send.
    bool dripping() const;

Q_SIGNALS:
    void requestReceived();

protected:
    void incomingConnection(qintptr handle) override;
    // The socket a connection is served on; a TLS server overrides it.
    virtual QTcpSocket* makeSocket(qintptr handle);

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpTestResponse& response);

    Handler m_handler;
    QList<HttpTestResponse> m_queue;
    HttpTestResponse m_default{404, "not found"};
    void feedEndless(QTcpSocket* socket);

    QHash<QTcpSocket*, QByteArray> m_buffers;
    struct Drip {
        QTcpSocket* socket;
        QByteArray rest;
    };
    QList<Drip> m_drips;
    std::atomic<qint64> m_sentBytes{0};
    std::atomic<int> m_closedConnections{0};
};

// Runs a server on a thread of its own while it lives, so that it goes on
// sending while the test keeps the interface thread busy, as a loaded machine
// does. Meanwhile only the server's counters may be read; its requests and
// responses are set before and read after.
class ServerThread {
public:
    explicit ServerThread(LoopbackHttpServer& server);
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

private:
    LoopbackHttpServer& m_server;
    QThread* m_thread;
};

// Processes events until `done` holds; false when `limitMs` of real time
// passed first. For work that waits on real sockets, never for timing.
bool waitUntil(const std::function<bool()>& done, int limitMs = 20000);

} // namespace quorvel::test

namespace quorvel {
class ManualClock;
}

namespace quorvel::test {

// Feeds the server's dripping answers one byte per `interval` of the manual
// clock until `done` holds. The clock moves on only once a request on its way
// has its answer started (at most 200 ms of real time) and the client has
// taken the byte in (`taken`, a running count of the bytes it read, grows;
// at most 5 s), so a slow machine never turns a steady trickle into a
// time-out. Returns the clock time that passed, or nothing
// once `limit` passed.
std::optional<std::chrono::milliseconds> dripUntil(LoopbackHttpServer& server, ManualClock& clock,
                                                   const std::function<bool()>& done, std::chrono::milliseconds limit,
                                                   std::chrono::milliseconds interval,
                                                   const std::function<qint64()>& taken);

} // namespace quorvel::test
