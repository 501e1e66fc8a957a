#pragma once

#include "features/color_picker/color_wheel/views/color_wheel_scene.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>

#include <optional>

class QQuickWindow;

namespace quorvel {

class ColorWheelComponent;
class ColorWheelViewController;
class NativePickerBackground;

// A colour wheel as a view: the still picture under the interactive scene.
// Its size reaches the controller at the end of the frame it was laid out
// in; the scene appears once that has happened and the wheel's palette is
// ready, and goes when the palette is no longer ready.
class ColorWheelView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(bool sizeReady READ sizeReady NOTIFY sceneChanged)

public:
    explicit ColorWheelView(QQuickItem* parent = nullptr);
    ~ColorWheelView() override;

    void setController(ColorWheelViewController* controller);
    bool sizeReady() const { return m_sizeReady; }
    NativePickerBackground* background() const { return m_background; }
    // The scene while it is shown: none until sized and ready, and none
    // while the palette refreshes.
    ColorWheelComponent* scene() const { return m_sceneShown ? m_scene.data() : nullptr; }

Q_SIGNALS:
    void controllerChanged();
    void sceneChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    void scheduleSizeSync(QSizeF size);
    void syncSizeAtFrameEnd();
    void rebuildScene();

    QPointer<ColorWheelViewController> m_controller;
    QMetaObject::Connection m_lifecycleWorker;
    NativePickerBackground* m_background = nullptr;
    QPointer<ColorWheelComponent> m_scene;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameEnd;
    std::optional<QSizeF> m_pendingSize;
    bool m_sizeReady = false;
    bool m_sceneShown = false;
};

} // namespace quorvel
