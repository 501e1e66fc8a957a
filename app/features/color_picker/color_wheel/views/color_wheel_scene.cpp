/*
 * Builds the interactive wheel scene: a root item that owns the curve drawer, one marker item per
 * controller teardrop and, during a split, an overlay with the split members around it. Presses
 * are routed by hitAt to the topmost marker or overlay, or else to the wheel's tap area, and turn
 * into taps, drags, merges and splits through the controller and its state machine. Controller
 * signals resync every marker, and a teardrop generation change rebuilds them all. Each marker
 * caches a Look of kind, fill, label and icon key and repaints only when it changes.
 */
#include "features/color_picker/color_wheel/views/color_wheel_scene.h"

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/bezier_curves_component.h"
#include "features/color_picker/shared/teardrop_shape.h"
#include "log/app_log.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Counts marker paints across all markers; read through TeardropMarkerItem::paintCount and never
// reset here.
int s_markerPaints = 0;

// Fixed size of a marker while it is a split member, independent of the teardrop and circle sizes.
constexpr QSizeF kSplitMemberSize{36.0, 36.0};

// Formats a point for the split overlay's log lines, e.g. (3, 4.5) gives "[3,4.5]".
QString vectorText(QPointF p)
{
    return QStringLiteral("[%1,%2]").arg(p.x()).arg(p.y());
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

} // namespace

// ---- marker ------------------------------------------------------------------------

