#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quorvel {

// A protocol value that must come from configuration is missing.
class ProtocolSettingMissingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Protocol values that the lights require but that do not belong in the code:
// the two 4-byte guard payloads of the factory-reset and change-firmware
// commands. Read once at start from the environment (QUORVEL_RESET_GUARD,
// QUORVEL_CHANGE_FIRMWARE_GUARD: eight hex digits, spaces allowed) or else
// from the "protocol.ini" file in the application's config folder (keys
// "guards/reset" and "guards/changeFirmware"). Never logged.
class ProtocolSettings {
public:
    using Guard = std::array<std::uint8_t, 4>;

    static const ProtocolSettings& instance();
    // Reads the sources again (after the file or environment changed).
    static void reload();

    // "$XDG_CONFIG_HOME/quorvel/protocol.ini"
    static QString filePath();

    const std::optional<Guard>& resetGuard() const { return m_resetGuard; }
    const std::optional<Guard>& changeFirmwareGuard() const { return m_changeFirmwareGuard; }

    // Eight hex digits (spaces and a "0x" prefix allowed) → 4 bytes.
    static std::optional<Guard> parseGuard(const QString& text);

private:
    ProtocolSettings() = default;
    void load();

    std::optional<Guard> m_resetGuard;
    std::optional<Guard> m_changeFirmwareGuard;
};

} // namespace quorvel
