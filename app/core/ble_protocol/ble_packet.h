#pragma once

#include "core/ble_protocol/command_type.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace quorvel {

// A payload that cannot be framed: more than 255 bytes, or a value outside
// 0..255. Refused rather than cut to its low bits, which would send the light
// a different command than the one asked for.
class InvalidPayloadError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One protocol frame: 0xAE, the 16-bit command code, the payload length, the
// payload, and a CRC-8 over everything before it.
class BlePacket {
public:
    static constexpr std::uint8_t kHeader = 0xAE;
    static constexpr std::size_t kMinFrameSize = 5;
    static constexpr std::size_t kMaxPayload = 255;

    // Builds the frame; throws InvalidPayloadError for a payload that does not fit.
    BlePacket(CommandType commandType, std::vector<int> payload);

    // The frame in a notification, or nothing when it is not a valid frame.
    // Never throws and never reads past `bytes`.
    static std::optional<BlePacket> parse(std::span<const std::uint8_t> bytes) noexcept;

    // CRC-8/SMBUS: polynomial 0x07, initial 0, no reflection, no final XOR.
    static std::uint8_t crc8(std::span<const std::uint8_t> bytes) noexcept;

    CommandType commandType() const { return m_commandType; }
    const std::vector<int>& payload() const { return m_payload; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    // The frame for log lines; the payload of secret-carrying commands is
    // replaced by its length.
    QString loggable() const;

    friend bool operator==(const BlePacket&, const BlePacket&) = default;

private:
    struct Trusted {};
    BlePacket(Trusted, CommandType commandType, std::span<const std::uint8_t> payload);

    CommandType m_commandType;
    std::vector<int> m_payload;
    std::vector<std::uint8_t> m_bytes;
};

// Payload bytes for a log line, with secrets withheld.
QString loggablePayload(CommandType type, std::span<const int> payload);
QString loggableFrame(std::span<const std::uint8_t> frame);

} // namespace quorvel
