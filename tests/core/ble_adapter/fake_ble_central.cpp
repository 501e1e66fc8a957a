/*
 * Implements FakeBleCentral's requests. Each scan, connect or subscribe builds a stream parented
 * to the central and records the request together with that stream. It also installs a release
 * callback that appends an entry to cancelled, so a test can see when the adapter let the stream
 * go. Service reads, full discovery and writes first count or record the call and then throw the
 * scripted failure, if there is one, so failed calls still show up.
 */
#include "fake_ble_central.h"

namespace quorvel::test {

FakeBleCentral::~FakeBleCentral()
{
    // Off by default. When set, the central closes its notification streams on teardown.
    if (!endsNotificationsWhenDeleted)
        return;
    for (const SubscribeRequest& request : std::as_const(subscriptions)) {
        // Streams are held by QPointer, so a stream already deleted reads as null and is skipped.
        if (request.stream)
            request.stream->end();
    }
}

CentralScanStream* FakeBleCentral::scanForDevices(QList<QString> withServices, CentralScanMode mode)
{
    auto* stream = new CentralScanStream(this);
    stream->setRelease([this] {
        cancelled << QStringLiteral("scan");
        return completedTask();
    });
    scans.append({withServices, mode, stream});
    return stream;
}

CentralConnectionStream* FakeBleCentral::connectToDevice(QString deviceId,
                                                         QMap<QString, QList<QString>> servicesToDiscover,
                                                         std::chrono::milliseconds connectionTimeout)
{
    auto* stream = new CentralConnectionStream(this);
    // holdConnectionRelease is read when the release runs, not when the connection started, so a
    // test may set it at any time before the stream is cancelled.
    stream->setRelease([this, deviceId] { return releaseConnection(deviceId, holdConnectionRelease); });
    connects.append({deviceId, servicesToDiscover, connectionTimeout, stream});
    return stream;
}

QCoro::Task<bool> FakeBleCentral::releaseConnection(QString deviceId, std::optional<OneShot<bool>> hold)
{
    // A held release ends with what the test sets: whether the light confirmed.
    bool confirmed = true;
    if (hold)
        confirmed = co_await *hold;
    // Recorded only after the hold completes, so a held connection is not yet listed as cancelled.
    cancelled << QStringLiteral("connect:") + deviceId;
    co_return confirmed;
}

QCoro::Task<QList<CentralService>> FakeBleCentral::getDiscoveredServices(QString /*deviceId*/)
{
    ++cachedServiceReads;
    const ServicesAnswer answer =
        cachedServicesAnswers.size() > 1 ? cachedServicesAnswers.takeFirst() : cachedServicesAnswers.value(0);
    if (const auto* failure = std::get_if<CentralFailure>(&answer))
        throw CentralError(*failure);
    co_return std::get<QList<CentralService>>(answer);
}

QCoro::Task<> FakeBleCentral::discoverAllServices(QString /*deviceId*/)
{
    // Counted before the failure check, so failed discoveries count too.
    ++fullDiscoveries;
    if (fullDiscoveryFailure)
        throw CentralError(*fullDiscoveryFailure);
    co_return;
}

CentralNotificationStream* FakeBleCentral::subscribeToCharacteristic(CentralCharacteristicRef characteristic)
{
    auto* stream = new CentralNotificationStream(this);
    // The id is copied, so the lambda does not depend on characteristic after this call.
    const QString id = characteristic.characteristicId;
    stream->setRelease([this, id] {
        cancelled << QStringLiteral("notify:") + id;
        return completedTask();
    });
    subscriptions.append({characteristic, stream});
    return stream;
}

QCoro::Task<> FakeBleCentral::writeCharacteristicWithResponse(CentralCharacteristicRef characteristic,
                                                              QByteArray value)
{
    // Recorded before any failure is thrown, so failed writes are listed too.
    writes.append({characteristic, value, true});
    if (writeFailure)
        throw CentralError(*writeFailure);
    co_return;
}

QCoro::Task<> FakeBleCentral::writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                                 QByteArray value)
{
    writes.append({characteristic, value, false});
    if (writeFailure)
        throw CentralError(*writeFailure);
    co_return;
}

} // namespace quorvel::test

#include "moc_fake_ble_central.cpp"
