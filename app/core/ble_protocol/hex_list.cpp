/*
 * Formats byte or int sequences as spaced lowercase hex for log lines. Both overloads share one
 * template that fills a string sized up front.
 */
#include "core/ble_protocol/hex_list.h"

namespace quorvel {
namespace {

template <typename T>
QString hexJoin(std::span<const T> values)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    if (values.empty())
        return out;
    // n elements need two digits each plus n − 1 spaces, 3n − 1 characters in all: 5 bytes give
    // 14. The empty case returns early because 3 × 0 − 1 would wrap around in size_t.
    out.resize(qsizetype(values.size() * 3 - 1));
    QChar* p = out.data();
    bool first = true;
    for (T value : values) {
        if (!first)
            *p++ = QLatin1Char(' ');
        first = false;
        // Ints are masked to their low byte, so -1 and 255 both print "ff".
        const unsigned byte = unsigned(value) & 0xFFu;
        *p++ = QLatin1Char(digits[byte >> 4]);
        *p++ = QLatin1Char(digits[byte & 0xF]);
    }
    return out;
}

} // namespace

QString toHexString(std::span<const std::uint8_t> bytes)
{
    return hexJoin(bytes);
}

QString toHexString(std::span<const int> values)
{
    return hexJoin(values);
}

} // namespace quorvel
