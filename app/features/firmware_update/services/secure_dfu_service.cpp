/*
 * Drives one firmware transfer to a light over BLE: startDfu reads the archive and hands it to a
 * DfuRun. The DfuRun owns a DfuLink for the current connection and replaces it on every reconnect.
 * DfuLink turns the adapter's connection updates and notifications into a queue of answers plus a
 * single waiter, which a notification, a lost link or a timer resolves. DfuRun connects, enters
 * the boot loader if only the buttonless characteristic is offered, then sends the init packet and
 * the image object by object over the control point and packet characteristics. LinkLost leads to
 * a reconnect while shared retries remain; DfuFailure ends the run and is reported through
 * onError.
 */
#include "features/firmware_update/services/secure_dfu_service.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_adapter/one_shot.h"
#include "core/ble_protocol/dfu_crc32.h"
#include "core/ble_protocol/dfu_protocol.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/utils/clock.h"
#include "features/firmware_update/services/dfu_archive.h"
#include "log/app_log.h"

#include <QList>
#include <QObject>

#include <memory>
#include <stdexcept>

namespace quorvel {
namespace {

void logDfu(const QString& line)
{
    AppLog::print(QStringLiteral("[SecureDfu] ") + line);
}

// The link went away (or never came): the transfer may resume on a new one.
class LinkLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The light refused or the transfer cannot go on: the update fails.
class DfuFailure : public std::runtime_error {
public:
    DfuFailure(int code, QString type, const QString& message)
        : std::runtime_error(message.toStdString()), code(code), type(std::move(type))
    {
    }
    int code;
    QString type;
};

// Codes passed to onError. A refusal by the light is this base plus its result byte, so result r
// gives 0x1000 + r. The three below are local failures: the file, the link, and repeated bad
// checksums.
constexpr int kRemoteErrorBase = 0x1000;
constexpr int kFileError = 0x0FFF;
constexpr int kLinkError = 0x0FFE;
constexpr int kChecksumError = 0x0FFD;

// Wording for a control-point result byte in failure messages; a byte without a case appears as
// "result" followed by its number.
QString resultText(std::uint8_t result)
{
    switch (result) {
    case Dfu::opcodeNotSupported: return QStringLiteral("opcode not supported");
    case Dfu::invalidParameter: return QStringLiteral("invalid parameter");
    case Dfu::insufficientResources: return QStringLiteral("insufficient resources");
    case Dfu::invalidObject: return QStringLiteral("invalid object");
    case Dfu::unsupportedType: return QStringLiteral("unsupported type");
    case Dfu::operationNotPermitted: return QStringLiteral("operation not permitted");
    case Dfu::operationFailed: return QStringLiteral("operation failed");
    case Dfu::extendedError: return QStringLiteral("extended error");
    default: return QStringLiteral("result %1").arg(result);
    }
}

// What ended a wait in DfuLink::next: a notification or the connection coming up (response), the
// link dropping (lost), or the time limit (timeout).
struct Wake {
    enum Kind { response, lost, timeout } kind = response;
    QByteArray value;
};

// One connection to the light: its state stream, the notifications of one
// characteristic and the answers not yet taken.
class DfuLink : public QObject {
public:
    DfuLink(BleAdapter* adapter, QString deviceId) : m_adapter(adapter), m_deviceId(std::move(deviceId)) {}

    bool isLost() const { return m_lost; }

    // Connects and waits for the first connected update. Disconnected updates, stream errors and
    // the stream ending all mark the link lost, which also ends this wait with a LinkLost.
    QCoro::Task<> open()
    {
        ConnectionUpdateStream* stream = m_adapter->connectToDevice(m_deviceId, SecureDfuService::kConnectionTimeout);
        m_stream = stream;
        connect(stream, &ConnectionUpdateStream::update, this, [this](const AdapterConnectionStateUpdate& update) {
            // m_connected lets only the first connected update wake a waiter; later repeats are
            // ignored.
            if (update.connectionState == AdapterConnectionState::connected && !m_connected) {
                m_connected = true;
                wake({Wake::response, {}});
            } else if (update.connectionState == AdapterConnectionState::disconnected) {
                markLost();
            }
        });
        connect(stream, &ConnectionUpdateStream::error, this, [this](const AdapterException&) { markLost(); });
        connect(stream, &ClosableStream::ended, this, [this] { markLost(); });
        // Waits one second longer than the timeout handed to the adapter, so the adapter's own
        // limit runs out first.
        const Wake woke = co_await next(SecureDfuService::kConnectionTimeout + std::chrono::seconds(1), false);
        if (woke.kind != Wake::response)
            throw LinkLost("the light did not connect");
    }

