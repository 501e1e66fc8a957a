#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

namespace quorvel {

// The payloads of the authentication exchange. All values are big-endian.
namespace AuthPayloads {

// The challenge: the application's seed, then four zero bytes.
std::vector<int> challenge(quint32 appSeed);

struct Answer {
    quint32 lightSeed;    // the light's own seed
    quint32 claimedValue; // the light's transform of the application's seed
};
// The light's answer: exactly eight bytes, else nothing.
std::optional<Answer> parseAnswer(std::span<const int> payload);

// The application's reply: the transform of the light's seed.
std::vector<int> reply(quint32 transformedLightSeed);

} // namespace AuthPayloads
} // namespace quorvel
