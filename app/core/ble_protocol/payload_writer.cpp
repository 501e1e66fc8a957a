/*
 * Builds a payload as a list of byte values. Each field is range-checked against what its width
 * can hold and then appended most significant byte first. A value that does not fit throws
 * InvalidPayloadError naming the owner and the field, so it is never sent truncated.
 */
#include "core/ble_protocol/payload_writer.h"

#include "core/ble_protocol/ble_packet.h"

#include <QString>

namespace quorvel {

PayloadWriter& PayloadWriter::put(std::int64_t value, int width, const char* field)
{
    // This is the largest value the width can hold; for width 2 it is (1 << 16) − 1 = 65535. put
    // is reached only through u8, u16 and u32, so the width is 1, 2 or 4 and the shift stays
    // inside int64.
    const std::int64_t max = (std::int64_t(1) << (8 * width)) - 1;
    if (value < 0 || value > max)
        refuse(value, max, field);
    // Bytes are appended high first. For 0x1234 at width 2, shift 8 appends 0x12 and then shift 0
    // appends 0x34.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        m_bytes.push_back(int((value >> shift) & 0xFF));
    return *this;
}

PayloadWriter& PayloadWriter::xy(const BleXyColor& color)
{
    const auto bytes = BleXyColorCodec::encode(color);
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

PayloadWriter& PayloadWriter::raw(std::span<const int> values, const char* field)
{
    for (int value : values)
        u8(value, field);
    return *this;
}

void PayloadWriter::refuse(std::int64_t value, std::int64_t max, const char* field) const
{
    throw InvalidPayloadError(QStringLiteral("%1 %2 is %3, outside 0..%4")
                                  .arg(QLatin1String(m_owner), QLatin1String(field))
                                  .arg(value)
                                  .arg(max)
                                  .toStdString());
}

} // namespace quorvel