    // Subscribes, and lets the central take the subscription in before
    // anything is written that the light answers.
    QCoro::Task<> listen(QString characteristic)
    {
        NotificationStream* stream =
            m_adapter->subscribeToCharacteristic({m_deviceId, GattIds::dfuService, characteristic});
        // Notifications are queued in m_answers even while nobody waits, so an answer that arrives
        // before answer() is called is kept.
        connect(stream, &NotificationStream::value, this, [this](const QByteArray& value) {
            m_answers.append(value);
            wake({Wake::response, {}});
        });
        const OneShot<bool> settled;
        // The queued call runs only after the events already posted to this thread. This gives the
        // subscription one turn of the event loop before the caller writes.
        QMetaObject::invokeMethod(this, [settled] { settled.set(true); }, Qt::QueuedConnection);
        co_await settled;
    }

    QCoro::Task<QList<AdapterService>> services()
    {
        try {
            auto discovering = m_adapter->discoverServices(m_deviceId);
            co_return co_await discovering;
        } catch (const AdapterException& error) {
            // Adapter errors during discovery become LinkLost, so the run reconnects instead of
            // failing.
            throw LinkLost(error.message().toStdString());
        }
    }

    // Writes with response for control requests and without response for bulk packets. Any error,
    // and any write on a link already lost, leaves as LinkLost whatever type the adapter threw.
    QCoro::Task<> write(QString characteristic, QByteArray value, bool withResponse)
    {
        if (m_lost)
            throw LinkLost("the link is gone");
        std::optional<QString> failure;
        try {
            const AdapterQualifiedCharacteristic ref{m_deviceId, GattIds::dfuService, characteristic};
            QCoro::Task<> writing = withResponse ? m_adapter->writeCharacteristicWithResponse(ref, value)
                                                 : m_adapter->writeCharacteristicWithoutResponse(ref, value);
            co_await writing;
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (failure)
            throw LinkLost(failure->toStdString());
    }

    // The next notification, in order of arrival.
    QCoro::Task<QByteArray> answer()
    {
        // Checks the queue before the lost flag, so answers that arrived before the link dropped
        // are still handed out. Each wait gets the full response timeout, and a timeout counts as
        // a lost link so the run can reconnect and resume.
        for (;;) {
            if (!m_answers.isEmpty())
                co_return m_answers.takeFirst();
            if (m_lost)
                throw LinkLost("the link is gone");
            const Wake woke = co_await next(SecureDfuService::kResponseTimeout, true);
            if (woke.kind == Wake::timeout)
                throw LinkLost("the light did not answer in time");
        }
    }

    // Returns once the link is lost, or once limit passes with no wake at all. A notification
    // resolves the wait and restarts the limit, so steady notifications keep it waiting longer.
    QCoro::Task<> waitUntilLost(std::chrono::milliseconds limit)
    {
        while (!m_lost) {
            const Wake woke = co_await next(limit, true);
            if (woke.kind == Wake::timeout)
                co_return;
        }
    }

    // Disconnects only while the connection stream is still open; a stream that has ended or been
    // destroyed needs no disconnect.
    QCoro::Task<> close()
    {
        if (m_stream && !m_stream->isClosed()) {
            auto disconnecting = m_adapter->disconnectDevice(m_deviceId);
            co_await disconnecting;
        }
    }

private:
    void markLost()
    {
        m_lost = true;
        wake({Wake::lost, {}});
    }

    // Only a pending waiter is resolved; a wake with nobody waiting is dropped. That is why
    // answer() and waitUntilLost check m_answers and m_lost before each wait.
    void wake(const Wake& woke)
    {
        if (m_waiter && !m_waiter->isSet())
            m_waiter->set(woke);
    }

    // Waits for the next wake or until limit passes. With stopWhenLost, a link already lost
    // returns at once instead of waiting out the limit for a wake that cannot come.
    QCoro::Task<Wake> next(std::chrono::milliseconds limit, bool stopWhenLost)
    {
        if (stopWhenLost && m_lost)
            co_return Wake{Wake::lost, {}};
        const OneShot<Wake> waiter;
        m_waiter = waiter;
        // The timer has no parent; the unique_ptr frees it when the wait ends.
        std::unique_ptr<Timer> timer(Clock::instance().createTimer(nullptr));
        timer->setSingleShot(true);
        connect(timer.get(), &Timer::timeout, this, [waiter] { waiter.set({Wake::timeout, {}}); });
        timer->start(limit);
        const Wake woke = co_await waiter;
        // Stopped, and the waiter cleared, so neither a late timeout nor a later wake can reach a
        // finished wait.
        timer->stop();
        m_waiter.reset();
        co_return woke;
    }

    QPointer<BleAdapter> m_adapter;
    QString m_deviceId;
    QPointer<ConnectionUpdateStream> m_stream;
    QList<QByteArray> m_answers;
    // The waiter of the wait in progress, if any.
    std::optional<OneShot<Wake>> m_waiter;
    bool m_connected = false;
    // Once set, stays set for this link; a reconnect makes a new DfuLink.
    bool m_lost = false;
};

// One run of the transfer.
class DfuRun {
public:
    DfuRun(BleAdapter* adapter, QString address, DfuArchive archive, DfuEventHandlers handlers,
           DfuParameters parameters)
        : m_adapter(adapter), m_address(std::move(address)), m_archive(std::move(archive)),
          m_handlers(std::move(handlers)), m_parameters(parameters)
    {
    }

