// The shared request helper against a loopback server: answers that never
// end, that are too large, that trickle in, and redirects.
#include "core/services/service_request.h"
#include "core/utils/manual_clock.h"
#include "support/async_test_support.h"
#include "support/loopback_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class ServiceRequestTest : public ::testing::Test {
protected:
    // mostBytesRead is a process-wide high-water mark, so each test starts from zero rather than
    // from an earlier test's largest read.
    ServiceRequestTest() { ServiceRequest::resetMostBytesRead(); }

    std::shared_ptr<TaskResult<ServiceResponse>> get(const QString& path, RequestLimits limits,
                                                     ServiceRequest::Progress progress = {})
    {
        QUrl url = server.baseUrl();
        url.setPath(path);
        // The empty argument is left at its default, and limits and progress pass straight through
        // to the shared helper.
        return runTask(ServiceRequest::send(
            QNetworkRequest(url), [this](const QNetworkRequest& request) { return network.get(request); }, limits, {},
            std::move(progress)));
    }

    // Lets clock time pass in small steps, with a little real time for the
    // sockets after each.
    std::optional<std::chrono::milliseconds> passTime(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        // Clock time moves in 100 ms steps, so the returned duration can overshoot the real
        // time-out by up to 100 ms. With a 60 s limit the loop gives up with nullopt after 601
        // steps, once 60.1 s have passed.
        const auto start = clock.monotonic();
        while (!done()) {
            if (clock.monotonic() - start > limit)
                return std::nullopt;
            clock.advance(100ms);
            waitUntil([] { return false; }, 1);
        }
        return clock.monotonic() - start;
    }

    static RequestLimits limits(qint64 maxBodyBytes)
    {
        RequestLimits limits;
        limits.maxBodyBytes = maxBodyBytes;
        // These three values are the ones the time-out messages in the second test quote: 10 s, 5
        // s and 30 s.
        limits.connectTimeout = 10s;
        limits.receiveTimeout = 5s;
        limits.deadline = 30s;
        return limits;
    }

    ManualClock clock;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
};

} // namespace

TEST_F(ServiceRequestTest, AnswersOverTheLimitAreCutOffWhileReading)
{
    constexpr qint64 kLimit = 100 * 1024;
    struct Case {
        const char* name;
        HttpTestResponse response;
        int status; // of the cut answer
    };
    // An error status does not stop the cut: the 502 page still ends as tooLarge and keeps its
    // status. The announced case is one byte over, 102401 bytes.
    const Case cases[] = {
        {"endless", HttpTestResponse::endless(), 200},
        {"endless error page", HttpTestResponse::endless(502), 502},
        {"announced too large", HttpTestResponse(200, QByteArray(kLimit + 1, 'a')), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRequest::resetMostBytesRead();
        server.setDefaultResponse(c.response);
        auto result = get(QStringLiteral("/a"), limits(kLimit));
        ASSERT_TRUE(waitUntil([&] { return result->done; }));
        const auto error = result->errorAs<ServiceRequestError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ServiceRequestError::Kind::tooLarge);
        EXPECT_EQ(error->status(), c.status);
        EXPECT_LE(error->bodyStart().size(), kLimit);
        // No more than the byte that crossed the limit was ever taken in.
        EXPECT_LE(ServiceRequest::mostBytesRead(), kLimit + 1);
        // Clears the requests so each case's server state starts empty.
        server.requests.clear();
    }
    // An answer of exactly the limit is whole.
    server.setDefaultResponse({200, QByteArray(kLimit, 'b')});
    auto whole = get(QStringLiteral("/b"), limits(kLimit));
    ASSERT_TRUE(waitUntil([&] { return whole->done; }));
    ASSERT_TRUE(whole->value) << whole->errorAs<ServiceRequestError>()->message().toStdString();
    EXPECT_EQ(whole->value->body.size(), kLimit);
}

