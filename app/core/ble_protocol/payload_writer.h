#pragma once

#include "core/ble_protocol/ble_xy_color.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

// Appends payload fields big-endian, refusing any value that does not fit its
// field instead of sending its low bits. `owner` and `field` name the value in
// the error (string literals; the message is only built on failure).
class PayloadWriter {
public:
    explicit PayloadWriter(const char* owner, std::size_t reserve = 8) : m_owner(owner)
    {
        m_bytes.reserve(reserve);
    }

    PayloadWriter& u8(std::int64_t value, const char* field) { return put(value, 1, field); }
    PayloadWriter& u16(std::int64_t value, const char* field) { return put(value, 2, field); }
    PayloadWriter& u32(std::int64_t value, const char* field) { return put(value, 4, field); }
    PayloadWriter& xy(const BleXyColor& color);
    PayloadWriter& raw(std::span<const int> values, const char* field);

    std::vector<int> take() { return std::move(m_bytes); }

private:
    PayloadWriter& put(std::int64_t value, int width, const char* field);
    [[noreturn]] void refuse(std::int64_t value, std::int64_t max, const char* field) const;

    const char* m_owner;
    std::vector<int> m_bytes;
};

} // namespace quorvel
