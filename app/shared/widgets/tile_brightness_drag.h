#pragma once

#include "core/ble/ble_device.h"
#include "shared/brightness/brightness_drag_session.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QWindow>

#include <chrono>
#include <optional>

namespace quorvel {

class Timer;

// The long-press brightness drag of the live light tile: a press held still
// for the long-press time starts it, every move after that writes the
// brightness through the light's setter (and so its 100 ms throttle), and the
// release writes the final value only once the percent bubble was shown.
// Pressed for 110 ms (the tile shrinks), the bubble after 240 ms. Timers come
// from the clock seam; a timer outliving its tile does nothing.
class TileBrightnessDrag : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::BleDevice* device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(bool canControl READ canControl WRITE setCanControl NOTIFY canControlChanged)
    // The item whose pointer handler feeds the drag. While a drag runs it
    // keeps the pointer: no view around may take it over to scroll.
    Q_PROPERTY(QQuickItem* pointerHolder READ pointerHolder WRITE setPointerHolder NOTIFY pointerHolderChanged)
    Q_PROPERTY(bool adjusting READ adjusting NOTIFY flagsChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY flagsChanged)
    Q_PROPERTY(bool bubbleVisible READ bubbleVisible NOTIFY flagsChanged)
    Q_PROPERTY(bool pressWasLongPress READ pressWasLongPress NOTIFY flagsChanged)
    Q_PROPERTY(double currentBrightness READ currentBrightness NOTIFY currentBrightnessChanged)
    Q_PROPERTY(double fillRatio READ fillRatio NOTIFY currentBrightnessChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY currentBrightnessChanged)

public:
    static constexpr std::chrono::milliseconds kLongPressTimeout{500};
    static constexpr std::chrono::milliseconds kPressedTime{110};
    static constexpr std::chrono::milliseconds kBubbleDelay{240};
    // A press that moves further than this before the long-press time is no long press.
    static constexpr double kTouchSlop = 18;
    static constexpr double kDragExtent = 220;

    explicit TileBrightnessDrag(QObject* parent = nullptr);
    ~TileBrightnessDrag() override;

    BleDevice* device() const { return m_device; }
    void setDevice(BleDevice* device);
    bool canControl() const { return m_canControl; }
    void setCanControl(bool canControl);
    QQuickItem* pointerHolder() const { return m_pointerHolder; }
    void setPointerHolder(QQuickItem* holder);

    bool adjusting() const { return m_adjusting; }
    bool pressed() const { return m_pressed; }
    bool bubbleVisible() const { return m_bubbleVisible; }
    // The current (or last) press became a long press: it is no tap.
    bool pressWasLongPress() const { return m_pressWasLongPress; }
    double currentBrightness() const { return m_currentBrightness; }
    double fillRatio() const;
    QString percentText() const;
    const BrightnessDragSession& session() const { return m_session; }

    // The pointer layer, in scene coordinates. The press is no long press
    // once the pointer has gone further than the slop from where it was
    // pressed, counted over every move the window receives: a view around
    // the tile that takes the pointer to scroll keeps its moves from the tile.
    Q_INVOKABLE void pointerPressed(QPointF scenePosition);
    Q_INVOKABLE void pointerMoved(QPointF scenePosition);
    Q_INVOKABLE void pointerReleased(double globalY);
    Q_INVOKABLE void pointerCancelled();

    // The drag's steps, each doing nothing outside its state.
    void handleLongPressStart(double globalY, bool canControl);
    void handleLongPressMoveUpdate(double globalY, bool canControl);
    void updateBrightnessFromGlobalDy(double globalY);
    void finishBrightnessInteraction(std::optional<double> globalY = std::nullopt);

Q_SIGNALS:
    void deviceChanged();
    void canControlChanged();
    void pointerHolderChanged();
    void flagsChanged();
    void currentBrightnessChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void notePointer(QPointF scenePosition);
    void setFlags(bool adjusting, bool pressed, bool bubbleVisible);
    void setCurrentBrightness(double brightness);
    void write(double brightness);
    void followDevice();
    void stopLongPressTimer();

    QPointer<BleDevice> m_device;
    QPointer<QQuickItem> m_pointerHolder;
    QMetaObject::Connection m_brightnessWatcher;
    bool m_canControl = false;
    bool m_adjusting = false;
    bool m_pressed = false;
    bool m_bubbleVisible = false;
    bool m_pressWasLongPress = false;
    double m_currentBrightness = 1.0;
    BrightnessDragSession m_session{kDragExtent};
    // The press waiting to become a long press, and the window watched meanwhile.
    Timer* m_longPressTimer = nullptr;
    QPointer<QWindow> m_watchedWindow;
    bool m_pointerDown = false;
    QPointF m_pressPosition;
    double m_pointerY = 0;
    bool m_clearQueued = false;
};

} // namespace quorvel
