/*
 * Marker for one colour point: it holds the point's device colour, its display value, its
 * teardrop-or-circle state and its widget geometry, and emits changed after each of the update
 * methods here. changeState picks the box size and anchor from the state. updateUI derives the
 * anchor again and maps the display value's normalized point into widget coordinates through the
 * controller. The inline setters in the header store values without emitting.
 */
#include "features/color_picker/color_wheel/controllers/teardrop_component.h"

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

namespace quorvel {

QString mergedStateName(MergedState state)
{
    switch (state) {
    case MergedState::none:
        return QStringLiteral("none");
    case MergedState::main:
        return QStringLiteral("main");
    case MergedState::merged:
        return QStringLiteral("merged");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

TeardropComponent::TeardropComponent(ColorWheelViewController* controller, int index, const XYYColor& deviceColor,
                                     const PaletteDisplayValue& displayValue, QObject* parent)
    : QObject(parent), m_controller(controller), m_index(index), m_deviceColor(deviceColor),
      m_displayValue(displayValue)
{
}

void TeardropComponent::applyColorState(const XYYColor& deviceColor, const PaletteDisplayValue& displayValue)
{
    m_deviceColor = deviceColor;
    m_displayValue = displayValue;
    Q_EMIT changed();
}

// Size and anchor always follow the state, so a state change never leaves a teardrop box anchored
// at its centre.
void TeardropComponent::changeState(TeardropState state)
{
    m_state = state;
    if (state == TeardropState::teardrop) {
        m_size = kTeardropSize;
        m_anchor = TeardropAnchor::bottomCenter;
    } else {
        m_size = kCircleSize;
        m_anchor = TeardropAnchor::center;
    }
    Q_EMIT changed();
}

void TeardropComponent::updateUI()
{
    // A split member keeps its current position and anchor untouched.
    if (m_isSplitMember)
        return;
    m_anchor = m_state == TeardropState::circle ? TeardropAnchor::center : TeardropAnchor::bottomCenter;
    // Without a controller, the anchor is still updated but the position stays as it was.
    if (m_controller)
        m_position = m_controller->normalizedToWidget(m_displayValue.normalizedPoint);
    Q_EMIT changed();
}

} // namespace quorvel

#include "moc_teardrop_component.cpp"