    // Runs the transfer and always closes the link before reporting. Failures other than
    // DfuFailure, such as adapter exceptions, are reported as communication errors with
    // kLinkError. Returns "completed" after onDfuCompleted, or "failed: " plus the message after
    // onError.
    QCoro::Task<QString> run()
    {
        std::optional<DfuFailure> failure;
        try {
            auto running = transfer();
            co_await running;
        } catch (const DfuFailure& error) {
            failure = error;
        } catch (const std::exception& error) {
            failure = DfuFailure(kLinkError, QStringLiteral("DFU_COMMUNICATION_ERROR"), QString::fromUtf8(error.what()));
        }
        if (m_link) {
            auto closing = m_link->close();
            co_await closing;
        }
        if (failure) {
            logDfu(QStringLiteral("%1 failed: %2").arg(m_address, QString::fromUtf8(failure->what())));
            emitError(failure->code, failure->type, QString::fromUtf8(failure->what()));
            co_return QStringLiteral("failed: ") + QString::fromUtf8(failure->what());
        }
        report(m_handlers.onDfuCompleted);
        co_return QStringLiteral("completed");
    }

private:
    void report(const DfuEventHandlers::Event& handler) const
    {
        if (handler)
            handler(m_address);
    }
    void emitError(int code, const QString& type, const QString& message) const
    {
        if (m_handlers.onError)
            m_handlers.onError(m_address, code, type, message);
    }
    // Reports the percentage of the image executed, and only when the whole-percent value changes.
    // For example, 25000 of 100000 bytes gives 25; a later 25400 also gives 25 and is not
    // reported.
    void emitProgress(qint64 executed)
    {
        const int percent = int(executed * 100 / m_archive.image.size());
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        if (m_handlers.onProgressChanged)
            m_handlers.onProgressChanged(m_address, percent);
    }

    // Opens a fresh DfuLink, closing the previous one first, so no queued answers or lost state
    // carry over from an old connection.
    QCoro::Task<> connect()
    {
        if (m_link) {
            auto closing = m_link->close();
            co_await closing;
        }
        m_link = std::make_unique<DfuLink>(m_adapter, m_address);
        report(m_handlers.onDeviceConnecting);
        auto opening = m_link->open();
        co_await opening;
        report(m_handlers.onDeviceConnected);
        const int mtu = m_adapter->mtu(m_address);
        // Each packet takes the ATT MTU less its 3-byte header, so an MTU of 247 gives 244-byte
        // packets. An MTU of 3 or less falls back to 20.
        m_packetSize = mtu > 3 ? mtu - 3 : SecureDfuService::kDefaultPacketSize;
    }

