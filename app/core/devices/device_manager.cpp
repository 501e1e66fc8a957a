/*
 * Keeps the process's registry of paired lights: it turns stored rows into BleDevice objects,
 * holds them in display order in m_devices, and writes each structural change to the database
 * before changing that list. Every registered light is tracked by the connection coordinator and
 * reader and gets per-id signal workers that resync the reconnect scheduler and persist capability
 * changes. The scheduler reads m_devices through a lambda. initialize() must finish before add,
 * update, remove or reorder, because persistence() throws until the adapter is set. Removal and
 * quit are coroutines that guard with QPointer, since the registry or a light can be deleted while
 * they are suspended.
 */
#include "core/devices/device_manager.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_factory.h"
#include "core/ble/ble_exceptions.h"
#include "core/ble/reconnect_scheduler.h"
#include "core/database/app_database_bootstrap.h"
#include "core/database/database_errors.h"
#include "core/device_connection/device_connection_coordinator.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_program_cleanup.h"
#include "core/devices/open_previews.h"
#include "core/registries/area_manager.h"
#include "core/registries/device_directory.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

// Created lazily by instance() and deleted only by resetForTesting(), after which the next
// instance() builds a fresh registry.
DeviceManager* g_instance = nullptr;

void log(const QString& line)
{
    AppLog::print(line);
}

// Log label "name (id)" with the name passed through AppLog::clip; a light named Desk with id AB
// logs as "Desk (AB)" when clip leaves the name as is.
QString who(const BleDevice& device)
{
    return AppLog::clip(device.name()) + QStringLiteral(" (") + device.id() + QLatin1Char(')');
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The registered lights as the scene and room registries read them.
class RegisteredDevices final : public DeviceDirectory {
public:
    // Goes through instance() on every call instead of holding a pointer, so readers always see
    // the current registry's list.
    QList<BleDevice*> devices() const override { return DeviceManager::instance().devices(); }
    BleDevice* getDevice(const QString& id) const override { return DeviceManager::instance().getDevice(id); }
};

} // namespace

DeviceManager& DeviceManager::instance()
{
    if (!g_instance)
        g_instance = new DeviceManager;
    return *g_instance;
}

void DeviceManager::resetForTesting()
{
    delete g_instance;
    g_instance = nullptr;
}

DeviceManager::DeviceManager() = default;

DeviceManager::~DeviceManager()
{
    // Lifecycle callbacks are cut off first so none reaches the registry while it is being torn
    // down.
    QObject::disconnect(m_lifecycleConnection);
    // Only the coordinator's tracking is dropped here; the BleDevice objects are children of the
    // registry and go with it.
    for (BleDevice* device : std::as_const(m_devices))
        DeviceConnectionCoordinator::instance().untrackDevice(device->id());
}

DevicePersistenceAdapter& DeviceManager::persistence()
{
    // Every persisting operation passes through here, so each one throws before initialize() has
    // set the adapter.
    if (!m_adapter)
        throw StateError(QStringLiteral("DeviceManager is not initialized."));
    return *m_adapter;
}

ReconnectScheduler& DeviceManager::reconnectScheduler()
{
    // Built on first use with the registry as parent; the lambda returns m_devices on each call,
    // so the scheduler always sees the current list.
    if (!m_reconnectScheduler)
        m_reconnectScheduler = new ReconnectScheduler([this] { return m_devices; }, this);
    return *m_reconnectScheduler;
}

// ---- loading ----

QCoro::Task<> DeviceManager::initialize()
{
    // AppDatabaseBootstrap's own state error propagates from here when no database is held.
    AppDatabase& database = AppDatabaseBootstrap::database();
    QCoro::Task<> loading =
        initialize(std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database)));
    co_await loading;
}

