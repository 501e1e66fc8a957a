/*
 * Shows the still wheel picture at once and the interactive ColorWheelComponent only when it may
 * appear. Size changes do not go straight to the controller. scheduleSizeSync keeps the newest
 * size and hooks the window's afterAnimating once. syncSizeAtFrameEnd then hands that size to the
 * controller, and the first delivered size lets the scene appear. rebuildScene shows the scene
 * only when a size has been delivered, a controller is set and its palette session is ready; it
 * runs on controller change, on the first size and on each lifecycle change of the session. The
 * scene is created once per controller and is afterwards only hidden or shown.
 */
#include "features/color_picker/color_wheel/views/color_wheel_view.h"

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/color_wheel_scene.h"
#include "features/color_picker/color_wheel/views/native_picker_background.h"

#include <QQuickWindow>

namespace quorvel {

ColorWheelView::ColorWheelView(QQuickItem* parent) : QQuickItem(parent)
{
    m_background = new NativePickerBackground(this);
}

ColorWheelView::~ColorWheelView()
{
    // Both connections are dropped before the scene is deleted, so neither a pending frame-end
    // call nor a lifecycle change reaches this view as it is destroyed.
    disconnect(m_frameEnd);
    disconnect(m_lifecycleWorker);
    delete m_scene;
}

QObject* ColorWheelView::controllerObject() const
{
    return m_controller;
}

void ColorWheelView::setControllerObject(QObject* controller)
{
    setController(qobject_cast<ColorWheelViewController*>(controller));
}

void ColorWheelView::setController(ColorWheelViewController* controller)
{
    if (controller == m_controller)
        return;
    // The old session's hook and the old scene, built for the old controller, go; m_sizeReady
    // stays, so an already sized view can show the new scene at once.
    disconnect(m_lifecycleWorker);
    delete m_scene;
    m_sceneShown = false;
    m_controller = controller;
    m_background->setController(controller);
    if (controller && controller->paletteSession())
        m_lifecycleWorker = connect(controller->paletteSession(), &PaletteSessionVM::lifecycleChanged, this,
                                    &ColorWheelView::rebuildScene);
    rebuildScene();
    // geometryChange schedules only on a real size change, so an already laid out view resends its
    // size here for the new controller.
    if (width() > 0 && height() > 0)
        scheduleSizeSync(size());
    Q_EMIT controllerChanged();
}

void ColorWheelView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The background follows every geometry change; the controller learns of a new size only once
    // per frame, through scheduleSizeSync.
    m_background->setSize(newGeometry.size());
    if (m_scene)
        m_scene->setSize(newGeometry.size());
    if (newGeometry.size() != oldGeometry.size())
        scheduleSizeSync(newGeometry.size());
}

void ColorWheelView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // Shown again (its panel chosen): the light may have moved on meanwhile.
    if (change == ItemVisibleHasChanged && value.boolValue && m_controller)
        m_controller->catchUpWithLight();
    // A move to another window drops the frame-end hook on the old one, and a still pending size
    // is scheduled again on the new window.
    if (change == ItemSceneChange) {
        disconnect(m_frameEnd);
        m_window = value.window;
        if (m_pendingSize)
            scheduleSizeSync(*m_pendingSize);
    }
}

void ColorWheelView::scheduleSizeSync(QSizeF size)
{
    // Only the latest size is kept: sizes of 300 and then 320 within one frame reach the
    // controller once, as 320.
    m_pendingSize = size;
    // An item created with a parent already in a window gets no scene change.
    if (!m_window)
        m_window = window();
    // If a hook is already waiting, it will deliver this size; with no window yet, the size waits
    // until a scene change schedules it.
    if (m_frameEnd || !m_window)
        return;
    m_frameEnd = connect(m_window, &QQuickWindow::afterAnimating, this, &ColorWheelView::syncSizeAtFrameEnd,
                         Qt::DirectConnection);
    // Requests a frame so afterAnimating fires even when nothing else is animating.
    m_window->update();
}

void ColorWheelView::syncSizeAtFrameEnd()
{
    disconnect(m_frameEnd);
    m_frameEnd = {};
    // Taking the size leaves nothing pending, so a later call only delivers a newer size.
    const std::optional<QSizeF> size = std::exchange(m_pendingSize, std::nullopt);
    if (!size || !m_controller)
        return;
    m_controller->updateSize(*size);
    // Only the first delivered size can let the scene appear; later sizes just update the
    // controller.
    if (!m_sizeReady) {
        m_sizeReady = true;
        rebuildScene();
    }
}

void ColorWheelView::rebuildScene()
{
    const bool show = m_sizeReady && m_controller && m_controller->paletteSession()
        && m_controller->paletteSession()->isReady();
    // A lifecycle change that leaves readiness as it was does nothing.
    if (show == m_sceneShown)
        return;
    // The scene is built once for its controller and only hidden while the
    // palette refreshes: every light switch refreshes it, and a scene built
    // anew would pop its markers in again and drop what it holds.
    if (show && !m_scene) {
        m_scene = new ColorWheelComponent(m_controller, this);
        m_scene->setSize(size());
    }
    m_sceneShown = show;
    if (m_scene)
        m_scene->setShown(show);
    Q_EMIT sceneChanged();
}

} // namespace quorvel

#include "moc_color_wheel_view.cpp"
