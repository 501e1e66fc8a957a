/*
 * Keeps the Program tab's list of wake/sleep programs: a flat list of (light, slot) items rebuilt
 * from every registered light's slots, and grouped per light for QML. onInit loads cached
 * programs, attaches per-light watchers and queries the lights. After that, a slot change saves
 * the cache, and a light that becomes controllable is queried again. The QML entry points find an
 * item by light id and slot index and run the matching coroutine through runGuarded, which logs a
 * failure and shows it in the snackbar. onClose, also run by the destructor, drops all watchers
 * once.
 */
#include "features/program/program_tab_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_energy.h"
#include "core/ble/ble_exceptions.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/services/app_snackbar.h"
#include "core/utils/service_registry.h"
#include "features/program/program_cache_repository.h"
#include "features/program/program_next_occurrence.h"
#include "features/program/program_routes.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QSet>

#include <algorithm>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[ProgramTabController] ") + line);
}

// Starts a task whose failure only needs a log line.
QCoro::Task<> logFailure(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        log(what + QStringLiteral(" failed: ") + describeError(std::current_exception()));
    }
}

} // namespace

ProgramTabController::ProgramTabController(QObject* parent)
    : QObject(parent), m_cache(ProgramCacheRepository::instance())
{
}

ProgramTabController::~ProgramTabController()
{
    // onClose returns early when already closed, so the destructor may follow an explicit close.
    onClose();
}

void ProgramTabController::onInit()
{
    QPointer<ProgramTabController> self(this);
    // The guard and the cache are parameters, not captures: a coroutine lambda's captures live in
    // the lambda object, which is gone when this statement ends, while parameters are copied into
    // the coroutine frame.
    auto hydrateAll = [](QPointer<ProgramTabController> self, ProgramCacheRepository& cache) -> QCoro::Task<> {
        QCoro::Task<> hydrating = cache.hydrateDevices(DeviceManager::instance().devices());
        co_await hydrating;
        if (self)
            self->_rebuildEntries();
    };
    logFailure(hydrateAll(self, m_cache), QStringLiteral("hydrateDevices"));
    // The list is built at once from the current slots, then again as the cache load and the
    // queries finish.
    _syncDeviceWorkers();
    _rebuildEntries();
    // A registry change re-syncs the watchers before rebuilding, so added lights are watched and
    // removed ones released.
    m_deviceListWatcher = connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, this, [this] {
        _syncDeviceWorkers();
        _rebuildEntries();
    });
    // Queries every controllable light; refreshPrograms itself refuses to overlap with a running
    // refresh.
    logFailure(refreshPrograms(), QStringLiteral("refreshPrograms"));
}

void ProgramTabController::onClose()
{
    if (m_closed)
        return;
    // The flag also stops later syncs and snapshot handlers from doing any work.
    m_closed = true;
    disconnect(m_deviceListWatcher);
    for (const Watchers& watchers : std::as_const(m_workers)) {
        disconnect(watchers.slotWatcher);
        disconnect(watchers.connection);
    }
    m_workers.clear();
    m_lastControllable.clear();
}

void ProgramTabController::_syncDeviceWorkers()
{
    // After close no watchers are created again.
    if (m_closed)
        return;
    const QList<BleDevice*>& devices = DeviceManager::instance().devices();
    QSet<QString> ids;
    for (BleDevice* device : devices)
        ids.insert(device->id());
    // Drops the watchers and the controllable flag of lights gone from the registry. erase returns
    // the next iterator, so the loop continues without skipping.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        disconnect(it->slotWatcher);
        disconnect(it->connection);
        m_lastControllable.remove(it.key());
        it = m_workers.erase(it);
    }
    for (BleDevice* device : devices) {
        const QString id = device->id();
        // Every sync hydrates every registered light again, not only new ones; failures are only
        // logged.
        logFailure(m_cache.hydrateDevice(device), QStringLiteral("hydrateDevice"));
        // Only a newly seen light records its current controllability. This is the baseline
        // onSnapshot compares against, so a light that was already controllable is not queried
        // again by its first snapshot change.
        if (!m_lastControllable.contains(id))
            m_lastControllable.insert(id, ProgramListItem::connectionReader().canControl(device));
        // operator[] creates empty watchers for an unseen id.
        Watchers& watchers = m_workers[id];
        // Handlers capture a QPointer, so a light destroyed while its coroutine runs reads as null
        // there.
        QPointer<BleDevice> light(device);
        if (!watchers.slotWatcher) {
            watchers.slotWatcher = connect(device, &BleDevice::timerWakeSleepSlotsChanged, this, [this, light] {
                logFailure(onSlotsChanged(light), QStringLiteral("saveDevice"));
            });
        }
        // The store replaces a light's observable when it tracks a new object
        // under the same id: watch the new one.
        if (!watchers.snapshot) {
            // A null snapshot means the observable was never obtained or has been destroyed. Any
            // connection to the old one is dropped before a new one is made.
            disconnect(watchers.connection);
            watchers.snapshot = ProgramListItem::connectionReader().watchSnapshot(device);
            if (watchers.snapshot) {
                watchers.connection =
                    connect(watchers.snapshot.data(), &DeviceConnectionSnapshotObservable::changed, this,
                            [this, light] { logFailure(onSnapshot(light), QStringLiteral("refreshDevicePrograms")); });
            }
        }
    }
}

