// The feedback form's rules over the real service, a loopback web service
// and a TLS storage server.
#include "feedback_test_support.h"

#include "features/feedback/feedback_controller.h"
#include "main/app_route_table.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "support/quick_test_support.h"

#include <QDataStream>
#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;

namespace feedback_controller_test {

namespace {

// Each test gets a controller that shows English texts, has no log archive, and uses an API that
// hands out upload tokens for the storage server's host. Uploads to storage get an empty 200
// answer unless a test sets another.
class FeedbackControllerTest : public FeedbackServiceFixture {
protected:
    FeedbackControllerTest()
    {
        useEnglishTexts();
        // An archiver that yields no path makes every submission go without logs until a test sets
        // another one. AFailedLogArchiveSendsWithoutLogs relies on this to see "Failed to compress
        // logs".
        controller.setLogArchiver([] { return std::optional<QString>(); });
        // The token stays valid for 3600 s past kNow, so it cannot expire while a test runs on the
        // fake clock.
        serveApi(tokenAnswer(tokenData(storage.host(), kNow + 3600)));
        storage.setDefaultResponse({200, {}});
    }

    void submitAndWait()
    {
        // A failed submission still finishes. Failures therefore show up as snackbars for the test
        // to check, not as a failed assertion here.
        auto result = runTask(controller.submitForm());
        ASSERT_TRUE(finish(result));
    }

    // Writes a 32x24 dark green PNG under that name and returns it as a local file URL, as a
    // picker would.
    QUrl image(const QString& name) { return QUrl::fromLocalFile(writeFile(name, filledPng(Qt::darkGreen, {32, 24}))); }

    // The picker's answer, once its pictures have been tried.
    void pick(const QList<QUrl>& files) { ASSERT_TRUE(finish(runTask(controller.addPictures(files)))); }

    // Counts the API requests whose path ends with endpoint. For example, "/add" counts record
    // submissions and leaves out token requests.
    int apiRequests(const char* endpoint) const
    {
        int n = 0;
        for (const HttpTestRequest& request : api.requests)
            n += request.url.path().endsWith(QLatin1String(endpoint)) ? 1 : 0;
        return n;
    }

