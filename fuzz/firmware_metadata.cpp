// Firmware metadata from outside: the update lists' cache file and a web
// answer for one model, the firmware cache file, and a firmware archive's
// ZIP with its manifest. The first byte picks which.
#include "fuzz_app_support.h"

#include "features/firmware_update/services/dfu_archive.h"
#include "features/firmware_update/services/firmware_cache_manager.h"
#include "features/firmware_update/services/firmware_repository.h"

#include <QCoroTask>
#include <QNetworkAccessManager>

using namespace quorvel;

namespace {

QNetworkAccessManager* g_network = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    g_network = new QNetworkAccessManager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t which = data[0];
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    try {
        switch (which % 4) {
        case 0: {
            fuzz::writeAppFile(FirmwareCacheManager::kCacheFileName, body, length);
            FirmwareCacheManager cache;
            QCoro::Task<FirmwareCacheManager::FirmwareMap> loading = cache.loadCache();
            (void)QCoro::waitFor(loading);
            break;
        }
        case 1: {
            FirmwareRepository::resetForTesting(g_network);
            const QByteArray answer(reinterpret_cast<const char*>(body), qsizetype(length));
            (void)FirmwareRepository::instance()._storeResponse(QStringLiteral("QV-A19"), answer);
            break;
        }
        case 2: {
            fuzz::writeAppFile(FirmwareRepository::kCacheFileName, body, length);
            FirmwareRepository::resetForTesting(g_network);
            QCoro::Task<> loading = FirmwareRepository::instance().loadCachedFirmwareList();
            QCoro::waitFor(loading);
            break;
        }
        default: {
            (void)DfuArchive::read(fuzz::writeAppFile("fuzz_firmware.zip", body, length));
            break;
        }
        }
    } catch (const std::exception&) {
        // Refused input is a documented answer.
    }
    fuzz::settle();
    return 0;
}
