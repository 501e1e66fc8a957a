#pragma once

#include "core/registries/scene_view_model.h"
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <chrono>
#include <optional>

namespace quorvel {

class Timer;

// The moving gradient of a playing scene: the scene's colours (or the given
// ones) walk once through the cycle time of its speed, shown as five
// neighbouring blends. Ticks every 16 ms on the clock seam, and only while
// playing more than one colour.
class GradientAnimation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* sceneViewModel READ sceneViewModelObject WRITE setSceneViewModelObject NOTIFY sceneViewModelChanged)
    Q_PROPERTY(QVariantList colors READ colorsValue WRITE setColorsValue NOTIFY colorsChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(int speed READ speed WRITE setSpeed NOTIFY speedChanged)
    Q_PROPERTY(QVariantList currentColors READ currentColorsValue NOTIFY currentColorsChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY currentColorsChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)

public:
    static constexpr std::chrono::milliseconds kTick{16};
    static constexpr int kShownColors = 5;

    explicit GradientAnimation(QObject* parent = nullptr);
    ~GradientAnimation() override;

    SceneViewModel* sceneViewModel() const { return m_sceneViewModel; }
    void setSceneViewModel(SceneViewModel* viewModel);
    const QList<QColor>& colors() const { return m_colors; }
    void setColors(const QList<QColor>& colors);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    int speed() const { return m_speed; }
    void setSpeed(int speed);

    // The scene's colours when a scene is given, else the given colours.
    const QList<QColor>& sourceColors() const;
    // What is drawn now: the blends while playing more than one colour,
    // else the colours themselves.
    QList<QColor> currentColors() const;
    // The box's own fill: the first current colour, grey without any.
    QColor fillColor() const;
    double progress() const { return m_progress; }
    bool ticking() const;

    // n colours at progress p: five blends of neighbours starting at p × n.
    static QList<QColor> animationColors(const QList<QColor>& colors, double progress);
    // Channel-wise blend, each channel truncated.
    static QColor lerp(const QColor& a, const QColor& b, double t);

    // One tick; true when the view must redraw.
    bool updateAnimation();

Q_SIGNALS:
    void sceneViewModelChanged();
    void colorsChanged();
    void isPlayingChanged();
    void speedChanged();
    void currentColorsChanged();
    void tickingChanged();

private:
    QObject* sceneViewModelObject() const;
    void setSceneViewModelObject(QObject* viewModel);
    QVariantList colorsValue() const;
    void setColorsValue(const QVariantList& colors);
    QVariantList currentColorsValue() const;
    void readSceneColors();
    void startAnimationTimer();
    void stopTimer();
    void onTick();

    QPointer<SceneViewModel> m_sceneViewModel;
    QMetaObject::Connection m_sceneWatcher;
    QList<QColor> m_sceneColors;
    QList<QColor> m_colors;
    bool m_isPlaying = false;
    int m_speed = 6;
    double m_progress = 0;
    std::optional<std::chrono::milliseconds> m_animationStart;
    Timer* m_timer = nullptr;
};

} // namespace quorvel