TEST_F(ServiceRequestTest, EachRequestEndsAtItsTimeOutsOrItsDeadline)
{
    struct Case {
        const char* name;
        HttpTestResponse response;
        bool drip;
        std::chrono::milliseconds endsAfter;
        const char* message;
    };
    // A stalled server trips the connect time-out, and headers followed by nothing trip the
    // receive time-out. A steady drip keeps the receive timer alive, so only the 30 s deadline
    // ends the third case.
    const Case cases[] = {
        {"never answered", HttpTestResponse::stalled(), false, 10s, "connection timed out after 10 s"},
        {"headers, then silence", HttpTestResponse::dripping("abc", 3), false, 5s, "receive timed out after 5 s"},
        {"one byte a second", HttpTestResponse::dripping(QByteArray(100, 'x'), 100), true, 30s,
         "no complete answer within 30 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setDefaultResponse(c.response);
        server.requests.clear();
        int received = 0;
        // The progress callback keeps the latest byte count so the drip case can check that bytes
        // went on arriving.
        auto result = get(QStringLiteral("/slow"), limits(1024), [&](qint64 bytes, qint64) { received = int(bytes); });
        ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
        // A short real wait lets the headers reach the client before any clock time passes.
        waitUntil([] { return false; }, 20); // the headers arrive
        const auto done = [&] { return result->done; };
        // Both ways of passing time give up after 60 s of clock time and return the time that
        // passed.
        const auto passed = c.drip ? dripUntil(server, clock, done, 60s, 1s, &ServiceRequest::totalBytesRead) : passTime(done, 60s);
        ASSERT_TRUE(passed);
        // Accepts a window of (endsAfter − 1 s, endsAfter + 1 s], for example more than 9 s and at
        // most 11 s for the 10 s case.
        EXPECT_GT(*passed, c.endsAfter - 1s);
        EXPECT_LE(*passed, c.endsAfter + 1s);
        const auto error = result->errorAs<ServiceRequestError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ServiceRequestError::Kind::timedOut);
        EXPECT_EQ(error->message(), QString::fromLatin1(c.message));
        if (c.drip) {
            EXPECT_GE(received, 25) << "bytes kept arriving until the deadline";
        }
    }
}

TEST_F(ServiceRequestTest, RedirectsFollowTheirRule)
{
    const QUrl service(QStringLiteral("http://api.example:8080/api/v1/ota/check"));
    struct Case {
        const char* target;
        bool sameHost;
        bool httpsOnly;
    };
    // Under sameHostHttps, https to the same host passes, with the host compared
    // case-insensitively and any port allowed. Under httpsOnly, https to any host passes. Plain
    // http, ftp and an https link with no host fail under both rules.
    const Case cases[] = {
        {"https://api.example/v2/ota/check", true, true},
        {"https://API.example:9443/x", true, true},
        {"http://api.example/v2", false, false},
        {"https://other.example/x", false, true},
        {"http://other.example/x", false, false},
        {"ftp://api.example/x", false, false},
        {"https:///x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const QUrl target(QString::fromLatin1(c.target));
        EXPECT_EQ(ServiceRequest::redirectAllowed(RedirectRule::sameHostHttps, service, target), c.sameHost);
        EXPECT_EQ(ServiceRequest::redirectAllowed(RedirectRule::httpsOnly, service, target), c.httpsOnly);
    }

    // A refused redirect ends the request before anything is asked there.
    LoopbackHttpServer elsewhere;
    elsewhere.setDefaultResponse({200, "taken"});
    // Both locations are plain http, one to another server and one back to this one, which neither
    // rule in the table allows.
    for (const QByteArray& location :
         {QByteArray("http://localhost:") + QByteArray::number(elsewhere.serverPort()) + "/other",
          server.baseUrl().toEncoded() + "/plain-http-again"}) {
        SCOPED_TRACE(location.constData());
        server.setDefaultResponse(HttpTestResponse::redirect(location));
        auto result = get(QStringLiteral("/moved"), limits(1024));
        ASSERT_TRUE(waitUntil([&] { return result->done; }));
        const auto error = result->errorAs<ServiceRequestError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ServiceRequestError::Kind::redirectRefused);
    }
    // The other server was never asked, and this one saw exactly the two /moved requests, never
    // the redirect's target.
    EXPECT_TRUE(elsewhere.requests.isEmpty());
    EXPECT_EQ(server.requests.size(), 2);
}