    // Collects each snackbar the controller shows (title, message, duration) so tests can compare
    // them.
    SnackbarRecorder snackbars;
    FeedbackController controller;
};

} // namespace

// Text of only spaces and screenshots alone each count as content and are sent. A form with
// neither is refused with a required-fields error, and no record reaches "/add".
TEST_F(FeedbackControllerTest, WhatCountsAsContent)
{
    struct Case {
        const char* name;
        const char* content;
        int images;
        bool sent;
    };
    for (const Case& c : {Case{"spaces only", "   ", 0, true}, Case{"screenshots only", "", 1, true},
                          Case{"empty", "", 0, false}}) {
        SCOPED_TRACE(c.name);
        // The loop shares one fixture across cases, so requests, snackbars and pictures from the
        // previous case are cleared first. Removing index 0 repeatedly empties the list.
        api.requests.clear();
        snackbars.shown.clear();
        while (!controller.images().isEmpty())
            controller.removeImage(0);
        controller.setContent(QString::fromUtf8(c.content));
        for (int i = 0; i < c.images; ++i)
            pick({image(QStringLiteral("s%1.png").arg(i))});

        submitAndWait();

        EXPECT_EQ(apiRequests("/add"), c.sent ? 1 : 0);
        ASSERT_EQ(snackbars.shown.size(), 1);
        if (c.sent) {
            // The content is sent exactly as typed, so "   " arrives untrimmed.
            EXPECT_EQ(submittedRecord().value("content").toString(), QString::fromUtf8(c.content));
            EXPECT_EQ(snackbars.shown[0].title, QStringLiteral("Success"));
            EXPECT_EQ(snackbars.shown[0].message, QStringLiteral("Thanks! Your feedback has been sent."));
        } else {
            EXPECT_EQ(snackbars.shown[0].title, QStringLiteral("Error"));
            EXPECT_EQ(snackbars.shown[0].message, QStringLiteral("Please fill in all required fields"));
        }
        // Both outcomes clear the submitting flag and return the progress to 0.
        EXPECT_FALSE(controller.isSubmitting());
        EXPECT_EQ(controller.progress(), 0.0);
    }
}

TEST_F(FeedbackControllerTest, AtMostFourScreenshots)
{
    // The first argument of pickerRequested is the number of free places left for screenshots.
    QSignalSpy asked(&controller, &FeedbackController::pickerRequested);
    pick({image("a.png"), image("b.png"), image("c.png")});
    EXPECT_TRUE(snackbars.shown.isEmpty());

    controller.pickImage();
    ASSERT_EQ(asked.size(), 1);
    // Three of four places are taken, so one is offered.
    EXPECT_EQ(asked[0][0].toInt(), 1);
    // Three chosen for one free place: the first is added, with the tip.
    pick({image("d.png"), image("e.png"), image("f.png")});
    // Only d.png fills the last place; e.png and f.png are dropped.
    ASSERT_EQ(controller.images().size(), 4);
    EXPECT_TRUE(controller.images()[3].endsWith(QLatin1String("/d.png")));
    ASSERT_EQ(snackbars.shown.size(), 1);
    EXPECT_EQ(snackbars.shown[0].title, QStringLiteral("Tip"));
    EXPECT_EQ(snackbars.shown[0].message, QStringLiteral("You can upload up to 4 screenshots"));

    // Full: no picker, the tip again.
    controller.pickImage();
    // A full form emits no pickerRequested; it only repeats the tip.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(snackbars.shown.size(), 2);

    // A cancelled picker changes nothing; a remove takes that position.
    pick({});
    controller.removeImage(0);
    // Removing index 0 drops a.png, so b.png moves to the front.
    EXPECT_TRUE(controller.images()[0].endsWith(QLatin1String("/b.png")));
    // An index past the end is ignored, leaving the 4 - 1 = 3 pictures.
    controller.removeImage(7);
    EXPECT_EQ(controller.images().size(), 3);
}

// A picture that does not decode is refused with one tip and takes no place;
// a readable one picked with it is added.
TEST_F(FeedbackControllerTest, APictureThatDoesNotDecodeIsRefused)
{
    // Its header reads, its pixel data is damaged.
    QByteArray damaged = filledPng(Qt::darkGreen);
    // The offset just past the "IDAT" tag, where the compressed pixel data starts. indexOf gives
    // -1 when the tag is missing, which makes this 3.
    const qsizetype data = damaged.indexOf("IDAT") + 4;
    // Above 4 means the tag was found past the file's start.
    ASSERT_GT(data, 4);
    // Inverts eight bytes, leaving the first two bytes of the chunk data as they are, so the
    // header still reads but decoding fails.
    for (qsizetype at = data + 2; at < data + 10; ++at)
        damaged[at] = char(~damaged[at]);
    // A bitmap header asking for 20000 x 20000 pixels, more than the image
    // reader allocates.
    QByteArray huge;
    QDataStream out(&huge, QIODevice::WriteOnly);
    // Bitmap fields are little-endian. After "BM" come the file size, a reserved word, the pixel
    // offset 54 (14-byte file header plus 40-byte info header), the info header size, width,
    // height, one plane, 24 bits per pixel, no compression, resolution and palette counts. No
    // pixel data follows.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54) << quint32(0) << quint32(54) << quint32(40) << qint32(20000) << qint32(20000) << quint16(1)
        << quint16(24) << quint32(0) << quint32(0) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
    } cases[] = {{"not a picture", "corrupt.jpg", "\x12\x34 not a picture at all"},
                 {"empty", "empty.png", {}},
                 {"damaged pixel data", "damaged.png", damaged},
                 {"too large to decode", "huge.bmp", huge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (!controller.images().isEmpty())
            controller.removeImage(0);
        snackbars.shown.clear();
        // Each bad file is picked together with good.png, showing that one refusal does not stop
        // the rest of the pick.
        pick({QUrl::fromLocalFile(writeFile(QString::fromLatin1(c.file), c.bytes)), image("good.png")});
        ASSERT_EQ(controller.images().size(), 1);
        EXPECT_TRUE(controller.images()[0].endsWith(QLatin1String("/good.png")));
        ASSERT_EQ(snackbars.shown.size(), 1);
        EXPECT_EQ(snackbars.shown[0].title, QStringLiteral("Tip"));
        EXPECT_EQ(snackbars.shown[0].message, QStringLiteral("This picture can't be opened: it is damaged or too large."));
        // The log names the refused file.
        EXPECT_TRUE(logs.contains(QStringLiteral("Refused a picture: ") + QString::fromLatin1(c.file)));
    }
}

TEST_F(FeedbackControllerTest, ASecondSubmitWhileOneRunsDoesNothingAndAFailureKeepsTheForm)
{
    // Every API request stalls, so the first submission stays in flight until the timeout.
    // Clearing the handler makes this default apply to every endpoint.
    api.setDefaultResponse(HttpTestResponse::stalled());
    api.setHandler({});
    controller.setContent(QStringLiteral("it broke"));
    controller.setContact(QStringLiteral("me@example.org"));
    pick({image("a.png")});

    auto first = runTask(controller.submitForm());
    // Waits until the first request reaches the API, so the second submit happens while the first
    // is running.
    ASSERT_TRUE(waitUntil([&] { return !api.requests.isEmpty(); }));
    EXPECT_TRUE(controller.isSubmitting());
    controller.submit();
    auto second = runTask(controller.submitForm());
    // The second submitForm is done at once and sends nothing.
    EXPECT_TRUE(second->done);
    // Advancing the fake clock by kApiTimeout times out the stalled request.
    clock.advance(FeedbackService::kApiTimeout);
    ASSERT_TRUE(finish(first));

    // Only the first submission's one request arrived.
    EXPECT_EQ(api.requests.size(), 1);
    ASSERT_EQ(snackbars.shown.size(), 1);
    EXPECT_EQ(snackbars.shown[0].title, QStringLiteral("Error"));
    // One sentence of the failure's kind, for 5 s; the whole reason once in
    // the log, without the markers that wrapped it.
    EXPECT_EQ(snackbars.shown[0].message, QStringLiteral("The request took too long. Check your connection and try again."));
    EXPECT_EQ(snackbars.shown[0].durationMs, 5000);
    EXPECT_EQ(logs.count(QStringLiteral("Feedback submission error: the request timed out")), 1);
    // No log line may keep the "Exception: " marker that wrapped the reason.
    for (const QString& line : std::as_const(logs.lines))
        EXPECT_FALSE(line.contains(QLatin1String("Exception: "))) << line.toStdString();
    EXPECT_FALSE(controller.isSubmitting());
    // Content, contact and picture are kept so the user can retry.
    EXPECT_EQ(controller.content(), QStringLiteral("it broke"));
    EXPECT_EQ(controller.contact(), QStringLiteral("me@example.org"));
    EXPECT_EQ(controller.images().size(), 1);
}

// Each kind of failure the form can tell apart reaches the user as its one
// sentence (once as a screenful of the server's answer); its reason is
// logged once, not wrapped in markers.
TEST_F(FeedbackControllerTest, EachFailureKindIsOneSentenceAndItsReasonOneLogLine)
{
    // Each case pairs the token answer and the record answer with the translation key of the
    // expected message and the reason expected in the log.
    struct Case {
        const char* name;
        HttpTestResponse token;
        HttpTestResponse submit;
        const char* shownKey;
        const char* logged;
    };
    const HttpTestResponse goodToken = tokenAnswer(tokenData(storage.host(), kNow + 3600));
    // Wraps a data string four times kMaxAnswerBytes long in an otherwise valid token answer.
    const QByteArray huge = R"({"code":1,"data":")" + QByteArray(4 * FeedbackService::kMaxAnswerBytes, 'A') + R"("})";
    // The first three cases fail at the token request, so their record answer stays empty. The
    // last two get a good token and fail at the record.
    const std::vector<Case> cases = {
        {"an answer too large", {200, huge}, {}, "feedback_error_too_large", "the answer is larger than 16384 bytes"},
        {"credentials refused", {200, R"({"code":0,"msg":"quota"})"}, {}, "feedback_error_refused",
         "Could not get upload credentials: quota"},
        {"an error status", {500, "overloaded"}, {}, "feedback_error_refused", "HTTP status 500"},
        {"the record refused", goodToken, {200, R"({"code":2,"msg":"too long"})"}, "feedback_error_refused",
         "Submission failed: too long"},
        {"an answer that is no object", goodToken, {200, "[]"}, "feedback_error_bad_answer",
         "the response is not a JSON object"},
    };
    controller.setContent(QStringLiteral("it broke"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveApi(c.token, c.submit);
        snackbars.shown.clear();
        logs.lines.clear();
        submitAndWait();
        ASSERT_EQ(snackbars.shown.size(), 1);
        // The expected message is the translation of the key, not a literal text.
        EXPECT_EQ(snackbars.shown[0].message, quorvel::tr(QString::fromLatin1(c.shownKey)));
        // If this fails, it prints the first 2000 characters of the log.
        EXPECT_EQ(logs.count(QStringLiteral("Feedback submission error: ") + QString::fromUtf8(c.logged)), 1)
            << logs.lines.join(QLatin1Char('\n')).left(2000).toStdString();
        for (const QString& line : std::as_const(logs.lines))
            EXPECT_FALSE(line.contains(QLatin1String("Exception: "))) << line.toStdString();
        EXPECT_EQ(controller.content(), QStringLiteral("it broke"));
    }
}

TEST_F(FeedbackControllerTest, AFailedLogArchiveSendsWithoutLogs)
{
    controller.setContent(QStringLiteral("no logs"));
    submitAndWait();
    // With the fixture's archiver, the failure is logged and the record still goes out, with a
    // null log_file and no storage upload.
    EXPECT_TRUE(logs.contains(QStringLiteral("Failed to compress logs")));
    EXPECT_EQ(apiRequests("/add"), 1);
    EXPECT_TRUE(submittedRecord().value("log_file").isNull());
    EXPECT_TRUE(storage.requests.isEmpty());

    // With an archive it goes along as the "zip" file.
    api.requests.clear();
    // Two bytes are enough here; the test only checks that the file is uploaded and referenced.
    const QString archive = writeFile(QStringLiteral("logs_archive.zip"), "PK");
    controller.setLogArchiver([archive] { return std::optional<QString>(archive); });
    submitAndWait();
    // No pictures were picked, so the one upload is the archive.
    ASSERT_EQ(storage.requests.size(), 1);
    EXPECT_TRUE(storage.requests[0].url.path().startsWith(QLatin1String("/feedback/logs/")));
    EXPECT_TRUE(submittedRecord().value("log_file").isString());
}

TEST_F(FeedbackControllerTest, WithoutAConfiguredServiceSubmitFailsAtOnceAndKeepsTheForm)
{
    // Without this variable no feedback service is configured.
    qunsetenv("QUORVEL_SERVICE_URL");
    controller.setContent(QStringLiteral("keep me"));
    pick({image("a.png")});
    auto result = runTask(controller.submitForm());
    // Submission fails before any request and finishes at once.
    EXPECT_TRUE(result->done);
    ASSERT_EQ(snackbars.shown.size(), 1);
    EXPECT_EQ(snackbars.shown[0].title, QStringLiteral("Error"));
    EXPECT_EQ(snackbars.shown[0].message, QStringLiteral("Feedback cannot be sent: no feedback service is set up for this installation."));
    EXPECT_FALSE(controller.isSubmitting());
    EXPECT_EQ(controller.content(), QStringLiteral("keep me"));
    EXPECT_EQ(controller.images().size(), 1);
    EXPECT_TRUE(api.requests.isEmpty());
}

TEST_F(FeedbackControllerTest, TheRouteMakesItsControllerAndASuccessLeavesThePage)
{
    // A navigator built from the app's own route table, with no observers.
    auto navigator = std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{});
    ServiceRegistry::instance().put<AppNavigator>(navigator, {}, true);
    // Pushing "/" first gives a page that a successful submission can return to.
    ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/")));
    ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/feedback")));
    // Opening the route registered its own controller in the service registry.
    auto routed = ServiceRegistry::instance().find<FeedbackController>();
    ASSERT_TRUE(routed);
    routed->setLogArchiver([] { return std::optional<QString>(); });
    routed->setContent(QStringLiteral("thanks"));
    auto result = runTask(routed->submitForm());
    ASSERT_TRUE(finish(result));

    // Success popped the feedback page, leaving "/" current.
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    // Leaving the page unregistered the controller.
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<FeedbackController>());
    ASSERT_EQ(snackbars.shown.size(), 1);
    EXPECT_EQ(snackbars.shown[0].title, QStringLiteral("Success"));
    EXPECT_EQ(routed->deviceModel(), QStringLiteral("Unknown Device"));
    routed.reset();
    ServiceRegistry::instance().reset();
    // Runs deferred deletions so objects released here are gone before the next test.
    deliverPostedEvents({.deferredDeletes = true});
}

} // namespace feedback_controller_test
