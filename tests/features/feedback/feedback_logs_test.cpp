// What a submission sends of the logs: after a session with a simulated light
// (paired, authenticated, settings changed) the uploaded archive holds the
// day's log and none of the secrets that passed through the session.
#include "features/program/program_test_support.h"

#include "feedback_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble_protocol/hex_list.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/services/log_utils.h"
#include "features/feedback/feedback_controller.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Every entry of a zip archive held in memory, by name.
QMap<QString, QByteArray> unzip(const QByteArray& archive)
{
    // Reads every entry into memory. An archive that cannot be opened gives an empty map.
    QMap<QString, QByteArray> entries;
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 keeps libzip from freeing the QByteArray's buffer, so archive must outlive the
    // source.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        // When zip_open_from_source fails, the source is still the caller's to free.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        // Entries whose stat fails are skipped.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        // Sized from the entry's stat and zero-filled, so an entry that cannot be opened is
        // recorded as zeros of that size.
        QByteArray content(qsizetype(stat.size), '\0');
        if (file) {
            zip_fread(file, content.data(), stat.size);
            zip_fclose(file);
        }
        entries.insert(QString::fromUtf8(stat.name), content);
    }
    // Closing the archive also releases the source it was opened from.
    zip_close(zip);
    zip_error_fini(&error);
    return entries;
}

QString hexOf(const QByteArray& bytes)
{
    // Formats bytes with the protocol's toHexString, so a secret is searched for in the same form
    // the log lines could carry it.
    return toHexString(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                     std::size_t(bytes.size())));
}

class FeedbackLogsTest : public ProgramFixture {
protected:
    FeedbackLogsTest()
    {
        // The storage server uses TLS on loopback, so its certificate must be trusted for uploads
        // to go through.
        trustLoopbackCertificate();
        qputenv("QUORVEL_SERVICE_URL", api.baseUrl().toString().toUtf8());
        // Sets both guard values and reloads ProtocolSettings so the guarded commands carry them.
        // The test then checks that neither leaks into the logs.
        qputenv("QUORVEL_RESET_GUARD", "5eedc0de");
        qputenv("QUORVEL_CHANGE_FIRMWARE_GUARD", "c0ffee42");
        ProtocolSettings::reload();
        const qint64 now = clock.now().toSecsSinceEpoch();
        // Token requests get a token valid for an hour past the fake clock's now. Any other
        // request, the record, gets code 1 as success.
        api.setHandler([this, now](const HttpTestRequest& request) {
            return request.url.path().endsWith(QLatin1String("getUploadToken"))
                ? tokenAnswer(tokenData(storage.host(), now + 3600))
                : HttpTestResponse{200, R"({"code":1})"};
        });
        storage.setDefaultResponse({200, {}});
    }

    // Unsets the variables and reloads the settings so later tests do not inherit the service or
    // the guards.
    ~FeedbackLogsTest() override
    {
        qunsetenv("QUORVEL_SERVICE_URL");
        qunsetenv("QUORVEL_RESET_GUARD");
        qunsetenv("QUORVEL_CHANGE_FIRMWARE_GUARD");
        ProtocolSettings::reload();
    }

    // The archive the storage server received last.
    QByteArray uploadedArchive() const
    {
        // Searches from the newest request back. It returns empty when no archive was uploaded,
        // which makes unzip yield an empty map.
        for (auto it = storage.requests.crbegin(); it != storage.requests.crend(); ++it) {
            if (it->url.path().endsWith(QLatin1String("_logs_archive.zip")))
                return it->body;
        }
        return {};
    }

    void submit(FeedbackController& controller)
    {
        controller.setContent(QStringLiteral("The light blinked twice."));
        auto sending = runTask(controller.submitForm());
        // Waits for the task to be done, whether it succeeded or failed.
        ASSERT_TRUE(waitUntil([&] { return sending->done; }));
    }

    LoopbackHttpServer api;
    LoopbackHttpsServer storage;
};

} // namespace