TeardropMarkerItem::TeardropMarkerItem(TeardropComponent* marker, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_marker(marker)
{
    setAntialiasing(true);
    // Any change of the underlying teardrop re-syncs geometry and look; the first sync places the
    // item before its first paint.
    connect(marker, &TeardropComponent::changed, this, &TeardropMarkerItem::sync);
    sync();
}

int TeardropMarkerItem::paintCount()
{
    return s_markerPaints;
}

TeardropMarkerItem::Look TeardropMarkerItem::currentLook() const
{
    Look look;
    const TeardropComponent* marker = m_marker;
    ColorWheelViewController* controller = marker ? marker->controller() : nullptr;
    // Kind 0 draws nothing in paint, so a hidden marker or one without a controller renders empty.
    if (!marker || !controller || !marker->isVisible()) {
        look.kind = 0;
        return look;
    }
    // With power off every marker is filled black, whatever its display colour.
    const QColor fill = controller->powerOnOff() ? marker->displayValue().displayColor : QColor(Qt::black);
    look.fill = fill.rgba();
    if (marker->isSplitMember()) {
        // Kinds match paint's switch: 1 teardrop, 2 small circle, 3 split-member circle, 0
        // nothing. A circle draws only in preview interaction mode, and a merged teardrop draws
        // nothing.
        look.kind = 3;
    } else if (marker->state() == TeardropState::circle) {
        look.kind = controller->stateMachine()->mode() == ColorWheelInteractionMode::preview ? 2 : 0;
    } else {
        look.kind = marker->mergedState() == MergedState::merged ? 0 : 1;
        // The label counts the main marker plus its merged members, e.g. two members give "3".
        if (!marker->mergedMembers().isEmpty())
            look.label = QString::number(marker->mergedMembers().size() + 1);
    }
    return look;
}

void TeardropMarkerItem::sync()
{
    TeardropComponent* marker = m_marker;
    ColorWheelViewController* controller = marker ? marker->controller() : nullptr;
    if (!marker || !controller) {
        setVisible(false);
        return;
    }
    setVisible(marker->isVisible());
    // A marker left collapsed by an interrupted pop-in recovers.
    if (!m_animation.isRunning() && scale() < 0.25)
        setScale(1.0);

    QSizeF size;
    QPointF topLeft;
    // Split members keep the position set by the overlay; other markers are placed from their
    // normalised display point and write that widget position back to the marker, which drag
    // updates then use as their base.
    if (marker->isSplitMember()) {
        size = kSplitMemberSize;
        topLeft = marker->position() - QPointF(size.width() / 2.0, size.height() / 2.0);
        setTransformOrigin(Center);
    } else {
        const QPointF at = controller->normalizedToWidget(marker->displayValue().normalizedPoint);
        marker->setPosition(at);
        if (marker->state() == TeardropState::circle) {
            size = TeardropComponent::kCircleSize;
            topLeft = at - QPointF(size.width() / 2.0, size.height() / 2.0);
            setTransformOrigin(Center);
        } else {
            size = TeardropComponent::kTeardropSize;
            // A teardrop's tip sits on the point: the box is centred horizontally with its bottom
            // edge on the point, and scaling grows from there.
            topLeft = at - QPointF(size.width() / 2.0, size.height());
            setTransformOrigin(Bottom);
        }
    }
    setPosition(topLeft);
    setSize(size);

    Look look = currentLook();
    // Only an unlabelled teardrop and a split-member circle show the icon; its cache key goes into
    // the look, so a new icon image counts as a change.
    if ((look.kind == 1 && look.label.isEmpty()) || look.kind == 3) {
        m_icon = controller->iconImage();
        look.icon = m_icon.cacheKey();
    }
    // Repaints only when the look differs, so frequent syncs leave unchanged markers alone.
    if (look != m_look) {
        m_look = look;
        update();
    }
}

bool TeardropMarkerItem::takesHits() const
{
    const TeardropComponent* marker = m_marker;
    if (!marker || !marker->isVisible() || !isVisible())
        return false;
    // Merged markers let presses fall through to items beneath, except while they are split
    // members.
    return marker->isSplitMember() || marker->mergedState() != MergedState::merged;
}

void TeardropMarkerItem::paint(QPainter* painter)
{
    ++s_markerPaints;
    const QColor fill = QColor::fromRgba(m_look.fill);
    switch (m_look.kind) {
    case 1:
        // The teardrop tip is placed at the bottom centre of the item box; a label replaces the
        // icon.
        TeardropShape(QPointF(TeardropShape::kWidth / 2.0, TeardropShape::kHeight), fill, false,
                      m_look.label.isEmpty() ? std::nullopt : std::optional(m_look.label),
                      m_look.label.isEmpty() ? m_icon : QImage())
            .draw(*painter);
        break;
    case 2:
        TeardropCircleShape(fill).draw(*painter);
        break;
    case 3:
        drawSplitMemberCircle(*painter, fill, m_icon);
        break;
    default:
        break;
    }
}

// ---- split overlay -----------------------------------------------------------------------

SplitCircleComponent::SplitCircleComponent(ColorWheelViewController* controller, QList<TeardropMarkerItem*> members,
                                           QQuickItem* parent)
    : QQuickPaintedItem(parent), m_controller(controller), m_members(std::move(members))
{
    setAntialiasing(true);
    setTransformOrigin(Center);
    const QRectF frame = controller->frame();
    AppLog::print(QStringLiteral("[SplitCircleComponent] init size = ")
                  + vectorText(QPointF(width(), height())) + QStringLiteral(" position=")
                  + vectorText(position()) + QStringLiteral(" frame=") + rectText(frame));
    // The first layout follows the frame at once; later frame changes come through the stored
    // connection, which deactivate breaks.
    onFrameChanged();
    m_frameWorker = connect(controller, &ColorWheelViewController::frameChanged, this, [this] { onFrameChanged(); });
}

void SplitCircleComponent::onFrameChanged()
{
    if (!m_controller)
        return;
    const QRectF frame = m_controller->frame();
    // Anchored at its centre on the frame's centre.
    setPosition(frame.topLeft());
    setSize(frame.size());
    update();
    AppLog::print(QStringLiteral("[SplitCircleComponent] _onFrameChanged size = ")
                  + vectorText(QPointF(frame.width(), frame.height())) + QStringLiteral(" position=")
                  + vectorText(frame.center()) + QStringLiteral(" frame=") + rectText(frame));
    updateCirclePositions();
}

void SplitCircleComponent::updateCirclePositions()
{
    if (!m_controller)
        return;
    const QRectF frame = m_controller->frame();
    // Members sit a quarter of the frame width from its centre, e.g. a 300 px frame puts them 75
    // px away.
    const double d = frame.width() / 4.0;
    // Up, up-right and right; only the first three members are placed, and any further ones keep
    // their positions.
    static const QPointF directions[] = {{0.0, -1.0}, {0.7, -0.7}, {1.0, 0.0}};
    for (qsizetype i = 0; i < m_members.size() && i < 3; ++i) {
        const QPointF dir = directions[i];
        // (0.7, -0.7) is not unit length (about 0.99), so each direction is divided by its length
        // and every member lands exactly d from the centre.
        const double length = std::hypot(dir.x(), dir.y());
        if (TeardropComponent* marker = m_members[i]->marker()) {
            marker->setPosition(frame.center() + d * dir / length);
            m_members[i]->sync();
        }
    }
}

void SplitCircleComponent::deactivate()
{
    // Clearing onExit and breaking the frame connection leaves the overlay inert; paint and hitAt
    // both check the active flag.
    m_active = false;
    onExit = nullptr;
    disconnect(m_frameWorker);
    m_animation.stop(true);
    setVisible(false);
}

void SplitCircleComponent::paint(QPainter* painter)
{
    if (!m_active)
        return;
    const double w = width();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(158, 158, 158));
    // A disc of radius w/4 centred at (w/2, w/2), using the width for both axes, e.g. w = 300
    // gives a 75 px radius.
    painter->drawEllipse(QPointF(w / 2.0, w / 2.0), w / 4.0, w / 4.0);
}

