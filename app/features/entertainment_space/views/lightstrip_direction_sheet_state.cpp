/*
 * Keeps one strip's direction sheet in step with the controller from
 * EntertainmentSpaceController::to(). Once QML has finished the object, the room's changes are
 * wired to nodeChanged, and attach() saves the node for the current id as a fallback. Every
 * property reads through node(), which prefers the controller's live copy, so a strip that has
 * left the room still shows as it was when attached. Each choice or drag goes straight to the
 * controller under the sheet's id.
 */
#include "features/entertainment_space/views/lightstrip_direction_sheet_state.h"

#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "l10n/shown_numbers.h"

#include <cmath>

namespace quorvel {

LightstripDirectionSheetState::LightstripDirectionSheetState(QObject* parent) : QObject(parent) {}

// The controller is looked up here, not in the constructor, so ids set while QML assigns
// properties wait for this point and attach() runs with the final id.
void LightstripDirectionSheetState::componentComplete()
{
    m_complete = true;
    m_controller = EntertainmentSpaceController::to();
    if (m_controller) {
        connect(m_controller, &EntertainmentSpaceController::roomModelChanged, this,
                &LightstripDirectionSheetState::nodeChanged);
    }
    attach();
    Q_EMIT controllerChanged();
}

void LightstripDirectionSheetState::setNodeId(const QString& id)
{
    if (id == m_nodeId)
        return;
    m_nodeId = id;
    // The old id's fallback is dropped at once, so node() cannot show the previous strip while the
    // new id waits to be attached.
    m_inputNode.reset();
    if (m_complete)
        attach();
}

void LightstripDirectionSheetState::attach()
{
    // An empty answer from the controller clears the fallback too. nodeChanged fires either way,
    // so QML rereads every property tied to it.
    if (m_controller)
        m_inputNode = m_controller->nodeById(m_nodeId);
    Q_EMIT nodeChanged();
}

QObject* LightstripDirectionSheetState::controller() const
{
    return m_controller.data();
}

std::optional<IsometricLightNode> LightstripDirectionSheetState::node() const
{
    // The live copy wins. The saved copy is used only when there is no controller or the room no
    // longer holds the id.
    if (m_controller) {
        if (auto current = m_controller->nodeById(m_nodeId))
            return current;
    }
    return m_inputNode;
}

QString LightstripDirectionSheetState::roomPicture() const
{
    // Empty without a controller; otherwise the room model's background asset as a resource URL
    // under qrc:/.
    return m_controller ? QStringLiteral("qrc:/") + m_controller->roomModel().backgroundAsset : QString();
}

QString LightstripDirectionSheetState::name() const
{
    const auto n = node();
    return n ? n->name() : QString();
}

QString LightstripDirectionSheetState::lengthText() const
{
    const auto n = node();
    return n ? plainDecimal(n->physicalLengthMeters()) : QString();
}

bool LightstripDirectionSheetState::planar() const
{
    const auto n = node();
    // Without a node, planar, xAxis and cableNear all read false.
    return n && n->mountingPose() == LayoutMountingPose::planar;
}

bool LightstripDirectionSheetState::xAxis() const
{
    const auto n = node();
    return n && n->planarHeading() == LayoutPlanarHeading::xAxis;
}

bool LightstripDirectionSheetState::cableNear() const
{
    const auto n = node();
    return n && n->isCableNear();
}

// The sheet changes nothing itself: its properties update when the controller's roomModelChanged
// reaches nodeChanged.
void LightstripDirectionSheetState::choosePose(bool upright)
{
    if (m_controller)
        m_controller->updateMountingPose(m_nodeId, upright ? LayoutMountingPose::upright : LayoutMountingPose::planar);
}

void LightstripDirectionSheetState::chooseHeading(bool yAxis)
{
    if (m_controller)
        m_controller->updatePlanarHeading(m_nodeId, yAxis ? LayoutPlanarHeading::yAxis : LayoutPlanarHeading::xAxis);
}

void LightstripDirectionSheetState::chooseCable(bool near)
{
    if (m_controller)
        m_controller->updateCableNear(m_nodeId, near);
}

void LightstripDirectionSheetState::panUpdate(double dx, double dy, double width, double height)
{
    // The preview moves the strip on the floor only, whatever the page's tab.
    if (m_controller)
        m_controller->updatePositionPlanarDelta(dx, dy, width, height);
}

void LightstripDirectionSheetState::setDragging(bool dragging)
{
    if (m_controller)
        m_controller->setIsDragging(dragging);
}

QString LightstripDirectionSheetState::plainDecimal(double value)
{
    return ShownNumbers::shortestDecimal(value);
}

}  // namespace quorvel

#include "moc_lightstrip_direction_sheet_state.cpp"
