#pragma once

#include "core/ble_adapter/ble_central.h"
#include "core/ble_adapter/one_shot.h"

#include <QPointer>

#include <variant>

namespace quorvel::test {

// A central whose every answer the test scripts: it records the requests the
// adapter makes and hands the test the streams it returned, to push updates,
// values and failures into.
class FakeBleCentral final : public BleCentral {
    Q_OBJECT
public:
    struct ConnectRequest {
        QString deviceId;
        QMap<QString, QList<QString>> servicesToDiscover;
        std::chrono::milliseconds timeout;
        QPointer<CentralConnectionStream> stream;
    };
    struct ScanRequest {
        QList<QString> services;
        CentralScanMode mode;
        QPointer<CentralScanStream> stream;
    };
    struct SubscribeRequest {
        CentralCharacteristicRef characteristic;
        QPointer<CentralNotificationStream> stream;
    };
    struct WriteRequest {
        CentralCharacteristicRef characteristic;
        QByteArray value;
        bool withResponse;
    };
    // A list of services, or the failure to throw.
    using ServicesAnswer = std::variant<QList<CentralService>, CentralFailure>;

    ~FakeBleCentral() override;

    BleCentralStatus status() const override { return m_status; }
    void setStatus(BleCentralStatus status)
    {
        m_status = status;
        Q_EMIT statusChanged(status);
    }

    CentralScanStream* scanForDevices(QList<QString> withServices, CentralScanMode mode) override;
    CentralConnectionStream* connectToDevice(QString deviceId, QMap<QString, QList<QString>> servicesToDiscover,
                                             std::chrono::milliseconds connectionTimeout) override;
    QCoro::Task<QList<CentralService>> getDiscoveredServices(QString deviceId) override;
    QCoro::Task<> discoverAllServices(QString deviceId) override;
    CentralNotificationStream* subscribeToCharacteristic(CentralCharacteristicRef characteristic) override;
    QCoro::Task<> writeCharacteristicWithResponse(CentralCharacteristicRef characteristic, QByteArray value) override;
    QCoro::Task<> writeCharacteristicWithoutResponse(CentralCharacteristicRef characteristic,
                                                     QByteArray value) override;

    // Scripted answers.
    QList<ServicesAnswer> cachedServicesAnswers; // taken in order; the last one repeats
    std::optional<CentralFailure> fullDiscoveryFailure;
    std::optional<CentralFailure> writeFailure;
    // While set, cancelling a connection stream waits until the test completes it.
    std::optional<OneShot<bool>> holdConnectionRelease;
    // As BlueZ's central does, ends the notification streams it still feeds
    // when it is deleted.
    bool endsNotificationsWhenDeleted = false;

    // What the adapter asked for.
    QList<ScanRequest> scans;
    QList<ConnectRequest> connects;
    QList<SubscribeRequest> subscriptions;
    QList<WriteRequest> writes;
    QStringList cancelled; // "scan", "connect:<id>", "notify:<characteristic>"
    int cachedServiceReads = 0;
    int fullDiscoveries = 0;

private:
    QCoro::Task<bool> releaseConnection(QString deviceId, std::optional<OneShot<bool>> hold);

    BleCentralStatus m_status = BleCentralStatus::ready;
};

} // namespace quorvel::test