QCoro::Task<> DeviceManager::initialize(std::shared_ptr<DeviceRepository> repository)
{
    // The adapter doubles as the initialized flag; a second call only logs.
    if (m_adapter) {
        log(QStringLiteral("[DeviceManager] already initialized"));
        co_return;
    }
    auto adapter = std::make_unique<DevicePersistenceAdapter>(std::move(repository));
    // Rows arrive sorted by sort order, then id.
    const std::vector<DeviceModel> models = adapter->loadAllDevices();
    log(QStringLiteral("[DeviceManager] 从数据库加载设备数据: %1 个设备").arg(models.size()));
    for (const DeviceModel& model : models)
        log(QStringLiteral("[DeviceManager] 设备数据: %1 (%2)").arg(AppLog::clip(model.name), model.id));

    QList<BleDevice*> loaded;
    bool orderNeedsRepair = false;
    for (const DeviceModel& model : models) {
        DeviceRecord record;
        record.id = model.id;
        record.name = model.name;
        record.deviceIcon = model.deviceIcon;
        if (model.protocolVersion)
            record.protocolVersion = *model.protocolVersion;
        // A row the factory cannot turn into a light returns null and is skipped, which also
        // forces the order repair below.
        std::unique_ptr<BleDevice> device = BleDeviceFactory::fromDbDevice(record, this);
        if (!device)
            continue;
        // Gaps and duplicates left by earlier versions are renumbered.
        orderNeedsRepair = orderNeedsRepair || model.sortOrder != loaded.size() + 1;
        loaded.append(device.release());
    }
    // Catches a dropped last row that the per-row check misses: orders 1,2,3 with the third
    // unusable load two lights against three rows, so positions are rewritten; orders 1,3 already
    // fail at the second row because 3 is not 2.
    orderNeedsRepair = orderNeedsRepair || loaded.size() != qsizetype(models.size());
    m_devices = loaded;
    Q_EMIT devicesChanged();
    if (orderNeedsRepair)
        adapter->updateDeviceOrder(m_devices);
    // Set only after loading and repair succeed, so a throw from either leaves the registry
    // uninitialized and initialize() can be called again.
    m_adapter = std::move(adapter);

    log(QStringLiteral("[DeviceManager] 成功创建设备: %1 个设备").arg(m_devices.size()));
    for (BleDevice* device : std::as_const(m_devices)) {
        log(QStringLiteral("[DeviceManager] 创建设备: %1 状态: %2").arg(who(*device), enumName(device->state())));
        device->setAutoReconnectEnabled(true);
        // An offline light with no firmware update running is marked for reconnection before the
        // scheduler first syncs.
        if (device->linkPhase() == BleLinkPhase::offline && !device->activeFirmwareUpdate())
            device->setNeedsReconnect();
        track(device);
        attachWorkers(device);
    }
    // One sync after every light is tracked and watched, rather than one per light.
    reconnectScheduler().sync();
    ServiceRegistry::instance().put<DeviceDirectory>(std::make_shared<RegisteredDevices>(), {}, true);

    // Lifecycle watching happens only under a QGuiApplication; with a plain core application no
    // lifecycle state is ever delivered.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_lifecycleConnection = connect(application, &QGuiApplication::applicationStateChanged, this,
                                        [this](Qt::ApplicationState state) {
                                            didChangeAppLifecycleState(appLifecycleStateFrom(state));
                                        });
    }
    log(QStringLiteral("[DeviceManager] DeviceManager initialized, ready to manage firmware updates"));
    // An empty stored list does not invoke the model-number callback.
    if (!m_devices.isEmpty())
        notifyModelNumbers();
}

// ---- changes ----

void DeviceManager::adopt(BleDevice* device)
{
    // Reparenting makes the registry own the object's lifetime, which lets removal delete it
    // later.
    if (device->parent() != this)
        device->setParent(this);
}

void DeviceManager::track(BleDevice* device)
{
    // The coordinator is told of the object first; the reader's snapshot watch then reads what the
    // coordinator tracks.
    DeviceConnectionCoordinator::instance().trackDevice(device);
    DeviceConnectionReader::instance().watchSnapshot(device);
}

QCoro::Task<> DeviceManager::replaceRegistered(qsizetype index, BleDevice* device)
{
    // Stored first: a refused write leaves the registered object in place.
    persistence().saveDevice(toDeviceModel(*device, int(index + 1)));
    BleDevice* stored = m_devices[index];
    // Only a different object needs swapping: the old one's workers are disposed first, because
    // attachWorkers skips any id it already holds and would otherwise leave the new object
    // unwatched. The old object stays a child of the registry and is not deleted here.
    if (stored != device) {
        disposeWorkers(stored->id(), stored);
        m_devices[index] = device;
        adopt(device);
        Q_EMIT devicesChanged();
    }
    track(device);
    attachWorkers(device);
    reconnectScheduler().sync();
    co_return;
}

