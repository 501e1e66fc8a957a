/*
 * Turns a tile's pointer stream into a long-press brightness drag. pointerPressed starts a
 * single-shot long-press timer and filters the window's moves; moving past the slop or releasing
 * stops that timer first. On timeout, handleLongPressStart opens the BrightnessDragSession at the
 * light's brightness and sets adjusting and pressed, and two single shots later clear pressed and
 * show the bubble. Each later move asks the session for a value and writes it to the light, and
 * release or cancel ends or resets the session. Outside a drag, followDevice keeps
 * currentBrightness on the light's own value.
 */
#include "shared/widgets/tile_brightness_drag.h"

#include "core/ble/ble_device.h"
#include "core/utils/clock.h"
#include "shared/brightness/brightness_mapper.h"

#include <QEvent>
#include <QEventPoint>
#include <QLineF>
#include <QPointerEvent>
#include <QQuickWindow>

namespace quorvel {

TileBrightnessDrag::TileBrightnessDrag(QObject* parent) : QObject(parent) {}

TileBrightnessDrag::~TileBrightnessDrag() = default;

void TileBrightnessDrag::setDevice(BleDevice* device)
{
    if (device == m_device)
        return;
    // Dropping the old connection first means only one light's brightnessChanged ever drives
    // followDevice.
    disconnect(m_brightnessWatcher);
    m_device = device;
    if (device)
        m_brightnessWatcher = connect(device, &BleDevice::brightnessChanged, this, [this] { followDevice(); });
    // With a null device this leaves currentBrightness as it was.
    followDevice();
    Q_EMIT deviceChanged();
}

// Outside a drag the tile shows the light's own value, so that a new drag
// and its overlay start from it.
void TileBrightnessDrag::followDevice()
{
    if (!m_adjusting && m_device)
        setCurrentBrightness(BrightnessMapper::clampBrightness(m_device->brightness()));
}

void TileBrightnessDrag::setCanControl(bool canControl)
{
    if (canControl == m_canControl)
        return;
    m_canControl = canControl;
    Q_EMIT canControlChanged();
    // A light lost mid-drag ends the drag once the current frame is done.
    if (!canControl && (m_adjusting || m_bubbleVisible) && !m_clearQueued) {
        m_clearQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_clearQueued = false;
                // Control may have come back before this runs; the drag then goes on untouched.
                if (!m_canControl)
                    setFlags(false, false, false);
                followDevice();
            },
            Qt::QueuedConnection);
    }
}

void TileBrightnessDrag::setPointerHolder(QQuickItem* holder)
{
    if (holder == m_pointerHolder)
        return;
    // The old holder must release the grab, or it would keep the pointer after it stopped being
    // the holder.
    if (m_pointerHolder)
        m_pointerHolder->setKeepMouseGrab(false);
    m_pointerHolder = holder;
    if (holder)
        holder->setKeepMouseGrab(m_adjusting);
    Q_EMIT pointerHolderChanged();
}

// Both derived texts read m_currentBrightness, so they share currentBrightnessChanged as their
// notify signal.
double TileBrightnessDrag::fillRatio() const
{
    return BrightnessMapper::brightnessToTrackRatio(m_currentBrightness);
}

QString TileBrightnessDrag::percentText() const
{
    return BrightnessMapper::formatPercentText(m_currentBrightness);
}

void TileBrightnessDrag::pointerPressed(QPointF scenePosition)
{
    // Drops any timer and window filter left by an earlier press that never got its release.
    stopLongPressTimer();
    m_pointerDown = true;
    m_pressPosition = scenePosition;
    m_pointerY = scenePosition.y();
    // The flag stays true after a release so the tap handler can still read it, and is cleared
    // only here at the next press.
    if (m_pressWasLongPress) {
        m_pressWasLongPress = false;
        Q_EMIT flagsChanged();
    }
    m_longPressTimer = Clock::instance().createTimer(this);
    m_longPressTimer->setSingleShot(true);
    connect(m_longPressTimer, &Timer::timeout, this, [this] {
        // Stopping first removes the window filter and frees the timer before the drag starts from
        // the last noted pointer Y.
        stopLongPressTimer();
        m_pressWasLongPress = true;
        Q_EMIT flagsChanged();
        handleLongPressStart(m_pointerY, m_canControl);
    });
    m_longPressTimer->start(kLongPressTimeout);
    // The tile's scene is its window's content: scene and window coordinates agree.
    m_watchedWindow = m_pointerHolder ? m_pointerHolder->window() : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

void TileBrightnessDrag::pointerMoved(QPointF scenePosition)
{
    if (!m_pointerDown)
        return;
    // The slop check runs before the move is used, so a move that cancels the long press is not
    // applied.
    notePointer(scenePosition);
    const double globalY = scenePosition.y();
    // The raw move and the long-press move carry the same value; one write
    // serves both (the setter would ignore the second).
    if (m_pressWasLongPress)
        handleLongPressMoveUpdate(globalY, m_canControl);
    else if (m_canControl)
        updateBrightnessFromGlobalDy(globalY);
}

void TileBrightnessDrag::notePointer(QPointF scenePosition)
{
    if (!m_longPressTimer)
        return;
    m_pointerY = scenePosition.y();
    // Distance is straight-line: a press at (0,0) moved to (12,14) has gone about 18.4, past the
    // slop of 18, and is no long press.
    if (QLineF(m_pressPosition, scenePosition).length() > kTouchSlop)
        stopLongPressTimer();
}

bool TileBrightnessDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && (event->type() == QEvent::MouseMove || event->type() == QEvent::TouchUpdate)) {
        // Only points that actually moved count; pressed or released points in the same event are
        // skipped.
        for (const QEventPoint& point : static_cast<QPointerEvent*>(event)->points()) {
            if (point.state() == QEventPoint::Updated)
                notePointer(point.scenePosition());
        }
    }
    return QObject::eventFilter(watched, event);
}

