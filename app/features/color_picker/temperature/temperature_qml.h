#pragma once

namespace quorvel {

// The temperature panel's types (module "Quorvel.ColorWheel"), for the
// picker page and every page that embeds the temperature pictures.
void registerTemperatureQmlTypes();

} // namespace quorvel
