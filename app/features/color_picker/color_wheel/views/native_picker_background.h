#pragma once

#include "core/color/hue_palette_stop.h"
#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <optional>

namespace quorvel {

class ColorWheelViewController;

// The still wheel behind a colour wheel's markers: the hue disc on the
// controller's frame and its halo around it, for the standard or the
// special palette. Fills the wheel view; its coordinates are the view's.
//
// The surface is shown while the page's panel is the one this background
// stands for; a page without a page controller (pageMode -1) always shows it.
// A new palette or frame width replaces the surface's items.
class NativePickerBackground : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(int pageMode READ pageMode WRITE setPageMode NOTIFY pageModeChanged)
    Q_PROPERTY(QString surfaceKey READ surfaceKey NOTIFY surfaceChanged)

public:
    explicit NativePickerBackground(QQuickItem* parent = nullptr);
    ~NativePickerBackground() override;

    void setController(ColorWheelViewController* controller);
    int pageMode() const { return m_pageMode; }
    void setPageMode(int mode);

    // "standard:" + the frame width, or "special:" + the width + ":" + the
    // palette; empty while nothing is shown.
    QString surfaceKey() const { return m_surfaceKey; }
    // Where the surface sits: the frame padded by 0.625 of its width.
    QRectF surfaceRect() const { return m_surfaceRect; }
    HueVectorColorWheel* wheel() const { return m_wheel; }
    HueWheelGlow* glow() const { return m_glow; }

    static QString backgroundKey(bool special, double frameWidth, const QList<HuePaletteStop>& anchors,
                                 const std::optional<QString>& sessionToken);

Q_SIGNALS:
    void controllerChanged();
    void pageModeChanged();
    void surfaceChanged();

private:
    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    void rebuild();
    void dropSurface();

    QPointer<ColorWheelViewController> m_controller;
    QList<QMetaObject::Connection> m_watches;
    int m_pageMode = -1;
    QString m_surfaceKey;
    QRectF m_surfaceRect;
    QPointer<HueVectorColorWheel> m_wheel;
    QPointer<HueWheelGlow> m_glow;
};

} // namespace quorvel