// ---- root --------------------------------------------------------------------------------

ColorWheelComponent::ColorWheelComponent(ColorWheelViewController* controller, QQuickItem* parent)
    : QQuickItem(parent), m_controller(controller)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    // Default 300 by 300 size, taking only left-button presses.
    setSize(QSizeF(300, 300));
    // onLoad: the tap area (drawn by nothing) and the curve drawer first.
    m_curves = new BezierCurvesComponent(this);
    m_curves->setController(controller);
    syncFrame();
    // A frame change moves the tap area and repositions every marker.
    m_workers.append(connect(controller, &ColorWheelViewController::frameChanged, this, [this] {
        syncFrame();
        syncAll();
    }));
    // Markers are built once now and rebuilt on each teardrop generation change.
    updateDeviceColors();
    // onMount.
    m_workers.append(connect(controller, &ColorWheelViewController::teardropGenerationChanged, this,
                             [this] { updateDeviceColors(); }));
    m_workers.append(connect(controller, &ColorWheelViewController::updated, this, [this] { syncAll(); }));
    // On each state machine change, a split the machine has already left is removed first, then
    // every marker's look is resynced.
    m_workers.append(connect(controller->stateMachine(), &ColorWheelStateMachine::changed, this, [this] {
        syncSplittingVisualState();
        syncAll();
    }));
}

ColorWheelComponent::~ColorWheelComponent()
{
    // onRemove.
    if (m_controller && m_controller->stateMachine()->isSplitting())
        m_controller->stateMachine()->onSplitExit();
    for (const QMetaObject::Connection& worker : std::as_const(m_workers))
        disconnect(worker);
    // Connections are cut before the split teardown, so signals raised during it no longer call
    // back into this item.
    teardownSplittingVisualState();
}

void ColorWheelComponent::setShown(bool shown)
{
    // Hiding ends any split: the state machine is told first, then the overlay and members are
    // reset.
    if (!shown) {
        if (m_controller && m_controller->stateMachine()->isSplitting())
            m_controller->stateMachine()->onSplitExit();
        teardownSplittingVisualState();
    }
    // Hiding also takes the pointer grab away: a drag running ends as a drag.
    setVisible(shown);
}

void ColorWheelComponent::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Keeps the curve drawer the same size as the root item.
    if (m_curves)
        m_curves->setSize(newGeometry.size());
}

void ColorWheelComponent::syncFrame()
{
    const QRectF frame = m_controller ? m_controller->frame() : QRectF();
    // An empty or degenerate frame keeps the previous tap area, so the wheel stays tappable until
    // a real frame arrives.
    if (frame.width() > 0.0 && frame.height() > 0.0)
        m_tapArea = frame;
}

