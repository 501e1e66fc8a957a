// Budget: uploading a 50 MB log archive raises the peak resident memory by at
// most 16 MB (the file is streamed, never read whole). One submission per
// iteration against an in-process web service and a TLS storage server that
// counts and drops what it receives; peak_rss_growth_mb is the rise of the
// process's peak resident set over the submission.

#include "core/services/url_manager.h"
#include "features/feedback/feedback_service.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace quorvel;

namespace {

// The archive is 50 × 1024 × 1024 = 52,428,800 bytes, written as exactly 50 blocks of 1 MiB.
constexpr qint64 kArchiveBytes = 50LL * 1024 * 1024;

// kB of a /proc/self/status field.
long statusKb(const char* field)
{
    // Reads the status file line by line and converts the text after "Field:" with std::stol.
    // Leading spaces are skipped and the read stops at " kB", so "VmRSS:   1234 kB" gives 1234.
    // The result is -1 if the field is absent.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        // rfind(prefix, 0) == 0 is a prefix test. The colon inside the prefix stops a field from
        // matching a longer name that starts the same way.
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
void resetPeak()
{
    // The temporary stream is written and closed within this one statement.
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString fixture(const char* name)
{
    // Builds the path of a TLS test file inside the fixture folder defined at build time.
    return QStringLiteral(QUORVEL_TLS_FIXTURES "/") + QString::fromLatin1(name);
}

// HTTP/1.1, one request per connection; bodies are counted, not kept.
class DiscardServer : public QTcpServer {
public:
    // Port 0 lets the system choose a free port; serverPort() reports it afterwards, and the
    // benchmark builds both service addresses from it.
    explicit DiscardServer(bool tls) : m_tls(tls) { listen(QHostAddress::LocalHost, 0); }
    // A running total of body bytes over all connections; the benchmark compares its value before
    // and after each submission.
    qint64 received = 0;

protected:
    void incomingConnection(qintptr handle) override
    {
        QTcpSocket* socket = nullptr;
        if (m_tls) {
            // The server-side handshake uses the loopback certificate and key; main adds the same
            // certificate as a trusted CA, so the client accepts it.
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(handle);
            ssl->setLocalCertificate(QSslCertificate::fromPath(fixture("loopback.crt")).value(0));
            QFile key(fixture("loopback.key"));
            key.open(QIODevice::ReadOnly);
            ssl->setPrivateKey(QSslKey(&key, QSsl::Rsa));
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(handle);
        }
        // Per-connection parse state, shared with the readyRead lambda so it lives as long as that
        // connection's lambda.
        auto state = std::make_shared<Connection>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] { serve(socket, *state); });
        // The socket deletes itself once the peer disconnects.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    struct Connection {
        QByteArray head;
        QByteArray path;
        qint64 remaining = -1;
    };

    void serve(QTcpSocket* socket, Connection& c)
    {
        // A negative remaining count means the headers are still incomplete, so bytes are added to
        // head until the blank line arrives.
        if (c.remaining < 0) {
            c.head += socket->readAll();
            const qsizetype end = c.head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // In a request line such as "POST /path HTTP/1.1", the second space-separated token is
            // the path.
            c.path = c.head.split(' ').value(1);
            qint64 length = 0;
            for (const QByteArray& line : c.head.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // Bytes that came after the header end in the same read are already body. For example,
            // a 300-byte head with the blank line at 200 gives 300 - 204 = 96 body bytes.
            const qint64 already = c.head.size() - (end + 4);
            received += already;
            c.remaining = length - already;
            // head is cleared so later reads are only counted, never stored, and the server's
            // memory stays bounded during a 50 MB body.
            c.head.clear();
        } else {
            const QByteArray chunk = socket->readAll();
            received += chunk.size();
            c.remaining -= chunk.size();
        }
        // Replies only once the declared body length has arrived.
        if (c.remaining > 0)
            return;
        // Every path gets this reply except the token request. That one gets credentials whose
        // domain points the client at the storage server.
        QByteArray body = R"({"code":1,"msg":"ok"})";
        if (c.path.contains("getUploadToken")) {
            const QJsonObject data{{"tmp_secret_id", "id"},
                                   {"tmp_secret_key", "key"},
                                   {"session_token", "token"},
                                   {"expired_time", 4102444800.0},
                                   {"bucket", "b"},
                                   {"region", "r"},
                                   {"domain", domain},
                                   {"path_prefixes", QJsonObject{{"image", "images"}, {"zip", "logs"}}}};
            body = QJsonDocument(QJsonObject{{"code", 1}, {"data", data}}).toJson(QJsonDocument::Compact);
        }
        // The response announces Connection: close and the socket disconnects right after, so each
        // request has a connection of its own.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        // The state is reset to header parsing in case more bytes arrive before the disconnect.
        c.remaining = -1;
    }

    bool m_tls;

public:
    // Set by the benchmark to the storage server's host and port before any request is made.
    QString domain;
};

void BM_Upload50MBArchive(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("logs_archive.zip"));
    {
        QFile file(archive);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'z');
        for (qint64 written = 0; written < kArchiveBytes; written += block.size())
            file.write(block);
    }
    // The API server uses plain HTTP and the storage server uses TLS. The service URL variable
    // points the feedback service at the API server.
    DiscardServer api(false);
    DiscardServer storage(true);
    api.domain = QStringLiteral("127.0.0.1:") + QString::number(storage.serverPort());
    qputenv("QUORVEL_SERVICE_URL", "http://127.0.0.1:" + QByteArray::number(api.serverPort()));

