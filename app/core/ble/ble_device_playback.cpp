#include "core/ble/ble_device.h"

// Only the view model's inline accessors are used here, and its signals are
// joined by name: the light link does not link the scene registry above it.
#include "core/registries/scene_view_model.h"

namespace quorvel {

bool BleDevice::isPlaying() const
{
    return m_sceneViewModel ? m_sceneViewModel->isPlaying() : m_devicePlaying;
}

int BleDevice::playSpeed() const
{
    return m_sceneViewModel ? m_sceneViewModel->scene().speed() : m_devicePlaySpeed;
}

void BleDevice::followScenePlayback()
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
