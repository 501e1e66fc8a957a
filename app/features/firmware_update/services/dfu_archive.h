#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quorvel {

class DfuArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One image of a firmware archive: the ZIP's manifest.json names the init
// packet (dat_file) and the image (bin_file) of its one part.
struct DfuArchive {
    static constexpr qint64 kMaxImageBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxInitPacketBytes = 4096;

    QString part; // "application", "bootloader", "softdevice_bootloader" or "softdevice"
    QByteArray initPacket;
    QByteArray image;

    // Throws DfuArchiveError for an unreadable ZIP, a missing or malformed
    // manifest, an archive of several parts, or missing or oversized files.
    static DfuArchive read(const QString& path);
};

} // namespace quorvel
