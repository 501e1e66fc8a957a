// A light's notification, end to end: raw bytes through the frame parser
// and the handler table to every reply decoder, on a fresh light object.
// Inputs are mostly made whole (header, known command, length and CRC) so
// that the decoders, not the parser's checks, see most of them.
#include "fuzz_app_support.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble/ble_device_responses.h"
#include "core/ble_protocol/ble_packet.h"

#include <QByteArray>

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    BleDeviceResponses::installHandlers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    QByteArray value(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The first byte chooses: raw bytes as they came, or a frame made whole
    // around a payload (command code from the input's second byte).
    if ((data[0] & 3) != 0 && value.size() >= 1) {
        const std::uint8_t code = std::uint8_t(value[0]) % 0x34;
        QByteArray payload = value.mid(1, 255);
        QByteArray frame;
        frame.append(char(BlePacket::kHeader));
        frame.append(char(0));
        frame.append(char(code));
        frame.append(char(payload.size()));
        frame.append(payload);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
        frame.append(char(BlePacket::crc8({bytes, std::size_t(frame.size())})));
        value = frame;
    }
    // One light per product kind for the whole run: making a light loads its
    // icon, which would cost more than the decoding under test. What a reply
    // leaves in a light is then what the next one meets, as on a real link.
    static BleDevice* const lights[] = {
        new BleDevice(1, QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("bulb")),
        new BleDevice(2, QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("strip")),
        new BleDevice(3, QStringLiteral("AA:BB:CC:DD:EE:03"), QStringLiteral("switch")),
    };
    BleDeviceNotifications::_onNotification(*lights[(data[0] >> 2) % 3], value);
    fuzz::settle();
    return 0;
}
