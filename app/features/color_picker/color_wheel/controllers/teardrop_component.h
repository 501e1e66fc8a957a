#pragma once

#include "core/color/xyy_color.h"
#include "features/color_picker/models/palette_display_value.h"

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

namespace quorvel {

class ColorWheelViewController;

enum class TeardropState { teardrop, circle };
enum class MergedState { none, main, merged };
// Where a marker's position sits on its box.
enum class TeardropAnchor { center, bottomCenter };

QString mergedStateName(MergedState state);

// One colour point's marker on the wheel. The wheel controller owns it and
// writes its colour, grouping and geometry; the wheel scene draws it.
class TeardropComponent : public QObject {
    Q_OBJECT

public:
    static constexpr QSizeF kTeardropSize{40.0, 57.32};
    static constexpr QSizeF kCircleSize{24.0, 24.0};

    TeardropComponent(ColorWheelViewController* controller, int index, const XYYColor& deviceColor,
                      const PaletteDisplayValue& displayValue, QObject* parent = nullptr);

    ColorWheelViewController* controller() const { return m_controller; }
    int index() const { return m_index; }
    const XYYColor& deviceColor() const { return m_deviceColor; }
    const PaletteDisplayValue& displayValue() const { return m_displayValue; }
    void applyColorState(const XYYColor& deviceColor, const PaletteDisplayValue& displayValue);

    TeardropState state() const { return m_state; }
    // Stores the state and takes its box: a teardrop standing on its tip, or
    // a small circle around its point.
    void changeState(TeardropState state);

    MergedState mergedState() const { return m_mergedState; }
    void setMergedState(MergedState state) { m_mergedState = state; }
    // The other members of the group this marker carries as main.
    const QMap<int, TeardropComponent*>& mergedMembers() const { return m_mergedMembers; }
    void setMergedMembers(QMap<int, TeardropComponent*> members) { m_mergedMembers = std::move(members); }
    bool isSplitMember() const { return m_isSplitMember; }
    void setSplitMember(bool member) { m_isSplitMember = member; }
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible) { m_isVisible = visible; }

    // Widget geometry, laid out from the display value.
    QPointF position() const { return m_position; }
    void setPosition(QPointF position) { m_position = position; }
    QSizeF size() const { return m_size; }
    TeardropAnchor anchor() const { return m_anchor; }

    // Takes the anchor of its state and the position of its display value
    // (a split member is placed by the split overlay instead).
    void updateUI();

Q_SIGNALS:
    // Anything drawn changed.
    void changed();

private:
    ColorWheelViewController* m_controller; // owns this marker
    int m_index;
    XYYColor m_deviceColor;
    PaletteDisplayValue m_displayValue;
    TeardropState m_state = TeardropState::teardrop;
    MergedState m_mergedState = MergedState::none;
    QMap<int, TeardropComponent*> m_mergedMembers;
    bool m_isSplitMember = false;
    bool m_isVisible = true;
    QPointF m_position;
    QSizeF m_size = kTeardropSize;
    TeardropAnchor m_anchor = TeardropAnchor::bottomCenter;
};

} // namespace quorvel