    // Connects again after a lost link, while retries are left.
    QCoro::Task<> reconnect(const QString& reason)
    {
        for (;;) {
            if (m_retriesLeft <= 0)
                throw DfuFailure(kLinkError, QStringLiteral("DFU_COMMUNICATION_ERROR"),
                                 QStringLiteral("the light was lost: ") + reason);
            --m_retriesLeft;
            logDfu(QStringLiteral("%1: link lost (%2), connecting again, %3 retries left")
                    .arg(m_address, reason)
                    .arg(m_retriesLeft));
            try {
                auto connecting = connect();
                co_await connecting;
                co_return;
            } catch (const LinkLost&) {
            }
        }
    }

    QCoro::Task<> transfer()
    {
        m_retriesLeft = m_parameters.numberOfRetries;
        bool connected = false;
        try {
            auto connecting = connect();
            co_await connecting;
            connected = true;
        } catch (const LinkLost&) {
        }
        // A failed first connection is treated like a lost link and already uses a retry.
        if (!connected) {
            auto again = reconnect(QStringLiteral("first connection failed"));
            co_await again;
        }
        report(m_handlers.onDfuProcessStarting);

        bool inBootloader = false;
        // Discovery and entering the boot loader are redone on each new link. After a loss the
        // light may already be in its boot loader, which discovery shows by the control point.
        for (;;) {
            std::optional<QString> lost;
            try {
                auto discovering = m_link->services();
                const QList<AdapterService> services = co_await discovering;
                inBootloader = hasCharacteristic(services, GattIds::dfuControlPoint);
                // With neither the control point nor the buttonless characteristic no retry helps,
                // so this fails at once.
                if (!inBootloader && !hasCharacteristic(services, GattIds::dfuButtonless))
                    throw DfuFailure(kRemoteErrorBase, QStringLiteral("DFU_SERVICE_NOT_FOUND"),
                                     QStringLiteral("the light has no firmware-update service"));
                if (!inBootloader) {
                    auto entering = enterBootloader();
                    co_await entering;
                }
                break;
            } catch (const LinkLost& error) {
                lost = QString::fromUtf8(error.what());
            }
            auto again = reconnect(*lost);
            co_await again;
        }
        report(m_handlers.onDfuProcessStarted);

        // sendAll starts over on each new link, but resumes from what the light reports holding,
        // so only unconfirmed objects are sent again.
        for (;;) {
            std::optional<QString> lost;
            try {
                auto sending = sendAll();
                co_await sending;
                break;
            } catch (const LinkLost& error) {
                lost = QString::fromUtf8(error.what());
            }
            auto again = reconnect(*lost);
            co_await again;
        }

        report(m_handlers.onDeviceDisconnecting);
        // The light restarts on its new image and drops the link itself.
        auto restarting = m_link->waitUntilLost(m_parameters.rebootTime);
        co_await restarting;
        auto closing = m_link->close();
        co_await closing;
        // Released so that run() does not close the link a second time.
        m_link.reset();
        report(m_handlers.onDeviceDisconnected);
    }

    // Looks for the characteristic only inside the DFU service, comparing UUIDs with
    // GattIds::sameUuid rather than as plain strings.
    static bool hasCharacteristic(const QList<AdapterService>& services, const QString& uuid)
    {
        for (const AdapterService& service : services) {
            if (!GattIds::sameUuid(service.uuid, GattIds::dfuService))
                continue;
            for (const AdapterCharacteristic& c : service.characteristics) {
                if (GattIds::sameUuid(c.uuid, uuid))
                    return true;
            }
        }
        return false;
    }

