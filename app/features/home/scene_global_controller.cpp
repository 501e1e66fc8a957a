/*
 * Keeps the home header's state over all lights in step with the lights. onInit connects to the
 * device list, to each device's signals and to the scene list. Every change goes through
 * _scheduleUiRefresh, which queues at most one _runScheduledRefresh per turn of the event loop;
 * refreshNow then recomputes brightness, gradient and foreground colour, and recomputes statistics
 * when a power change asked for it. Each derived value emits its signal only when it differs from
 * the stored one, and the HomeController is found lazily through the service registry, whose
 * modeChanged is relayed.
 */
#include "features/home/scene_global_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/color/hue_cpp_smooth_gradient.h"
#include "core/device_connection/device_connection_observables.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "features/home/home_controller.h"
#include "features/home/logged_task.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "shared/brightness/brightness_mapper.h"

#include <QPointer>
#include <QSet>

#include <cmath>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

void logSceneGlobal(const QString& line)
{
    AppLog::print(QStringLiteral("[SceneGlobalController] ") + line);
}

constexpr int kGradientCount = 5;

double linearChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Weighted sum of the linear channels as in the WCAG relative luminance: white gives 1.0, black 0,
// pure red 0.2126.
double relativeLuminance(const QColor& color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
        + 0.0722 * linearChannel(color.blueF());
}

} // namespace

SceneGlobalController::SceneGlobalController(QObject* parent)
    : SceneGlobalController(DeviceConnectionReader::instance(), SceneManager::instance(), parent)
{
}

// Only stores the references; nothing is connected until onInit.
SceneGlobalController::SceneGlobalController(DeviceConnectionReader& reader, SceneManager& scenes, QObject* parent)
    : QObject(parent), m_reader(reader), m_scenes(scenes)
{
}

DeviceManager& SceneGlobalController::devices()
{
    return DeviceManager::instance();
}

SceneGlobalController::~SceneGlobalController()
{
    // onClose is guarded by m_closed, so after an explicit earlier close this does nothing.
    onClose();
}

void SceneGlobalController::onInit()
{
    logSceneGlobal(QStringLiteral("onInit - 开始初始化"));
    _initializeDeviceManagement();
    m_scenesWorker = connect(&m_scenes, &SceneManager::scenesChanged, this, [this] {
        logSceneGlobal(QStringLiteral("scenes changed"));
        // A scene list change touches no statistics, hence no forced refresh.
        _scheduleUiRefresh(false);
    });
}

void SceneGlobalController::onFirstFrame()
{
    // Runs at most once per controller and never after close.
    if (m_firstFrameSeen || m_closed)
        return;
    m_firstFrameSeen = true;
    _updateDeviceStatistics();
    _updateBrightness();
    _updateForegroundColor();
    _updateGradientColors();
    // Run again after the gradient update, since the text colour is derived from m_gradientColors.
    _updateForegroundColor();
}

void SceneGlobalController::onClose()
{
    if (m_closed)
        return;
    // Set first so that refreshes already queued return early in _runScheduledRefresh.
    m_closed = true;
    disconnect(m_scenesWorker);
    disconnect(m_devicesWorker);
    disconnect(m_modeConnection);
    // The keys are copied because _removeDeviceListener takes entries out of the hash.
    const QStringList ids = m_deviceWorkers.keys();
    for (const QString& id : ids)
        _removeDeviceListener(id);
}

void SceneGlobalController::_initializeDeviceManagement()
{
    for (BleDevice* device : devices().devices())
        _addDeviceListener(device);
    // Reconciles with the current list: new ids get listeners (tracked ids are skipped inside
    // _addDeviceListener), ids no longer present lose theirs, then statistics are recomputed at
    // once.
    m_devicesWorker = connect(&devices(), &DeviceManager::devicesChanged, this, [this] {
        QSet<QString> present;
        for (BleDevice* device : devices().devices()) {
            present.insert(device->id());
            _addDeviceListener(device);
        }
        const QStringList known = m_deviceWorkers.keys();
        for (const QString& id : known) {
            if (!present.contains(id))
                _removeDeviceListener(id);
        }
        _updateDeviceStatistics();
        _scheduleUiRefresh(false);
    });
}

