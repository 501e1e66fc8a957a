/*
 * Reads a firmware ZIP through libzip, read-only and with consistency checks. It reads
 * manifest.json, capped at 64 KiB, requires exactly one known part, and loads that part's init
 * packet and image, each under its size cap. ZipPtr discards the archive on every exit, thrown
 * errors included.
 */
#include "features/firmware_update/services/dfu_archive.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <zip.h>

#include <memory>

namespace quorvel {
namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing any changes back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The entry is stat'ed first so its size is checked against the limit before any buffer is
// allocated. An empty name, which a missing manifest key produces, is reported as a missing file.
QByteArray readEntry(zip_t* archive, const QString& name, qint64 limit)
{
    const QByteArray encoded = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (name.isEmpty() || zip_stat(archive, encoded.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw DfuArchiveError(QStringLiteral("archive has no file %1").arg(name).toStdString());
    if (stat.size > zip_uint64_t(limit))
        throw DfuArchiveError(QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(limit).toStdString());
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(archive, encoded.constData(), 0), zip_fclose);
    if (!file)
        throw DfuArchiveError(QStringLiteral("cannot open %1 in the archive").arg(name).toStdString());
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    // A short read counts as failure, so the result is always exactly stat.size bytes.
    const zip_int64_t read = zip_fread(file.get(), bytes.data(), stat.size);
    if (read < 0 || zip_uint64_t(read) != stat.size)
        throw DfuArchiveError(QStringLiteral("cannot read %1 in the archive").arg(name).toStdString());
    return bytes;
}

} // namespace

DfuArchive DfuArchive::read(const QString& path)
{
    int error = 0;
    ZipPtr archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_error_t zipError;
        // Turns the numeric libzip error from zip_open into readable text for the exception.
        zip_error_init_with_code(&zipError, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        throw DfuArchiveError(QStringLiteral("not a readable firmware archive: %1").arg(text).toStdString());
    }
    QJsonParseError parseError;
    const QJsonDocument manifest =
        QJsonDocument::fromJson(readEntry(archive.get(), QStringLiteral("manifest.json"), 64 * 1024), &parseError);
    // An invalid or non-object document gives an empty object here, so the single check below
    // covers bad JSON, a wrong root and a missing "manifest".
    const QJsonObject parts = manifest.object().value(QLatin1String("manifest")).toObject();
    if (parseError.error != QJsonParseError::NoError || parts.isEmpty())
        throw DfuArchiveError("manifest.json names no firmware");
    if (parts.size() != 1)
        throw DfuArchiveError("archives of several parts are not supported");

    DfuArchive result;
    result.part = parts.begin().key();
    static const QStringList known{QStringLiteral("application"), QStringLiteral("bootloader"),
                                   QStringLiteral("softdevice_bootloader"), QStringLiteral("softdevice")};
    if (!known.contains(result.part))
        throw DfuArchiveError(QStringLiteral("unknown firmware part %1").arg(result.part).toStdString());
    const QJsonObject files = parts.begin().value().toObject();
    // A missing "dat_file" or "bin_file" key yields "", which readEntry rejects.
    result.initPacket = readEntry(archive.get(), files.value(QLatin1String("dat_file")).toString(), kMaxInitPacketBytes);
    result.image = readEntry(archive.get(), files.value(QLatin1String("bin_file")).toString(), kMaxImageBytes);
    // Zero-byte entries pass readEntry, so emptiness is checked separately here.
    if (result.initPacket.isEmpty() || result.image.isEmpty())
        throw DfuArchiveError("the init packet or the image is empty");
    return result;
}

} // namespace quorvel
