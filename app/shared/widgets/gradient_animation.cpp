/*
 * Produces a colour list that cycles through a source list over time, for QML to draw as a moving
 * gradient. The source is the bound SceneViewModel's scene colours when one is set, and otherwise
 * the colours assigned directly. A timer runs only while playing and while the source has more
 * than one colour. Each tick measures monotonic time against the cycle length for the current
 * speed, turns it into a progress in 0..1 and emits currentColorsChanged. QML then reads
 * currentColors, which interpolates from that progress.
 */
#include "shared/widgets/gradient_animation.h"

#include "core/registries/scene_speed_resolver.h"
#include "core/registries/scene_view_model.h"
#include "core/utils/clock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

GradientAnimation::GradientAnimation(QObject* parent) : QObject(parent) {}

GradientAnimation::~GradientAnimation() = default;

void GradientAnimation::setSceneViewModel(SceneViewModel* viewModel)
{
    if (viewModel == m_sceneViewModel)
        return;
    disconnect(m_sceneWatcher);
    m_sceneViewModel = viewModel;
    if (viewModel)
        m_sceneWatcher = connect(viewModel, &SceneViewModel::sceneChanged, this, [this] {
            readSceneColors();
            Q_EMIT currentColorsChanged();
        });
    readSceneColors();
    Q_EMIT sceneViewModelChanged();
    // Restarted because the new source may have a different size, and the size decides whether a
    // timer is needed at all.
    startAnimationTimer();
    Q_EMIT currentColorsChanged();
}

void GradientAnimation::readSceneColors()
{
    m_sceneColors = m_sceneViewModel ? m_sceneViewModel->scene().colors() : QList<QColor>();
}

void GradientAnimation::setColors(const QList<QColor>& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
    // A colour count crossing one starts or stops the timer as a restart would.
    if (ticking() != (m_isPlaying && sourceColors().size() > 1))
        startAnimationTimer();
    Q_EMIT currentColorsChanged();
}

void GradientAnimation::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
    startAnimationTimer();
    Q_EMIT currentColorsChanged();
}

void GradientAnimation::setSpeed(int speed)
{
    if (speed == m_speed)
        return;
    m_speed = speed;
    // The cycle length is read on every tick, so a new speed applies from the next tick without a
    // restart. Because elapsed time is kept, progress can jump at that tick.
    Q_EMIT speedChanged();
}

const QList<QColor>& GradientAnimation::sourceColors() const
{
    return m_sceneViewModel ? m_sceneColors : m_colors;
}

QList<QColor> GradientAnimation::currentColors() const
{
    const QList<QColor>& colors = sourceColors();
    if (m_isPlaying && colors.size() > 1)
        return animationColors(colors, m_progress);
    return colors;
}

QColor GradientAnimation::fillColor() const
{
    const QList<QColor>& colors = sourceColors();
    // Opaque grey, shown when there are no colours at all.
    if (colors.isEmpty())
        return QColor(0xFF9E9E9Eu);
    return m_isPlaying && colors.size() > 1 ? animationColors(colors, m_progress).first() : colors.first();
}

bool GradientAnimation::ticking() const
{
    return m_timer && m_timer->isActive();
}

QColor GradientAnimation::lerp(const QColor& a, const QColor& b, double t)
{
    // The value is truncated toward zero, not rounded: going from 0 to 255 at t = 0.5 gives 127.
    const auto channel = [t](int from, int to) { return std::clamp(int(from + (to - from) * t), 0, 255); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

QList<QColor> GradientAnimation::animationColors(const QList<QColor>& colors, double progress)
{
    const qsizetype n = colors.size();
    if (n == 0)
        return {};
    // With three colours at progress 0.5, position is 1.5. The first shown colour lies halfway
    // from colour 1 to colour 2, the next halfway from 2 to 0, and the indices wrap by modulo.
    // Progress 1.0 wraps back to the same colours as 0.
    const double position = progress * double(n);
    const double base = std::floor(position);
    const double fraction = position - base;
    const qsizetype first = qsizetype(base);
    QList<QColor> result;
    result.reserve(kShownColors);
    for (int k = 0; k < kShownColors; ++k)
        result.append(lerp(colors[(first + k) % n], colors[(first + k + 1) % n], fraction));
    return result;
}

void GradientAnimation::stopTimer()
{
    if (!m_timer)
        return;
    const bool wasTicking = m_timer->isActive();
    m_timer->stop();
    // deleteLater defers destruction to the event loop, so the timer object stays valid for any
    // caller still running on the stack.
    m_timer->deleteLater();
    m_timer = nullptr;
    if (wasTicking)
        Q_EMIT tickingChanged();
}

void GradientAnimation::startAnimationTimer()
{
    stopTimer();
    if (!m_isPlaying || sourceColors().size() <= 1)
        return;
    // With the start cleared, the first tick only records the time and keeps the old progress.
    // Counting from zero begins on the tick after that.
    m_animationStart.reset();
    m_timer = Clock::instance().createTimer(this);
    connect(m_timer, &Timer::timeout, this, &GradientAnimation::onTick);
    m_timer->start(kTick);
    Q_EMIT tickingChanged();
}

void GradientAnimation::onTick()
{
    if (updateAnimation())
        Q_EMIT currentColorsChanged();
}

bool GradientAnimation::updateAnimation()
{
    // Returning false sends no change signal when the scene has shrunk to one colour while the
    // timer still runs.
    if (sourceColors().size() <= 1)
        return false;
    const std::chrono::milliseconds now = Clock::instance().monotonic();
    if (!m_animationStart) {
        m_animationStart = now;
        return true;
    }
    const double elapsed = double((now - *m_animationStart).count());
    // At a 10 000 ms cycle, 2 500 ms elapsed gives progress 0.25. Reaching the full cycle wraps
    // progress to 0 and restarts the count from this tick.
    m_progress = std::clamp(elapsed / SceneSpeedResolver::getCycleTimeMs(m_speed), 0.0, 1.0);
    if (m_progress >= 1.0) {
        m_progress = 0;
        m_animationStart = now;
    }
    return true;
}

QObject* GradientAnimation::sceneViewModelObject() const
{
    return m_sceneViewModel.data();
}

void GradientAnimation::setSceneViewModelObject(QObject* viewModel)
{
    // A QML value that is not a SceneViewModel casts to null, which unbinds the scene and falls
    // back to the directly set colours.
    setSceneViewModel(qobject_cast<SceneViewModel*>(viewModel));
}

QVariantList GradientAnimation::colorsValue() const
{
    // Returns the directly set colours even while a scene supplies the source; currentColorsValue
    // reflects the actual source.
    QVariantList list;
    for (const QColor& color : m_colors)
        list.append(color);
    return list;
}

void GradientAnimation::setColorsValue(const QVariantList& colors)
{
    QList<QColor> list;
    list.reserve(colors.size());
    for (const QVariant& color : colors)
        list.append(color.value<QColor>());
    setColors(list);
}

QVariantList GradientAnimation::currentColorsValue() const
{
    QVariantList list;
    for (const QColor& color : currentColors())
        list.append(color);
    return list;
}

} // namespace quorvel

#include "moc_gradient_animation.cpp"
