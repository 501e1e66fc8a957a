#include "features/firmware_update/services/replace_file.h"

#include "core/utils/private_files.h"

#include <QFile>

#include <cstdio>
#include <stdexcept>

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
    file.close();
    PrivateFiles::restrictFile(temporaryPath);
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporaryPath);
        throw std::runtime_error(QStringLiteral("cannot rename %1 to %2").arg(temporaryPath, path).toStdString());
    }
}

} // namespace quorvel