    // Asks the application firmware to restart into its boot loader, then rebuilds the link to it.
    // Listening comes before the write so the answer notification is queued, not missed.
    QCoro::Task<> enterBootloader()
    {
        report(m_handlers.onEnablingDfuMode);
        auto listening = m_link->listen(GattIds::dfuButtonless);
        co_await listening;
        auto writing = m_link->write(GattIds::dfuButtonless, QByteArray(1, char(Dfu::kEnterBootloader)), true);
        co_await writing;
        auto answering = m_link->answer();
        const QByteArray answer = co_await answering;
        // The answer must start with the buttonless response code, echo the enter-bootloader
        // opcode and carry success. Anything shorter or different fails the update without a
        // retry.
        if (answer.size() < 3 || std::uint8_t(answer[0]) != Dfu::kButtonlessResponse
            || std::uint8_t(answer[1]) != Dfu::kEnterBootloader || std::uint8_t(answer[2]) != Dfu::success)
            throw DfuFailure(kRemoteErrorBase, QStringLiteral("DFU_REMOTE_ERROR"),
                             QStringLiteral("the light refused to enter its boot loader"));
        // The light drops the link as it restarts; if it has not done so within the response
        // timeout, the link is closed anyway. rebootTime is then left for the boot loader to come
        // up before connecting.
        auto restarting = m_link->waitUntilLost(SecureDfuService::kResponseTimeout);
        co_await restarting;
        auto closing = m_link->close();
        co_await closing;
        auto rebooting = delay(m_parameters.rebootTime);
        co_await rebooting;
        // connect() replaces m_link, so the subscription made above is gone and sendAll subscribes
        // again on the new link.
        auto connecting = connect();
        co_await connecting;
        auto discovering = m_link->services();
        const QList<AdapterService> services = co_await discovering;
        if (!hasCharacteristic(services, GattIds::dfuControlPoint))
            throw DfuFailure(kRemoteErrorBase, QStringLiteral("DFU_SERVICE_NOT_FOUND"),
                             QStringLiteral("the boot loader offers no control point"));
    }

    // Sends a control-point request and returns the values of its answer;
    // a refusal fails the update.
    QCoro::Task<QByteArray> request(QByteArray request, const QString& what, bool allowNotPermitted = false)
    {
        auto writing = m_link->write(GattIds::dfuControlPoint, request, true);
        co_await writing;
        for (;;) {
            auto answering = m_link->answer();
            const QByteArray answer = co_await answering;
            // Answers are laid out as response code, request opcode, result, then values.
            // Notifications shorter than 3 bytes or not echoing this request's opcode are skipped.
            if (answer.size() < 3 || std::uint8_t(answer[0]) != Dfu::responseCode || answer[1] != request[0])
                continue; // not the answer to this request
            const std::uint8_t result = std::uint8_t(answer[2]);
            // With allowNotPermitted, the values are returned even on "operation not permitted";
            // this is used when executing an object that may already be executed.
            if (result == Dfu::success || (allowNotPermitted && result == Dfu::operationNotPermitted))
                co_return answer.mid(3);
            // The failure code carries the result byte as kRemoteErrorBase + result.
            throw DfuFailure(kRemoteErrorBase + result, QStringLiteral("DFU_REMOTE_ERROR"),
                             QStringLiteral("%1 refused: %2").arg(what, resultText(result)));
        }
    }

    // Create request: opcode, object type, then the size as 32-bit little-endian, 6 bytes in all.
    // For example, size 4096 ends in the bytes 00 10 00 00.
    static QByteArray create(std::uint8_t type, std::uint32_t size)
    {
        QByteArray out;
        out.append(char(Dfu::createObject));
        out.append(char(type));
        Dfu::appendLe32(out, size);
        return out;
    }

    // Splits the bytes into packets of at most m_packetSize, written without response. For
    // example, 4096 bytes at 244 per packet go out as 16 full packets and one of 192.
    QCoro::Task<> sendPackets(const QByteArray& bytes)
    {
        for (qsizetype at = 0; at < bytes.size(); at += m_packetSize) {
            auto writing = m_link->write(GattIds::dfuPacket, bytes.mid(at, m_packetSize), false);
            co_await writing;
        }
    }

