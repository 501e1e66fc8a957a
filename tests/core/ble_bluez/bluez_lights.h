#pragma once

// Lights behind the BlueZ double as the test programs and the benchmark use
// them: linked and authenticated through the light link, or stored for the
// program to find at its start.

#include "bluez_bus.h"

#include "core/ble/ble_device.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "support/light_link_stages.h"

#include <QProcessEnvironment>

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

} // namespace quorvel::test
