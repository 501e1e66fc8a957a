#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantList>

#include <array>
#include <chrono>
#include <optional>

namespace quorvel {

class Timer;

// The moving values behind the audio background's shader: audio levels,
// brightness and four colours, each eased towards its target every frame
// (levels rise faster than they fall), and the shader's clock. Ticks on the
// clock seam only while active with the shader loaded; stopped, every value
// keeps its last state and resumes from it.
class HueVisualizerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY inputsChanged)
    Q_PROPERTY(bool programLoaded READ programLoaded WRITE setProgramLoaded NOTIFY inputsChanged)
    // False while nobody can see the window (hidden, minimised, not exposed).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList colors READ colorsValue WRITE setColorsValue NOTIFY inputsChanged)
    Q_PROPERTY(double level1 READ level1 WRITE setLevel1 NOTIFY inputsChanged)
    Q_PROPERTY(double level2 READ level2 WRITE setLevel2 NOTIFY inputsChanged)
    Q_PROPERTY(double level3 READ level3 WRITE setLevel3 NOTIFY inputsChanged)
    Q_PROPERTY(double level4 READ level4 WRITE setLevel4 NOTIFY inputsChanged)
    Q_PROPERTY(double level5 READ level5 WRITE setLevel5 NOTIFY inputsChanged)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY inputsChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    Q_PROPERTY(double time READ time NOTIFY frameChanged)
    Q_PROPERTY(QVariantList smoothedLevels READ smoothedLevelsValue NOTIFY frameChanged)
    Q_PROPERTY(double smoothedBrightness READ smoothedBrightness NOTIFY frameChanged)
    Q_PROPERTY(QVariantList shownColors READ shownColorsValue NOTIFY frameChanged)

public:
    static constexpr std::chrono::milliseconds kTick{16};
    static constexpr double kMaxStep = 0.05;
    static constexpr int kUniformCount = 23;

    explicit HueVisualizerState(QObject* parent = nullptr);
    ~HueVisualizerState() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool programLoaded() const { return m_programLoaded; }
    void setProgramLoaded(bool loaded);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    void setColors(const QList<QColor>& colors);
    double level1() const { return m_targets[0]; }
    double level2() const { return m_targets[1]; }
    double level3() const { return m_targets[2]; }
    double level4() const { return m_targets[3]; }
    double level5() const { return m_targets[4]; }
    double brightness() const { return m_targets[5]; }
    void setLevel1(double v) { setTarget(0, v); }
    void setLevel2(double v) { setTarget(1, v); }
    void setLevel3(double v) { setTarget(2, v); }
    void setLevel4(double v) { setTarget(3, v); }
    void setLevel5(double v) { setTarget(4, v); }
    void setBrightness(double v) { setTarget(5, v); }

    bool ticking() const;
    double time() const { return m_time; }
    // Levels 1-5, then brightness.
    const std::array<double, 6>& smoothed() const { return m_smoothed; }
    double smoothedBrightness() const { return m_smoothed[5]; }
    // The four colours drawn: the eased ones, or the targets before the first tick.
    QList<QColor> shownColors() const;
    // The shader's 23 floats in order: size, focus, time, levels 1-5,
    // brightness, then the four colours' red, green and blue.
    Q_INVOKABLE QVariantList uniforms(double width, double height, QPointF focus) const;

    // The fallback box stays; said once per run of the program.
    Q_INVOKABLE static void reportLoadFailure(const QString& error);

    // One frame at this many seconds since the ticker started.
    void tick(double elapsedSeconds);

Q_SIGNALS:
    void inputsChanged();
    void tickingChanged();
    void frameChanged();

private:
    QVariantList colorsValue() const;
    void setColorsValue(const QVariantList& colors);
    QVariantList smoothedLevelsValue() const;
    QVariantList shownColorsValue() const;
    void setTarget(int index, double value);
    void updateTickerState();
    QList<QColor> targetColors() const;

    bool m_active = false;
    bool m_programLoaded = false;
    bool m_shown = true;
    QList<QColor> m_colors;
    std::array<double, 6> m_targets{};
    std::array<double, 6> m_smoothed{};
    QList<QColor> m_smoothedColors; // empty until the first tick
    double m_time = 0;
    std::optional<double> m_lastElapsed;
    Timer* m_ticker = nullptr;
    std::chrono::milliseconds m_tickerStart{0};
};

} // namespace quorvel
