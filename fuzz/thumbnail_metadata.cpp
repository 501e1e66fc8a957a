// The thumbnail cache's metadata file as stored (arbitrary bytes), read and
// rewritten by a save; cache keys of arbitrary text checked and looked up.
#include "fuzz_app_support.h"

#include "core/registries/image_cache_manager.h"

#include <QByteArray>

#include <fuzzer/FuzzedDataProvider.h>

using namespace quorvel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string keyText = in.ConsumeRandomLengthString(24);
    const QString key = QString::fromUtf8(keyText.data(), qsizetype(keyText.size()));
    (void)ImageCacheManager::isValidKey(key);
    (void)ImageCacheManager::loadImageFromCacheByKey(key);
    const std::vector<std::uint8_t> metadata = in.ConsumeRemainingBytes<std::uint8_t>();
    fuzz::writeAppFile(ImageCacheManager::kMetadataFileName, metadata.data(), metadata.size());
    // A few scene ids only: the in-memory cache keeps every picture saved.
    const QString sceneId = QString::number(keyText.empty() ? 0 : keyText[0] % 4);
    ImageCacheManager::saveImageToCacheByKey(QByteArray("\x89PNG", 4), sceneId);
    (void)ImageCacheManager::loadImageFromCacheByKey(sceneId);
    fuzz::settle();
    return 0;
}