void SceneGlobalController::_addDeviceListener(BleDevice* device)
{
    // Keyed by id, so a device whose id is already tracked is not connected twice.
    if (!device || m_deviceWorkers.contains(device->id()))
        return;
    QList<QMetaObject::Connection> workers;
    // Only a power change forces statistics, since isAnyLightOn depends on it; mode and scene
    // changes reach the colours and the view model factory.
    workers << connect(device, &BleDevice::powerOnOffChanged, this, [this, device] { _onDevicePropertyChanged(device, true); });
    workers << connect(device, &BleDevice::lightModeChanged, this, [this, device] { _onDevicePropertyChanged(device, false); });
    workers << connect(device, &BleDevice::sceneViewModelChanged, this,
                       [this, device] { _onDevicePropertyChanged(device, false); });
    // Colour and brightness changes only need the brightness and gradient refresh.
    for (auto signal : {&BleDevice::xyYColorsChanged, &BleDevice::displayColorsChanged, &BleDevice::temperatureChanged,
                        &BleDevice::brightnessChanged})
        workers << connect(device, signal, this, [this] { _scheduleUiRefresh(false); });
    // A device without a snapshot observable still keeps its other connections.
    if (DeviceConnectionSnapshotObservable* snapshot = m_reader.watchSnapshot(device)) {
        // The connection state decides which lights count as connected and controllable, so
        // statistics update at once and the colours on the next refresh.
        workers << connect(snapshot, &DeviceConnectionSnapshotObservable::changed, this, [this, device, snapshot] {
            logSceneGlobal(QStringLiteral("connection %1 canControl=%2")
                    .arg(snapshot->statusText(), snapshot->canControl() ? QStringLiteral("true") : QStringLiteral("false")));
            _updateDeviceStatistics();
            _scheduleUiRefresh(false);
            SceneViewModelFactory::instance().onDeviceStateChanged(*device);
        });
    }
    m_deviceWorkers.insert(device->id(), workers);
}

void SceneGlobalController::_removeDeviceListener(const QString& deviceId)
{
    // take removes the entry, so a later _addDeviceListener for the id connects afresh; an unknown
    // id yields an empty list.
    const QList<QMetaObject::Connection> workers = m_deviceWorkers.take(deviceId);
    for (const QMetaObject::Connection& worker : workers)
        disconnect(worker);
}

void SceneGlobalController::_onDevicePropertyChanged(BleDevice* device, bool power)
{
    _scheduleUiRefresh(power);
    SceneViewModelFactory::instance().onDeviceStateChanged(*device);
}

// The first call in a turn queues the refresh; later calls can only add the force flag. E.g. five
// brightness signals and one power signal in one turn give one refresh that also updates
// statistics.
void SceneGlobalController::_scheduleUiRefresh(bool force)
{
    if (force)
        m_pendingStatsRefresh = true;
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // Queued, so it runs after the current burst of signals has been delivered.
    QMetaObject::invokeMethod(this, &SceneGlobalController::_runScheduledRefresh, Qt::QueuedConnection);
}

void SceneGlobalController::_runScheduledRefresh()
{
    m_refreshScheduled = false;
    if (m_closed) {
        m_pendingStatsRefresh = false;
        return;
    }
    refreshNow();
}

void SceneGlobalController::refreshNow()
{
    ++m_refreshCount;
    if (m_pendingStatsRefresh)
        _updateDeviceStatistics();
    // Cleared on every refresh, including direct refreshNow calls.
    m_pendingStatsRefresh = false;
    _updateBrightness();
    _updateGradientColors();
    _updateForegroundColor();
}

