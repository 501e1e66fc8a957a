/*
 * Builds compact JSON text in a byte buffer as calls arrive, with no tree in between. m_empty
 * holds one flag per open object or array, true until it has received a value, and m_afterKey
 * marks that the next value belongs to a key just written; beforeValue uses both to place commas.
 * Callers must pair begin and end calls and follow each key with exactly one value, since the
 * writer keeps no other check. Strings are written as UTF-8, escaping only quotes, backslashes,
 * control characters and unpaired surrogates.
 */
#include "core/utils/json_text_writer.h"

#include <QString>

#include <algorithm>

namespace quorvel {

void JsonTextWriter::beforeValue()
{
    // A value right after its key takes no comma; the key already placed any comma needed.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // At top level no container is open, so no comma is ever written.
    if (!m_empty.empty()) {
        if (!m_empty.back())
            m_out += ',';
        m_empty.back() = false;
    }
}

JsonTextWriter& JsonTextWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    m_empty.push_back(true);
    return *this;
}

JsonTextWriter& JsonTextWriter::endObject()
{
    // No beforeValue here: a closing bracket never takes a comma, and the parent's flag was
    // already cleared when this container began.
    m_out += '}';
    m_empty.pop_back();
    return *this;
}

JsonTextWriter& JsonTextWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_empty.push_back(true);
    return *this;
}

JsonTextWriter& JsonTextWriter::endArray()
{
    m_out += ']';
    m_empty.pop_back();
    return *this;
}

JsonTextWriter& JsonTextWriter::key(QStringView name)
{
    beforeValue();
    appendString(name);
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonTextWriter& JsonTextWriter::value(QStringView text)
{
    beforeValue();
    appendString(text);
    return *this;
}

JsonTextWriter& JsonTextWriter::value(qint64 number)
{
    beforeValue();
    m_out += QByteArray::number(number);
    return *this;
}

JsonTextWriter& JsonTextWriter::nullValue()
{
    beforeValue();
    m_out += "null";
    return *this;
}

namespace {

constexpr char hex[] = "0123456789abcdef";

constexpr bool needsNoEscape(char16_t c)
{
    // Printable ASCII other than quote and backslash is copied as it is; '/' is not escaped.
    return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\';
}

void appendEscaped(QByteArray& out, char16_t c)
{
    out += "\\u";
    out += hex[c >> 12];
    out += hex[(c >> 8) & 0xf];
    out += hex[(c >> 4) & 0xf];
    out += hex[c & 0xf];
}

} // namespace

// UTF-8 for one character at i (two code units for a surrogate pair); an
// unpaired surrogate is kept as a \u escape, as Qt's own JSON writer keeps it.
void JsonTextWriter::appendNonAscii(QStringView text, qsizetype& i)
{
    const char32_t c = text[i].unicode();
    // Two bytes: U+00E9 gives 0xC3 0xA9.
    if (c < 0x800) {
        m_out += char(0xc0 | (c >> 6));
        m_out += char(0x80 | (c & 0x3f));
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        // U+1F600, held as D83D DE00, gives F0 9F 98 80; the ++i here skips the low half and the
        // ++i below the high half.
        const char32_t code = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
        m_out += char(0xf0 | (code >> 18));
        m_out += char(0x80 | ((code >> 12) & 0x3f));
        m_out += char(0x80 | ((code >> 6) & 0x3f));
        m_out += char(0x80 | (code & 0x3f));
        ++i;
    } else if (QChar::isSurrogate(c)) {
        // A lone surrogate, or a high one not followed by a low one.
        appendEscaped(m_out, char16_t(c));
    } else {
        m_out += char(0xe0 | (c >> 12));
        m_out += char(0x80 | ((c >> 6) & 0x3f));
        m_out += char(0x80 | (c & 0x3f));
    }
    ++i;
}

void JsonTextWriter::appendString(QStringView text)
{
    m_out += '"';
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        // Runs of characters that need no escape are copied in one step.
        qsizetype end = i;
        while (end < size && needsNoEscape(text[end].unicode()))
            ++end;
        if (end > i) {
            const qsizetype at = m_out.size();
            // Capacity at least doubles, so a long string copied in many runs is not reallocated
            // for each run.
            if (m_out.capacity() < at + (end - i))
                m_out.reserve(std::max(at + (end - i), 2 * m_out.capacity()));
            // Resizing once and writing through data() avoids appending the run byte by byte.
            m_out.resize(at + (end - i));
            char* target = m_out.data() + at;
            for (qsizetype k = i; k < end; ++k)
                *target++ = char(text[k].unicode());
            i = end;
            continue;
        }
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            appendNonAscii(text, i);
            continue;
        }
        if (c == u'"' || c == u'\\') {
            m_out += '\\';
            m_out += char(c);
        } else if (c < 0x20) {
            switch (c) {
            case u'\n': m_out += "\\n"; break;
            case u'\r': m_out += "\\r"; break;
            case u'\t': m_out += "\\t"; break;
            case u'\b': m_out += "\\b"; break;
            case u'\f': m_out += "\\f"; break;
            default: appendEscaped(m_out, c);
            }
        } else {
            m_out += char(c);
        }
        ++i;
    }
    m_out += '"';
}

} // namespace quorvel
