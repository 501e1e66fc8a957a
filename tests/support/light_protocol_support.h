#pragma once

// Frames as the light link writes them, and the authentication exchange with
// a simulated light. Header only: for programs that link the light protocol
// and the adapter.

#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_protocol/ble_command.h"
#include "core/ble_protocol/ble_packet.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace quorvel::test {

inline QByteArray frameBytes(const BlePacket& packet)
{
    const auto& bytes = packet.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline QByteArray frameBytes(const BleCommand& command)
{
    return frameBytes(command.toPacket());
}

inline QByteArray frameBytes(CommandType type, const std::vector<int>& payload = {})
{
    return frameBytes(BlePacket(type, payload));
}

// Authentication constants for as long as it lives, as the environment gives
// them to both ends of the exchange; afterwards there are none.
class ScopedAuthSettings {
public:
    ScopedAuthSettings(const QByteArray& addend, const QByteArray& shift)
    {
        qputenv("QUORVEL_AUTH_ADDEND", addend);
        qputenv("QUORVEL_AUTH_SHIFT", shift);
        LightAuthTransform::reload();
    }
    ~ScopedAuthSettings()
    {
        qunsetenv("QUORVEL_AUTH_ADDEND");
        qunsetenv("QUORVEL_AUTH_SHIFT");
        LightAuthTransform::reload();
    }
    ScopedAuthSettings(const ScopedAuthSettings&) = delete;
    ScopedAuthSettings& operator=(const ScopedAuthSettings&) = delete;
};

// The exchange a simulated light answers before anything else: the pairing
// byte, the app's challenge (seed 5), then the answer to the light's seed.
inline QByteArray pairingRequest()
{
    return QByteArray(1, 0x01);
}

inline QByteArray authChallenge()
{
    return frameBytes(CommandType::auth, {0, 0, 0, 5, 0, 0, 0, 0});
}

// The answer to the light's reply to the challenge, whose first four bytes
// are its seed, worked out with the configured transform.
inline QByteArray authAnswer(const std::vector<int>& lightReply)
{
    const std::uint32_t lightSeed = (std::uint32_t(lightReply[0]) << 24) | (std::uint32_t(lightReply[1]) << 16)
        | (std::uint32_t(lightReply[2]) << 8) | std::uint32_t(lightReply[3]);
    const std::uint32_t answer = LightAuthTransform::fromSettings()->apply(lightSeed);
    return frameBytes(CommandType::auth, {int(answer >> 24), int((answer >> 16) & 0xFF), int((answer >> 8) & 0xFF),
                                          int(answer & 0xFF)});
}

} // namespace quorvel::test