QCoro::Task<> ProgramTabController::onSlotsChanged(QPointer<BleDevice> device)
{
    // The guard is taken before the first suspension: after the save the controller may be gone,
    // so the rebuild goes through it.
    QPointer<ProgramTabController> self(this);
    if (!device)
        co_return;
    QCoro::Task<> saving = m_cache.saveDevice(device.data());
    co_await saving;
    if (self)
        self->_rebuildEntries();
}

QCoro::Task<> ProgramTabController::onSnapshot(QPointer<BleDevice> device)
{
    QPointer<ProgramTabController> self(this);
    if (!device || m_closed)
        co_return;
    const QString id = device->id();
    // An unknown id counts as not controllable, so its first snapshot that reports control
    // triggers a query.
    const bool previous = m_lastControllable.value(id, false);
    const bool now = ProgramListItem::connectionReader().canControl(device.data());
    m_lastControllable.insert(id, now);
    _rebuildEntries();
    // Only a false-to-true edge, such as a reconnect, queries the light again. Any other snapshot
    // change only redraws the list.
    if (now && !previous) {
        QCoro::Task<> refreshing = refreshDevicePrograms(device.data());
        co_await refreshing;
    }
}

void ProgramTabController::_rebuildEntries()
{
    // Items follow registry order and then each light's slot order. groups() depends on a light's
    // items being adjacent.
    QList<ProgramListItem> entries;
    for (BleDevice* device : DeviceManager::instance().devices()) {
        for (const ProgramScheduleData& schedule : device->timerWakeSleepSlots())
            entries.append({device, schedule});
    }
    m_entries = std::move(entries);
    // Emitted on every rebuild, even when nothing changed.
    Q_EMIT entriesChanged();
}

QVariantList ProgramTabController::groups() const
{
    QVariantList groups;
    QVariantList programs;
    QVariantMap group;
    QString currentId;
    // Closes the current group. The initial empty state adds nothing, and a light without slots
    // never gets a group because it has no items.
    auto flush = [&] {
        if (!programs.isEmpty()) {
            group.insert(QStringLiteral("programs"), programs);
            groups.append(group);
        }
        programs.clear();
        group.clear();
    };
    for (const ProgramListItem& item : m_entries) {
        // Items whose light was destroyed since the last rebuild are skipped.
        if (!item.device)
            continue;
        // A new id starts a new group; this relies on _rebuildEntries keeping each light's items
        // together.
        if (item.device->id() != currentId) {
            flush();
            currentId = item.device->id();
            group = {
                {QStringLiteral("id"), currentId},
                {QStringLiteral("name"), item.device->name()},
                {QStringLiteral("canControl"), item.canControl()},
                {QStringLiteral("statusText"), item.connectionDisplayText()},
            };
        }
        const ProgramFunctionType kind = item.functionType();
        // "hour" and "minute" are read from the schedule's local date-time, while "time" is the
        // card's formatted text.
        programs.append(QVariantMap{
            {QStringLiteral("slotIndex"), item.schedule.slotIndex},
            {QStringLiteral("time"), programCardTime(item.schedule)},
            {QStringLiteral("hour"), item.schedule.localDateTime().time().hour()},
            {QStringLiteral("minute"), item.schedule.localDateTime().time().minute()},
            {QStringLiteral("kind"), ProgramFunctionTypes::name(kind)},
            {QStringLiteral("titleKey"), ProgramFunctionTypes::titleKey(kind)},
            {QStringLiteral("enabled"), item.schedule.enabled},
        });
    }
    // Emits the last light's group.
    flush();
    return groups;
}

void ProgramTabController::setRefreshing(bool refreshing)
{
    // Only a real change notifies QML.
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    Q_EMIT isRefreshingChanged();
}