    // The worst growth over the iterations is reported, not the mean.
    double worstGrowthMb = 0;
    for (auto _ : state) {
        FeedbackService service;
        const qint64 before = storage.received;
        // The peak is reset just before VmRSS is read, so the VmHWM read afterwards, minus
        // rssBefore, is the rise during this submission alone.
        resetPeak();
        const long rssBefore = statusKb("VmRSS");
        FeedbackModel model{QStringLiteral("bench"), {}, QStringLiteral("Unknown Device"), QStringLiteral("linux"),
                            archive, {}};
        bool done = false;
        bool accepted = false;
        // The coroutine swallows any exception, so done always becomes true and the wait below
        // ends; on failure, accepted stays false.
        auto run = [&]() -> QCoro::Task<> {
            try {
                auto sending = service.submitFeedback(model, {});
                accepted = co_await sending;
            } catch (...) {
            }
            done = true;
        };
        auto task = run();
        // This loop wakes at least every 50 ms and also serves both servers' sockets, since they
        // run on this same thread.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const long peak = statusKb("VmHWM");
        // A rejected submission, or fewer storage body bytes than the archive size, counts as a
        // failed upload.
        if (!accepted || storage.received - before < kArchiveBytes)
            state.SkipWithError("the upload did not complete");
        // Converts kB to MB: for example, a peak of 120,000 kB over 110,000 kB gives 10,000 / 1024
        // ≈ 9.8 MB, within the 16 MB budget.
        worstGrowthMb = std::max(worstGrowthMb, double(peak - rssBefore) / 1024.0);
    }
    state.counters["peak_rss_growth_mb"] = worstGrowthMb;
    state.counters["archive_mb"] = double(kArchiveBytes) / (1024 * 1024);
}
// Uses real time, since most of a submission is spent waiting on sockets; three iterations are
// run.
BENCHMARK(BM_Upload50MBArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    AppLog::setDebugEnabled(false);
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Trusting the loopback certificate in the process-wide default configuration lets TLS
    // connections to the local storage server pass verification.
    configuration.addCaCertificates(QSslCertificate::fromPath(fixture("loopback.crt")));
    QSslConfiguration::setDefaultConfiguration(configuration);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
