/*
 * Frames a command into bytes and parses received frames back, with a CRC-8 check and logging that
 * hides secret-carrying commands. A frame is a header byte, the command code high byte first, a
 * length byte, the payload, and a CRC over everything before it. The checked constructor validates
 * application payloads and throws on bad input. parse validates received bytes, returns nullopt on
 * any failure, and goes through the trusted constructor, which skips the byte checks. Both
 * constructors log the frame when debug logging is on.
 */
#include "core/ble_protocol/ble_packet.h"

#include "core/ble_protocol/hex_list.h"
#include "log/app_log.h"

#include <QStringList>

namespace quorvel {
namespace {

// Lookup table for an MSB-first CRC-8 with polynomial 0x07, built at compile time. Entry i is i
// shifted through eight steps, so entry 1 becomes 0x07.
constexpr std::array<std::uint8_t, 256> makeCrcTable()
{
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        std::uint8_t crc = std::uint8_t(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        table[std::size_t(i)] = crc;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

// Payload bytes, each as a plain hexadecimal number ("value = 1 ff").
QString plainHex(std::span<const int> payload)
{
    QStringList parts;
    parts.reserve(qsizetype(payload.size()));
    for (int value : payload)
        parts << QString::number(value & 0xFF, 16);
    return parts.join(QLatin1Char(' '));
}

void logCreated(CommandType type, std::span<const int> payload, std::span<const std::uint8_t> frame)
{
    // Returning early avoids building hex strings when debug logging is off.
    if (!AppLog::debugEnabled())
        return;
    // Secret-carrying commands log only a byte count and the frame's first four bytes. The input
    // line leaves out the CRC, which is logged on its own.
    if (CommandTypes::carriesSecret(type)) {
        AppLog::debug(QStringLiteral("value = %1").arg(loggablePayload(type, payload)));
        AppLog::debug(QStringLiteral("input = %1").arg(loggableFrame(frame.first(frame.size() - 1))));
    } else {
        AppLog::debug(QStringLiteral("value = %1").arg(plainHex(payload)));
        AppLog::debug(QStringLiteral("input = %1").arg(toHexString(frame.first(frame.size() - 1))));
    }
    AppLog::debug(QStringLiteral("[BlePacket] crc=%1").arg(frame.back()));
}

} // namespace

std::uint8_t BlePacket::crc8(std::span<const std::uint8_t> bytes) noexcept
{
    // Starts from 0 with no final XOR, so crc8({0x01}) looks up table[1] and gives 0x07.
    std::uint8_t crc = 0;
    for (std::uint8_t byte : bytes)
        crc = kCrcTable[crc ^ byte];
    return crc;
}

BlePacket::BlePacket(CommandType commandType, std::vector<int> payload)
    : m_commandType(commandType), m_payload(std::move(payload))
{
    // The length byte can count only to 255, so a longer payload cannot be framed.
    if (m_payload.size() > kMaxPayload) {
        throw InvalidPayloadError(
            QStringLiteral("%1 payload of %2 bytes is longer than the 255 a frame can carry")
                .arg(CommandTypes::name(commandType))
                .arg(m_payload.size())
                .toStdString());
    }
    const std::uint16_t code = CommandTypes::value(commandType);
    m_bytes.reserve(m_payload.size() + kMinFrameSize);
    m_bytes.push_back(kHeader);
    // The command code goes high byte first.
    m_bytes.push_back(std::uint8_t(code >> 8));
    m_bytes.push_back(std::uint8_t(code & 0xFF));
    m_bytes.push_back(std::uint8_t(m_payload.size()));
    for (std::size_t i = 0; i < m_payload.size(); ++i) {
        const int value = m_payload[i];
        // Each value must fit a byte, and the partly built frame is discarded with the throw. A
        // secret command's bad value is withheld from the message.
        if (value < 0 || value > 0xFF) {
            throw InvalidPayloadError(
                QStringLiteral("%1 payload byte %2 is %3, outside 0..255")
                    .arg(CommandTypes::name(commandType))
                    .arg(i)
                    .arg(CommandTypes::carriesSecret(commandType) ? QStringLiteral("<withheld>")
                                                                   : QString::number(value))
                    .toStdString());
        }
        m_bytes.push_back(std::uint8_t(value));
    }
    // The CRC covers the header, code, length and payload, and is appended last.
    m_bytes.push_back(crc8(m_bytes));
    logCreated(m_commandType, m_payload, m_bytes);
}

// Skips the range checks; parse uses it with bytes that are already uint8 and a count taken from a
// length byte.
BlePacket::BlePacket(Trusted, CommandType commandType, std::span<const std::uint8_t> payload)
    : m_commandType(commandType), m_payload(payload.begin(), payload.end())
{
    const std::uint16_t code = CommandTypes::value(commandType);
    m_bytes.reserve(payload.size() + kMinFrameSize);
    m_bytes.push_back(kHeader);
    m_bytes.push_back(std::uint8_t(code >> 8));
    m_bytes.push_back(std::uint8_t(code & 0xFF));
    m_bytes.push_back(std::uint8_t(payload.size()));
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
    m_bytes.push_back(crc8(m_bytes));
    logCreated(m_commandType, m_payload, m_bytes);
}

std::optional<BlePacket> BlePacket::parse(std::span<const std::uint8_t> bytes) noexcept
{
    // Checks run in this order: too short, wrong header, unknown code, bad CRC, then a length byte
    // pointing past the buffer.
    if (bytes.size() < kMinFrameSize || bytes[0] != kHeader)
        return std::nullopt;
    const auto type = CommandTypes::fromValue(bytes[1] * 256 + bytes[2]);
    if (!type)
        return std::nullopt;
    // The CRC is checked over the whole buffer except its last byte.
    if (bytes.back() != crc8(bytes.first(bytes.size() - 1)))
        return std::nullopt;
    const std::size_t length = bytes[3];
    if (bytes.size() < length + kMinFrameSize)
        return std::nullopt;
    // The constructor is not noexcept, so its exceptions are caught here to keep parse noexcept.
    try {
        return BlePacket(Trusted{}, *type, bytes.subspan(4, length));
    } catch (...) {
        // Only allocation can fail here; a frame we cannot hold is dropped.
        return std::nullopt;
    }
}

QString BlePacket::loggable() const
{
    return loggableFrame(m_bytes);
}

QString loggablePayload(CommandType type, std::span<const int> payload)
{
    // Only the size of a secret payload is logged.
    if (CommandTypes::carriesSecret(type))
        return QStringLiteral("<%1 bytes withheld>").arg(payload.size());
    return toHexString(payload);
}

QString loggableFrame(std::span<const std::uint8_t> frame)
{
    // Shorter frames cannot hold a command code and are printed whole.
    if (frame.size() >= 4) {
        const auto type = CommandTypes::fromValue(frame[1] * 256 + frame[2]);
        // For a secret command only the first four bytes are shown; a 10-byte frame logs those and
        // then "<6 bytes withheld>", with the CRC counted among them.
        if (type && CommandTypes::carriesSecret(*type)) {
            return QStringLiteral("%1 <%2 bytes withheld>")
                .arg(toHexString(frame.first(4)))
                .arg(frame.size() - 4);
        }
    }
    return toHexString(frame);
}

} // namespace quorvel
