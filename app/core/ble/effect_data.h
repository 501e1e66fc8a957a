#pragma once

#include "core/ble_protocol/ble_command.h"
#include "core/ble_protocol/payload_enums.h"
#include "core/color/xyy_color.h"

#include <optional>

namespace quorvel {

// One effect setting of a light. Brightness and speed are kept as given; the
// wire form clamps them to 1..254 and 1..12.
struct EffectData {
    EffectType type;
    int brightness;
    int speed;
    bool playPause;
    XYYColor color;

    EffectData copyWith(std::optional<int> brightness, std::optional<XYYColor> color, std::optional<int> speed) const
    {
        return EffectData{type, brightness.value_or(this->brightness), speed.value_or(this->speed), playPause,
                          color.value_or(this->color)};
    }

    // The effect command; its colour travels as xy.
    EffectCommand toCommand(bool isQuery = false) const
    {
        return EffectCommand(type, brightness, speed, playPause, BleXyColor{color.x(), color.y()}, isQuery);
    }
};

} // namespace quorvel