    // Offset and CRC-32 the light reports after an object.
    QCoro::Task<std::pair<std::uint32_t, std::uint32_t>> checksum()
    {
        auto asking = request(QByteArray(1, char(Dfu::calculateChecksum)), QStringLiteral("checksum"));
        const QByteArray values = co_await asking;
        // A short answer is treated as a lost link, so the run reconnects and resumes instead of
        // failing.
        if (values.size() < 8)
            throw LinkLost("short checksum answer");
        co_return std::pair{Dfu::le32(values, 0), Dfu::le32(values, 4)};
    }

    // Sends the init packet as one command object. It is executed only after the light reports the
    // full size and the same CRC-32; a mismatch counts as a lost link.
    QCoro::Task<> sendInitPacket()
    {
        const QByteArray& init = m_archive.initPacket;
        auto creating = request(create(Dfu::commandObject, std::uint32_t(init.size())), QStringLiteral("init packet"));
        co_await creating;
        auto sending = sendPackets(init);
        co_await sending;
        auto checking = checksum();
        const auto [offset, crc] = co_await checking;
        if (offset != std::uint32_t(init.size()) || crc != dfuCrc32(init))
            throw LinkLost("the init packet arrived damaged");
        auto executing = request(QByteArray(1, char(Dfu::execute)), QStringLiteral("init packet"));
        co_await executing;
    }

    // Sends the whole image, resuming where the light's reported data object allows, and executes
    // it object by object. This is redone on every new link.
    QCoro::Task<> sendAll()
    {
        const QByteArray& image = m_archive.image;
        auto listening = m_link->listen(GattIds::dfuControlPoint);
        co_await listening;
        QByteArray prn(1, char(Dfu::setReceiptNotification));
        // Two zero bytes after the opcode turn receipt notifications off, so the only answers are
        // those to control-point requests.
        prn.append(2, '\0'); // receipt notifications off
        auto setting = request(prn, QStringLiteral("receipt notifications"));
        co_await setting;

        // What the light already holds of this image.
        QByteArray select(1, char(Dfu::selectObject));
        select.append(char(Dfu::dataObject));
        auto selecting = request(select, QStringLiteral("select data object"));
        const QByteArray selected = co_await selecting;
        // Select answers the max object size, the offset and the CRC-32, each 32-bit
        // little-endian, 12 bytes in all.
        if (selected.size() < 12)
            throw LinkLost("short select answer");
        const std::uint32_t maxSize = Dfu::le32(selected, 0);
        const std::uint32_t offset = Dfu::le32(selected, 4);
        const std::uint32_t crc = Dfu::le32(selected, 8);
        if (maxSize == 0)
            throw DfuFailure(kRemoteErrorBase, QStringLiteral("DFU_REMOTE_ERROR"), QStringLiteral("no room for data objects"));

        qint64 start = 0;
        // Resumes only when the light's offset lies within the image and its CRC matches the
        // image's first offset bytes. Otherwise the init packet is sent and the image starts at 0.
        if (offset > 0 && offset <= std::uint32_t(image.size()) && crc == dfuCrc32(QByteArrayView(image).first(offset))) {
            // Falls back to the start of the object holding offset. For example, max 4096 and
            // offset 10000 give 8192, so the partly sent object is sent again in full.
            start = offset - offset % maxSize;
            // On an object boundary, or at the image's end, the object before may be whole but not
            // executed, so it is executed and the transfer goes on from offset. For example,
            // offset 8192 resumes at 8192, and an offset equal to the image size skips the loop
            // entirely.
            if (offset % maxSize == 0 || offset == std::uint32_t(image.size())) {
                // A whole object may be waiting to be executed; one already
                // executed answers "not permitted".
                auto executing =
                    request(QByteArray(1, char(Dfu::execute)), QStringLiteral("resumed object"), true);
                co_await executing;
                start = offset;
            }
            logDfu(QStringLiteral("%1: resuming at byte %2 of %3").arg(m_address).arg(start).arg(image.size()));
        } else {
            auto initialising = sendInitPacket();
            co_await initialising;
        }

        // CRC of everything before start. Each object's expected CRC continues from it, so it
        // matches the total CRC the light reports.
        std::uint32_t running = dfuCrc32(QByteArrayView(image).first(start));
        emitProgress(start);
        while (start < image.size()) {
            // Objects are at most maxSize bytes; the last one is shorter when the image size is
            // not a multiple of maxSize.
            const QByteArray object = image.mid(start, maxSize);
            const std::uint32_t expected = dfuCrc32(object, running);
            bool accepted = false;
            // Up to kChecksumAttempts tries per object; each try pauses for dataDelay, then
            // creates the object again and resends it.
            for (int attempt = 1; attempt <= SecureDfuService::kChecksumAttempts && !accepted; ++attempt) {
                auto pacing = delay(m_parameters.dataDelay);
                co_await pacing;
                auto creating = request(create(Dfu::dataObject, std::uint32_t(object.size())), QStringLiteral("data object"));
                co_await creating;
                auto sending = sendPackets(object);
                co_await sending;
                auto checking = checksum();
                const auto [got, gotCrc] = co_await checking;
                // Accepted when the light's offset reaches the object's end and its CRC over all
                // bytes so far matches.
                accepted = got == std::uint32_t(start + object.size()) && gotCrc == expected;
                if (!accepted)
                    logDfu(QStringLiteral("%1: object at %2 arrived damaged (attempt %3)").arg(m_address).arg(start).arg(attempt));
            }
            if (!accepted)
                throw DfuFailure(kChecksumError, QStringLiteral("DFU_CRC_ERROR"),
                                 QStringLiteral("the object at byte %1 arrived damaged %2 times")
                                     .arg(start)
                                     .arg(SecureDfuService::kChecksumAttempts));
            // Progress and, for the last object, onFirmwareValidating are reported before the
            // execute request.
            const bool last = start + object.size() >= image.size();
            emitProgress(start + object.size());
            if (last)
                report(m_handlers.onFirmwareValidating);
            auto executing = request(QByteArray(1, char(Dfu::execute)), QStringLiteral("data object"));
            co_await executing;
            start += object.size();
            // The executed object's CRC becomes the seed of the next object's.
            running = expected;
        }
    }