TeardropMarkerItem* ColorWheelComponent::itemFor(int bubble) const
{
    // Linear search by bubble index; null when no item carries that index.
    for (TeardropMarkerItem* item : m_teardrops) {
        if (item->marker() && item->marker()->index() == bubble)
            return item;
    }
    return nullptr;
}

void ColorWheelComponent::syncAll()
{
    for (TeardropMarkerItem* item : std::as_const(m_teardrops))
        item->sync();
}

void ColorWheelComponent::removeExistingTeardrops()
{
    // Each marker is hidden and its animation stopped before its item is deleted, and a press
    // pointing at the item is cleared first.
    for (TeardropMarkerItem* item : std::as_const(m_teardrops)) {
        if (TeardropComponent* marker = item->marker())
            marker->setVisible(false);
        item->animation().stop(true);
        if (m_pressed == item)
            m_pressed = nullptr;
        delete item;
    }
    m_teardrops.clear();
}

void ColorWheelComponent::updateDeviceColors()
{
    if (!m_controller)
        return;
    // A running split is left first, because the rebuild deletes the items the overlay holds as
    // members.
    if (m_controller->stateMachine()->isSplitting())
        exitSplittingMode();
    removeExistingTeardrops();
    for (TeardropComponent* marker : m_controller->teardrops()) {
        marker->setVisible(true);
        auto* item = new TeardropMarkerItem(marker, this);
        item->setZ(0);
        item->animation().popIn(180);
        m_teardrops.append(item);
    }
}

QQuickItem* ColorWheelComponent::hitAt(QPointF point) const
{
    // Children are tried topmost first: reversing puts later children first, and the stable sort
    // by descending z keeps that order within equal z, so members at z 2 win over the overlay at z
    // 1.
    QList<QQuickItem*> children = childItems();
    std::reverse(children.begin(), children.end());
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() > b->z(); });
    for (QQuickItem* child : children) {
        const QRectF box(child->position(), child->size());
        // The hit test uses each child's bounding box; a child that does not take hits lets the
        // search go on to items beneath.
        if (!box.contains(point))
            continue;
        if (auto* marker = qobject_cast<TeardropMarkerItem*>(child); marker && marker->takesHits())
            return marker;
        if (auto* overlay = qobject_cast<SplitCircleComponent*>(child); overlay && overlay->isActive())
            return overlay;
    }
    return nullptr;
}

// ---- pointer events ----------------------------------------------------------------------

void ColorWheelComponent::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    m_pressed = hitAt(point);
    // The tap area counts only when no marker or overlay took the press.
    m_pressedTapArea = !m_pressed && m_tapArea.contains(point);
    if (!m_pressed && !m_pressedTapArea) {
        // Ignored presses pass on to items beneath this one.
        event->ignore();
        return;
    }
    m_dragging = false;
    m_pressPoint = m_lastPoint = point;
    event->accept();
}

void ColorWheelComponent::mouseMoveEvent(QMouseEvent* event)
{
    auto* item = qobject_cast<TeardropMarkerItem*>(m_pressed.data());
    const QPointF point = event->position();
    const QPointF moved = point - m_pressPoint;
    // Distance from the press point, compared with the platform's start-drag distance, decides
    // between tap and drag.
    const bool beyondTap = std::hypot(moved.x(), moved.y()) >= QGuiApplication::styleHints()->startDragDistance();
    if (!item) {
        // A drag over the wheel is no tap: a press just beside a marker that
        // moves on must not turn the markers into preview circles.
        if (beyondTap)
            m_pressedTapArea = false;
        return;
    }
    if (!m_dragging) {
        if (!beyondTap)
            return;
        // The drag starts once, on the first move past the threshold; later moves only update.
        m_dragging = true;
        markerDragStart(item);
    }
    // Deltas are measured from the previous move, not from the press, so each update moves the
    // marker one step.
    const QPointF delta = point - m_lastPoint;
    m_lastPoint = point;
    // Checked again after markerDragStart, because its controller calls may have cleared the
    // press.
    if (m_pressed == item)
        markerDragUpdate(item, point, delta);
}

