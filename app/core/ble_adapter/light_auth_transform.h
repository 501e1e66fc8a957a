#pragma once

#include <QString>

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
    // malformed. A malformed one is logged then, by its variable or key and
    // the form it needs.
    static std::optional<LightAuthTransform> fromSettings();
    // Why there is no transform (missing or malformed), or empty.
    static QString problem();

    // A constant that is set but unusable: the variable or the file's key,
    // the file (empty for a variable) and the largest value it may take.
    struct Malformed {
        QString name;
        QString file;
        qulonglong max = 0;
    };
    static std::optional<Malformed> malformed();
    // Reads the sources again (after the file or environment changed).
    static void reload();
};

} // namespace quorvel
