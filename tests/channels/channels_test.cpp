/*
 * Tests method and event channels that share one Messenger. Two MethodChannels with the same name
 * on opposite sides each reach the other side's handler. Calls, listens, and replies or events
 * posted from worker threads are queued as Qt posted events, and settle() drains them on the
 * test's thread. The event tests check the order of listen and cancel, that a sink from an ended
 * listen reaches nobody, and that a subscription dropped before delivery never starts.
 */
#include "event_channel.h"
#include "method_channel.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace quorvel;

namespace {

// Several rounds are run because delivering one posted event can post another, such as a call
// whose reply is queued in turn. A single round could leave those later hops undelivered.
void settle()
{
    for (int round = 0; round < 6; ++round)
        QCoreApplication::sendPostedEvents();
}

// Reduces events to their payloads so comparisons ignore the event kind; an error event
// contributes an empty QVariant.
QList<QVariant> values(const QList<ChannelEvent>& events)
{
    QList<QVariant> out;
    for (const ChannelEvent& e : events)
        out.append(e.value);
    return out;
}

}  // namespace

TEST(MethodChannel, EachSideCallsTheOtherSidesHandler)
{
    Messenger messenger;
    const MethodChannel plugin(messenger, QStringLiteral("c"), ChannelSide::platform);
    const MethodChannel app(messenger, QStringLiteral("c"), ChannelSide::application);
    QStringList heard;
    plugin.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        heard.append("plugin:" + call.method);
        result.success(QByteArray("\x01\x02", 2));
    });
    app.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        heard.append("app:" + call.method);
        result.notImplemented();
    });
    QList<MethodReply> replies;
    app.invokeMethod(QStringLiteral("toPlugin"), {}, [&](const MethodReply& r) { replies.append(r); });
    plugin.invokeMethod(QStringLiteral("toApp"), {}, [&](const MethodReply& r) { replies.append(r); });
    settle();
    EXPECT_EQ(heard, (QStringList{"plugin:toPlugin", "app:toApp"}));
    ASSERT_EQ(replies.size(), 2);
    // The plugin's two-byte success arrives as a QByteArray, and the app's notImplemented arrives
    // as that reply kind.
    EXPECT_EQ(replies[0].value.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(replies[1].kind, MethodReply::Kind::notImplemented);
    // A one-way channel keeps its single shared handler.
    EXPECT_FALSE(messenger.hasMethodCallHandler(QStringLiteral("c")));
}

// The handler copies its MethodResult into a worker thread that answers twice. Only the first
// answer may reach the caller, and it must run on the thread that owns the messenger.
TEST(MethodChannel, AReplyFromAnotherThreadArrivesOnceOnTheMessengersThread)
{
    Messenger messenger;
    const MethodChannel plugin(messenger, QStringLiteral("c"), ChannelSide::platform);
    const MethodChannel app(messenger, QStringLiteral("c"), ChannelSide::application);
    std::thread worker;
    plugin.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        worker = std::thread([result]() mutable {
            result.success(1);
            result.success(2);
        });
    });
    QList<QThread*> threads;
    QList<int> values;
    app.invokeMethod(QStringLiteral("m"), {}, [&](const MethodReply& r) {
        threads.append(QThread::currentThread());
        values.append(r.value.toInt());
    });
    // The first drain delivers the call, which starts the worker; after the join, the second drain
    // delivers the reply the worker posted.
    settle();
    worker.join();
    settle();
    EXPECT_EQ(values, QList<int>{1});
    EXPECT_EQ(threads, QList<QThread*>{QThread::currentThread()});
}

TEST(EventChannel, ListenCancelAndSinksOfEndedListens)
{
    Messenger messenger;
    const EventChannel channel(messenger, QStringLiteral("e"));
    QList<QString> calls;
    QList<EventSink> sinks;
    channel.setStreamHandler({[&](const QVariant& args, const EventSink& sink) {
                                  calls.append("listen:" + args.toString());
                                  sinks.append(sink);
                              },
                              [&](const QVariant&) { calls.append("cancel"); }});
    QList<ChannelEvent> first, second;
    EventSubscription a = channel.listen(QStringLiteral("a"), [&](const ChannelEvent& e) { first.append(e); });
    EXPECT_TRUE(calls.isEmpty());  // a listen is delivered on a later turn
    settle();
    ASSERT_EQ(sinks.size(), 1);
    // Sink calls made on the test's own thread reach the listener without a drain, so both events
    // are already counted.
    sinks[0].success(1);
    sinks[0].error(QStringLiteral("E"), QStringLiteral("bad"));
    EXPECT_EQ(first.size(), 2);
    EXPECT_EQ(first[1].kind, ChannelEvent::Kind::error);

    // A second listen ends the first: its producer hears cancel, then listen;
    // the old sink reaches nobody.
    EventSubscription b = channel.listen(QStringLiteral("b"), [&](const ChannelEvent& e) { second.append(e); });
    settle();
    EXPECT_EQ(calls, (QStringList{"listen:a", "cancel", "listen:b"}));
    // sinks[0] belongs to the ended listen, so its 2 is dropped, and first still holds only the 1
    // and the error's empty value.
    sinks[0].success(2);
    sinks[1].success(3);
    EXPECT_EQ(values(first), (QList<QVariant>{1, QVariant()}));
    EXPECT_EQ(values(second), (QList<QVariant>{3}));

    // Events sent from another thread arrive in order on ours; after a
    // cancel nothing arrives, and the producer hears of it.
    std::thread producer([sink = sinks[1]] {
        for (int i = 10; i < 15; ++i)
            sink.success(i);
    });
    producer.join();
    settle();
    EXPECT_EQ(values(second), (QList<QVariant>{3, 10, 11, 12, 13, 14}));
    b.cancel();
    // This event is sent after the cancel and must not arrive; the producer is told through its
    // cancel handler.
    sinks[1].success(99);
    settle();
    EXPECT_EQ(second.size(), 6);
    EXPECT_EQ(calls.last(), QStringLiteral("cancel"));

    // A listen cancelled before it was delivered never starts.
    calls.clear();
    {
        // The subscription is destroyed at the end of this scope, before any drain, so the
        // producer hears neither listen nor cancel.
        EventSubscription dropped = channel.listen({}, [](const ChannelEvent&) {});
    }
    settle();
    EXPECT_TRUE(calls.isEmpty());
}