void SceneGlobalController::_updateDeviceStatistics()
{
    // The status stays empty with no lights or none connected; every known light connected gives
    // the "all" text, otherwise the count form, e.g. 3 of 5 gives lightsConnected with 3.
    const QList<BleDevice*> connected = devices().getConnectedDevices();
    const int total = int(devices().devices().size());
    const int count = int(connected.size());
    QString status;
    if (total > 0 && count > 0) {
        status = count == total ? quorvel::tr(QStringLiteral("allLightsConnected"))
                                : quorvel::trCount(QStringLiteral("lightsConnected"), count);
    }
    // Only connected lights count here, while brightness and gradient use lights that are on and
    // controllable.
    bool anyOn = false;
    for (BleDevice* device : connected)
        anyOn = anyOn || device->powerOnOff();
    // Compared before storing so that one statisticsChanged covers all five values.
    const bool changed = total != m_totalCount || count != m_connectedCount || status != m_statusText
        || anyOn != m_isAnyLightOn || (count > 0) != m_hasConnectedDevices;
    m_totalCount = total;
    m_connectedCount = count;
    m_hasConnectedDevices = count > 0;
    m_statusText = status;
    m_isAnyLightOn = anyOn;
    if (changed) {
        logSceneGlobal(QStringLiteral("lights %1, connected %2").arg(total).arg(count));
        Q_EMIT statisticsChanged();
    }
}

QList<BleDevice*> SceneGlobalController::controllableOnLights() const
{
    QList<BleDevice*> lights;
    for (BleDevice* device : devices().devices()) {
        // A light must be on and controllable per the connection reader; a connected light that is
        // off is left out.
        if (device->powerOnOff() && m_reader.canControl(device))
            lights.append(device);
    }
    return lights;
}

void SceneGlobalController::_updateBrightness()
{
    const QList<BleDevice*> lights = controllableOnLights();
    // 0.01 when no light qualifies, else the mean, then clamped to 0.001..1; e.g. 0.4 and 0.8 give
    // 0.6.
    double value = 0.01;
    if (!lights.isEmpty()) {
        double sum = 0;
        for (BleDevice* device : lights)
            sum += device->brightness();
        value = sum / double(lights.size());
    }
    value = std::clamp(value, 0.001, 1.0);
    // Differences of 0.0001 or less emit nothing.
    if (std::abs(value - m_brightness) > 0.0001) {
        m_brightness = value;
        Q_EMIT brightnessChanged();
    }
}

QList<QColor> SceneGlobalController::getOptimizedColorPoints(const QList<QList<QColor>>& lists)
{
    QList<QColor> flat;
    // All lights' colours in one list, in device order.
    for (const QList<QColor>& list : lists)
        flat.append(list);
    if (flat.isEmpty())
        return {QColor(0, 0, 0)};
    const QRgb first = flat.first().rgba();
    // Compared by rgba, so colours differing only in alpha count as distinct.
    const bool single = std::all_of(flat.cbegin(), flat.cend(), [first](const QColor& c) { return c.rgba() == first; });
    if (single)
        return QList<QColor>(kGradientCount, flat.first());
    return HueCppSmoothGradient::build(flat, kGradientCount);
}

QString SceneGlobalController::gradientSignature(const QList<QColor>& colors)
{
    if (colors.isEmpty())
        return QStringLiteral("empty");
    QString signature;
    signature.reserve(colors.size() * 16);
    for (qsizetype i = 0; i < colors.size(); ++i) {
        if (i > 0)
            signature += QLatin1Char('|');
        const QColor& c = colors[i];
        signature += QString::number(c.red()) + QLatin1Char(',') + QString::number(c.green()) + QLatin1Char(',')
            + QString::number(c.blue()) + QLatin1Char(',') + QString::number(c.alpha());
    }
    return signature;
}

void SceneGlobalController::_updateGradientColors()
{
    const QList<BleDevice*> lights = controllableOnLights();
    QList<QColor> gradient;
    // With no light that is on and controllable the gradient stays empty.
    if (!lights.isEmpty()) {
        QList<QList<QColor>> lists;
        lists.reserve(lights.size());
        for (BleDevice* device : lights)
            lists.append(device->displayColors());
        gradient = getOptimizedColorPoints(lists);
    }
    const QString signature = gradientSignature(gradient);
    // Only a changed signature stores, logs and emits; an empty gradient always signs as "empty",
    // so staying without lights is quiet.
    if (signature == m_lastGradientSignature)
        return;
    m_lastGradientSignature = signature;
    m_gradientColors = gradient;
    logSceneGlobal(QStringLiteral("gradient %1: %2").arg(gradient.size()).arg(signature));
    Q_EMIT gradientColorsChanged();
}

