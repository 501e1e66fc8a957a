/*
 * Keeps one scene's run-time state: whether it plays, which colour the screen animation shows, how
 * far the current step has run, and which lights are bound to it. A per-frame caller drives
 * updateAnimation, which times each step from the monotonic clock and the scene's speed. Binding a
 * light stores a copy of the scene and listens for that light switching to another scene, which
 * unbinds it. Every bind or unbind re-runs checkAndAutoStop, which can stop playback, restart an
 * auto-play scene or clear the home screen's selection.
 */
#include "core/registries/scene_view_model.h"

#include "core/ble/ble_device.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/registries/home_scene_hooks.h"
#include "core/registries/scene_speed_resolver.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <algorithm>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(line);
}

} // namespace

SceneViewModel::SceneViewModel(SceneModel scene, QObject* parent) : QObject(parent), m_scene(std::move(scene))
{
    // Playability is worked out here and again in setScene: a gradient with 2 colours plays; a
    // gradient with 1 colour, or any other type, does not.
    m_colorCount = int(m_scene.colorDataList().size());
    m_playable = m_scene.type() == SceneType::gradient && m_colorCount > 1;
}

SceneViewModel::~SceneViewModel()
{
    // Listeners go first, so no light switching scene can call back into this object while it is
    // being torn down.
    for (Binding& binding : m_bindings)
        QObject::disconnect(binding.listener);
    m_bindings.clear();
    for (const QPointer<BleDevice>& device : std::as_const(m_knownDevices)) {
        // Only lights whose current view model is this one are cleared; a light that has moved on
        // to another scene keeps it.
        if (device && device->sceneViewModel() == this)
            device->setSceneViewModel(nullptr);
    }
}

void SceneViewModel::setScene(SceneModel scene)
{
    m_scene = std::move(scene);
    m_colorCount = int(m_scene.colorDataList().size());
    m_playable = m_scene.type() == SceneType::gradient && m_colorCount > 1;
    // A shorter colour list can leave the index past the end, so it restarts: index 4 with 3
    // colours becomes 0. The max with 1 keeps index 0 when the list is empty.
    if (m_currentColorIndex >= std::max(m_colorCount, 1))
        m_currentColorIndex = 0;
    emit sceneChanged();
}

void SceneViewModel::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void SceneViewModel::resetStep(bool startNow)
{
    // animationStepChanged fires only when the index actually moves back to 0; progress and the
    // start time change without a signal.
    const bool indexChanged = m_currentColorIndex != 0;
    m_currentColorIndex = 0;
    m_stepProgress = 0.0;
    m_hasStepStart = startNow;
    // With startNow false there is no step start, so the next updateAnimation call stamps one
    // instead of advancing.
    m_stepStartedAt = startNow ? Clock::instance().monotonic().count() : 0;
    if (indexChanged)
        emit animationStepChanged();
}

void SceneViewModel::setPlayingState(bool playing)
{
    // The stop branch resets the animation but, unlike stopPlayingScene, keeps every bound light.
    if (playing) {
        if (!m_playable) {
            log(QStringLiteral("SceneViewModel.setPlayingState: ") + AppLog::clip(m_scene.name()) + QStringLiteral(" - 场景不可播放，跳过设置"));
            return;
        }
        resetStep(true);
        setPlaying(true);
        log(QStringLiteral("SceneViewModel.setPlayingState: ") + AppLog::clip(m_scene.name()) + QStringLiteral(" - 设置为播放状态（UI同步）"));
        return;
    }
    resetStep(false);
    setPlaying(false);
    log(QStringLiteral("SceneViewModel.setPlayingState: ") + AppLog::clip(m_scene.name()) + QStringLiteral(" - 设置为停止状态（UI同步）"));
}

void SceneViewModel::startPlaying()
{
    if (!m_playable)
        return;
    resetStep(true);
    setPlaying(true);
    log(QStringLiteral("SceneViewModel.startPlaying: ") + AppLog::clip(m_scene.name()) + QStringLiteral(" - 重置动画索引为0"));
}

void SceneViewModel::stopPlayingScene()
{
    // The state is stopped before unbinding, so the checkAndAutoStop run by unbindAllDevices sees
    // a stopped scene with no lights and only clears the home selection.
    resetStep(false);
    setPlaying(false);
    unbindAllDevices();
    log(QStringLiteral("SceneViewModel.stopPlaying: ") + AppLog::clip(m_scene.name()) + QStringLiteral(" - 停止播放和动画"));
}

