#pragma once

#include "core/color/native_record.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace quorvel {

// A NUL-terminated UTF-8 copy of a text for one native call, in memory of its
// own (the engine may keep a pointer only for the call), released on every
// path. An empty NativeText holds the null pointer.
class NativeText {
public:
    NativeText() = default;
    explicit NativeText(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_text = static_cast<char*>(NativeHeap::allocate(std::size_t(utf8.size()) + 1));
        std::memcpy(m_text, utf8.constData(), std::size_t(utf8.size()));
    }
    ~NativeText() { NativeHeap::release(m_text); }
    NativeText(const NativeText&) = delete;
    NativeText& operator=(const NativeText&) = delete;

    const char* get() const { return m_text; }

private:
    char* m_text = nullptr;
};

} // namespace quorvel
