#pragma once

#include <QByteArray>

#include <cstdint>

namespace quorvel::Dfu {

// The boot loader's control point: a request is an opcode and its
// little-endian arguments; every answer is a notification
// [responseCode, opcode, result, values...].
enum Opcode : std::uint8_t {
    createObject = 0x01,
    setReceiptNotification = 0x02,
    calculateChecksum = 0x03,
    execute = 0x04,
    selectObject = 0x06,
    responseCode = 0x60,
};

enum ObjectType : std::uint8_t { commandObject = 0x01, dataObject = 0x02 };

enum Result : std::uint8_t {
    success = 0x01,
    opcodeNotSupported = 0x02,
    invalidParameter = 0x03,
    insufficientResources = 0x04,
    invalidObject = 0x05,
    unsupportedType = 0x07,
    operationNotPermitted = 0x08,
    operationFailed = 0x0A,
    extendedError = 0x0B,
};

// The buttonless entry: the request and its successful indication.
inline constexpr std::uint8_t kEnterBootloader = 0x01;
inline constexpr std::uint8_t kButtonlessResponse = 0x20;

inline void appendLe32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

inline std::uint32_t le32(const QByteArray& in, qsizetype at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(in.at(at + i));
    return value;
}

} // namespace quorvel::Dfu