void SceneViewModel::resetAnimationState()
{
    resetStep(false);
    log(QStringLiteral("SceneViewModel.resetAnimationState: ") + AppLog::clip(m_scene.name()) + QStringLiteral(" - 重置动画状态"));
}

bool SceneViewModel::updateAnimation()
{
    if (!m_isPlaying || !m_playable)
        return false;
    const qint64 now = Clock::instance().monotonic().count();
    // The first frame after a reset only stamps the start, so a step is timed from when frames
    // begin, not from the reset.
    if (!m_hasStepStart) {
        m_hasStepStart = true;
        m_stepStartedAt = now;
        return true;
    }
    // Example: speed 9 with 3 colours gives 3600 / 3 = 1200 ms per step. At 600 ms the progress is
    // 0.5; at 1200 ms or later the index advances. A speed outside 1..12 plays as speed 9.
    const double step = SceneSpeedResolver::getStepIntervalMs(m_scene.speed(), m_colorCount);
    const double progress = std::clamp(double(now - m_stepStartedAt) / step, 0.0, 1.0);
    if (progress >= 1.0) {
        // This wraps after the last colour: with 3 colours, index 2 goes back to 0. m_playable
        // means there are at least 2 colours, so the modulo never divides by zero.
        m_currentColorIndex = (m_currentColorIndex + 1) % m_colorCount;
        m_stepProgress = 0.0;
        m_stepStartedAt = now;
        emit animationStepChanged();
    } else {
        m_stepProgress = progress;
    }
    return true;
}

std::vector<SceneViewModel::Binding>::iterator SceneViewModel::findBinding(const QString& deviceId)
{
    return std::find_if(m_bindings.begin(), m_bindings.end(),
                        [&](const Binding& binding) { return binding.deviceId == deviceId; });
}

bool SceneViewModel::isBound(const QString& deviceId) const
{
    return std::any_of(m_bindings.begin(), m_bindings.end(),
                       [&](const Binding& binding) { return binding.deviceId == deviceId; });
}

std::optional<SceneModel> SceneViewModel::boundContent(const QString& deviceId) const
{
    for (const Binding& binding : m_bindings) {
        if (binding.deviceId == deviceId)
            return binding.content;
    }
    return std::nullopt;
}

// Scene ids are compared, not view-model pointers, so a light showing another view model with the
// same id still counts.
bool SceneViewModel::showsThisScene(const BleDevice* device) const
{
    const SceneViewModel* shown = device ? device->sceneViewModel() : nullptr;
    return shown && shown->scene().id() == m_scene.id();
}

void SceneViewModel::bindDevice(BleDevice* device)
{
    if (!device)
        return;
    log(QStringLiteral("[SceneViewModel] 绑定设备: ") + AppLog::clip(device->name()) + QStringLiteral(" 到场景: ") + AppLog::clip(m_scene.name()));
    // Duplicates are matched by device id, so binding the same light twice keeps one binding with
    // its first content.
    if (isBound(device->id())) {
        log(QStringLiteral("[SceneViewModel] 设备已绑定，跳过重复绑定"));
        return;
    }
    QPointer<BleDevice> weak(device);
    const QString deviceId = device->id();
    // The lambda holds a QPointer, so a light destroyed before the signal is ignored. When the
    // light's view model changes to another scene id, the binding removes itself.
    const auto listener = connect(device, &BleDevice::sceneViewModelChanged, this, [this, weak]() {
        if (!weak || showsThisScene(weak))
            return;
        log(QStringLiteral("[SceneViewModel] 设备 ") + AppLog::clip(weak->name()) + QStringLiteral(" 切换场景，自动解绑"));
        unbindDevice(weak);
    });
    // The scene is copied now, so boundContent still reports what this light was sent after
    // setScene changes m_scene.
    m_bindings.push_back({deviceId, weak, listener, m_scene});
    if (!m_knownDevices.contains(weak))
        m_knownDevices.append(weak);
    emit boundDevicesChanged();
    checkAndAutoStop();
    log(QStringLiteral("[SceneViewModel] 设备绑定完成: ") + AppLog::clip(device->name()));
}

