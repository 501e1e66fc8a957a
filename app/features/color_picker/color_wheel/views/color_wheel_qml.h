#pragma once

namespace quorvel {

// Registers the wheel's public picture types (module "Quorvel.ColorWheel"):
// HueVectorColorWheel and TeardropShape, for every page that embeds them.
void registerColorWheelQmlTypes();

} // namespace quorvel