void TileBrightnessDrag::pointerReleased(double globalY)
{
    m_pointerDown = false;
    stopLongPressTimer();
    finishBrightnessInteraction(globalY);
}

void TileBrightnessDrag::pointerCancelled()
{
    m_pointerDown = false;
    stopLongPressTimer();
    // With no Y given, finishBrightnessInteraction resets the session instead of writing a final
    // value.
    finishBrightnessInteraction();
}

void TileBrightnessDrag::stopLongPressTimer()
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow.clear();
    }
    if (!m_longPressTimer)
        return;
    m_longPressTimer->stop();
    // deleteLater, because this can run from inside the timer's own timeout slot.
    m_longPressTimer->deleteLater();
    m_longPressTimer = nullptr;
}

void TileBrightnessDrag::handleLongPressStart(double globalY, bool canControl)
{
    if (!canControl)
        return;
    // The session's start value becomes the tile's value, so the fill does not jump when the drag
    // begins.
    const double start = m_session.start(globalY, m_device ? m_device->brightness() : m_currentBrightness);
    setFlags(true, true, false);
    setCurrentBrightness(start);
    singleShot(kPressedTime, this, [this] {
        // A drag that ended before the timer fires must not be revived, hence the m_adjusting
        // check.
        if (m_adjusting)
            setFlags(m_adjusting, false, m_bubbleVisible);
    });
    singleShot(kBubbleDelay, this, [this] {
        // At 240 ms pressed has normally been cleared at 110 ms, so the bubble shows only on a
        // drag still running.
        if (m_adjusting && !m_pressed)
            setFlags(m_adjusting, m_pressed, true);
    });
}

void TileBrightnessDrag::handleLongPressMoveUpdate(double globalY, bool canControl)
{
    if (!m_adjusting || !canControl)
        return;
    updateBrightnessFromGlobalDy(globalY);
}

void TileBrightnessDrag::updateBrightnessFromGlobalDy(double globalY)
{
    if (!m_adjusting)
        return;
    const std::optional<double> brightness = m_session.update(globalY);
    // No value from the session leaves both the tile and the light untouched.
    if (!brightness)
        return;
    setCurrentBrightness(*brightness);
    write(*brightness);
}

void TileBrightnessDrag::finishBrightnessInteraction(std::optional<double> globalY)
{
    if (!m_adjusting && !m_bubbleVisible)
        return;
    // A release before the bubble showed, or a cancel, writes no final value; values already
    // written by moves stay on the light.
    if (globalY && m_bubbleVisible) {
        if (const std::optional<double> brightness = m_session.end(*globalY)) {
            setCurrentBrightness(*brightness);
            write(*brightness);
        }
    } else {
        m_session.reset();
    }
    setFlags(false, false, false);
    // Called after the flags are cleared, since followDevice does nothing while adjusting.
    followDevice();
}

void TileBrightnessDrag::write(double brightness)
{
    if (m_device)
        m_device->setBrightness(brightness);
}

void TileBrightnessDrag::setFlags(bool adjusting, bool pressed, bool bubbleVisible)
{
    // Any change emits one flagsChanged for all three flags; an unchanged set emits nothing.
    if (adjusting == m_adjusting && pressed == m_pressed && bubbleVisible == m_bubbleVisible)
        return;
    m_adjusting = adjusting;
    m_pressed = pressed;
    m_bubbleVisible = bubbleVisible;
    // A view around filters what reaches the holder's handler and would
    // scroll once the pointer has moved far enough, unless the holder keeps it.
    if (m_pointerHolder)
        m_pointerHolder->setKeepMouseGrab(adjusting);
    Q_EMIT flagsChanged();
}

void TileBrightnessDrag::setCurrentBrightness(double brightness)
{
    if (brightness == m_currentBrightness)
        return;
    m_currentBrightness = brightness;
    Q_EMIT currentBrightnessChanged();
}

} // namespace quorvel

#include "moc_tile_brightness_drag.cpp"