void ColorWheelComponent::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    // Press state is copied and reset first, so the handlers below start from a clear state even
    // if they rebuild markers.
    QPointer<QQuickItem> pressed = m_pressed;
    const bool dragging = m_dragging;
    const bool tapArea = m_pressedTapArea;
    m_pressed = nullptr;
    m_dragging = false;
    m_pressedTapArea = false;
    if (auto* item = qobject_cast<TeardropMarkerItem*>(pressed.data())) {
        if (dragging)
            markerDragEnd(item);
        else
            markerTapUp(item);
    } else if (auto* overlay = qobject_cast<SplitCircleComponent*>(pressed.data())) {
        if (overlay->isActive()) {
            AppLog::print(QStringLiteral("[SplitCircleComponent] tap up"));
            if (overlay->onExit)
                overlay->onExit();
        }
    } else if (tapArea && m_controller) {
        // A tap on the bare wheel, never a drag, switches to preview mode.
        m_controller->switchToPreviewMode();
    }
    syncAll();
}

void ColorWheelComponent::mouseUngrabEvent()
{
    // A cancelled drag ends as a drag.
    auto* item = qobject_cast<TeardropMarkerItem*>(m_pressed.data());
    const bool dragging = m_dragging;
    m_pressed = nullptr;
    m_dragging = false;
    m_pressedTapArea = false;
    if (item && dragging)
        markerDragEnd(item);
}

// ---- marker gestures ----------------------------------------------------------------------

void ColorWheelComponent::markerTapUp(TeardropMarkerItem* item)
{
    TeardropComponent* marker = item->marker();
    if (!marker || !m_controller)
        return;
    // Split members and plain teardrops only release their press animation; a circle tap returns
    // to edit mode; a main marker with members opens the split view.
    if (marker->isSplitMember()) {
        item->animation().pressUp();
    } else if (marker->state() == TeardropState::circle) {
        item->animation().stop(true);
        m_controller->switchToEditMode();
    } else if (marker->mergedState() == MergedState::main && !marker->mergedMembers().isEmpty()) {
        item->animation().stop(true);
        // Split requests are left unbound in scatter mode.
        if (m_controller->pointMode() != ColorWheelPointMode::scatter)
            enterSplittingMode(item);
    } else {
        item->animation().pressUp();
    }
}

void ColorWheelComponent::markerDragStart(TeardropMarkerItem* item)
{
    TeardropComponent* marker = item->marker();
    if (!marker || !m_controller)
        return;
    if (marker->state() == TeardropState::circle)
        m_controller->switchToEditMode();
    // Every drag is bracketed: markerDragEnd calls endInteraction after the merge check.
    m_controller->beginInteraction();
    m_controller->stateMachine()->onDragStart(marker->index());
    item->animation().pressUp();
}

void ColorWheelComponent::markerDragUpdate(TeardropMarkerItem* item, QPointF scenePoint, QPointF delta)
{
    TeardropComponent* marker = item->marker();
    if (!marker || !m_controller || marker->state() == TeardropState::circle)
        return;
    // Split members follow the pointer directly; other markers move by the delta from their last
    // widget position.
    const QPointF widget = marker->isSplitMember() ? scenePoint : marker->position() + delta;
    QPointF point = m_controller->widgetToNormalized(widget);
    const double length = std::hypot(point.x(), point.y());
    // Points beyond the unit circle are pulled onto the rim, e.g. (1.2, 1.6) has length 2 and
    // becomes (0.6, 0.8).
    if (length > 1.0)
        point /= length;
    onBubbleDragged(item, point);
    syncAll();
}

void ColorWheelComponent::markerDragEnd(TeardropMarkerItem* item)
{
    item->animation().pressUp();
    TeardropComponent* marker = item->marker();
    if (!marker || !m_controller)
        return;
    // The state machine hears of the drag end before the merge commit reads its recorded
    // candidate.
    m_controller->stateMachine()->onDragEnd(marker->index());
    commitMergeIfNeeded(item);
    m_controller->endInteraction();
    syncAll();
}

