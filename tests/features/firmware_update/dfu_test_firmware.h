#pragma once

// Test firmware: images, archives as the update service publishes them, and
// the loopback server's certificate. Shared by the tests and the benchmarks.

#include "core/ble_adapter/simulated_dfu_target.h"
#include "core/ble_protocol/dfu_crc32.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <zip.h>

namespace quorvel::test {

// A certificate for 127.0.0.1 that only the test program trusts.
inline const QByteArray kLoopbackCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkTCCATagAwIBAgIUYQYBY96BMOw/sXNjkTZWDtnFWcMwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDEyMTAwM1oYDzIxMjYxMTIw
MTIxMDAzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATxvEVXDQMr9zracDiN/Mx5Vi9wPXsL4s8IHSxcdX5x8DOS+rnl9nTf
3GbbSfapN1op099assxtoEwyooQMvJ0uo2QwYjAdBgNVHQ4EFgQUSVmas7y6Yi1t
FW0Tqm6B2x+LHJMwHwYDVR0jBBgwFoAUSVmas7y6Yi1tFW0Tqm6B2x+LHJMwDwYD
VR0RBAgwBocEfwAAATAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0kAMEYC
IQDEElkoi7MSdiS9GsmQGWJyZCnwdeBr30kQMLJltJtd3QIhAMjeC5Xo3DlYYd5M
8qve0/xsjKzTyETNekhB9QKaMHrA
-----END CERTIFICATE-----
)";
inline const QByteArray kLoopbackKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgW99iL2ndQD/zVWxN
uPj3heoTrKTlM/lWXB39I0qDxPChRANCAATxvEVXDQMr9zracDiN/Mx5Vi9wPXsL
4s8IHSxcdX5x8DOS+rnl9nTf3GbbSfapN1op099assxtoEwyooQMvJ0u
-----END PRIVATE KEY-----
)";

// A firmware image of the given size that changes with its version.
inline QByteArray firmwareImage(qsizetype size, int version)
{
    QByteArray image(size, Qt::Uninitialized);
    std::uint32_t x = 0x9E3779B9u ^ std::uint32_t(version);
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        image[i] = char(x >> 24);
    }
    return image;
}

// A firmware archive as the update service publishes it: manifest.json, the
// init packet the simulated boot loader reads, and the image.
inline QByteArray firmwareArchive(const QByteArray& image, bool boot, int version,
                                  const QByteArray& manifestOverride = {})
{
    const SimulatedDfuTarget::InitPacket init{boot, version, std::uint32_t(image.size()), dfuCrc32(image)};
    const QByteArray part = boot ? "bootloader" : "application";
    const QByteArray manifest = manifestOverride.isEmpty()
        ? "{\"manifest\":{\"" + part + "\":{\"bin_file\":\"fw.bin\",\"dat_file\":\"fw.dat\"}}}"
        : manifestOverride;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_keep(buffer);
    const QByteArray dat = init.encode();
    const auto add = [archive](const char* name, const QByteArray& bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    };
    add("manifest.json", manifest);
    add("fw.dat", dat);
    add("fw.bin", image);
    zip_close(archive);
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    zip_source_read(buffer, out.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

inline QString sha512Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex());
}

} // namespace quorvel::test
