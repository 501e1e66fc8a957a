#pragma once

#include "features/color_picker/effects/effect_preset_definition.h"

#include <QList>

namespace quorvel {

// The presets the application ships, held in code: the reference for which
// ids are built in, whatever the database holds.
class EffectPresetLibrary {
public:
    // Two sections: the six candle and fireplace presets, then the
    // custom-colour entry. Built on first use.
    static const QList<EffectPanelSection>& sections();
    // The shipped preset of this id, or none.
    static const EffectPresetDefinition* find(const QString& id);

private:
    EffectPresetLibrary() = delete;
};

} // namespace quorvel