    BleAdapter* m_adapter;
    QString m_address;
    DfuArchive m_archive;
    DfuEventHandlers m_handlers;
    DfuParameters m_parameters;
    std::unique_ptr<DfuLink> m_link;
    // Replaced by connect() from the link's MTU.
    int m_packetSize = SecureDfuService::kDefaultPacketSize;
    int m_retriesLeft = 0;
    // Starts at -1 so the first emitProgress, even at 0 percent, is reported.
    int m_lastPercent = -1;
};

} // namespace

SecureDfuService::SecureDfuService(BleAdapter* adapter) : m_adapter(adapter) {}

// Uses the adapter the factory already holds; startDfu throws if that pointer is null or the
// adapter has been destroyed.
std::unique_ptr<DfuService> DfuService::create()
{
    return std::make_unique<SecureDfuService>(BleAdapterFactory::instance().existingAdapter());
}

// Throws only when there is no adapter. An unreadable archive is reported through onError with
// kFileError and returned as "failed: " text without connecting. Otherwise the run's own result
// string is returned.
QCoro::Task<QString> SecureDfuService::startDfu(QString address, QString filePath, DfuEventHandlers handlers,
                                                DfuParameters parameters)
{
    if (!m_adapter)
        throw std::runtime_error("no Bluetooth adapter for the firmware update");
    std::optional<DfuArchive> archive;
    try {
        archive = DfuArchive::read(filePath);
    } catch (const DfuArchiveError& error) {
        if (handlers.onError)
            handlers.onError(address, kFileError, QStringLiteral("DFU_FILE_ERROR"), QString::fromUtf8(error.what()));
        co_return QStringLiteral("failed: ") + QString::fromUtf8(error.what());
    }
    logDfu(QStringLiteral("%1: %2 image of %3 bytes").arg(address, archive->part).arg(archive->image.size()));
    auto run = std::make_unique<DfuRun>(m_adapter, address, std::move(*archive), std::move(handlers), parameters);
    auto running = run->run();
    co_return co_await running;
}

} // namespace quorvel
