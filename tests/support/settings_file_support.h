#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quorvel::test {

// A well-formed settings file of exactly `size` bytes: `head` (whole
// sections and keys), then a section of filler keys.
inline QByteArray paddedSettingsFile(const QByteArray& head, qint64 size)
{
    QByteArray out = head + "[padding]\n";
    const QByteArray filler(56, 'x');
    for (int i = 0; size - out.size() > 80; ++i)
        out += "k" + QByteArray::number(i).rightJustified(7, '0') + "=" + filler + "\n";
    out += "last=" + QByteArray(size - out.size() - 6, 'x') + "\n";
    return out;
}

} // namespace quorvel::test
