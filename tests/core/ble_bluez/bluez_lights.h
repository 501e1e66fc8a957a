#pragma once

// Lights behind the BlueZ double as the test programs and the benchmark use
// them: linked and authenticated through the light link, or stored for the
// program to find at its start.

#include "bluez_bus.h"

#include "core/ble/ble_device.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "support/light_link_stages.h"
#include "support/light_protocol_support.h"
#include "support/temp_app_dirs.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

#include <QCoroTask>

namespace quorvel::test {

// `count` lights added to the double and stored in the program's database
// in `appDataDir`, as paired in an earlier run; their ids.
inline QStringList storeLights(BluezControl& control, const QString& appDataDir, int count)
{
    AppDatabase database(AppDatabaseFiles{appDataDir + QStringLiteral("/quorvel_app.db"), {}});
    DriftDeviceDao dao(database);
    QStringList ids;
    for (int index = 1; index <= count; ++index) {
        ids << control.addLight(index, -50 - index);
        dao.upsertDevice(DeviceRecord{ids.last(), QStringLiteral("Simulated light %1").arg(index), 1, index, 1, 1});
    }
    return ids;
}

// The program's environment over the double's bus: the BlueZ backend, offscreen.
inline QProcessEnvironment bluezProgramEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_BLE_BACKEND"), QStringLiteral("bluez"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return environment;
}

// Where a test of the program over the double starts: a fresh home, the
// authentication settings both ends read at their start, the double, and
// `count` lights stored as paired in an earlier run.
struct StoredLights {
    explicit StoredLights(int count) : bluez(std::chrono::milliseconds(200))
    {
        if (bluez.isRunning() && control.isConnected())
            ids = storeLights(control, dirs.appDataDir(), count);
    }
    bool ready() const { return !ids.isEmpty(); }

    TempAppDirs dirs;
    const ScopedAuthSettings authSettings{"0x2F6A91C3", "5"};
    BluezDoubleProcess bluez;
    BluezControl control;
    QStringList ids;
};

// The program started over the double, its output gathered as it comes.
class ProgramRun {
public:
    ProgramRun(const QString& executable, const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable, {});
        m_started = process.waitForStarted(10000);
    }

    bool started() const { return m_started; }

    // Reads the output until `done`, `limit`, or the program's end.
    bool readUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const QDeadlineTimer deadline(limit);
        while (!done() && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAll());
        }
        return done();
    }

    QProcess process;
    QString output;

private:
    bool m_started = false;
};

} // namespace quorvel::test
