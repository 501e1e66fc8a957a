#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

// The transform both ends of the authentication exchange apply to a seed:
// add a fixed 32-bit addend, shift left, keep the low 32 bits. Its two
// constants are shared with the light firmware and come from configuration,
// never from the code: QUORVEL_AUTH_ADDEND and QUORVEL_AUTH_SHIFT, else the
// keys "auth/addend" and "auth/shift" of the application's "protocol.ini".
// Decimal or 0x-prefixed hexadecimal. Never logged.
struct LightAuthTransform {
    std::uint32_t addend = 0;
    int shift = 0; // 0..31

    std::uint32_t apply(std::uint32_t seed) const { return std::uint32_t(seed + addend) << shift; }

    // Read once, at first use; nothing when the constants are missing or
    // unreadable.
    static std::optional<LightAuthTransform> fromSettings();
    // Reads the sources again (after the file or environment changed).
    static void reload();
};

} // namespace quorvel