void ColorWheelComponent::onBubbleDragged(TeardropMarkerItem* item, QPointF point)
{
    TeardropComponent* marker = item->marker();
    // With a single colour there is nothing to merge or split, so the marker only moves.
    if (m_controller->colorsCount() == 1) {
        m_controller->updateTeardropPosition(*marker, point);
        return;
    }
    if (m_controller->stateMachine()->isSplitting()) {
        // Dragging a split member closes the split by detaching that member at the drag point.
        item->animation().pressUp();
        finishSplittingMode(item, point);
        return;
    }
    m_controller->updateTeardropPosition(*marker, point);
    if (m_controller->pointMode() != ColorWheelPointMode::scatter)
        updateMergePreview(findMergeCandidate(item));
}

// ---- merging -----------------------------------------------------------------------------

TeardropMarkerItem* ColorWheelComponent::findMergeCandidate(TeardropMarkerItem* dragged) const
{
    const TeardropComponent* draggedMarker = dragged->marker();
    if (!draggedMarker)
        return nullptr;
    const ColorWheelBubbleTopology& topology = m_controller->topology();
    // A bubble outside any group counts as a group of one.
    auto groupSize = [&](int index) {
        const ControlBubbleGroup* group = topology.findGroupContaining(index);
        return group ? int(group->members().size()) : 1;
    };
    const int draggedSize = groupSize(draggedMarker->index());
    const QPointF draggedAt = m_controller->normalizedToWidget(draggedMarker->displayValue().normalizedPoint);
    for (TeardropComponent* marker : m_controller->teardrops()) {
        if (marker == draggedMarker || marker->mergedState() == MergedState::merged)
            continue;
        // Pairs whose combined group size would exceed the topology limit are skipped, e.g. sizes
        // 2 and 3 are skipped whenever the limit is below 5.
        if (draggedSize + groupSize(marker->index()) > ColorWheelBubbleTopology::kMaxGroupSize)
            continue;
        const QPointF at = m_controller->normalizedToWidget(marker->displayValue().normalizedPoint);
        // Positions come back from a round trip through the normalised wheel:
        // a few ulps short of 30 px is still 30.
        if (std::hypot(at.x() - draggedAt.x(), at.y() - draggedAt.y()) < kMergeDistance - 1e-9) {
            // The first marker found in range wins; it is recorded in the state machine before its
            // item is returned.
            m_controller->stateMachine()->onMergeCandidate(draggedMarker->index(), marker->index());
            return itemFor(marker->index());
        }
    }
    return nullptr;
}

TeardropMarkerItem* ColorWheelComponent::currentCandidate() const
{
    const std::optional<int> index = m_controller->stateMachine()->state().mergeCandidateBubbleIndex;
    return index ? itemFor(*index) : nullptr;
}

void ColorWheelComponent::clearMergePreview()
{
    if (TeardropMarkerItem* shown = m_mergePreview)
        shown->animation().pressUp();
    m_mergePreview = nullptr;
    m_controller->stateMachine()->clearMergeCandidate();
}

void ColorWheelComponent::updateMergePreview(TeardropMarkerItem* candidate)
{
    // The search has recorded a found candidate in the state machine already;
    // the item shown grown is kept here.
    if (candidate == m_mergePreview)
        return;
    if (!candidate) {
        clearMergePreview();
        return;
    }
    // Only one candidate is shown grown: the previous one shrinks back before the new one is
    // pressed down.
    if (TeardropMarkerItem* shown = m_mergePreview)
        shown->animation().pressUp();
    m_mergePreview = candidate;
    candidate->animation().pressDown();
}

void ColorWheelComponent::commitMergeIfNeeded(TeardropMarkerItem* dragged)
{
    // Scatter mode never merges.
    if (m_controller->pointMode() == ColorWheelPointMode::scatter)
        return;
    TeardropMarkerItem* target = currentCandidate();
    if (!target || !target->marker() || !dragged->marker())
        return;
    // The state machine is told before the controller merges, and the curves are rebuilt after the
    // preview is cleared.
    m_controller->stateMachine()->onMergeCommit(dragged->marker()->index(), target->marker()->index());
    m_controller->commitMerge(*dragged->marker(), *target->marker());
    clearMergePreview();
    m_controller->updateBezierCurves();
}

