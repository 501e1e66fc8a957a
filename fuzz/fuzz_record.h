#pragma once

// Arbitrary bytes as a C record: copied over a zero-filled record, the rest
// of the input left for the caller. Every field, padding included, comes from
// the input, as it would from a careless or hostile caller.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace quorvel::fuzz {

class RecordInput {
public:
    RecordInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    template <typename Record>
    Record take()
    {
        static_assert(std::is_trivially_copyable_v<Record>);
        Record record;
        std::memset(&record, 0, sizeof record);
        const std::size_t n = m_size < sizeof record ? m_size : sizeof record;
        if (n)
            std::memcpy(&record, m_data, n);
        m_data += n;
        m_size -= n;
        return record;
    }

    std::uint8_t byte()
    {
        if (!m_size)
            return 0;
        --m_size;
        return *m_data++;
    }

    // `size` bytes: the rest of the input (at most its first 4096 bytes),
    // repeated; all zero when nothing is left. Takes nothing.
    std::vector<std::uint8_t> repeated(std::size_t size) const
    {
        std::vector<std::uint8_t> bytes(size);
        const std::size_t n = std::min(m_size, std::size_t(4096));
        for (std::size_t i = 0; n && i < size; i += n)
            std::memcpy(bytes.data() + i, m_data, std::min(n, size - i));
        return bytes;
    }

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace quorvel::fuzz