void SceneViewModel::unbindDevice(BleDevice* device)
{
    if (!device)
        return;
    log(QStringLiteral("[SceneViewModel] 解绑设备: ") + AppLog::clip(device->name()) + QStringLiteral(" 从场景: ") + AppLog::clip(m_scene.name()));
    const auto it = findBinding(device->id());
    if (it == m_bindings.end()) {
        log(QStringLiteral("[SceneViewModel] 设备未绑定，跳过解绑"));
        return;
    }
    QObject::disconnect(it->listener);
    m_bindings.erase(it);
    emit boundDevicesChanged();
    checkAndAutoStop();
    log(QStringLiteral("[SceneViewModel] 设备解绑完成: ") + AppLog::clip(device->name()));
}

void SceneViewModel::unbindAllDevices()
{
    log(QStringLiteral("[SceneViewModel] 解绑所有设备从场景: ") + AppLog::clip(m_scene.name()));
    std::vector<Binding> removed;
    // Swapping empties m_bindings first, so the checkAndAutoStop below already sees zero lights.
    removed.swap(m_bindings);
    for (Binding& binding : removed)
        QObject::disconnect(binding.listener);
    if (!removed.empty())
        emit boundDevicesChanged();
    checkAndAutoStop();
}

bool SceneViewModel::dropStaleBindings()
{
    QStringList stale;
    // Ids are collected first and erased in a second pass, because erasing from the vector inside
    // this loop would invalidate its iterators.
    for (const Binding& binding : m_bindings) {
        if (!binding.device || !showsThisScene(binding.device))
            stale.append(binding.deviceId);
    }
    for (const QString& id : std::as_const(stale)) {
        const auto it = findBinding(id);
        if (it != m_bindings.end()) {
            QObject::disconnect(it->listener);
            m_bindings.erase(it);
        }
    }
    if (!stale.isEmpty())
        emit boundDevicesChanged();
    return !stale.isEmpty();
}

QList<BleDevice*> SceneViewModel::getDevicesUsingScene()
{
    dropStaleBindings();
    QList<BleDevice*> devices;
    devices.reserve(qsizetype(m_bindings.size()));
    for (const Binding& binding : m_bindings)
        devices.append(binding.device.data());
    return devices;
}

int SceneViewModel::getActiveDeviceCount()
{
    // After the drop, each remaining binding.device is non-null where it is dereferenced below.
    const bool dropped = dropStaleBindings();
    int active = 0;
    for (const Binding& binding : m_bindings) {
        if (binding.device->powerOnOff() && DeviceConnectionReader::instance().canControl(binding.device))
            ++active;
    }
    // The nested checkAndAutoStop finds nothing more to drop, so the recursion ends after one
    // level.
    if (dropped)
        checkAndAutoStop();
    return active;
}

void SceneViewModel::checkAndAutoStop()
{
    // Active lights are counted first; that count drops stale bindings, so the total counts only
    // lights still showing this scene. Example: two bound lights, both off, while playing gives
    // active 0 and total 2, so playback stops. stopPlayingScene then unbinds both, and this method
    // runs again with total 0.
    const int active = getActiveDeviceCount();
    const int total = int(getDevicesUsingScene().size());
    const QString prefix = QStringLiteral("SceneViewModel.checkAndAutoStop: ") + m_scene.name();
    log(prefix + QStringLiteral(" - 活跃设备数量: %1, 总设备数量: %2, 播放状态: %3")
                     .arg(active)
                     .arg(total)
                     .arg(m_isPlaying ? QStringLiteral("true") : QStringLiteral("false")));
    // With no lights, only the home selection is touched, and only when it holds this scene's id
    // and a HomeSceneControl is registered. Play state is left as it is.
    if (total == 0) {
        log(prefix + QStringLiteral(" - 没有设备使用该场景，清除选中状态"));
        if (auto home = ServiceRegistry::instance().find<HomeSceneControl>()) {
            if (home->currentSceneId() == m_scene.id())
                home->clearCurrentScene();
        }
        return;
    }
    if (active == 0) {
        if (m_isPlaying) {
            log(prefix + QStringLiteral(" - 没有活跃设备，自动停止播放"));
            stopPlayingScene();
        }
        return;
    }
    // A restart needs a stopped, playable scene flagged autoPlay and at least one active light.
    if (!m_isPlaying && m_playable && m_scene.autoPlay()) {
        log(prefix + QStringLiteral(" - 有活跃设备但场景已停止，自动播放场景重新开始播放"));
        startPlaying();
    }
}

} // namespace quorvel

#include "moc_scene_view_model.cpp"
