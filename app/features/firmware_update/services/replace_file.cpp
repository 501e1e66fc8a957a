#include "features/firmware_update/services/replace_file.h"

#include "core/utils/private_files.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace quorvel {

void replaceFile(const QString& path, const QString& temporaryPath, const QByteArray& bytes)
{
    QFile file(temporaryPath);
    const auto fail = [&](const QString& what) {
        const QString reason = what + QStringLiteral(": ") + file.errorString();
        file.close();
        QFile::remove(temporaryPath);
        throw std::runtime_error(reason.toStdString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot open ") + temporaryPath);
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("cannot write ") + temporaryPath);
    // Renamed before its bytes reach the disk, a crash could leave the name
    // pointing at an empty file.
    if (::fsync(file.handle()) != 0) {
        const QString reason = QStringLiteral("cannot sync %1: %2").arg(temporaryPath, QString::fromLocal8Bit(std::strerror(errno)));
        file.close();
        QFile::remove(temporaryPath);
        throw std::runtime_error(reason.toStdString());
    }
    file.close();
    PrivateFiles::restrictFile(temporaryPath);
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporaryPath);
        throw std::runtime_error(QStringLiteral("cannot rename %1 to %2").arg(temporaryPath, path).toStdString());
    }
}

QByteArray readFileWithin(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    if (file.size() > limit)
        throw std::runtime_error(QStringLiteral("the file is larger than %1 bytes").arg(limit).toStdString());
    // One byte more than allowed shows a file that grew since its size was read.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        throw std::runtime_error(QStringLiteral("the file is larger than %1 bytes").arg(limit).toStdString());
    return bytes;
}

} // namespace quorvel