QCoro::Task<> DeviceManager::addDevice(BleDevice* device)
{
    // A known id goes to replaceRegistered, which keeps its position and neither bumps the list
    // version nor notifies model numbers.
    const qsizetype index = indexOf(device->id());
    if (index >= 0) {
        log(QStringLiteral("[DeviceManager] 设备已存在，更新设备: ") + who(*device));
        QCoro::Task<> replacing = replaceRegistered(index, device);
        co_await replacing;
        co_return;
    }
    device->setAutoReconnectEnabled(true);
    log(QStringLiteral("[DeviceManager] 添加新设备: ") + who(*device));
    // Stored first: a failed insert leaves the list as it was.
    persistence().saveDevice(toDeviceModel(*device, int(m_devices.size() + 1)));
    m_devices.append(device);
    adopt(device);
    Q_EMIT devicesChanged();
    track(device);
    device->setAutoReconnectEnabled(true);
    attachWorkers(device);
    reconnectScheduler().sync();
    // Only a genuinely new light changes the list structure, so only this path bumps the version.
    incrementVersion();
    notifyModelNumbers();
}

QCoro::Task<> DeviceManager::updateDevice(BleDevice* device)
{
    const qsizetype index = indexOf(device->id());
    // An unregistered light is written at the next position but not put in the list; it appears
    // after the next load.
    if (index < 0) {
        persistence().saveDevice(toDeviceModel(*device, int(m_devices.size() + 1)));
        co_return;
    }
    QCoro::Task<> replacing = replaceRegistered(index, device);
    co_await replacing;
}

QCoro::Task<> DeviceManager::removeDevice(BleDevice* device)
{
    // Both pointers are checked after awaits, since the registry or the light may be deleted while
    // the program clean-up runs.
    QPointer<DeviceManager> self(this);
    QPointer<BleDevice> light(device);
    const QString id = device->id();
    const QString label = who(*device);
    log(QStringLiteral("[DeviceManager] 移除设备: ") + label);
    // The row goes first: a refused delete leaves the light listed, watched
    // and reconnecting as before.
    persistence().deleteDevice(id);
    AreaManager::current().forgetDevice(id);
    // Workers go before the light leaves the list so no state signal resyncs the scheduler for a
    // light being removed.
    disposeWorkers(id, device);
    // Auto-reconnect is turned off before the scheduler resyncs, and the reconnect mark is cleared
    // after.
    device->setAutoReconnectEnabled(false);
    reconnectScheduler().sync();
    device->clearNeedsReconnect();

    if (const auto programs = ServiceRegistry::instance().find<DeviceProgramCleanup>()) {
        QCoro::Task<> clearing = programs->clearDevice(id);
        co_await clearing;
        // With the registry gone nothing below runs: the list, the order and the tracking are left
        // as they are.
        if (!self)
            co_return;
    } else {
        log(QStringLiteral("[DeviceManager] No program store registered; skipping program clean-up for ") + id);
    }

    // The index is looked up again after the await because the list may have changed meanwhile.
    const qsizetype index = indexOf(id);
    if (index >= 0) {
        m_devices.removeAt(index);
        Q_EMIT devicesChanged();
    }
    try {
        persistence().updateDeviceOrder(m_devices);
    } catch (...) {
        // The light is gone either way; the gap it leaves is renumbered at
        // the next load.
        log(QStringLiteral("[DeviceManager] 更新设备排序失败: ") + describeError(std::current_exception()));
    }
    DeviceConnectionCoordinator::instance().untrackDevice(id);
    // The disconnect task is started but not awaited, so removeDevice completes before the light
    // is released.
    if (light)
        disconnectRemoved(light);
    log(QStringLiteral("[DeviceManager] 设备已移除: ") + label);
    incrementVersion();
    notifyModelNumbers();
}

QCoro::Task<> DeviceManager::disconnectRemoved(BleDevice* device)
{
    QPointer<DeviceManager> self(this);
    QPointer<BleDevice> light(device);
    try {
        QCoro::Task<> releasing = device->disconnectLight(false);
        co_await releasing;
    } catch (...) {
        log(QStringLiteral("[DeviceManager] 断开连接时出错（已忽略）: ") + describeError(std::current_exception()));
    }
    // Stops when the registry or the light is gone, or when a light with the same id was
    // registered meanwhile, whose tracking must stay.
    if (!self || !light || hasDevice(light->id()))
        co_return;
    // The disconnect reported its phases to the store, which tracks any light
    // it hears of: the removed light is forgotten again once it is released.
    DeviceConnectionCoordinator::instance().untrackDevice(light->id());
    // Deleted only while still owned by the registry.
    if (light->parent() == this)
        light->deleteLater();
}

