/*
 * Plays the platform side of the capture channels for tests. Every method call is recorded and
 * then answered by a replaceable callback, and the event sink handed over when the service starts
 * listening is kept so tests can push events through it.
 */
#pragma once

#include "core/mirelune/mirelune_service.h"

#include "event_channel.h"
#include "method_channel.h"

#include <QList>

#include <functional>

namespace quorvel::test {

// The platform's end of the capture channels, answering as a test says.
struct ScriptedPlugin {
    explicit ScriptedPlugin(Messenger& messenger)
        : channel(messenger, QString::fromLatin1(MireluneService::kMethodChannel), ChannelSide::platform),
          events(messenger, QString::fromLatin1(MireluneService::kEventChannel))
    {
        // The call is stored before it is answered, so it is counted whatever the answer does.
        channel.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
            calls.append(call);
            answer(call, result);
        });
        // The listen handler stores the sink, and the cancel handler is empty.
        events.setStreamHandler({[this](const QVariant&, const EventSink& s) { sink = s; }, {}});
    }
    MethodChannel channel;
    EventChannel events;
    EventSink sink;
    QList<MethodCall> calls;
    // By default each call succeeds with no value, which the service reads as its fallback result.
    std::function<void(const MethodCall&, MethodResult&)> answer = [](const MethodCall&, MethodResult& r) {
        r.success();
    };
};

}  // namespace quorvel::test
