/*
 * Answers a program row's connection queries through a reader that tests can replace. It converts
 * the editor's and device picker's arguments to and from QVariantMaps for navigation, with
 * schedules stored as plain ints and bools. The light travels as its id and is looked up again in
 * the device registry on arrival. It also formats program times through the shown language.
 */
#include "features/program/program_list_item.h"

#include "core/ble/ble_device.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "l10n/shown_numbers.h"

#include <QTime>

namespace quorvel {
namespace {

// Both argument types store the kind under the same key.
const QString kFunctionType = QStringLiteral("functionType");
const QString kDeviceId = QStringLiteral("deviceId");
const QString kSchedule = QStringLiteral("schedule");

// Enumerations are stored as ints so the map holds only plain QVariant values; scheduleFromMap
// reverses each field.
QVariantMap scheduleToMap(const ProgramScheduleData& data)
{
    return {
        {QStringLiteral("timestamp"), qint64(data.timestamp)},
        {QStringLiteral("wakeOrSleep"), int(data.wakeOrSleep)},
        {QStringLiteral("fadeTime"), int(data.fadeTime)},
        {QStringLiteral("style"), int(data.style)},
        {QStringLiteral("enabled"), data.enabled},
        {QStringLiteral("slotIndex"), data.slotIndex},
        {QStringLiteral("reserved"), data.reserved},
    };
}

// A missing key reads as 0 or false. Enumeration ints pass through each type's fromValue.
ProgramScheduleData scheduleFromMap(const QVariantMap& map)
{
    ProgramScheduleData data;
    data.timestamp = map.value(QStringLiteral("timestamp")).toLongLong();
    data.wakeOrSleep = WakeOrSleeps::fromValue(map.value(QStringLiteral("wakeOrSleep")).toInt());
    data.fadeTime = FadeTimes::fromValue(map.value(QStringLiteral("fadeTime")).toInt());
    data.style = TimerStyles::fromValue(map.value(QStringLiteral("style")).toInt());
    data.enabled = map.value(QStringLiteral("enabled")).toBool();
    data.slotIndex = map.value(QStringLiteral("slotIndex")).toInt();
    data.reserved = map.value(QStringLiteral("reserved")).toInt();
    return data;
}

} // namespace

// Null until a test sets it, so connectionReader() falls back to the process-wide instance.
DeviceConnectionReader* ProgramListItem::_connectionReader = nullptr;

DeviceConnectionReader& ProgramListItem::connectionReader()
{
    return _connectionReader ? *_connectionReader : DeviceConnectionReader::instance();
}

bool ProgramListItem::canControl() const
{
    // A null or destroyed device answers false without asking the reader.
    return device && connectionReader().canControl(device.data());
}

QString ProgramListItem::connectionDisplayText() const
{
    return device ? connectionReader().getSnapshot(device.data()).statusText : QString();
}

QVariantMap ProgramWakeSleepEditorArguments::toRouteArguments() const
{
    // Without a device the id is empty, which fromRouteArguments turns back into a null device.
    QVariantMap map{{kFunctionType, int(functionType)}, {kDeviceId, device ? device->id() : QString()}};
    if (schedule)
        map.insert(kSchedule, scheduleToMap(*schedule));
    return map;
}

ProgramWakeSleepEditorArguments ProgramWakeSleepEditorArguments::fromRouteArguments(const QVariantMap& arguments)
{
    ProgramWakeSleepEditorArguments result;
    // A missing key reads as 0, which is wakeUp.
    result.functionType = ProgramFunctionTypes::fromIndex(arguments.value(kFunctionType).toInt());
    const QString id = arguments.value(kDeviceId).toString();
    // The light is looked up only for a non-empty id in an initialised registry. Otherwise it
    // stays null, and the editor's save and delete return without writing.
    if (!id.isEmpty() && DeviceManager::instance().isInitialized())
        result.device = DeviceManager::instance().getDevice(id);
    // The key's presence alone makes the editor edit rather than create.
    if (arguments.contains(kSchedule))
        result.schedule = scheduleFromMap(arguments.value(kSchedule).toMap());
    return result;
}

QVariantMap ProgramDevicePickerArguments::toRouteArguments() const
{
    return {{kFunctionType, int(functionType)}};
}

ProgramDevicePickerArguments ProgramDevicePickerArguments::fromRouteArguments(const QVariantMap& arguments)
{
    return {ProgramFunctionTypes::fromIndex(arguments.value(kFunctionType).toInt())};
}

QString programCardTime(const ProgramScheduleData& schedule)
{
    // Seconds are dropped; only hour and minute reach the formatter.
    const QTime start = schedule.localDateTime().time();
    return programSystemTime(start.hour(), start.minute());
}

QString programSystemTime(int hour, int minute)
{
    return ShownNumbers::time(hour, minute);
}

} // namespace quorvel