QCoro::Task<> DeviceManager::updateDeviceOrder(QList<BleDevice*> devices)
{
    log(QStringLiteral("[DeviceManager] 更新设备排序"));
    // Fetched first so an uninitialized registry throws before the new order is checked.
    DevicePersistenceAdapter& store = persistence();
    // Only a reordering of the registered lights: anything else would put
    // objects in the list that the registry does not own.
    if (devices.size() != m_devices.size()
        || !std::all_of(devices.begin(), devices.end(), [this](BleDevice* d) { return d && getDevice(d->id()) == d; }))
        throw InvalidArgumentError(QString::number(devices.size()) + QStringLiteral(" lights"), QStringLiteral("devices"),
                                   QStringLiteral("A new order must list exactly the registered lights"));
    // Stored before the list changes, so a refused write leaves the old order in place.
    store.updateDeviceOrder(devices);
    m_devices = devices;
    Q_EMIT devicesChanged();
    incrementVersion();
    co_return;
}

void DeviceManager::incrementVersion()
{
    // Bumped after structural changes and announced through the deviceListVersion property.
    ++m_deviceListVersion;
    log(QStringLiteral("[DeviceManager] Device list version incremented: %1").arg(m_deviceListVersion));
    Q_EMIT deviceListVersionChanged();
}

void DeviceManager::notifyModelNumbers()
{
    // A copy: the callback may replace itself.
    if (const ModelNumbersCallback callback = m_onModelNumbersChanged)
        callback(getAllModelNumbers());
}

// ---- workers ----

void DeviceManager::attachWorkers(BleDevice* device)
{
    const QString id = device->id();
    // One set of workers per id; a second attach for the same id is a no-op until disposeWorkers
    // removes it.
    if (m_workers.contains(id)) {
        log(QStringLiteral("[DeviceManager] 设备 %1 已有状态监听器，跳过").arg(who(*device)));
        return;
    }
    log(QStringLiteral("[DeviceManager] 为设备 %1 添加状态监听器").arg(who(*device)));
    // Captures the raw device, so its workers must be disposed before the object is replaced or
    // removed.
    const auto stateWorker = [this, device] {
        log(QStringLiteral("[DeviceManager] 设备 %1 状态变化: %2, needsReconnect=%3")
                .arg(who(*device), enumName(device->state()), flag(device->needsReconnect())));
        reconnectScheduler().sync();
    };
    Workers workers;
    workers.state = connect(device, &BleDevice::stateChanged, this, stateWorker);
    workers.needsReconnect = connect(device, &BleDevice::needsReconnectChanged, this, stateWorker);
    workers.capabilities = connect(device->capabilities(), &DeviceCapabilities::protocolVersionChanged, this,
                                   [this, device, id] {
                                       // Ignored when the id now maps to another object or the
                                       // adapter is absent; a save error is logged and swallowed.
                                       if (getDevice(id) != device || !m_adapter)
                                           return;
                                       try {
                                           m_adapter->saveBleDevice(*device);
                                       } catch (const std::exception& error) {
                                           log(QStringLiteral("[DeviceManager] 保存设备能力失败: %1: %2")
                                                   .arg(id, QString::fromUtf8(error.what())));
                                       }
                                   });
    m_workers.insert(id, workers);
}

void DeviceManager::disposeWorkers(const QString& id, const BleDevice* device)
{
    // An id without workers is left alone; the device is used only for the log line.
    const auto it = m_workers.find(id);
    if (it == m_workers.end())
        return;
    QObject::disconnect(it->state);
    QObject::disconnect(it->needsReconnect);
    QObject::disconnect(it->capabilities);
    m_workers.erase(it);
    log(QStringLiteral("[DeviceManager] 移除设备 %1 的状态监听器").arg(who(*device)));
}

// ---- reading ----

qsizetype DeviceManager::indexOf(const QString& id) const
{
    // Linear search by id; -1 when no registered light has it.
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->id() == id)
            return i;
    }
    return -1;
}

