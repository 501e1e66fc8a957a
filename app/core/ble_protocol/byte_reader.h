#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel {

// A cursor over received bytes. `pop` never reads past the end: when fewer
// than n bytes remain it returns nothing and leaves the position where it was.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::optional<std::vector<std::uint8_t>> pop(std::size_t n)
    {
        if (n > remaining())
            return std::nullopt;
        std::vector<std::uint8_t> out(m_bytes.begin() + std::ptrdiff_t(m_position),
                                      m_bytes.begin() + std::ptrdiff_t(m_position + n));
        m_position += n;
        return out;
    }

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_bytes.size() - m_position; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

} // namespace quorvel
