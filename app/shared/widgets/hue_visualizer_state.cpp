/*
 * Implements the eased state that drives the shader background. The three visibility inputs
 * decide, through updateTickerState, whether a clock timer runs. Each timeout calls tick with the
 * seconds since the last start. tick moves the smoothed levels, brightness and colours towards
 * their targets and advances the shader time. uniforms then packs that state into the float list
 * the shader reads.
 */
#include "shared/widgets/hue_visualizer_state.h"

#include "core/color/oklab_color.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

HueVisualizerState::HueVisualizerState(QObject* parent) : QObject(parent) {}

HueVisualizerState::~HueVisualizerState() = default;

void HueVisualizerState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT inputsChanged();
    updateTickerState();
}

void HueVisualizerState::setProgramLoaded(bool loaded)
{
    if (loaded == m_programLoaded)
        return;
    m_programLoaded = loaded;
    Q_EMIT inputsChanged();
    updateTickerState();
}

void HueVisualizerState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT inputsChanged();
    updateTickerState();
}

void HueVisualizerState::setColors(const QList<QColor>& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT inputsChanged();
}

void HueVisualizerState::setTarget(int index, double value)
{
    if (m_targets[std::size_t(index)] == value)
        return;
    m_targets[std::size_t(index)] = value;
    Q_EMIT inputsChanged();
}

bool HueVisualizerState::ticking() const
{
    return m_ticker && m_ticker->isActive();
}

void HueVisualizerState::updateTickerState()
{
    const bool run = m_active && m_programLoaded && m_shown;
    // Returning when the wanted state already holds keeps tickingChanged from firing without a
    // change.
    if (run == ticking())
        return;
    if (run) {
        // The timer and its connection are made once and reused by later restarts.
        if (!m_ticker) {
            m_ticker = Clock::instance().createTimer(this);
            connect(m_ticker, &Timer::timeout, this, [this] {
                tick(double((Clock::instance().monotonic() - m_tickerStart).count()) / 1000.0);
            });
        }
        // A restarted ticker counts from zero again.
        m_tickerStart = Clock::instance().monotonic();
        // Clearing the last reading makes the first tick after a restart a zero step, so the
        // shader time does not jump over the paused span.
        m_lastElapsed.reset();
        m_ticker->start(kTick);
    } else {
        m_ticker->stop();
    }
    Q_EMIT tickingChanged();
}

void HueVisualizerState::reportLoadFailure(const QString& error)
{
    // The flag is shared by every instance, so at most one message is logged per process.
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    AppLog::print(QStringLiteral("[GpuHueBackgroundVisualizer] 加载 Shader 异常: ") + error);
}

QList<QColor> HueVisualizerState::targetColors() const
{
    return OklabColor::resample(m_colors, 4);
}

void HueVisualizerState::tick(double elapsedSeconds)
{
    // Steps are clamped to 0 to 0.05 s. A stalled frame advances at most 0.05 s, and a reading
    // earlier than the last gives no step.
    const double dt = m_lastElapsed ? std::clamp(elapsedSeconds - *m_lastElapsed, 0.0, kMaxStep) : 0.0;
    m_lastElapsed = elapsedSeconds;
    m_time += dt;
    for (std::size_t i = 0; i < m_smoothed.size(); ++i) {
        const double target = m_targets[i];
        double& value = m_smoothed[i];
        const bool isLevel5 = i == 4;
        const double rate = target > value ? (isLevel5 ? 48.0 : 32.0) : (isLevel5 ? 28.0 : 14.0);
        // Exponential easing closes 1 − e^(−rate·dt) of the gap, whatever way dt is split across
        // frames: rising at rate 32 with dt 0.016 closes about 40 %. Level 5 (index 4) reacts
        // faster both ways, and brightness uses the rates of levels 1–4.
        value += (target - value) * (1.0 - std::exp(-rate * dt));
    }
    const QList<QColor> targets = targetColors();
    // On the first tick, or when the colour count changes, the colours snap to their targets
    // instead of easing.
    if (m_smoothedColors.size() != targets.size()) {
        m_smoothedColors = targets;
    } else {
        for (qsizetype i = 0; i < targets.size(); ++i)
            m_smoothedColors[i] = OklchColor::smoothColor(m_smoothedColors[i], targets[i], dt);
    }
    Q_EMIT frameChanged();
}

QList<QColor> HueVisualizerState::shownColors() const
{
    return m_smoothedColors.isEmpty() ? targetColors() : m_smoothedColors;
}

QVariantList HueVisualizerState::uniforms(double width, double height, QPointF focus) const
{
    // Five leading values, then the six smoothed values, then three per colour; with four colours
    // that makes 5 + 6 + 12 = 23 floats.
    QVariantList values{width, height, focus.x(), focus.y(), m_time};
    for (double value : m_smoothed)
        values.append(value);
    for (const QColor& color : shownColors()) {
        values.append(color.redF());
        values.append(color.greenF());
        values.append(color.blueF());
    }
    return values;
}

QVariantList HueVisualizerState::colorsValue() const
{
    QVariantList list;
    for (const QColor& color : m_colors)
        list.append(color);
    return list;
}

void HueVisualizerState::setColorsValue(const QVariantList& colors)
{
    QList<QColor> list;
    for (const QVariant& color : colors)
        list.append(color.value<QColor>());
    setColors(list);
}

QVariantList HueVisualizerState::smoothedLevelsValue() const
{
    return {m_smoothed[0], m_smoothed[1], m_smoothed[2], m_smoothed[3], m_smoothed[4]};
}

QVariantList HueVisualizerState::shownColorsValue() const
{
    QVariantList list;
    for (const QColor& color : shownColors())
        list.append(color);
    return list;
}

} // namespace quorvel

#include "moc_hue_visualizer_state.cpp"