BleDevice* DeviceManager::getDevice(const QString& id) const
{
    const qsizetype index = indexOf(id);
    return index >= 0 ? m_devices[index] : nullptr;
}

QList<BleDevice*> DeviceManager::getConnectedDevices() const
{
    QList<BleDevice*> connected;
    for (BleDevice* device : m_devices) {
        // Controllability is asked of the connection reader, not of the light's own state.
        if (DeviceConnectionReader::instance().canControl(device))
            connected.append(device);
    }
    return connected;
}

BleDevice* DeviceManager::getCurrentDevice() const
{
    const QList<BleDevice*> connected = getConnectedDevices();
    // The first controllable light in list order, or null when none is.
    return connected.isEmpty() ? nullptr : connected.first();
}

QSet<QString> DeviceManager::getAllModelNumbers() const
{
    QSet<QString> models;
    for (const BleDevice* device : m_devices) {
        // Lights without device info are skipped, and the set merges duplicates: two lights of the
        // same model give one entry.
        if (device->deviceInfo())
            models.insert(device->deviceInfo()->modelNumber);
    }
    const QStringList listed(models.begin(), models.end());
    log(QStringLiteral("[DeviceManager] getAllModelNumbers: {%1}").arg(listed.join(QStringLiteral(", "))));
    return models;
}

// ---- first frame and lifecycle ----

void DeviceManager::notifyFirstFrameDisplayed()
{
    reconnectScheduler().notifyFirstFrameDisplayed();
}

QCoro::Task<> DeviceManager::releaseLinksForQuit()
{
    // Reconnection stops first so no link is reopened while links are being released.
    reconnectScheduler().shutDown();
    // A preview still on the lights goes back first, as closing its page
    // would, and reaches them before their links go.
    OpenPreviews::giveBackAll();
    // Waits at most kGiveBackLimit (1000 ms) for the previews' writes to leave.
    QCoro::Task<> sending = writesSent(kGiveBackLimit);
    co_await sending;
    std::vector<QCoro::Task<>> releases;
    // Offline lights have no link to release.
    for (BleDevice* device : std::as_const(m_devices)) {
        if (device->linkPhase() == BleLinkPhase::offline)
            continue;
        log(QStringLiteral("[DeviceManager] Releasing %1 before quitting").arg(who(*device)));
        // Every disconnect is started before any is awaited, so they run together.
        releases.push_back(device->disconnectLight());
    }
    for (QCoro::Task<>& release : releases)
        co_await std::move(release);
}

QCoro::Task<> DeviceManager::writesSent(std::chrono::milliseconds limit)
{
    const QPointer<DeviceManager> self(this);
    // Deadline on the monotonic clock: at 5000 ms with a 1000 ms limit, polling stops at 6000 ms.
    const std::chrono::milliseconds until = Clock::instance().monotonic() + limit;
    const auto unsent = [this] {
        return std::any_of(m_devices.begin(), m_devices.end(), [](const BleDevice* device) {
            return device->linkPhase() != BleLinkPhase::offline && device->hasUnsentWrites();
        });
    };
    // Polls every 10 ms; stops early once no linked light has unsent writes or the registry is
    // deleted.
    while (self && unsent() && Clock::instance().monotonic() < until) {
        QCoro::Task<> pause = delay(std::chrono::milliseconds(10));
        co_await pause;
    }
}

void DeviceManager::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Hidden, paused and detached count as leaving; inactive is ignored so a brief overlay does
    // not mark the app as away.
    switch (state) {
    case AppLifecycleState::detached:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        m_inBackground = true;
        return;
    case AppLifecycleState::inactive:
        return;
    case AppLifecycleState::resumed:
        break;
    }
    // A resume acts only after a background phase: inactive then resumed does nothing.
    if (!m_inBackground)
        return;
    m_inBackground = false;
    // What changed on the lights while we were away is read again.
    const QList<BleDevice*> connected = getConnectedDevices();
    if (connected.isEmpty()) {
        log(QStringLiteral("[DeviceManager] App resumed, no connected devices to refresh"));
        return;
    }
    log(QStringLiteral("[DeviceManager] App resumed, refreshing %1 connected devices").arg(connected.size()));
    for (BleDevice* device : connected)
        device->schedulePostAuthInitialization();
}

} // namespace quorvel

#include "moc_device_manager.cpp"
