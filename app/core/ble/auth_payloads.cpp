/*
 * Builds and reads the authentication payloads, with each byte held as an int from 0 to 255.
 * appendBe32 writes a 32-bit value most significant byte first, and be32 reads four such bytes
 * back in the same order.
 */
#include "core/ble/auth_payloads.h"

namespace quorvel::AuthPayloads {
namespace {

void appendBe32(std::vector<int>& out, quint32 value)
{
    out.push_back(int((value >> 24) & 0xFF));
    out.push_back(int((value >> 16) & 0xFF));
    out.push_back(int((value >> 8) & 0xFF));
    out.push_back(int(value & 0xFF));
}

quint32 be32(std::span<const int> bytes, std::size_t offset)
{
    quint32 value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | quint32(bytes[offset + i] & 0xFF);
    return value;
}

} // namespace

std::vector<int> challenge(quint32 appSeed)
{
    std::vector<int> payload;
    payload.reserve(8);
    appendBe32(payload, appSeed);
    appendBe32(payload, 0);
    return payload;
}

std::optional<Answer> parseAnswer(std::span<const int> payload)
{
    // Any other length is refused, which keeps the reads at offsets 0 and 4 within the span.
    if (payload.size() != 8)
        return std::nullopt;
    return Answer{be32(payload, 0), be32(payload, 4)};
}

std::vector<int> reply(quint32 transformedLightSeed)
{
    std::vector<int> payload;
    payload.reserve(4);
    appendBe32(payload, transformedLightSeed);
    return payload;
}

} // namespace quorvel::AuthPayloads