// ---- splitting ---------------------------------------------------------------------------

void ColorWheelComponent::enterSplittingMode(TeardropMarkerItem* item)
{
    TeardropComponent* marker = item->marker();
    // Refuses when a split is already open, when the marker is not the controller's teardrop at
    // its own index, or when it is not a main marker with members.
    if (m_splitOverlay || !marker || m_controller->teardrops().value(marker->index()) != marker
        || marker->mergedState() != MergedState::main || marker->mergedMembers().isEmpty())
        return;
    m_controller->stateMachine()->onSplitEnter(marker->index());
    QList<int> indices = marker->mergedMembers().keys();
    indices.append(marker->index());
    // Sorting by bubble index fixes the layout order, e.g. indices 4, 1, 2 place 1 up, 2 up-right
    // and 4 right.
    std::sort(indices.begin(), indices.end());
    QList<TeardropMarkerItem*> members;
    for (int index : indices) {
        if (TeardropMarkerItem* member = itemFor(index)) {
            member->marker()->setSplitMember(true);
            member->animation().stop(true);
            members.append(member);
        }
    }
    m_splitMembers = members;
    auto* overlay = new SplitCircleComponent(m_controller, members, this);
    // The overlay sits at z 1, above ordinary markers at z 0; members go to z 2 below, so they win
    // hit tests over the overlay.
    overlay->setZ(1);
    overlay->onExit = [this] { exitSplittingMode(); };
    overlay->animation().popIn(300);
    m_splitOverlay = overlay;
    for (TeardropMarkerItem* member : std::as_const(members)) {
        member->sync();
        member->animation().popIn(300);
        member->setZ(2);
    }
    // The controller switches mode only after the overlay and members are in place.
    m_controller->switchToSplittingMode(marker->index());
}

void ColorWheelComponent::exitSplittingMode()
{
    if (!m_splitOverlay)
        return;
    teardownSplittingVisualState();
    m_controller->stateMachine()->onSplitExit();
    m_controller->switchToEditMode();
}

void ColorWheelComponent::finishSplittingMode(TeardropMarkerItem* item, QPointF point)
{
    if (!m_splitOverlay)
        return;
    teardownSplittingVisualState();
    m_controller->stateMachine()->onSplitExit();
    TeardropComponent* marker = item->marker();
    if (!marker)
        return;
    // The dragged member leaves its group first, then takes the drop point as its own position.
    m_controller->splitBubbleFromGroup(*marker);
    m_controller->updateTeardropPosition(*marker, point);
    m_controller->switchToEditMode();
    m_controller->updateBezierCurves();
}

void ColorWheelComponent::teardownSplittingVisualState()
{
    if (!m_splitOverlay && m_splitMembers.isEmpty())
        return;
    if (SplitCircleComponent* overlay = m_splitOverlay) {
        // The field is cleared before deactivating so nested calls see no overlay; deletion is
        // deferred because this can run from the overlay's own onExit during a release event.
        m_splitOverlay = nullptr;
        overlay->deactivate();
        if (m_pressed == overlay)
            m_pressed = nullptr;
        overlay->deleteLater();
    }
    const bool preview
        = m_controller && m_controller->stateMachine()->mode() == ColorWheelInteractionMode::preview;
    // std::exchange empties the member list before the loop, so a nested teardown finds nothing
    // left to undo.
    const QList<TeardropMarkerItem*> members = std::exchange(m_splitMembers, {});
    for (TeardropMarkerItem* member : members) {
        TeardropComponent* marker = member->marker();
        member->setZ(0);
        if (!marker)
            continue;
        marker->setSplitMember(false);
        // Members return as circles in preview mode and as teardrops otherwise.
        marker->changeState(preview ? TeardropState::circle : TeardropState::teardrop);
        marker->updateUI();
    }
}

void ColorWheelComponent::syncSplittingVisualState()
{
    // Runs on every state machine change: once the machine is no longer splitting, any split
    // visuals left behind are removed.
    if (m_controller && !m_controller->stateMachine()->isSplitting())
        teardownSplittingVisualState();
}

} // namespace quorvel

#include "moc_color_wheel_scene.cpp"
