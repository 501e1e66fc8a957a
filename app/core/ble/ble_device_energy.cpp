/*
 * Implements a BLE light's energy-statistics reads and its timer wake/sleep slot edits, plus the
 * handlers for their reply packets. Commands go out through the device, and replies arrive
 * separately in the BleDeviceResponses handlers, which write into the device's power stats or slot
 * map. Daily energy replies are matched to requests through an EnergyRequests object kept as a
 * direct child of the device: the fetch loop sets the day in flight and a Settlement, and the
 * daily handler fills the value and settles it. Slot saves and deletes change the local map first
 * and roll back if the write fails. Overlapping power-stat fetches share one run.
 */
#include "core/ble/ble_device_energy.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble_protocol/ble_command.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QPointer>

#include <QCoroSignal>

#include <array>
#include <memory>
#include <stdexcept>

namespace quorvel {
namespace {

// Something awaited that ends once: a reply, a time-out, or a finished read.
class Settlement : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    bool answered = false;

    // Only the first call counts, so a reply arriving after a time-out cannot turn answered back
    // to true, and done is emitted at most once.
    void settle(bool byAnswer)
    {
        if (settled)
            return;
        settled = true;
        answered = byAnswer;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

QCoro::Task<> untilSettled(std::shared_ptr<Settlement> settlement)
{
    // Checked first because done is emitted only once; waiting for it after settlement would never
    // resume.
    if (settlement->settled)
        co_return;
    auto done = qCoro(settlement.get(), &Settlement::done);
    co_await done;
}

// True when the reply came in time.
QCoro::Task<bool> waitForAnswer(std::shared_ptr<Settlement> settlement, std::chrono::milliseconds limit)
{
    if (!settlement->settled) {
        // The timer is parented to the settlement, so it is destroyed with it and never outlives
        // the object its lambda uses.
        Timer* timer = Clock::instance().createTimer(settlement.get());
        timer->setSingleShot(true);
        // On time-out the settlement ends unanswered; if the reply already settled it, this
        // settle(false) is ignored.
        QObject::connect(timer, &Timer::timeout, settlement.get(),
                         [raw = settlement.get()] { raw->settle(false); });
        timer->start(limit);
        // Passing the shared_ptr keeps the settlement alive while suspended, even if the request
        // bookkeeping drops its reference.
        QCoro::Task<> waiting = untilSettled(settlement);
        co_await waiting;
        // Stopped once settled, so a reply that beat the time-out leaves no timer running.
        timer->stop();
    }
    co_return settlement->answered;
}

// The light's outstanding energy requests. Kept beside the light, as its
// replies carry no day and must be matched to the one request in flight.
class EnergyRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // -1 means no day is in flight, and the daily handler then drops the reply.
    int pendingDailyEnergyDay = -1;
    std::shared_ptr<Settlement> pendingDailyEnergyCompleter;
    // Created by the fetch and filled in place by the daily handler at index
    // pendingDailyEnergyDay.
    std::shared_ptr<QList<double>> pendingDailyEnergyValues;
    // The statistics read in progress; later callers wait for it.
    std::shared_ptr<Settlement> powerStatsFetch;
};

// Lookup only, never creates, so the reply handler can run on a device with no fetch started.
EnergyRequests* findRequests(const BleDevice& device)
{
    return device.findChild<EnergyRequests*>(QString(), Qt::FindDirectChildrenOnly);
}

EnergyRequests* requestsOf(BleDevice& device)
{
    if (EnergyRequests* requests = findRequests(device))
        return requests;
    // Created on first use and parented to the device, so it is freed with it and later calls find
    // this same object.
    return new EnergyRequests(&device);
}

double tenThousandths(const std::vector<int>& p)
{
    // The four elements are joined big-endian; e.g. {0, 1, 0x86, 0xA0} gives 100000, which returns
    // 10.0.
    const std::uint32_t raw = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
        | std::uint32_t(p[3]);
    return raw / 10000.0;
}

void requireSlotIndex(int index)
{
    // Checked before the slot map is touched or anything is sent.
    if (index < 0 || index >= BleDeviceAbilities::kTimerSlotCount)
        throw std::invalid_argument("Timer wake/sleep index must be between 0 and 8");
}

// A failed slot write puts the slot back as it was, unless a reply has
// changed it meanwhile.
void restoreSlot(BleDevice& device, int index, const std::optional<ProgramScheduleData>& written,
                 const std::optional<ProgramScheduleData>& previous)
{
    QMap<int, ProgramScheduleData> slotMap = device.timerWakeSleepSlots();
    const std::optional<ProgramScheduleData> now =
        slotMap.contains(index) ? std::optional(slotMap.value(index)) : std::nullopt;
    // If the slot no longer holds what this write put there, a reply or another write has replaced
    // it, and that newer value is kept.
    if (now != written)
        return;
    // No previous value means the slot was empty before, so the entry is removed rather than
    // reset.
    if (previous)
        slotMap.insert(index, *previous);
    else
        slotMap.remove(index);
    device.setTimerWakeSleepSlots(slotMap);
    AppLog::print(QStringLiteral("[BleDevice] timer wake/sleep slot %1 restored after a failed write").arg(index));
}

QCoro::Task<> writeSlotCommand(BleDevice& device, TimerWakeSleepCommand command,
                               std::optional<ProgramScheduleData> written, std::optional<ProgramScheduleData> previous)
{
    // The device may be destroyed while the write is awaited; the guard becomes null instead of
    // dangling.
    QPointer<BleDevice> guard(&device);
    // Read before the command is moved into the send call.
    const int index = command.index;
    std::exception_ptr failure;
    try {
        QCoro::Task<> write = device.sendTimerWakeSleepProtocol(std::move(command));
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is held so the rollback runs first and the caller still receives the original
    // failure afterwards.
    if (!failure)
        co_return;
    if (guard)
        restoreSlot(*guard, index, written, previous);
    std::rethrow_exception(failure);
}

std::optional<ProgramScheduleData> slotOf(const BleDevice& device, int index)
{
    const auto& slotMap = device.timerWakeSleepSlots();
    const auto it = slotMap.constFind(index);
    return it == slotMap.constEnd() ? std::nullopt : std::optional(*it);
}

QCoro::Task<> fetchPowerStatsInternal(QPointer<BleDevice> device)
{
    AppLog::print(QStringLiteral("[BleDevice] fetchPowerStats start"));
    // Every day starts at -1.0, so days never read, e.g. after a time-out, stay marked as missing.
    const auto values = std::make_shared<QList<double>>(DevicePowerStats::kDays, -1.0);
    std::exception_ptr failure;
    try {
        const ReadCurrentPowerCommand currentPower;
        const ReadTodayEnergyCommand todayEnergy;
        const ReadTotalEnergyCommand totalEnergy;
        // Current power, today's and total energy are sent in order, one awaited write each; their
        // values land through the response handlers.
        const std::array<const BleCommand*, 3> totals{&currentPower, &todayEnergy, &totalEnergy};
        for (const BleCommand* command : totals) {
            QCoro::Task<> write = device->sendCommand(*command);
            co_await write;
            // A destroyed device ends the read silently, without publishing anything.
            if (!device)
                co_return;
        }

        // Published before the day loop so the daily handler has a list to write into.
        requestsOf(*device)->pendingDailyEnergyValues = values;
        for (int day = 0; day < DevicePowerStats::kDays; ++day) {
            const auto completer = std::make_shared<Settlement>();
            EnergyRequests* requests = requestsOf(*device);
            requests->pendingDailyEnergyDay = day;
            requests->pendingDailyEnergyCompleter = completer;

            bool answered = false;
            std::exception_ptr dayFailure;
            try {
                QCoro::Task<> write = device->sendCommand(ReadDailyEnergyCommand(day));
                co_await write;
                // Waits until the daily handler settles this completer or the reply time-out
                // fires.
                QCoro::Task<bool> reply = waitForAnswer(completer, BleDeviceAbilities::kDailyEnergyReplyTimeout);
                answered = co_await reply;
            } catch (...) {
                dayFailure = std::current_exception();
            }
            if (!device)
                co_return;
            requests = requestsOf(*device);
            // Cleared only if still this day's completer, so a newer request is never wiped.
            if (requests->pendingDailyEnergyCompleter == completer) {
                requests->pendingDailyEnergyCompleter.reset();
                requests->pendingDailyEnergyDay = -1;
            }
            // Rethrown into the outer catch, which still publishes the days read so far and logs
            // the error.
            if (dayFailure)
                std::rethrow_exception(dayFailure);
            if (!answered) {
                // A late reply would otherwise be taken for the next day.
                AppLog::print(QStringLiteral("[BleDevice] readDailyEnergy timeout at day=%1; stop current history refresh to "
                                   "prevent response misalignment")
                        .arg(day));
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!device)
        co_return;
    EnergyRequests* requests = requestsOf(*device);
    // Published only if no later fetch replaced the list; errors are logged below and never reach
    // the caller.
    if (requests->pendingDailyEnergyValues == values) {
        device->powerStats()->setDailyEnergyKwh(*values);
        requests->pendingDailyEnergyValues.reset();
    }
    if (failure)
        AppLog::print(QStringLiteral("[BleDevice] fetchPowerStats error: ") + describeError(failure));
    else
        AppLog::print(QStringLiteral("[BleDevice] fetchPowerStats done"));
}

} // namespace

namespace BleDeviceAbilities {

// Overlapping calls are merged: while a fetch runs, later callers wait for it instead of starting
// another.
QCoro::Task<> fetchPowerStats(BleDevice& device)
{
    QPointer<BleDevice> guard(&device);
    EnergyRequests* requests = requestsOf(device);
    if (std::shared_ptr<Settlement> running = requests->powerStatsFetch) {
        QCoro::Task<> joined = untilSettled(running);
        co_await joined;
        co_return;
    }
    const auto run = std::make_shared<Settlement>();
    // Registered before the first await, so a call arriving during the read finds it and joins.
    requests->powerStatsFetch = run;
    QCoro::Task<> read = fetchPowerStatsInternal(guard);
    co_await read;
    if (guard) {
        requests = requestsOf(*guard);
        // Cleared only if it is still this run, leaving any newer run registered.
        if (requests->powerStatsFetch == run)
            requests->powerStatsFetch.reset();
    }
    // Settled even if the device is gone, since joined callers hold the settlement and would
    // otherwise wait forever.
    run->settle(true);
}

// Failures are logged and not rethrown; the reading itself arrives through the current-power
// handler.
QCoro::Task<> fetchCurrentPower(BleDevice& device)
{
    AppLog::print(QStringLiteral("[BleDevice] fetchCurrentPower start"));
    try {
        QCoro::Task<> write = device.sendCommand(ReadCurrentPowerCommand());
        co_await write;
    } catch (...) {
        AppLog::print(QStringLiteral("[BleDevice] fetchCurrentPower error: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<> clearEnergyStats(BleDevice& device)
{
    QPointer<BleDevice> guard(&device);
    AppLog::print(QStringLiteral("[BleDevice] clearEnergyStats"));
    QCoro::Task<> write = device.sendCommand(ClearEnergyDataCommand());
    co_await write;
    // Stats are reset locally only after the send succeeds; a send failure propagates to the
    // caller with stats untouched.
    if (guard)
        guard->powerStats()->reset();
}

QCoro::Task<> queryAllTimerWakeSleepSlots(BleDevice& device)
{
    QPointer<BleDevice> guard(&device);
    // Slots are queried one at a time with a pause after each, the last included; a failed query
    // ends the loop with its exception.
    for (int index = 0; index < kTimerSlotCount; ++index) {
        if (!guard)
            co_return;
        QCoro::Task<> query = queryTimerWakeSleepSlot(*guard, index);
        co_await query;
        QCoro::Task<> pause = delay(kTimerQuerySpacing);
        co_await pause;
    }
}

QCoro::Task<> queryTimerWakeSleepSlot(BleDevice& device, int index)
{
    requireSlotIndex(index);
    // Mock devices only log; no command is sent.
    if (device.isMock()) {
        AppLog::print(QStringLiteral("[BleDevice] Mock query timer wake/sleep slot: %1").arg(index));
        co_return;
    }
    QCoro::Task<> write =
        device.sendTimerWakeSleepProtocol(TimerWakeSleepCommand(TimerWakeSleepAction::query, {}, index));
    co_await write;
}

QCoro::Task<> saveTimerWakeSleepSlot(BleDevice& device, ProgramScheduleData schedule)
{
    const int index = schedule.slotIndex;
    requireSlotIndex(index);
    // Captured before the map is overwritten so a failed write can put it back.
    const std::optional<ProgramScheduleData> previous = slotOf(device, index);
    QMap<int, ProgramScheduleData> slotMap = device.timerWakeSleepSlots();
    slotMap.insert(index, schedule);
    // The map is updated before sending, so it shows the new schedule while the write is pending
    // and keeps it on mock devices.
    device.setTimerWakeSleepSlots(slotMap);
    if (device.isMock()) {
        AppLog::print(QStringLiteral("[BleDevice] Mock save timer wake/sleep slot: %1").arg(index));
        co_return;
    }
    QCoro::Task<> write =
        writeSlotCommand(device, TimerWakeSleepCommand(TimerWakeSleepAction::set, schedule, index), schedule, previous);
    co_await write;
}

QCoro::Task<> deleteTimerWakeSleepSlot(BleDevice& device, int index)
{
    requireSlotIndex(index);
    // Captured before removal so a failed delete can restore the slot.
    const std::optional<ProgramScheduleData> previous = slotOf(device, index);
    QMap<int, ProgramScheduleData> slotMap = device.timerWakeSleepSlots();
    slotMap.remove(index);
    device.setTimerWakeSleepSlots(slotMap);
    if (device.isMock()) {
        AppLog::print(QStringLiteral("[BleDevice] Mock delete timer wake/sleep slot: %1").arg(index));
        co_return;
    }
    QCoro::Task<> write = writeSlotCommand(device, TimerWakeSleepCommand(TimerWakeSleepAction::remove, {}, index),
                                           std::nullopt, previous);
    co_await write;
}

std::optional<int> findFirstAvailableTimerWakeSleepSlot(const BleDevice& device)
{
    // Returns the lowest free index, or nullopt when all are taken; e.g. slots 0, 1 and 3 used
    // gives 2.
    for (int index = 0; index < kTimerSlotCount; ++index) {
        if (!device.timerWakeSleepSlots().contains(index))
            return index;
    }
    return std::nullopt;
}

} // namespace BleDeviceAbilities

namespace BleDeviceResponses {

void _handleReadCurrentPowerPacket(BleDevice& device, const BlePacket& packet)
{
    const std::vector<int>& p = packet.payload();
    // A reply that is not exactly four elements is logged and dropped, leaving stats unchanged.
    if (p.size() != 4) {
        AppLog::print(QStringLiteral("[BleDevice] _handleReadCurrentPowerPacket: invalid length %1").arg(p.size()));
        return;
    }
    const double watts = tenThousandths(p);
    device.powerStats()->setCurrentPowerW(watts);
    // A valid current-power reply is what marks the light as supporting power stats.
    device.capabilities()->markPowerStatsSupported();
    AppLog::print(QStringLiteral("[BleDevice] currentPowerW=%1 W").arg(watts));
}

void _handleReadTodayEnergyPacket(BleDevice& device, const BlePacket& packet)
{
    const std::vector<int>& p = packet.payload();
    if (p.size() != 4) {
        AppLog::print(QStringLiteral("[BleDevice] _handleReadTodayEnergyPacket: invalid length %1").arg(p.size()));
        return;
    }
    const double kwh = tenThousandths(p);
    device.powerStats()->setTodayEnergyKwh(kwh);
    AppLog::print(QStringLiteral("[BleDevice] todayEnergyKwh=%1 kWh").arg(kwh));
}

void _handleReadTotalEnergyPacket(BleDevice& device, const BlePacket& packet)
{
    const std::vector<int>& p = packet.payload();
    if (p.size() != 4) {
        AppLog::print(QStringLiteral("[BleDevice] _handleReadTotalEnergyPacket: invalid length %1").arg(p.size()));
        return;
    }
    const double kwh = tenThousandths(p);
    device.powerStats()->setTotalEnergyKwh(kwh);
    AppLog::print(QStringLiteral("[BleDevice] totalEnergyKwh=%1 kWh").arg(kwh));
}

void _handleReadDailyEnergyPacket(BleDevice& device, const BlePacket& packet)
{
    const std::vector<int>& p = packet.payload();
    if (p.size() != 4) {
        AppLog::print(QStringLiteral("[BleDevice] _handleReadDailyEnergyPacket: invalid length %1").arg(p.size()));
        return;
    }
    const double kwh = tenThousandths(p);
    EnergyRequests* requests = findRequests(device);
    // With no requests object, day is -1 and the reply falls to the ignored branch.
    const int day = requests ? requests->pendingDailyEnergyDay : -1;
    // After a time-out the fetch has reset day to -1, so a late reply is dropped here instead of
    // being stored under the next day.
    if (day >= 0 && day < DevicePowerStats::kDays && requests->pendingDailyEnergyValues) {
        (*requests->pendingDailyEnergyValues)[day] = kwh;
        // Settling wakes waitForAnswer in the fetch loop with answered true.
        if (requests->pendingDailyEnergyCompleter)
            requests->pendingDailyEnergyCompleter->settle(true);
    } else {
        AppLog::print(QStringLiteral("[BleDevice] readDailyEnergy ignored because no request is pending"));
    }
    // Logged even when ignored, then showing day -1.
    AppLog::print(QStringLiteral("[BleDevice] readDailyEnergy day=%1 kwh=%2").arg(day).arg(kwh));
}

void _handleClearEnergyDataPacket(BleDevice& device, const BlePacket& packet)
{
    AppLog::print(QStringLiteral("[BleDevice] Received ClearEnergyData ACK: ")
        + loggablePayload(packet.commandType(), packet.payload()));
    // Stats reset again on the ACK, matching the reset clearEnergyStats does after its send.
    device.powerStats()->reset();
}

void _handleTimerWakeSleepPacket(BleDevice& device, const BlePacket& packet)
{
    const std::vector<int>& p = packet.payload();
    // Only records of exactly kRecordSize elements are parsed.
    if (p.size() != ProgramScheduleData::kRecordSize) {
        AppLog::print(QStringLiteral("[BleDevice] _handleTimerWakeSleepPacket: unsupported length=%1").arg(p.size()));
        return;
    }
    try {
        // Each element is narrowed to one byte before parsing.
        std::array<std::uint8_t, ProgramScheduleData::kRecordSize> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(p[i]);
        // A parse failure throws and is logged by the catch below, leaving the map unchanged.
        const ProgramScheduleData record = ProgramScheduleData::fromPacketValue(bytes);
        // A light has nine slotMap; a record for any other would sit in the map
        // as a program that can be neither edited nor deleted.
        if (record.slotIndex < 0 || record.slotIndex >= BleDeviceAbilities::kTimerSlotCount) {
            AppLog::print(QStringLiteral("[BleDevice] _handleTimerWakeSleepPacket: slot index %1 outside 0..8, dropped")
                    .arg(record.slotIndex));
            return;
        }
        QMap<int, ProgramScheduleData> slotMap = device.timerWakeSleepSlots();
        // A record reported as empty clears the slot; any other replaces it.
        if (record.isEmptySlot())
            slotMap.remove(record.slotIndex);
        else
            slotMap.insert(record.slotIndex, record);
        // The whole edited copy is written back in a single set call.
        device.setTimerWakeSleepSlots(slotMap);
        AppLog::print(QStringLiteral("[BleDevice] _handleTimerWakeSleepPacket: index=%1 type=%2 enabled=%3 timestamp=%4")
                .arg(record.slotIndex)
                .arg(WakeOrSleeps::name(record.wakeOrSleep),
                     record.enabled ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(record.timestamp));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[BleDevice] _handleTimerWakeSleepPacket parse error: ") + describeError(error));
    }
}

} // namespace BleDeviceResponses
} // namespace quorvel

#include "ble_device_energy.moc"
