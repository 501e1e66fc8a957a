#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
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

// Writes `content` as the whole file, making its folder; false when it could
// not be written.
inline bool writeSettingsFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace quorvel::test
