// The scene library's cache file as stored: arbitrary bytes read at start
// through the repository into the snapshot the scene pod shows.
#include "fuzz_app_support.h"

#include "features/scene_pod/scene_library_repository.h"

using namespace quorvel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeAppFile(SceneLibraryRepository::kCacheFileName, data, size);
    SceneLibraryRepository repository;
    (void)repository._loadCachedSnapshot();
    fuzz::settle();
    return 0;
}