QCoro::Task<> ProgramTabController::refreshPrograms()
{
    // A call while a refresh runs returns at once, without an error and without waiting for the
    // running one.
    if (m_isRefreshing)
        co_return;
    QPointer<ProgramTabController> self(this);
    setRefreshing(true);
    std::exception_ptr failure;
    try {
        // The light list is copied into guards first, because the registry can change and lights
        // can be destroyed during each awaited query.
        QList<QPointer<BleDevice>> lights;
        for (BleDevice* device : DeviceManager::instance().devices())
            lights.append(device);
        for (const QPointer<BleDevice>& light : lights) {
            // A light that is destroyed or not controllable when its turn comes is skipped;
            // queries run one at a time.
            if (!light || !ProgramListItem::connectionReader().canControl(light.data()))
                continue;
            QCoro::Task<> query = BleDeviceAbilities::queryAllTimerWakeSleepSlots(*light);
            co_await query;
            // If the controller was destroyed during a query, nothing more is touched, not even
            // the refreshing flag.
            if (!self)
                co_return;
        }
    } catch (...) {
        // A failed query ends the loop for the remaining lights. The error is held so that the
        // flag is cleared and the list rebuilt before it is rethrown.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setRefreshing(false);
    _rebuildEntries();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ProgramTabController::refreshDevicePrograms(BleDevice* device)
{
    QPointer<ProgramTabController> self(this);
    QPointer<BleDevice> light(device);
    // A destroyed or uncontrollable light is not queried.
    if (!light || !ProgramListItem::connectionReader().canControl(light.data()))
        co_return;
    QCoro::Task<> query = BleDeviceAbilities::queryAllTimerWakeSleepSlots(*light);
    co_await query;
    if (self)
        self->_rebuildEntries();
}

QCoro::Task<> ProgramTabController::toggleProgram(ProgramListItem item, bool enabled)
{
    QPointer<ProgramTabController> self(this);
    // Nothing is written for an item whose light cannot be controlled.
    if (!item.canControl())
        co_return;
    ProgramScheduleData copy = item.schedule;
    if (enabled) {
        const QDateTime start = item.schedule.localDateTime();
        // Enabling moves the program to the next future occurrence of its stored hour and minute,
        // with seconds dropped. A 07:00 program enabled at 08:15 gets tomorrow 07:00; enabled at
        // 06:30 it gets today 07:00.
        copy.timestamp = programTimestamp(resolveNextProgramOccurrence(QTime(start.time().hour(), start.time().minute())));
    }
    copy.enabled = enabled;
    QPointer<BleDevice> light = item.device;
    std::exception_ptr failure;
    try {
        QCoro::Task<> write = BleDeviceAbilities::saveTimerWakeSleepSlot(*light, copy);
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    // The light link has put the slot back after a failed write; the cache
    // follows the slot map either way.
    if (light && self) {
        QCoro::Task<> saving = m_cache.saveDevice(light.data());
        co_await saving;
    }
    // The rebuild runs whether or not the write failed.
    if (self)
        self->_rebuildEntries();
    // Rethrown after the rebuild so runGuarded can log it and show it.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ProgramTabController::openExistingProgram(ProgramListItem item)
{
    QPointer<ProgramTabController> self(this);
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator)
        co_return;
    ProgramWakeSleepEditorArguments arguments{item.functionType(), item.device, item.schedule};
    // Waits until the editor page is closed, then rebuilds so edits made there show.
    QCoro::Task<> page = navigator->pushNamedAndWait(QString::fromLatin1(ProgramRoutes::kEditor), arguments.toRouteArguments());
    co_await page;
    if (self)
        self->_rebuildEntries();
}

QCoro::Task<> ProgramTabController::openFunctionPicker()
{
    QPointer<ProgramTabController> self(this);
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator)
        co_return;
    // The rebuild after the picker flow closes shows any program it created.
    QCoro::Task<> page = navigator->pushNamedAndWait(QString::fromLatin1(ProgramRoutes::kFunctionPicker));
    co_await page;
    if (self)
        self->_rebuildEntries();
}

// A linear search by light id and slot index. It returns nothing for an item that is gone since
// QML drew the list, and the entry points then do nothing.
std::optional<ProgramListItem> ProgramTabController::findItem(const QString& deviceId, int slotIndex) const
{
    for (const ProgramListItem& item : m_entries) {
        if (item.device && item.device->id() == deviceId && item.schedule.slotIndex == slotIndex)
            return item;
    }
    return std::nullopt;
}

void ProgramTabController::runGuarded(QCoro::Task<> task, const char* what)
{
    // The task and name are parameters so they live in the coroutine frame; the returned task is
    // not awaited by anyone.
    auto run = [](QCoro::Task<> task, QString what) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            const QString error = describeError(std::current_exception());
            log(what + QStringLiteral(" failed: ") + error);
            // The snackbar title is the translated "program" key and the message is the raw error
            // text.
            AppSnackbar::instance().show(quorvel::tr(QStringLiteral("program")), error);
        }
    };
    run(std::move(task), QString::fromLatin1(what));
}

void ProgramTabController::refresh()
{
    runGuarded(refreshPrograms(), "refreshPrograms");
}

void ProgramTabController::toggle(const QString& deviceId, int slotIndex, bool enabled)
{
    if (const auto item = findItem(deviceId, slotIndex))
        runGuarded(toggleProgram(*item, enabled), "toggleProgram");
}

void ProgramTabController::open(const QString& deviceId, int slotIndex)
{
    if (const auto item = findItem(deviceId, slotIndex))
        runGuarded(openExistingProgram(*item), "openExistingProgram");
}

void ProgramTabController::create()
{
    runGuarded(openFunctionPicker(), "openFunctionPicker");
}

} // namespace quorvel

#include "moc_program_tab_controller.cpp"