QColor SceneGlobalController::foregroundFor(const QList<QColor>& gradient)
{
    if (gradient.isEmpty())
        return Qt::white;
    // Only the first colour decides: pure yellow (about 0.93) gives black, pure blue (0.0722)
    // gives white.
    return relativeLuminance(gradient.first()) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void SceneGlobalController::_updateForegroundColor()
{
    const QColor color = foregroundFor(m_gradientColors);
    if (color == m_foregroundColor)
        return;
    m_foregroundColor = color;
    Q_EMIT foregroundColorChanged();
}

HomeController* SceneGlobalController::_homeControllerInstance() const
{
    // Looked up until found; the modeChanged relay is made once then and disconnected in onClose.
    if (!m_homeController) {
        m_homeController = ServiceRegistry::instance().find<HomeController>();
        if (m_homeController) {
            // connect needs a non-const receiver, and this accessor is const.
            auto* self = const_cast<SceneGlobalController*>(this);
            m_modeConnection = connect(m_homeController.get(), &HomeController::modeChanged, self,
                                       &SceneGlobalController::modeChanged);
        }
    }
    return m_homeController.get();
}

HomePageMode SceneGlobalController::mode() const
{
    HomeController* home = _homeControllerInstance();
    // Normal while no HomeController is registered.
    return home ? home->mode() : HomePageMode::normal;
}

void SceneGlobalController::setBrightness(double value)
{
    // Sent to every connected light regardless of power or controllability; clamping happens in
    // sliderChanged, not here.
    for (BleDevice* device : devices().getConnectedDevices())
        device->setBrightness(value);
}

void SceneGlobalController::setDevicesOnOff(bool on)
{
    logSceneGlobal(QStringLiteral("setDevicesOnOff: ") + (on ? QStringLiteral("true") : QStringLiteral("false")));
    // Each switch runs without being waited for; a failure is only logged.
    for (BleDevice* device : devices().getConnectedDevices())
        logFailure(BleDeviceAbilities::switchPowerOnOff(*device, on),
                   QStringLiteral("[SceneGlobalController] switchPowerOnOff"));
}

void SceneGlobalController::setEditMode()
{
    if (HomeController* home = _homeControllerInstance())
        home->setEditMode(false);
}

void SceneGlobalController::sliderChanged(double value)
{
    // Ignored without a connected light, so the header never switches to the percentage.
    if (!m_hasConnectedDevices)
        return;
    // Bumping the generation voids a release timer still pending.
    ++m_releaseGeneration;
    setBrightness(std::clamp(value, 0.001, 1.0));
    if (HomeController* home = _homeControllerInstance())
        home->setModeValue(int(HomePageMode::brightness));
}

void SceneGlobalController::sliderReleased()
{
    // Each release stamps a generation; the timer acts only if no later drag or release changed
    // it.
    const int generation = ++m_releaseGeneration;
    singleShot(300ms, this, [this, generation] {
        // A new drag within the 300 ms keeps the percentage.
        if (generation != m_releaseGeneration)
            return;
        HomeController* home = _homeControllerInstance();
        // Reverts only from brightness mode, so a mode chosen meanwhile is kept.
        if (home && home->mode() == HomePageMode::brightness)
            home->setModeValue(int(HomePageMode::normal));
    });
}

QString SceneGlobalController::percentText(double brightness) const
{
    return BrightnessMapper::formatPercentText(brightness);
}

QVariantList SceneGlobalController::gradientColorsValue() const
{
    QVariantList list;
    list.reserve(m_gradientColors.size());
    for (const QColor& color : m_gradientColors)
        list.append(color);
    return list;
}

} // namespace quorvel

#include "moc_scene_global_controller.cpp"
