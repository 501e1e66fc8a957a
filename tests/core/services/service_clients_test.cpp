// Every client of the shared request helper against an answer that never
// ends and one that announces 400 MB, while the interface thread is busy for
// a moment as on a loaded machine: the server goes on sending from a thread
// of its own, so what it manages to send shows how far Qt read ahead.
#include "features/feedback/feedback_test_support.h"

#include "core/services/service_request.h"
#include "features/app_update/app_update_service.h"
#include "features/firmware_update/services/firmware_archive_downloader.h"
#include "features/firmware_update/services/firmware_http_client.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// What may lie between the server's writes and the client's reads without the
// client having asked for it: the system's socket buffers of both ends (the
// server's kept at 64 KB) and what the TLS layer decrypts ahead. Beyond this,
// bytes sent were taken into the client; a network thread reading ahead
// takes tens of megabytes in the moment the interface thread is busy.
constexpr qint64 kSocketBuffers = 4 * 1024 * 1024;
constexpr qint64 kAnnouncedBytes = 400LL * 1024 * 1024;
// A download's bound is the size its firmware entry publishes.
constexpr qint64 kFirmwareBytes = 1024 * 1024;

QString hostOf(const LoopbackHttpServer& server)
{
    return QStringLiteral("127.0.0.1:") + QString::number(server.serverPort());
}

struct Client {
    const char* name;
    qint64 bound;
    bool tls; // it follows only https links
    bool redirected; // sent on to the answer by a redirect first
    // Starts the client's request at `hostile`; what tells that it ended.
    std::function<std::function<bool()>(LoopbackHttpServer& hostile)> start;
};

class ServiceClientsTest : public FeedbackServiceFixture {
protected:
    using Ended = std::function<bool()>;

    template <typename T>
    static Ended endedWhen(const std::shared_ptr<TaskResult<T>>& result)
    {
        return [result] { return result->done; };
    }

    void useService(const QUrl& base)
    {
        qputenv("QUORVEL_SERVICE_URL", base.toEncoded());
        UrlManager::resetState();
    }

    FeedbackModel feedback(QStringList images = {})
    {
        return FeedbackModel{QStringLiteral("flicker"), {}, QStringLiteral("Unknown Device"), QStringLiteral("linux"),
                             std::nullopt, std::move(images)};
    }

    // The request each client makes, in the order the program makes them.
    std::vector<Client> table()
    {
        const auto download = [this](LoopbackHttpServer& hostile) {
            FirmwareModel firmware;
            firmware.fileSize = kFirmwareBytes;
            firmware.sha512 = QString(128, QLatin1Char('a'));
            firmware.url = QStringLiteral("https://") + hostOf(hostile) + QStringLiteral("/00S2.zip");
            return endedWhen(runTask(downloader.fetch(firmware, QStringLiteral("00S2.zip"))));
        };
        return {
            {"feedback token", FeedbackService::kMaxAnswerBytes, false, false,
             [this](LoopbackHttpServer& hostile) {
                 useService(hostile.baseUrl());
                 return endedWhen(runTask(feedbackService.submitFeedback(feedback(), {})));
             }},
            {"feedback storage upload", FeedbackService::kMaxAnswerBytes, true, false,
             [this](LoopbackHttpServer& hostile) {
                 serveApi(tokenAnswer(tokenData(hostOf(hostile), kNow + 3600)));
                 useService(api.baseUrl());
                 const QString image = writeFile(QStringLiteral("shot.png"), QByteArray(3000, 'p'));
                 return endedWhen(runTask(feedbackService.submitFeedback(feedback({image}), {})));
             }},
            {"firmware list", FirmwareHttpClient::kMaxAnswerBytes, false, false,
             [this](LoopbackHttpServer& hostile) {
                 QUrl url = hostile.baseUrl();
                 url.setPath(QStringLiteral("/api/v1/ota/check"));
                 return endedWhen(runTask(firmwareList.get(url, QUrlQuery(QStringLiteral("model=00S2")))));
             }},
            {"update check", AppUpdateService::kMaxAnswerBytes, false, false,
             [this](LoopbackHttpServer& hostile) {
                 useService(hostile.baseUrl());
                 updates.setPackageInfo({QStringLiteral("1.3.2"), QStringLiteral("25")});
                 updates.setPlatformDescription(QStringLiteral("linux_x64"));
                 return endedWhen(runTask(updates.checkForUpdates(false)));
             }},
            {"firmware download", kFirmwareBytes, true, false, download},
            {"firmware download through a redirect", kFirmwareBytes, true, true, download},
        };
    }

    FeedbackService feedbackService;
    FirmwareHttpClient firmwareList;
    FirmwareArchiveDownloader downloader;
    AppUpdateService updates{nullptr};
};

} // namespace

TEST_F(ServiceClientsTest, WhatEachClientTakesInStaysNearItsBoundWhileTheInterfaceIsBusy)
{
    const std::vector<Client> clients = table();
    for (const Client& client : clients) {
        for (const bool announced : {false, true}) {
            SCOPED_TRACE(std::string(client.name) + (announced ? ", 400 MB announced" : ", endless"));
            LoopbackHttpsServer tls;
            LoopbackHttpServer plain;
            LoopbackHttpServer& hostile = client.tls ? static_cast<LoopbackHttpServer&>(tls) : plain;
            HttpTestResponse answer = HttpTestResponse::endless();
            if (announced)
                answer.announcedLength = kAnnouncedBytes;
            // The answer starts only once the interface thread is busy, so
            // that it streams while nothing there reads it.
            std::atomic<bool> asked{false};
            std::atomic<bool> busy{false};
            const QByteArray moved = "https://" + hostOf(hostile).toLatin1() + "/moved";
            hostile.setHandler([&](const HttpTestRequest& request) {
                if (client.redirected && request.url.path() != QLatin1String("/moved"))
                    return HttpTestResponse::redirect(moved);
                asked = true;
                const QDeadlineTimer limit(10000);
                while (!busy && !limit.hasExpired())
                    QThread::msleep(1);
                return answer;
            });
            ServiceRequest::resetMostBytesRead();
            qint64 takenBefore = 0;
            {
                ServerThread serving(hostile);
                const Ended ended = client.start(hostile);
                ASSERT_TRUE(waitUntil([&] { return asked.load(); }));
                // What came before (an upload's token) is not the hostile answer's.
                takenBefore = ServiceRequest::totalBytesRead();
                busy = true;
                QThread::msleep(300); // as a loaded machine holds it up
                ASSERT_TRUE(waitUntil(ended));
                ASSERT_TRUE(waitUntil([&] { return hostile.closedConnections() > 0; }));
            }
            const qint64 taken = ServiceRequest::totalBytesRead() - takenBefore;
            if (announced) {
                EXPECT_EQ(taken, 0) << "refused before its body was read";
                EXPECT_LE(hostile.sentBytes(), kSocketBuffers);
            } else {
                EXPECT_LE(ServiceRequest::mostBytesRead(), client.bound + 1);
                EXPECT_LE(hostile.sentBytes(), 2 * client.bound + kSocketBuffers);
            }
        }
    }
}
