#pragma once

#include "core/ble_protocol/payload_values.h"
#include "features/program/program_function_type.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quorvel {

class BleDevice;
class DeviceConnectionReader;

// One row of the programs list: a light's slot.
struct ProgramListItem {
    QPointer<BleDevice> device;
    ProgramScheduleData schedule;

    ProgramFunctionType functionType() const
    {
        return schedule.wakeOrSleep == WakeOrSleep::wake ? ProgramFunctionType::wakeUp : ProgramFunctionType::goToSleep;
    }
    bool canControl() const;
    // The translated connection status of the light.
    QString connectionDisplayText() const;

    // The process-wide connection reader; tests may point it elsewhere.
    static DeviceConnectionReader* _connectionReader;
    // The reader in use: the one tests set, else the process-wide one.
    static DeviceConnectionReader& connectionReader();
};

// The editor's route arguments; no schedule means a new program.
struct ProgramWakeSleepEditorArguments {
    ProgramFunctionType functionType = ProgramFunctionType::wakeUp;
    QPointer<BleDevice> device;
    std::optional<ProgramScheduleData> schedule;

    QVariantMap toRouteArguments() const;
    // The light is looked up in the device registry by id.
    static ProgramWakeSleepEditorArguments fromRouteArguments(const QVariantMap& arguments);
};

// The device picker's route arguments.
struct ProgramDevicePickerArguments {
    ProgramFunctionType functionType = ProgramFunctionType::wakeUp;

    QVariantMap toRouteArguments() const;
    static ProgramDevicePickerArguments fromRouteArguments(const QVariantMap& arguments);
};

// A program's start in local time, as programSystemTime writes it.
QString programCardTime(const ProgramScheduleData& schedule);
// A time of day in the shown language's short form (12- or 24-hour as that
// language writes it): the card, the editor and its wheel agree.
QString programSystemTime(int hour, int minute);

} // namespace quorvel
