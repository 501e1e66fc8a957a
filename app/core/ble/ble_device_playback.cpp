#include "core/ble/ble_device.h"

// Only the view model's inline accessors are used here, and its playing flag
// and signals are reached by name: the light link does not link the scene
// registry above it. The functions that touch the view model skip
// UndefinedBehaviorSanitizer's dynamic-type check, which would need its type
// information from that library (the flag's inline accessor would carry the
// check in with it).
#include "core/registries/scene_view_model.h"

namespace quorvel {

[[gnu::no_sanitize("vptr")]] bool BleDevice::isPlaying() const
{
    if (const QObject* scene = m_sceneViewModel)
        return scene->property("isPlaying").toBool();
    return m_devicePlaying;
}

[[gnu::no_sanitize("vptr")]] int BleDevice::playSpeed() const
{
    return m_sceneViewModel ? m_sceneViewModel->scene().speed() : m_devicePlaySpeed;
}

[[gnu::no_sanitize("vptr")]] void BleDevice::followScenePlayback()
{
    for (const QMetaObject::Connection& watcher : m_scenePlaybackWatchers)
        disconnect(watcher);
    m_scenePlaybackWatchers.clear();
    if (QObject* scene = m_sceneViewModel) {
        m_scenePlaybackWatchers = {
            connect(scene, SIGNAL(isPlayingChanged()), this, SLOT(refreshPlayback())),
            connect(scene, SIGNAL(sceneChanged()), this, SLOT(refreshPlayback())),
        };
    }
    refreshPlayback();
}

void BleDevice::refreshPlayback()
{
    const bool playing = isPlaying();
    const int speed = playSpeed();
    const bool playingChanged = playing != m_notifiedIsPlaying;
    const bool speedChanged = speed != m_notifiedPlaySpeed;
    m_notifiedIsPlaying = playing;
    m_notifiedPlaySpeed = speed;
    if (playingChanged)
        Q_EMIT isPlayingChanged();
    if (speedChanged)
        Q_EMIT playSpeedChanged();
}

} // namespace quorvel
