#pragma once

#include "core/models/scene_model.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace quorvel {

class BleDevice;

// The run-time side of one scene, shared by every page that shows it: play
// state, the screen animation's position, and the lights it is bound to.
// UI thread only.
class SceneViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(int currentColorIndex READ currentColorIndex NOTIFY animationStepChanged)
    Q_PROPERTY(bool isPlayable READ isPlayable NOTIFY sceneChanged)

public:
    explicit SceneViewModel(SceneModel scene, QObject* parent = nullptr);
    // Lights still showing this view model are left without a scene, so no
    // light keeps a pointer to a view model that is gone.
    ~SceneViewModel() override;

    const SceneModel& scene() const { return m_scene; }
    void setScene(SceneModel scene);

    bool isPlaying() const { return m_isPlaying; }
    int currentColorIndex() const { return m_currentColorIndex; }
    // Monotonic milliseconds when the current step began; none before the first frame.
    std::optional<qint64> stepStartedAt() const { return m_hasStepStart ? std::optional(m_stepStartedAt) : std::nullopt; }
    double stepProgress() const { return m_stepProgress; }
    // Gradient scenes of more than one colour.
    bool isPlayable() const { return m_playable; }

    // Follows the play or stop command sent to the lights.
    void setPlayingState(bool playing);
    void startPlaying();
    // Stops and unbinds every light.
    void stopPlayingScene();
    void resetAnimationState();
    // Once per frame: advances the screen animation; true while it runs.
    bool updateAnimation();

    void bindDevice(BleDevice* device);
    void unbindDevice(BleDevice* device);
    void unbindAllDevices();
    bool isBound(const QString& deviceId) const;
    // The scene as it was when the light was bound, i.e. what the light was
    // sent; none for a light that is not bound.
    std::optional<SceneModel> boundContent(const QString& deviceId) const;
    int boundDeviceCount() const { return int(m_bindings.size()); }

    // Bound lights that still exist and still show this scene; others are
    // dropped on the way.
    QList<BleDevice*> getDevicesUsingScene();
    // Of those, the controllable lights that are switched on.
    int getActiveDeviceCount();
    // Stops without active lights, restarts an auto-play scene when one is
    // active again, and clears the home screen's selection without lights.
    void checkAndAutoStop();

Q_SIGNALS:
    void isPlayingChanged();
    void animationStepChanged();
    void sceneChanged();
    void boundDevicesChanged();

private:
    struct Binding {
        QString deviceId;
        QPointer<BleDevice> device;
        QMetaObject::Connection listener;
        SceneModel content;
    };

    void setPlaying(bool playing);
    void resetStep(bool startNow);
    bool showsThisScene(const BleDevice* device) const;
    // Removes bindings whose light is gone or shows another scene; true when any was removed.
    bool dropStaleBindings();
    std::vector<Binding>::iterator findBinding(const QString& deviceId);

    SceneModel m_scene;
    bool m_playable = false;
    int m_colorCount = 0;
    bool m_isPlaying = false;
    int m_currentColorIndex = 0;
    bool m_hasStepStart = false;
    qint64 m_stepStartedAt = 0;
    double m_stepProgress = 0.0;
    std::vector<Binding> m_bindings;
    // Every light ever bound, to release them when this view model goes.
    QList<QPointer<BleDevice>> m_knownDevices;
};

} // namespace quorvel
