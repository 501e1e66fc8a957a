#pragma once

namespace quorvel {

// A strip reports its length in units of 12.5 cm.
inline constexpr double kStripLengthUnitMetres = 0.125;

} // namespace quorvel