TEST_F(FeedbackLogsTest, TheArchiveAndTheDaysLogHoldNoSecretNorGuard)
{
    // Logging and debug-print capture start before the session, so each line it writes reaches the
    // day's log.
    LogUtils::init();
    LogUtils::installDebugPrintCapture();

    // A light paired and authenticated, with every frame it took in and sent.
    SimulatedLight* light = central->addLight(SimulatedLightProfile::forIndex(1));
    QList<QByteArray> secrets;
    QObject::connect(light, &SimulatedLight::frameReceived, light, [&](CommandType type, const QByteArray& payload) {
        // Keeps the payload of each secret-carrying frame the light received.
        if (CommandTypes::carriesSecret(type) && payload.size() >= 4)
            secrets.append(payload);
    });
    QObject::connect(light, &SimulatedLight::notified, light, [&](const QByteArray& frame) {
        // The type is bytes 1 and 2 read big-endian; for example, frame bytes ae 00 0a give 0 *
        // 256 + 10 = 10.
        const auto type = frame.size() >= 4 ? CommandTypes::fromValue(quint8(frame[1]) * 256 + quint8(frame[2]))
                                            : std::nullopt;
        // Header byte, type, length, payload, CRC.
        if (type && CommandTypes::carriesSecret(*type) && frame.size() >= 9)
            secrets.append(frame.mid(4, frame.size() - 5));
    });
    DeviceRecord record;
    record.id = light->id();
    record.name = light->profile().name;
    record.deviceIcon = light->profile().productKind;
    // Adds the light the way a stored device record would.
    auto adding = runTask(DeviceManager::instance().addDevice(BleDeviceFactory::fromDbDevice(record).release()));
    settle();
    ASSERT_TRUE(adding->done && !adding->error);
    connect(light->id());
    BleDevice* lamp = device(light->id());
    ASSERT_TRUE(lamp);
    // The pairing code passed through the session, so it must be searched for in the logs.
    ASSERT_TRUE(lamp->matterPairingCode()) << "the session must have read the pairing code";

    // Settings changed on the light.
    auto off = runTask(BleDeviceAbilities::switchPowerOnOff(*lamp, false));
    auto fade = runTask(BleDeviceAbilities::updateLightGradualTime(*lamp, true, 3));
    ASSERT_TRUE(runUntil([&] { return off->done && fade->done; }));
    EXPECT_FALSE(light->state().power);
    ASSERT_GE(secrets.size(), 2) << "the exchange carried the seed and the light's answer";

    // The guarded commands, each carrying its guard: a firmware switch and a
    // factory reset. Whether the light obeys does not matter here.
    auto resetting = runTask(BleDeviceAbilities::resetDevice(*lamp));
    ASSERT_TRUE(runUntil([&] { return resetting->done; }));
    auto switching = runTask(BleDeviceAbilities::switchFirmwareDirectly(*lamp));
    ASSERT_TRUE(runUntil([&] { return switching->done; }));
    settle();
    // Flushes buffered lines so the day's file holds the whole session.
    LogUtils::flushLogBuffer();
    QFile today(LogUtils::currentLogFile());
    ASSERT_TRUE(today.open(QIODevice::ReadOnly));
    const QString daysLog = QString::fromUtf8(today.readAll());
    // Both guarded frames appear in the log; the forbidden checks below then show that their
    // guards do not.
    ASSERT_TRUE(daysLog.contains(QStringLiteral("_sendPacket ae 00 0a ")) && daysLog.contains(QStringLiteral("_sendPacket ae 00 15 ")))
        << "both guarded frames were sent";

    // Two submissions: the second archive holds the lines of the first one's
    // uploads as well.
    FeedbackController controller;
    // Two submissions, so the second archive also holds the log lines from the first one's
    // uploads.
    submit(controller);
    submit(controller);
    EXPECT_FALSE(QFile::exists(QFileInfo(LogUtils::currentLogFile()).absolutePath() + QStringLiteral("/../logs_archive.zip")))
        << "the archive goes when its submission ends";
    const QMap<QString, QByteArray> entries = unzip(uploadedArchive());
    ASSERT_FALSE(entries.isEmpty());
    QString text;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        EXPECT_TRUE(it.key().endsWith(QLatin1String(".log"))) << it.key().toStdString();
        text += QString::fromUtf8(it.value());
    }
    // Accepts a file named after either the fake clock's date or the real date.
    EXPECT_TRUE(entries.contains(clock.now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"))
                || entries.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log")));
    EXPECT_TRUE(text.contains(QStringLiteral("[BleDevice]")));
    EXPECT_TRUE(text.contains(QStringLiteral("COS PUT success")));
    // The lines carry frames as spaced hex, as the forbidden values are written.
    EXPECT_TRUE(text.contains(QStringLiteral("_sendPacket ae 00 ")));

    // The forbidden values are the pairing and QR codes, both guards raw and hex-formatted, the
    // storage credential strings, and the request-signing names.
    QStringList forbidden{light->profile().matterPairingCode, light->profile().matterQrCode,
                          QStringLiteral("5eedc0de"), hexOf(QByteArray::fromHex("5eedc0de")),
                          QStringLiteral("c0ffee42"), hexOf(QByteArray::fromHex("c0ffee42")),
                          QStringLiteral("TEMP-SECRET-KEY-4711"), QStringLiteral("SESSION-TOKEN-0815"),
                          QStringLiteral("q-signature"), QStringLiteral("x-cos-security-token")};
    for (const QByteArray& secret : std::as_const(secrets))
        forbidden << hexOf(secret) << QString::fromLatin1(secret.toHex()) << QString::fromLatin1(secret.toHex(' '));
    for (const QString& value : std::as_const(forbidden)) {
        // The search is case-insensitive, so both upper- and lower-case hex are caught.
        EXPECT_FALSE(text.contains(value, Qt::CaseInsensitive)) << "archive: " << value.toStdString();
        EXPECT_FALSE(daysLog.contains(value, Qt::CaseInsensitive)) << "day's log: " << value.toStdString();
    }

    // Shuts logging down so the next test starts fresh.
    LogUtils::shutdown();
}
