#pragma once

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/shared/managed_scale_animation.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>

#include <functional>
#include <optional>

namespace quorvel {

class BezierCurvesComponent;
class ColorWheelViewController;
class TeardropComponent;

// Draws one of the controller's markers: a teardrop standing on its point, a
// small circle while the wheel is previewed, or the larger circle of a split
// member. Repaints only when what it shows changes; moving it is a position
// change.
class TeardropMarkerItem : public QQuickPaintedItem {
    Q_OBJECT

public:
    TeardropMarkerItem(TeardropComponent* marker, QQuickItem* parent);

    TeardropComponent* marker() const { return m_marker; }
    ManagedScaleAnimation& animation() { return m_animation; }
    // Takes the marker's box and place, and repaints if its look changed.
    void sync();
    // Whether it takes pointer hits: visible, and not hidden in a group.
    bool takesHits() const;
    // What the last paint request draws: anything at all, and the group's
    // count on a teardrop ("3"), empty without one.
    bool drawsSomething() const { return m_look.kind > 0; }
    QString drawnLabel() const { return m_look.label; }
    void paint(QPainter* painter) override;

    // Paints so far in the whole process (tests and benchmarks).
    static int paintCount();

private:
    struct Look {
        int kind = -1; // 0 none, 1 teardrop, 2 circle, 3 split member
        QRgb fill = 0;
        QString label;
        qint64 icon = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look currentLook() const;

    QPointer<TeardropComponent> m_marker;
    ManagedScaleAnimation m_animation{this};
    Look m_look;
    QImage m_icon;
};

// Fans a merged group's members out around a grey disc over the wheel while
// it is split; a tap on it leaves splitting.
class SplitCircleComponent : public QQuickPaintedItem {
    Q_OBJECT

public:
    SplitCircleComponent(ColorWheelViewController* controller, QList<TeardropMarkerItem*> members, QQuickItem* parent);

    bool isActive() const { return m_active; }
    std::function<void()> onExit;
    const QList<TeardropMarkerItem*>& members() const { return m_members; }
    ManagedScaleAnimation& animation() { return m_animation; }
    void deactivate();
    void paint(QPainter* painter) override;

private:
    void onFrameChanged();
    void updateCirclePositions();

    QPointer<ColorWheelViewController> m_controller;
    QList<TeardropMarkerItem*> m_members;
    QMetaObject::Connection m_frameWorker;
    ManagedScaleAnimation m_animation{this};
    bool m_active = true;
};

// The interactive layer over the wheel picture: the tap area, the connecting
// curve, one item per marker of the controller and, while a group is split,
// its overlay. Gestures become calls on the controller and its state
// machine; what is drawn is what the controller holds.
class ColorWheelComponent : public QQuickItem {
    Q_OBJECT

public:
    static constexpr double kMergeDistance = 30.0;

    explicit ColorWheelComponent(ColorWheelViewController* controller, QQuickItem* parent = nullptr);
    ~ColorWheelComponent() override;

    ColorWheelViewController* controller() const { return m_controller; }
    // The attached marker items, in the controller's map order.
    const QList<TeardropMarkerItem*>& teardrops() const { return m_teardrops; }
    TeardropMarkerItem* itemFor(int bubble) const;
    SplitCircleComponent* splitOverlay() const { return m_splitOverlay; }
    BezierCurvesComponent* curves() const { return m_curves; }
    // The tap area: the controller's frame once it has a size.
    QRectF tapArea() const { return m_tapArea; }

    // The topmost item taking a hit at a point (marker or overlay), or none.
    QQuickItem* hitAt(QPointF point) const;
    // Hidden, it takes no gesture and a split in progress ends, as when the
    // scene goes; shown again, it keeps its markers.
    void setShown(bool shown);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void syncFrame();
    void updateDeviceColors();
    void removeExistingTeardrops();
    void syncAll();

    void markerTapUp(TeardropMarkerItem* item);
    void markerDragStart(TeardropMarkerItem* item);
    void markerDragUpdate(TeardropMarkerItem* item, QPointF scenePoint, QPointF delta);
    void markerDragEnd(TeardropMarkerItem* item);

    void onBubbleDragged(TeardropMarkerItem* item, QPointF point);
    TeardropMarkerItem* findMergeCandidate(TeardropMarkerItem* dragged) const;
    TeardropMarkerItem* currentCandidate() const;
    void updateMergePreview(TeardropMarkerItem* candidate);
    void clearMergePreview();
    void commitMergeIfNeeded(TeardropMarkerItem* dragged);

    void enterSplittingMode(TeardropMarkerItem* item);
    void exitSplittingMode();
    void finishSplittingMode(TeardropMarkerItem* item, QPointF point);
    void teardownSplittingVisualState();
    void syncSplittingVisualState();

    QPointer<ColorWheelViewController> m_controller;
    QRectF m_tapArea;
    BezierCurvesComponent* m_curves = nullptr;
    QPointer<SplitCircleComponent> m_splitOverlay;
    QList<TeardropMarkerItem*> m_splitMembers;
    QList<TeardropMarkerItem*> m_teardrops;
    QPointer<TeardropMarkerItem> m_mergePreview;
    QList<QMetaObject::Connection> m_workers;

    // The gesture in progress.
    QPointer<QQuickItem> m_pressed;
    bool m_pressedTapArea = false;
    bool m_dragging = false;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
};

} // namespace quorvel
